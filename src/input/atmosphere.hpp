// The built-in atmospheric input histories: the data files of the data
// folder's atmosphere/ (one CSV per tracer, both hemispheres, sources and
// licences in atmosphere/SOURCES.md), read strictly, and a lookup by tracer
// name and hemisphere.
//
// A file is "year,north_<unit>,south_<unit>" followed by one row per time:
// the time in decimal years, then each hemisphere's value, or nothing when
// that hemisphere has no value at that time (the hemispheres of a source may
// be tabulated at different times). Times rise strictly, values are finite
// and not negative, every row has exactly the three fields. Whatever breaks
// these rules is an InputError naming the file, the line and the column.
//
// A history is never extrapolated: a time before its first or after its last
// tabulated time is refused with the record's range in the message. A column
// may be empty when the source has no record of that hemisphere (krypton-85:
// north only); asking for it is refused. Argon-39
// and krypton-81 have no file: their atmospheric activity is constant
// (100 % modern, and 81Kr/Kr = 1 in units of the modern ratio) and holds at
// every time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek {

enum class Hemisphere { North, South };

// "north" or "south".
std::string_view hemisphereName(Hemisphere h);
// "north" or "south" (exactly); nullopt otherwise.
std::optional<Hemisphere> parseHemisphere(std::string_view name);

// One series: values at increasing times (decimal years).
struct AtmosphereSeries {
    std::vector<double> times;
    std::vector<double> values;
};

// Both hemispheres of one data file.
struct AtmosphereTable {
    std::string unit;  // from the header: "pptv", "pmC", "dpm/ccKr"
    AtmosphereSeries north;
    AtmosphereSeries south;
};

// The units a data file may state in its header.
inline constexpr std::string_view atmosphereUnits[] = {"pptv", "pmC", "dpm/ccKr"};
// More rows than any record of the atmosphere holds (a monthly record of
// 2000 years has 24 000): a longer file is refused before it is stored.
inline constexpr std::size_t maxAtmosphereRows = 100000;

// Read a data file from in; name is the file's name for messages.
AtmosphereTable readAtmosphereTable(std::istream& in, const std::string& name);

// One hemisphere's history of one tracer.
struct AtmosphereHistory {
    std::string tracer;  // "CFC-12"
    Hemisphere hemisphere = Hemisphere::North;
    std::string unit;            // "pptv", "pmC", "% modern", "R/Ra"
    bool constant = false;       // one value at every time (times empty)
    std::vector<double> times;   // decimal years, rising
    std::vector<double> values;  // at times; for a constant history its one value
    std::string source;          // the file read ("" for a constant), for messages

    double firstTime() const;  // -inf for a constant history
    double lastTime() const;   // +inf for a constant history
};

// The tracers with a built-in history, in the order of the README's table.
const std::vector<std::string>& atmosphereTracers();

// The history of tracer (a name of atmosphereTracers(), exactly) in
// hemisphere h, read from dataFolder/atmosphere/<tracer>.csv. An unknown name
// is an InputError listing the known ones; a missing file a FileError.
AtmosphereHistory atmosphere(const std::filesystem::path& dataFolder, std::string_view tracer, Hemisphere h);

// The value at time t, linear between tabulated times; t outside
// [firstTime, lastTime] is an InputError naming the record and its range.
double atmosphereAt(const AtmosphereHistory& history, double t);

// Whether the record holds more than two rows a year on average (the weekly
// krypton-85 record): a study's annual input is then the mean of each year,
// not the value at mid-year.
bool denserThanAnnual(const AtmosphereHistory& history);

// The mean over [from, to] of the linear interpolation between the rows (the
// integral of atmosphereAt divided by to - from). Both ends must lie inside
// the record (the refusal of atmosphereAt); from < to.
double atmosphereMean(const AtmosphereHistory& history, double from, double to);

// Where the data folder is found at run time. The build configures one
// folder (the CMake cache variable ZORVEK_DATA_DIR: by default the source
// tree's data/, for an installed program the installed share/zorvek); the
// environment variable ZORVEK_DATA, when set and not empty, overrides it.
struct DataFolder {
    enum class Origin { Environment, Configured };
    std::filesystem::path path;
    Origin origin = Origin::Configured;
};

// The folder the build configured.
std::filesystem::path configuredDataFolder();
// The folder to read: environmentValue is the value of ZORVEK_DATA (nullptr
// when it is not set), passed in by the program so that this stays a pure
// function of its inputs. A folder without atmosphere/ is a FileError that
// says where the folder came from.
DataFolder locateDataFolder(const char* environmentValue);

}  // namespace zorvek
