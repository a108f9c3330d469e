// The observation file on arbitrary bytes: the user answers 1 and names
// obs.dat, whose content is the fuzz input. Every input ends in a filled
// observation set or in an InputError / FileError.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "fuzz_session.hpp"
#include "input/observations.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorvek::fuzz::require;
    zorvek::fuzz::writeWorkFile("obs.dat", std::string_view(reinterpret_cast<const char*>(data), size));
    zorvek::fuzz::Session session("1\nobs.dat\n", "");
    zorvek::Zorvek& z = session.z;
    if (!zorvek::fuzz::finishes([&] { zorvek::readObservationFile(z); })) return 0;

    // Every counted observation was read, with finite values; the well name
    // has its eight characters.
    const zorvek::ObservationSet& obs = z.observations;
    require(obs.observationsPresent == 1);
    require(obs.wellName.size() == 8);
    const int stored = obs.observationCount > 0 ? obs.observationCount : 0;
    require(obs.observedTime.size() == stored && obs.observedConcentration.size() == stored);
    for (int i = 1; i <= stored; ++i)
        require(std::isfinite(obs.observedTime(i)) && std::isfinite(obs.observedConcentration(i)));
    if (stored == 0) require(z.input.outflowMean == 0);
    return 0;
}
