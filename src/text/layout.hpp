// The layout writer: every line the program writes follows a layout.
//
// Grammar of a layout (items separated by commas; a slash is an item and a
// separator at once, so "'x'/5X" and "//5X" need no commas; blanks between
// items are ignored, letters may be lower case):
//
//   layout  := item { [","] item }
//   item    := "/"                      end the line, start a new one
//            | n "X"                    move n columns right (blanks only if text follows)
//            | "'" text "'"             literal text; '' inside stands for one quote
//            | [k] "I" w                integer, right-justified in w columns
//            | [k] "F" w "." d          fixed point, d decimals, in w columns
//            | [k] "E" w "." d          exponent form .ddddE+xx in w columns (d >= 1)
//            | [k] "A" [w]              text value, whole or w characters
//            | [k] "(" layout ")"       group, k times (once when k is omitted)
//   n, k, w >= 1; d >= 0
//
// A layout is parsed once into plain items (parseLayout); formatLayout walks
// them with the values. The rules of the walk:
//   - a data item with no value left ends the line and the layout there (the
//     texts, moves and slashes before it are carried out);
//   - at the end of the layout the line is ended; remaining values start a new
//     line and the walk goes on from the last top-level group, with its repeat
//     count (or from the start); when that part holds no data item the walk
//     stops, so values are never looped over;
//   - a layout of k slashes writes k + 1 empty lines; nX never leaves blanks at
//     the end of a line.
// Rendering:
//   - numbers never get a digit before the point when the integer part is 0
//     (0.5 in F7.1 -> "     .5", -0.25 in F6.2 -> "  -.25"), except Fw.0,
//     which keeps the digit ("0."); rounding is that of the exact binary value;
//   - Ew.d: ".dddd" then "E+xx", or "+xxx" without the E when the exponent is
//     beyond 99 (1e200 in E10.4 -> " .1000+201");
//   - a text wider than w is w asterisks, and so is a value that is not
//     finite (an undefined statistic);
//   - Aw takes the first w characters, or puts blanks before a shorter text;
//   - an integer value in F or E is converted; a real in I, a text in a
//     number field or a number in A is a programming error (std::logic_error).
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/streams.hpp"

namespace zorvek {

// One value for a data item: an integer, a real or a text.
struct LayoutValue {
    enum class Kind { Integer, Real, Text };
    Kind kind;
    long long integer = 0;
    double real = 0;
    std::string text;

    LayoutValue(int v) : kind(Kind::Integer), integer(v) {}
    LayoutValue(long v) : kind(Kind::Integer), integer(v) {}
    LayoutValue(long long v) : kind(Kind::Integer), integer(v) {}
    LayoutValue(double v) : kind(Kind::Real), real(v) {}
    LayoutValue(const char* v) : kind(Kind::Text), text(v) {}
    LayoutValue(std::string_view v) : kind(Kind::Text), text(v) {}
    LayoutValue(const std::string& v) : kind(Kind::Text), text(v) {}
};

// One parsed item.
struct LayoutItem {
    enum class Kind { Text, Skip, NewLine, Integer, Fixed, Exponent, Chars, Group };
    Kind kind = Kind::Text;
    std::string text;               // Text: the literal, quotes undoubled
    int width = 0;                  // Skip: columns; I/F/E/A: field width (A: 0 = whole value)
    int decimals = 0;               // F/E: digits after the point
    int repeat = 1;                 // data items and groups: how many times
    std::vector<LayoutItem> items;  // Group: its items
};

struct Layout {
    std::vector<LayoutItem> items;
    int revertIndex = 0;  // item from which remaining values continue (last top-level group, or 0)
};

// Parse a layout text; a malformed layout is a programming error (std::logic_error).
Layout parseLayout(std::string_view text);

// The lines a layout builds with the values, without any line-control handling.
std::vector<std::string> formatLayout(const Layout& layout, std::span<const LayoutValue> values);
std::vector<std::string> formatLayout(std::string_view layout, std::span<const LayoutValue> values);

// Render one number as its data item would ("Fw.d", "Ew.d", "Iw").
std::string formatFixed(double value, int width, int decimals);     // 0.5, 7, 1 -> "     .5"
std::string formatExponent(double value, int width, int decimals);  // 12.34, 10, 4 -> " .1234E+02"
std::string formatInteger(long long value, int width);              // 10, 1 -> "*"

// Write the lines of a layout to a target. On the screen every line is a
// record whose first character controls the advance (blank: "\n" then the
// rest; '0': "\n\n"; '1': "\f"; '+': "\r"; empty record: "\n"); a file gets
// each line followed by "\n". A failed write throws FileError.
void writeLayout(TextTarget& target, std::string_view layout, std::span<const LayoutValue> values);
void writeLayout(TextTarget& target, std::string_view layout,
                 std::initializer_list<LayoutValue> values = {});
void writeLayout(TextTarget& target, const Layout& layout, std::span<const LayoutValue> values);

// Write a text that is not a layout (a message) to a target as it stands, and
// flush nothing; a failed write throws FileError.
void writeText(TextTarget& target, std::string_view text);

}  // namespace zorvek
