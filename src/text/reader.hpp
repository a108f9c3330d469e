// Reading numbers and lines from the keyboard or from a text file.
//
// Free format: numbers are separated by blanks, tabs, commas and line ends (the
// '\r' of a CR LF line too); empty lines are passed over; every read starts on
// a new line and whatever is left on the last line read after the last value
// is discarded; a read of no values reads no line. A real may be written with
// or without a point and an exponent (E or, as old Fortran programs write it,
// D: 1.5D3); a value too small for a 64-bit float is read as zero. An integer
// is digits with an optional sign only ("3.0" is refused) and must fit 32
// bits. NaN, infinities and values beyond the range of a 64-bit float are not
// numbers. Every failure throws InputError naming the source, the item being
// read and the cause ("not a number: 'abc'", "not an integer: '3.0'",
// "does not fit a 32-bit integer: '...'", "end of input" on the keyboard,
// "end of file" in a file). TextSource::lineNumber counts the lines read.
// Every line is capped at maxLineLength bytes (the longest line of a real
// record is far below): a longer one is refused with "line too long" and its
// line number before more of it is taken.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/streams.hpp"

namespace zorvek {

// Longest line any reader takes: 1 MiB, without the line end.
inline constexpr std::size_t maxLineLength = std::size_t{1} << 20;

// Read count reals. item names what is read, e.g. "header values"; an error
// names the value as "<item>, value k of count".
std::vector<double> readValues(TextSource& source, int count, std::string_view item);
// Read one real (a block of one value).
double readValue(TextSource& source, std::string_view item);
// Read one integer (a block of one value); it must fit a 32-bit integer.
int readInteger(TextSource& source, std::string_view item);

// Read one line and take its first length bytes, padding with blanks (a
// trailing '\r' is not part of the line; a UTF-8 character the cut would
// split is left out whole); the end of input is an InputError.
std::string readTextLine(TextSource& source, int length, std::string_view item);
// Read one whole line (without its line end and a trailing '\r'); nullopt at
// the end of input. item names what is read, for the message on a line too long.
std::optional<std::string> readLine(TextSource& source, std::string_view item = "a line");

// One line read by the fixed fields I3,A: columns 1-3 an integer (blanks
// ignored, all blank is 0, a sign allowed; anything else is an InputError),
// the text from column 4, textLength characters padded with blanks.
struct FixedCountAndText {
    int count = 0;
    std::string text;
};
FixedCountAndText readCountAndText(TextSource& source, int textLength, std::string_view item);

// A token as a message shows it, quoted: cut after 40 bytes on a character
// boundary (then "..."), non-printable bytes escaped (\x00).
std::string shownToken(std::string_view token);

// Parse one free-format token as a real or an integer; nullopt when it is not
// a number of that kind.
std::optional<double> parseReal(std::string_view token);
std::optional<int> parseInteger(std::string_view token);

}  // namespace zorvek
