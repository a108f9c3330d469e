// The CSV observation table on arbitrary bytes: the first byte picks the
// tracer the table belongs to (or none), the rest is the file. Every input
// ends in a table of finite numbers or in an InputError.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_session.hpp"
#include "input/observation_table.hpp"
#include "state/state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorvek::fuzz::require;
    if (size == 0) return 0;
    namespace kind = zorvek::TracerKind;
    constexpr double tracers[] = {kind::Tritium,  kind::Deuterium, kind::Carbon14, kind::Krypton85,
                                  kind::Oxygen18, kind::Freon,     kind::Helium,   kind::HeliumTritium};
    const unsigned pick = data[0] % 9;
    const std::optional<double> tracer = pick < 8 ? std::optional<double>(tracers[pick]) : std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    zorvek::ObservationTable table;
    if (!zorvek::fuzz::finishes(
            [&] { table = zorvek::readObservationTable(text, "observation file 'obs.csv'", {}, tracer); }))
        return 0;
    require(table.time.size() == table.value.size());
    require(table.hasErrors ? table.error.size() == table.value.size() : table.error.empty());
    for (std::size_t i = 0; i < table.time.size(); ++i) {
        require(std::isfinite(table.time[i]) && std::isfinite(table.value[i]));
        if (table.hasErrors) require(std::isfinite(table.error[i]) && table.error[i] > 0);
    }
    // Stable isotopes count months and take no date.
    if (table.dates) require(!(tracer && zorvek::isStableIsotope(*tracer)));
    require(!table.timeColumn.empty() && !table.valueColumn.empty());
    return 0;
}
