// The observation reader of zorvek-fit on arbitrary bytes: a CSV file
// (time,value[,error]) or a classic observation file, told apart by the
// first line. Every input ends in observations or in an InputError /
// FileError.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "calibration/fit_input.hpp"
#include "fuzz_session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorvek::fuzz::require;
    zorvek::fuzz::writeWorkFile("obs.csv", std::string_view(reinterpret_cast<const char*>(data), size));
    zorvek::calibration::ObservationFile file;
    if (!zorvek::fuzz::finishes(
            [&] { file = zorvek::calibration::readObservations(zorvek::fuzz::workFolder() / "obs.csv"); }))
        return 0;

    // Finite numbers only; errors only from a CSV file with an error column;
    // a classic file's well name has its eight characters.
    for (const auto& o : file.observations) {
        require(std::isfinite(o.time) && std::isfinite(o.value) && std::isfinite(o.error));
        if (!file.hasErrors) require(o.error == 0);
    }
    require(file.csv || !file.hasErrors);
    if (!file.csv) require(file.wellName.size() == 8);
    return 0;
}
