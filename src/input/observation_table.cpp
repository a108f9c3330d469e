#include "input/observation_table.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "state/state.hpp"
#include "text/errors.hpp"
#include "text/files.hpp"
#include "text/reader.hpp"

namespace zorvek {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A unit as written, compared without case, blanks, underscores, dots,
// multiplication signs and carets: "10^-14 cm3 STP/g" = "1e-14cm3stp/g"
// only after the spellings below are listed.
std::string unitKey(std::string_view unit) {
    std::string key;
    for (const char c : lower(unit))
        if (c != ' ' && c != '_' && c != '*' && c != '^' && c != '.' && c != '\t') key.push_back(c);
    return key;
}

struct TracerNames {
    double code;
    std::vector<const char*> names;  // of the value column, as keys (lower case)
    const char* unit;                // as the listing names it
    std::vector<const char*> units;  // spellings taken for it, as unit keys
};

const std::vector<TracerNames>& tracerTable() {
    static const std::vector<TracerNames> table = {
        {TracerKind::Tritium, {"tritium", "h3", "3h", "h-3", "3-h"}, "TU", {"tu"}},
        {TracerKind::Deuterium,
         {"deuterium", "d", "2h", "h2", "delta2h", "d2h"},
         "per mil",
         {"permil", "‰", "permille", "o/oo", "‰vsmow", "permilvsmow"}},
        {TracerKind::Carbon14,
         {"carbon-14", "c14", "14c", "c-14", "carbon14"},
         "pmc",
         {"pmc", "%modern", "percentmodern", "percentmoderncarbon"}},
        {TracerKind::Krypton85,
         {"krypton-85", "kr85", "85kr", "kr-85", "krypton85"},
         "dpm/cc Kr",
         {"dpm/cckr", "dpm/cm3kr", "dpm/cm³kr"}},
        {TracerKind::Oxygen18,
         {"oxygen-18", "o18", "18o", "o-18", "delta18o", "d18o", "oxygen18"},
         "per mil",
         {"permil", "‰", "permille", "o/oo", "‰vsmow", "permilvsmow"}},
        {TracerKind::Freon, {"freon", "cfc", "cfc-11", "cfc-12", "cfc11", "cfc12"}, "pptv", {"pptv"}},
        {TracerKind::Helium,
         {"helium-3", "helium", "he3", "3he", "he-3", "helium3"},
         "1e-14 ccm STP/g",
         {"1e-14ccmstp/g", "1e-14ccstp/g", "1e-14cm3stp/g", "10-14ccmstp/g", "10-14ccstp/g", "10-14cm3stp/g",
          "e+14ccmstp/g", "ccmstp/g×1e14", "1e-14cm³stp/g", "10-14cm³stp/g", "e14ccmstp/g"}},
        {TracerKind::HeliumTritium,
         {"helium/tritium", "he/t", "3he/3h", "he3/h3", "ratio"},
         "1e-14 ccm STP/(g TU)",
         {"1e-14ccmstp/(gtu)", "1e-14ccstp/(gtu)", "1e-14cm3stp/(gtu)", "10-14ccmstp/(gtu)", "10-14cm3stp/(gtu)",
          "1e-14cm³stp/(gtu)", "10-14cm³stp/(gtu)"}},
    };
    return table;
}

const TracerNames* tracerOf(std::optional<double> code) {
    if (!code) return nullptr;
    for (const TracerNames& t : tracerTable())
        if (t.code == *code) return &t;
    return nullptr;
}

// A header name split into its name and the unit it carries: "sd [TU]",
// "value (TU)", or a suffix after the last '_' ("tritium_TU"); the whole
// name when it carries none.
struct HeaderName {
    std::string key;    // lower case, blanks trimmed
    std::string unit;   // as written; empty: none
    std::string shown;  // as written
};

HeaderName headerName(std::string_view field) {
    HeaderName h;
    h.shown = std::string(field);
    h.key = lower(field);
    for (const auto& [open, close] : {std::pair{'[', ']'}, std::pair{'(', ')'}}) {
        if (field.size() > 2 && field.back() == close) {
            const auto at = field.rfind(open);
            if (at != std::string_view::npos && at > 0) {
                h.key = lower(trimmed(field.substr(0, at)));
                h.unit = std::string(trimmed(field.substr(at + 1, field.size() - at - 2)));
                return h;
            }
        }
    }
    return h;
}

enum class Role { Time, Value, Error, Unit };
constexpr const char* roleName[] = {"time", "value", "error", "unit"};

// Whether a header name (its key) names a role by the usual names.
bool usualName(Role role, const std::string& key, const TracerNames* tracer) {
    switch (role) {
        case Role::Time:
            return key == "time" || key == "date" || key == "year";
        case Role::Value:
            if (key == "value") return true;
            if (tracer)
                for (const char* n : tracer->names)
                    if (key == n) return true;
            return false;
        case Role::Error:
            return key == "error" || key == "sd" || key == "sigma";
        case Role::Unit:
            return key == "unit" || key == "units";
    }
    return false;
}

// Whether header name h names the role: by the name given (exactly, case
// aside, with or without its unit) or else by the usual names; a "_UNIT"
// suffix is split off when the whole name does not match.
bool names(Role role, HeaderName& h, const std::string& given, const TracerNames* tracer) {
    const auto matches = [&](const std::string& key) {
        return given.empty() ? usualName(role, key, tracer) : key == lower(trimmed(given));
    };
    if (matches(h.key)) return true;
    if (!given.empty() && lower(trimmed(given)) == lower(h.shown)) return true;
    if (!h.unit.empty() || role == Role::Unit) return false;
    const auto under = h.key.rfind('_');
    if (under == std::string::npos || under == 0 || under + 1 == h.key.size()) return false;
    if (!matches(h.key.substr(0, under))) return false;
    h.unit = h.shown.substr(under + 1);
    h.key = h.key.substr(0, under);
    return true;
}

std::string columnItem(long line, std::size_t column, const std::string& name) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column + 1) + " (" + name + ")";
}

