// Reading numbers and lines from the keyboard or from a text file.
//
// Free format: numbers are separated by blanks, commas and line ends; empty
// lines are passed over; every read starts on a new line and whatever is left
// on the last line read after the last value is discarded. A real may be
// written with or without a point and an exponent (E or, as old Fortran
// programs write it, D: 1.5D3). An integer is digits with an optional sign
// only. NaN, infinities and values beyond the range of a 64-bit float are not
// numbers. Every failure throws InputError naming the source, the item being
// read and the cause.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/state.hpp"

namespace zorvek {

// Read count reals. item names what is read, e.g. "header values"; an error
// names the value as "<item>, value k of count".
std::vector<double> readValues(TextSource& source, int count, std::string_view item);
// Read one real (a block of one value).
double readValue(TextSource& source, std::string_view item);
// Read one integer (a block of one value); it must fit a 32-bit integer.
int readInteger(TextSource& source, std::string_view item);

// Read one line and take its first length characters, padding with blanks.
std::string readTextLine(TextSource& source, int length, std::string_view item);
// Read one whole line (without its line end); nullopt at the end of input.
std::optional<std::string> readLine(TextSource& source);

// One line read by the fixed fields I3,A: columns 1-3 an integer (blanks
// ignored), the text from column 4, textLength characters padded with blanks.
struct FixedCountAndText {
    int count = 0;
    std::string text;
};
FixedCountAndText readCountAndText(TextSource& source, int textLength, std::string_view item);

// Parse one free-format token as a real or an integer; nullopt when it is not
// a number of that kind.
std::optional<double> parseReal(std::string_view token);
std::optional<int> parseInteger(std::string_view token);

}  // namespace zorvek
