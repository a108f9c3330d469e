#include "input/atmosphere.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <istream>
#include <limits>
#include <system_error>

#include "input/block_limits.hpp"
#include "text/errors.hpp"
#include "text/files.hpp"
#include "text/reader.hpp"
#include "text/streams.hpp"

#ifndef ZORVEK_DATA_DIR
#error "ZORVEK_DATA_DIR must name the configured data folder (see CMakeLists.txt)"
#endif

namespace zorvek {

namespace {

// A row of three short numbers is far below this; a longer line is not a row.
constexpr std::size_t maxRowLength = 256;

const char* const columnNames[] = {"year", "north", "south"};

std::string lineItem(long line) { return "line " + std::to_string(line); }

std::string columnItem(long line, int column, const std::string& header) {
    return lineItem(line) + ", column " + std::to_string(column) + " (" + header + ")";
}

// A line's comma-separated fields, as they stand.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        out.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

std::string shown(std::string_view text) { return "'" + std::string(text.substr(0, 40)) + "'"; }

std::string unitNames() {
    std::string list;
    for (const std::string_view u : atmosphereUnits) list += (list.empty() ? "" : ", ") + std::string(u);
    return list;
}

// The line read at source's line count, refused when too long or holding blanks.
std::optional<std::string> nextLine(TextSource& source, const std::string& name) {
    auto line = readLine(source, "a line");
    if (!line) return line;
    if (line->size() > maxRowLength)
        throw InputError(name, lineItem(source.lineNumber),
                         "line too long (more than " + std::to_string(maxRowLength) + " characters)");
    if (line->find_first_of(" \t") != std::string::npos)
        throw InputError(name, lineItem(source.lineNumber),
                         "blanks are not allowed (fields are separated by commas only): " + shown(*line));
    return line;
}

// The unit of the header: "year,north_<unit>,south_<unit>" with a listed unit.
std::string readHeader(TextSource& source, const std::string& name, std::vector<std::string>& headers) {
    const auto line = nextLine(source, name);
    if (!line)
        throw InputError(name, "line 1 (header)", "end of file: the header year,north_<unit>,south_<unit> is missing");
    const auto f = fields(*line);
    if (f.size() != 3)
        throw InputError(name, "line 1 (header)",
                         "has " + std::to_string(f.size()) + " columns, not the 3 of year,north_<unit>,south_<unit>");
    if (f[0] != "year") throw InputError(name, "line 1, column 1", "is " + shown(f[0]) + ", not 'year'");
    std::string unit;
    for (int c = 1; c <= 2; ++c) {
        const std::string prefix = std::string(columnNames[c]) + "_";
        if (f[c].substr(0, prefix.size()) != prefix)
            throw InputError(name, "line 1, column " + std::to_string(c + 1),
                             "is " + shown(f[c]) + ", not " + prefix + "<unit>");
        const std::string columnUnit(f[c].substr(prefix.size()));
        if (std::find(std::begin(atmosphereUnits), std::end(atmosphereUnits), columnUnit) == std::end(atmosphereUnits))
            throw InputError(name, "line 1, column " + std::to_string(c + 1),
                             "unit " + shown(columnUnit) + " is none of " + unitNames());
        if (c == 2 && columnUnit != unit)
            throw InputError(name, "line 1, column 3",
                             "unit " + shown(columnUnit) + " differs from the north column's " + shown(unit));
        unit = columnUnit;
    }
    headers.assign(f.begin(), f.end());
    return unit;
}

}  // namespace

std::string_view hemisphereName(Hemisphere h) { return h == Hemisphere::North ? "north" : "south"; }

std::optional<Hemisphere> parseHemisphere(std::string_view name) {
    if (name == "north") return Hemisphere::North;
    if (name == "south") return Hemisphere::South;
    return std::nullopt;
}

AtmosphereTable readAtmosphereTable(std::istream& in, const std::string& name) {
    TextSource source{&in, name, false, 0};
    std::vector<std::string> headers;
    AtmosphereTable table;
    table.unit = readHeader(source, name, headers);

    std::size_t rows = 0;
    double lastYear = -std::numeric_limits<double>::infinity();
    while (const auto line = nextLine(source, name)) {
        const long n = source.lineNumber;
        if (++rows > maxAtmosphereRows)
            throw InputError(
                name, lineItem(n),
                "more than " + std::to_string(maxAtmosphereRows) + " rows: not a record of the atmosphere");
        if (line->empty()) throw InputError(name, lineItem(n), "empty line");
        const auto f = fields(*line);
        if (f.size() != 3) throw InputError(name, lineItem(n), "has " + std::to_string(f.size()) + " fields, not 3");
        const auto year = parseReal(f[0]);
        if (!year) throw InputError(name, columnItem(n, 1, headers[0]), "not a number: " + shown(f[0]));
        if (!(*year > lastYear))
            throw InputError(name, columnItem(n, 1, headers[0]),
                             "year " + std::string(f[0]) + " does not follow the year before it (years must rise)");
        lastYear = *year;
        bool any = false;
        for (int c = 1; c <= 2; ++c) {
            if (f[c].empty()) continue;  // no value of this hemisphere at this time
            const auto value = parseReal(f[c]);
            if (!value) throw InputError(name, columnItem(n, c + 1, headers[c]), "not a number: " + shown(f[c]));
            if (*value < 0)
                throw InputError(name, columnItem(n, c + 1, headers[c]), "is negative: " + std::string(f[c]));
            AtmosphereSeries& series = c == 1 ? table.north : table.south;
            series.times.push_back(*year);
            series.values.push_back(*value);
            any = true;
        }
        if (!any) throw InputError(name, lineItem(n), "has a year but no value in either column");
    }
    for (int c = 1; c <= 2; ++c) {
        const AtmosphereSeries& series = c == 1 ? table.north : table.south;
        // An empty column: the source has no record of that hemisphere.
        if (series.times.size() == 1)
            throw InputError(name, "column " + std::to_string(c + 1) + " (" + headers[c] + ")",
                             "has 1 value; a history needs at least 2 (or none: no record of that hemisphere)");
    }
    return table;
}

double AtmosphereHistory::firstTime() const {
    return constant ? -std::numeric_limits<double>::infinity() : times.front();
}

double AtmosphereHistory::lastTime() const { return constant ? std::numeric_limits<double>::infinity() : times.back(); }

namespace {

// The tracers of constant atmospheric activity, in their units. Argon-39: the
// atmospheric 39Ar/Ar ratio defines 100 % modern (Loosli 1983). Krypton-81:
// the ratio 81Kr/Kr of the atmosphere, taken as constant over the last
// million years (Collon et al. 1997, Nucl. Instrum. Methods B 123), is the
// unit R/Ra = 1.
struct ConstantHistory {
    const char* tracer;
    const char* unit;
    double value;
};
constexpr ConstantHistory constantHistories[] = {
    {"argon-39", "% modern", 100.0},
    {"krypton-81", "R/Ra", 1.0},
};

}  // namespace

const std::vector<std::string>& atmosphereTracers() {
    static const std::vector<std::string> names = {"CFC-11",    "CFC-12",     "CFC-113",  "SF6",
                                                   "carbon-14", "krypton-85", "argon-39", "krypton-81"};
    return names;
}

AtmosphereHistory atmosphere(const std::filesystem::path& dataFolder, std::string_view tracer, Hemisphere h) {
    const auto& names = atmosphereTracers();
    if (std::find(names.begin(), names.end(), tracer) == names.end()) {
        std::string known;
        for (const auto& n : names) known += (known.empty() ? "" : ", ") + n;
        throw InputError("the built-in atmospheric histories", "tracer " + shown(tracer),
                         "has no built-in history (those are: " + known + ")");
    }
    AtmosphereHistory history;
    history.tracer = std::string(tracer);
    history.hemisphere = h;
    for (const auto& c : constantHistories) {
        if (tracer != c.tracer) continue;
        history.unit = c.unit;
        history.constant = true;
        history.values = {c.value};
        return history;
    }
    const std::filesystem::path path = dataFolder / "atmosphere" / (std::string(tracer) + ".csv");
    const std::string name = path.string();
    std::ifstream stream;
    openForReading(stream, path, name);
    AtmosphereTable table = readAtmosphereTable(stream, "atmosphere file '" + name + "'");
    AtmosphereSeries& series = h == Hemisphere::North ? table.north : table.south;
    if (series.times.empty())
        throw InputError("atmosphere file '" + name + "'",
                         std::string(hemisphereName(h)) + " history of " + std::string(tracer),
                         "the source has no record of the " + std::string(hemisphereName(h)) +
                             "ern hemisphere (data/atmosphere/SOURCES.md): give a history of your own");
    history.unit = table.unit;
    history.times = std::move(series.times);
    history.values = std::move(series.values);
    history.source = "atmosphere file '" + name + "'";
    return history;
}

double atmosphereAt(const AtmosphereHistory& history, double t) {
    if (history.constant) {
        if (!std::isfinite(t))
            throw InputError("the built-in " + history.tracer + " history", "time " + numberText(t),
                             "not a finite time");
        return history.values.front();
    }
    const auto& times = history.times;
    if (!(t >= times.front() && t <= times.back())) {
        const std::string range = numberText(times.front()) + " to " + numberText(times.back());
        throw InputError(history.source,
                         std::string(hemisphereName(history.hemisphere)) + " history at time " + numberText(t),
                         "outside the record (" + range +
                             "): a built-in history is not extrapolated; give a history of your own that covers it");
    }
    const auto upper = std::lower_bound(times.begin(), times.end(), t);
    const std::size_t j = static_cast<std::size_t>(upper - times.begin());
    if (times[j] == t) return history.values[j];
    const double w = (t - times[j - 1]) / (times[j] - times[j - 1]);
    return history.values[j - 1] + w * (history.values[j] - history.values[j - 1]);
}

bool denserThanAnnual(const AtmosphereHistory& history) {
    if (history.constant || history.times.size() < 2) return false;
    return static_cast<double>(history.times.size() - 1) > 2 * (history.times.back() - history.times.front());
}

double atmosphereMean(const AtmosphereHistory& history, double from, double to) {
    if (!(to > from))
        throw InputError("the built-in " + history.tracer + " history",
                         "mean from " + numberText(from) + " to " + numberText(to), "not a rising interval");
    if (history.constant) return atmosphereAt(history, from);
    // Both ends inside the record (refused otherwise), then the trapezoids of
    // the linear interpolant between them.
    const double a = atmosphereAt(history, from), b = atmosphereAt(history, to);
    const auto& times = history.times;
    const auto& values = history.values;
    std::size_t j = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), from) - times.begin());
    double area = 0, t = from, v = a;
    for (; j < times.size() && times[j] < to; ++j) {
        area += 0.5 * (v + values[j]) * (times[j] - t);
        t = times[j];
        v = values[j];
    }
    area += 0.5 * (v + b) * (to - t);
    return area / (to - from);
}

std::filesystem::path configuredDataFolder() { return std::filesystem::path(ZORVEK_DATA_DIR); }

DataFolder locateDataFolder(const char* environmentValue) {
    DataFolder folder;
    if (environmentValue != nullptr && *environmentValue != '\0') {
        folder.path = environmentValue;
        folder.origin = DataFolder::Origin::Environment;
    } else {
        folder.path = configuredDataFolder();
        folder.origin = DataFolder::Origin::Configured;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(folder.path / "atmosphere", ec))
        throw FileError("open", (folder.path / "atmosphere").string(),
                        folder.origin == DataFolder::Origin::Environment
                            ? "no such folder (the data folder is set by the environment variable ZORVEK_DATA)"
                            : "no such folder (the data folder configured at build time; set ZORVEK_DATA to "
                              "the folder that holds atmosphere/)");
    return folder;
}

}  // namespace zorvek