void checkUnit(const std::string& unit, const TracerNames* tracer, const std::string& source, const std::string& item) {
    if (!tracer || unit.empty()) return;
    const std::string key = unitKey(unit);
    for (const char* u : tracer->units)
        if (key == u) return;
    throw InputError(source, item,
                     "the unit " + shownToken(unit) + " is not that of the input's tracer (" +
                         std::string(tracer->names.front()) + " in " + tracer->unit + ")");
}

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Digits only, exactly `count` of them, as a number.
std::optional<int> digits(std::string_view text, std::size_t count) {
    if (text.size() != count) return std::nullopt;
    int v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A number of a field: a decimal comma is taken for a point when the
// fields are separated by ';' (and the field holds no point).
std::optional<double> fieldNumber(std::string field, bool decimalComma) {
    if (decimalComma && field.find('.') == std::string::npos && std::count(field.begin(), field.end(), ',') == 1)
        std::replace(field.begin(), field.end(), ',', '.');
    // A separator of the free format inside one field is no number.
    if (field.find_first_of(" \t,") != std::string::npos) return std::nullopt;
    return parseReal(field);
}

}  // namespace

bool isObservationCsvHeader(std::string_view firstLine) {
    if (firstLine.find(',') == std::string_view::npos && firstLine.find(';') == std::string_view::npos) return false;
    // Columns 1-3 of a classic first line are a count: blanks, a sign and digits.
    std::string count;
    for (const char c : firstLine.substr(0, 3))
        if (c != ' ') count.push_back(c);
    return !count.empty() && !parseInteger(count);
}

std::string tracerUnit(double tracerCode) {
    const TracerNames* t = tracerOf(tracerCode);
    return t ? t->unit : "";
}

