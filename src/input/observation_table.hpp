// Observations as a laboratory writes them: a CSV table with a header
// naming its columns, read for zorvek-fit, study files and the Python module.
//
//   date;tritium_TU;sd            sample,year,value,error,unit
//   2009-04-17;12,4;0,6           W12-a,1975.5,215.1,10,TU
//
// The columns are chosen by their names (case and blanks aside):
//   time   "time", "date" or "year" (or the name given as timeColumn);
//          a decimal time in the input's time unit, or a calendar date
//          YYYY-MM-DD (with an optional time of day THH:MM[:SS]) turned into
//          a decimal year: year + (day of the year - 1 + time of day) / days
//          of that year (365 or 366), so 2009-01-01 is 2009.0 and
//          2008-07-02 (day 184 of 366) is 2008.5; dates need a time axis in
//          years (not the months of deuterium and oxygen-18);
//   value  "value", or a name of the tracer ("tritium", "h3", ...);
//   error  "error", "sd" or "sigma" (optional): the observation's standard
//          error in the tracer's unit;
//   unit   "unit" or "units" (optional): the unit of each row's value.
// A header name may carry its unit as a suffix, "tritium_TU", "sd [TU]" or
// "value (TU)"; every unit given must be the tracer's (TU for tritium, pmc
// for carbon-14, per mil for deuterium and oxygen-18, ...). Other columns
// are passed over. Fields are separated by ',' or, when the header holds a
// ';', by ';', and then a decimal comma is read as a point (12,4 = 12.4). A
// field may be quoted ("..."; "" is a quote inside). Blank lines are passed
// over. Lines are capped at maxLineLength bytes, and a token a message
// shows is cut after 40 bytes. Every refusal is an InputError naming the
// file, the line and the column.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek {

// Header names that choose the columns instead of the usual ones; empty:
// the usual names.
struct ObservationColumns {
    std::string time, value, error;
};

struct ObservationTable {
    std::vector<double> time, value, error;  // error empty without an error column
    bool hasErrors = false;
    std::string timeColumn, valueColumn, errorColumn;  // the header names taken
    bool dates = false;                                // some time was a calendar date
};

// Whether the first line of an observation file starts a CSV table rather
// than the classic layout: it holds a ',' or a ';', and its columns 1-3 are
// not the classic count NOB (an integer, blanks aside; all blank is 0).
bool isObservationCsvHeader(std::string_view firstLine);

// The unit a tracer's concentrations are given in, as the listing names it
// ("TU", "per mil", ...); empty for a tracer code the program does not name.
std::string tracerUnit(double tracerCode);

// Read the table in text (the whole file, its first line the header).
// source names the file in messages ("observation file 'w12.csv'").
// tracerCode (of the input the observations belong to) chooses the names
// of the value column and the unit the values must be in, and whether dates
// can be read; without it only "value" names the value column and units are
// not checked. Throws InputError.
ObservationTable readObservationTable(std::string_view text, const std::string& source,
                                      const ObservationColumns& columns = {},
                                      std::optional<double> tracerCode = std::nullopt);

// The decimal year of a calendar date "YYYY-MM-DD" with an optional time of
// day "THH:MM" or "THH:MM:SS" (also after a blank); nullopt when the text
// is not such a date or names no real day (2009-02-29).
std::optional<double> decimalYearOfDate(std::string_view text);

// The fields of one CSV line separated by `separator`, each trimmed of
// blanks and tabs, quotes taken off a quoted field; a trailing separator
// gives an empty last field. nullopt when a quote is not closed.
std::optional<std::vector<std::string>> splitCsvLine(std::string_view line, char separator);

// A whole file read into memory at once, so that a pipe or a process
// substitution can be read (and a first line looked at again); lines are
// capped at maxLineLength bytes (InputError naming the line) and the whole
// at maxTableBytes. A UTF-8 byte-order mark at the start is dropped. Throws
// FileError when the file cannot be opened or read.
inline constexpr std::size_t maxTableBytes = std::size_t{64} << 20;
std::string readWholeTextFile(const std::filesystem::path& path, const std::string& name, const std::string& source);

}  // namespace zorvek
