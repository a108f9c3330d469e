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
// them with the values. A layout constant (LayoutText) is checked when the
// program is compiled and parsed at its first write; later writes reuse the items. The rules of the walk:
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

#include <concepts>
#include <cstddef>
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

enum class LayoutKind { Text, Skip, NewLine, Integer, Fixed, Exponent, Chars, Group };

// One parsed item.
struct LayoutItem {
    using Kind = LayoutKind;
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

// A malformed layout: a programming error (std::logic_error naming the column).
[[noreturn]] void layoutFault(std::string_view text, std::size_t column, std::string_view what);

namespace layout_detail {

// An item as the check at compile time sees it: everything but the texts.
struct CheckItem {
    LayoutKind kind = LayoutKind::Text;
    int width = 0;
    int decimals = 0;
    int repeat = 1;
    std::vector<CheckItem> items;
};

// Largest count, width or repeat a layout may give; anything bigger is a typo.
inline constexpr int maxLayoutNumber = 100000;

// The items of a layout and the top-level item the values continue from.
template <class Item>
struct Parsed {
    std::vector<Item> items;
    int revertIndex = 0;
};

// The one parser of the layout grammar. Item is LayoutItem for the program,
// or CheckItem (no texts kept) for the check at compile time, where a
// malformed layout ends in layoutFault, which is no constant expression.
template <class Item>
class Parser {
public:
    constexpr explicit Parser(std::string_view text) : text_(text) {}

    constexpr Parsed<Item> parse() {
        Parsed<Item> layout;
        layout.items = parseList(false);
        for (std::size_t i = 0; i < layout.items.size(); ++i)
            if (layout.items[i].kind == LayoutKind::Group) layout.revertIndex = static_cast<int>(i);
        return layout;
    }

private:
    [[noreturn]] void fail(std::string_view what) const { layoutFault(text_, pos_, what); }

    constexpr void skipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    constexpr bool atEnd() const { return pos_ >= text_.size(); }
    constexpr char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    static constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static constexpr char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

    constexpr int number() {
        if (!isDigit(peek())) fail("a number is missing");
        int n = 0;
        while (isDigit(peek())) {
            n = n * 10 + (text_[pos_++] - '0');
            if (n > maxLayoutNumber) fail("number too large");
        }
        return n;
    }

    // The items up to the closing parenthesis of a group (inGroup) or the end.
    constexpr std::vector<Item> parseList(bool inGroup) {
        std::vector<Item> items;
        bool afterComma = false;
        for (;;) {
            skipBlanks();
            if (atEnd() || peek() == ')') {
                if (afterComma) fail("an item is missing after the comma");
                if (inGroup && atEnd()) fail("')' is missing");
                if (!inGroup && !atEnd()) fail("')' without '('");
                if (inGroup && items.empty()) fail("empty group");
                return items;
            }
            if (peek() == ',') {
                if (afterComma || items.empty()) fail("an item is missing before the comma");
                ++pos_;
                afterComma = true;
                continue;
            }
            items.push_back(parseItem());
            afterComma = false;
        }
    }

    constexpr Item parseItem() {
        Item item;
        const char c = peek();
        if (c == '/') {
            ++pos_;
            item.kind = LayoutKind::NewLine;
            return item;
        }
        if (c == '\'') {
            ++pos_;
            item.kind = LayoutKind::Text;
            for (;;) {
                if (atEnd()) fail("the text has no closing quote");
                const char t = text_[pos_++];
                if (t == '\'') {
                    if (peek() != '\'') break;
                    ++pos_;  // '' stands for one quote
                }
                if constexpr (requires { item.text.push_back(t); }) item.text.push_back(t);
            }
            return item;
        }
        int count = 1;
        const bool counted = isDigit(c);
        if (counted) {
            count = number();
            if (count < 1) fail("a count must be at least 1");
            skipBlanks();
        }
        const char letter = upper(peek());
        if (letter == 'X') {
            if (!counted) fail("X needs a column count");
            ++pos_;
            item.kind = LayoutKind::Skip;
            item.width = count;
            return item;
        }
        item.repeat = count;
        if (letter == '(') {
            ++pos_;
            item.kind = LayoutKind::Group;
            item.items = parseList(true);
            ++pos_;  // the ')'
            return item;
        }
        if (letter == 'I' || letter == 'F' || letter == 'E') {
            ++pos_;
            item.kind = letter == 'I' ? LayoutKind::Integer : letter == 'F' ? LayoutKind::Fixed : LayoutKind::Exponent;
            item.width = number();
            if (item.width < 1) fail("a field width must be at least 1");
            if (letter != 'I') {
                if (peek() != '.') fail("'.' and the number of decimals are missing");
                ++pos_;
                item.decimals = number();
                if (letter == 'E' && item.decimals < 1) fail("an E field needs at least one digit");
            }
            return item;
        }
        if (letter == 'A') {
            ++pos_;
            item.kind = LayoutKind::Chars;
            if (isDigit(peek())) {
                item.width = number();
                if (item.width < 1) fail("a field width must be at least 1");
            }
            return item;
        }
        fail("unknown item");
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// How many layout constants have been parsed so far: each once, at the first
// write that uses it (for the tests of that).
std::size_t parsedConstantCount();

}  // namespace layout_detail

// A layout text checked when the program is compiled, as fmt checks its
// format strings: a malformed layout constant does not compile. The writer
// parses each constant once, at its first use, and keeps the items.
class LayoutText {
public:
    template <class T>
    requires std::convertible_to<const T&, std::string_view>
    consteval LayoutText(const T& text) : text_(text) {
        (void)layout_detail::Parser<layout_detail::CheckItem>(text_).parse();
    }
    constexpr std::string_view text() const { return text_; }

private:
    std::string_view text_;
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
void writeLayout(TextTarget& target, LayoutText layout, std::span<const LayoutValue> values);
void writeLayout(TextTarget& target, LayoutText layout, std::initializer_list<LayoutValue> values = {});
void writeLayout(TextTarget& target, const Layout& layout, std::span<const LayoutValue> values);

// Flush a target's stream; a write that fails now or failed in an earlier
// flush nobody checked (one before a keyboard read) throws FileError.
void flushTarget(TextTarget& target);

// Write a text that is not a layout (a message) to a target as it stands, and
// flush nothing; a failed write throws FileError.
void writeText(TextTarget& target, std::string_view text);

}  // namespace zorvek