std::optional<double> decimalYearOfDate(std::string_view text) {
    text = trimmed(text);
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto year = digits(text.substr(0, 4), 4), month = digits(text.substr(5, 2), 2),
               day = digits(text.substr(8, 2), 2);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = isLeap(*year);
    const int inMonth = monthDays[*month - 1] + (*month == 2 && leap ? 1 : 0);
    if (*day > inMonth) return std::nullopt;
    int dayOfYear = *day;
    for (int m = 1; m < *month; ++m) dayOfYear += monthDays[m - 1] + (m == 2 && leap ? 1 : 0);

    // The time of day: THH:MM or THH:MM:SS (or after one blank).
    double seconds = 0;
    std::string_view rest = text.substr(10);
    if (!rest.empty()) {
        if (rest.front() != 'T' && rest.front() != ' ') return std::nullopt;
        rest.remove_prefix(1);
        if (rest.size() != 5 && rest.size() != 8) return std::nullopt;
        const auto hour = digits(rest.substr(0, 2), 2), minute = digits(rest.substr(3, 2), 2);
        if (rest[2] != ':' || !hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
        std::optional<int> second = 0;
        if (rest.size() == 8) {
            second = digits(rest.substr(6, 2), 2);
            if (rest[5] != ':' || !second || *second > 59) return std::nullopt;
        }
        seconds = *hour * 3600.0 + *minute * 60.0 + *second;
    }
    const double days = leap ? 366 : 365;
    return *year + (dayOfYear - 1 + seconds / 86400.0) / days;
}

std::optional<std::vector<std::string>> splitCsvLine(std::string_view line, char separator) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && blank(line[i]) && line[i] != separator) ++i;
        std::string field;
        if (i < line.size() && line[i] == '"') {
            // Quoted: up to the closing quote, "" a quote inside.
            ++i;
            for (;;) {
                if (i >= line.size()) return std::nullopt;
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.push_back(line[i++]);
            }
            const std::size_t end = line.find(separator, i);
            // Only blanks may follow the closing quote.
            if (!trimmed(line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i)).empty())
                return std::nullopt;
            i = end == std::string_view::npos ? line.size() : end;
        } else {
            const std::size_t end = line.find(separator, i);
            field =
                std::string(trimmed(line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i)));
            i = end == std::string_view::npos ? line.size() : end;
        }
        fields.push_back(std::move(field));
        if (i >= line.size()) break;
        ++i;  // the separator
        if (i == line.size()) {
            fields.emplace_back();
            break;
        }
    }
    return fields;
}

std::string readWholeTextFile(const std::filesystem::path& path, const std::string& name, const std::string& source) {
    std::ifstream stream;
    openForReading(stream, path, name);
    TextSource file{&stream, source, false, 0};
    std::string text;
    while (const auto line = readLine(file)) {
        if (text.size() + line->size() + 1 > maxTableBytes)
            throw InputError(source, "line " + std::to_string(file.lineNumber),
                             "the file is larger than " + std::to_string(maxTableBytes >> 20) +
                                 " MiB, more than any table of observations");
        text += *line;
        text += '\n';
    }
    if (stream.bad()) throw FileError("read", name, "the read failed");
    return text;
}

ObservationTable readObservationTable(std::string_view text, const std::string& source,
                                      const ObservationColumns& columns, std::optional<double> tracerCode) {
    std::istringstream stream{std::string(text)};
    TextSource in{&stream, source, false, 0};
    const TracerNames* tracer = tracerOf(tracerCode);
    const bool monthAxis = tracerCode && isStableIsotope(*tracerCode);

    const auto headerLine = readLine(in, "line 1 (CSV header)");
    if (!headerLine) throw InputError(source, "line 1 (CSV header)", "the file is empty");
    const char separator = headerLine->find(';') != std::string::npos ? ';' : ',';
    const bool decimalComma = separator == ';';
    const auto header = splitCsvLine(*headerLine, separator);
    if (!header) throw InputError(source, "line 1 (CSV header)", "a quote is not closed");

    // Each role's column: the first header name that names it; two are refused.
    std::vector<HeaderName> heads;
    for (const std::string& f : *header) heads.push_back(headerName(f));
    std::optional<std::size_t> at[4];
    const std::string given[4] = {columns.time, columns.value, columns.error, ""};
    for (std::size_t k = 0; k < heads.size(); ++k)
        for (const Role role : {Role::Time, Role::Value, Role::Error, Role::Unit}) {
            HeaderName h = heads[k];
            if (!names(role, h, given[static_cast<int>(role)], tracer)) continue;
            std::optional<std::size_t>& slot = at[static_cast<int>(role)];
            if (slot)
                throw InputError(source, "line 1 (CSV header), column " + std::to_string(k + 1),
                                 shownToken(heads[k].shown) + " names the " + roleName[static_cast<int>(role)] +
                                     " column a second time (column " + std::to_string(*slot + 1) + " is " +
                                     shownToken(heads[*slot].shown) + ")");
            slot = k;
            heads[k] = h;
            break;
        }
    const auto wanted = [&](Role role, const char* usual) {
        const std::string& g = given[static_cast<int>(role)];
        return g.empty() ? std::string(usual) : "'" + g + "' (as asked)";
    };
    std::string valueNames = "'value'";
    if (tracer) valueNames += " or '" + std::string(tracer->names.front()) + "'";
    if (!at[0])
        throw InputError(source, "line 1 (CSV header)",
                         "no time column: expected " + wanted(Role::Time, "'time', 'date' or 'year'"));
    if (!at[1])
        throw InputError(source, "line 1 (CSV header)",
                         "no value column: expected " + wanted(Role::Value, valueNames.c_str()));
    if (!columns.error.empty() && !at[2])
        throw InputError(source, "line 1 (CSV header)", "no error column " + wanted(Role::Error, ""));
    for (const Role role : {Role::Value, Role::Error})
        if (const auto k = at[static_cast<int>(role)])
            checkUnit(heads[*k].unit, tracer, source,
                      "line 1 (CSV header), column " + std::to_string(*k + 1) + " (" + heads[*k].shown + ")");

    ObservationTable table;
    table.hasErrors = at[2].has_value();
    table.timeColumn = heads[*at[0]].shown;
    table.valueColumn = heads[*at[1]].shown;
    if (at[2]) table.errorColumn = heads[*at[2]].shown;

    while (const auto line = readLine(in)) {
        const long number = in.lineNumber;
        if (trimmed(*line).empty()) continue;
        const auto fields = splitCsvLine(*line, separator);
        if (!fields) throw InputError(source, "line " + std::to_string(number), "a quote is not closed");
        if (fields->size() != header->size())
            throw InputError(source, "line " + std::to_string(number),
                             "expected " + std::to_string(header->size()) + " fields separated by '" +
                                 std::string(1, separator) + "' as in the header, found " +
                                 std::to_string(fields->size()));
        const auto field = [&](Role role) -> const std::string& { return (*fields)[*at[static_cast<int>(role)]]; };
        const auto item = [&](Role role) {
            const std::size_t k = *at[static_cast<int>(role)];
            return columnItem(number, k, heads[k].shown);
        };
        const auto numberOf = [&](Role role) {
            const std::string& f = field(role);
            if (f.empty()) throw InputError(source, item(role), "the field is empty");
            const auto v = fieldNumber(f, decimalComma);
            if (!v) throw InputError(source, item(role), "not a number: " + shownToken(f));
            return *v;
        };

        double time = 0;
        if (const auto date = decimalYearOfDate(field(Role::Time))) {
            if (monthAxis)
                throw InputError(source, item(Role::Time),
                                 "a calendar date needs a time axis in years; this tracer's input counts months");
            time = *date;
            table.dates = true;
        } else {
            const std::string& f = field(Role::Time);
            if (f.size() >= 8 && f[4] == '-' && digits(f.substr(0, 4), 4))
                throw InputError(source, item(Role::Time), "not a date of the calendar (YYYY-MM-DD): " + shownToken(f));
            time = numberOf(Role::Time);
        }
        const double value = numberOf(Role::Value);
        if (at[3]) checkUnit(field(Role::Unit), tracer, source, item(Role::Unit));
        table.time.push_back(time);
        table.value.push_back(value);
        if (at[2]) {
            const double error = numberOf(Role::Error);
            if (!(error > 0)) throw InputError(source, item(Role::Error), "an error must be greater than 0");
            table.error.push_back(error);
        }
    }
    return table;
}

}  // namespace zorvek
