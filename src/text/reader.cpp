#include "text/reader.hpp"

#include <algorithm>
#include <charconv>
#include <istream>
#include <string>
#include <stdexcept>
#include <system_error>

#include "text/characters.hpp"
#include "text/errors.hpp"

namespace zorvek {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks, tabs and commas separate free-format values; the '\r' of a line
// written with CR LF ends a value too.
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

std::istream& streamOf(const TextSource& source) {
    if (source.stream == nullptr) throw std::logic_error("text source '" + source.name + "' has no stream");
    return *source.stream;
}

std::string endCause(const TextSource& source) { return source.keyboard ? "end of input" : "end of file"; }

// One line without its line end (and without the '\r' of CR LF); false at
// the end of the input. A line longer than maxLineLength is refused as soon
// as its length is passed, so an endless line (/dev/zero) takes no more
// than that much memory; item names what was being read.
bool nextLine(TextSource& source, std::string& line, std::string_view item) {
    std::istream& in = streamOf(source);
    line.clear();
    const std::istream::sentry ready(in, true);
    if (!ready) return false;
    std::streambuf& buffer = *in.rdbuf();
    for (;;) {
        const int c = buffer.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
            if (line.empty()) return false;
            break;
        }
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
        // One byte more is the '\r' of CR LF when the line ends after it.
        if (line.size() > maxLineLength && (line.size() > maxLineLength + 1 || line.back() != '\r'))
            throw InputError(source.name, std::string(item),
                             "line too long: line " + std::to_string(source.lineNumber + 1) + " has more than " +
                                 std::to_string(maxLineLength) + " bytes");
    }
    ++source.lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

std::string shownToken(std::string_view token) {
    constexpr std::size_t longest = 40;
    std::string text = printable(token.substr(0, characterBoundary(token, longest)));
    if (token.size() > longest) text += "...";
    return "'" + text + "'";
}

namespace {

// "<item>, value k of count" when a read takes several values.
std::string valueItem(std::string_view item, int k, int count) {
    std::string name(item);
    if (count > 1) name += ", value " + std::to_string(k) + " of " + std::to_string(count);
    return name;
}

// An optional sign and at least one digit, nothing else.
bool hasIntegerForm(std::string_view token) {
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
    return !token.empty() && std::all_of(token.begin(), token.end(), isDigit);
}

// The values of one free-format read: lines are taken as the values need
// them, empty ones passed over; the rest of the last line is dropped with
// the reader.
class FreeFormatRead {
public:
    explicit FreeFormatRead(TextSource& source) : source_(source) {}

    // The next value's text; an InputError at the end of the input.
    std::string_view next(const std::string& item) {
        for (;;) {
            while (pos_ < line_.size() && isSeparator(line_[pos_])) ++pos_;
            if (pos_ < line_.size()) break;
            if (!nextLine(source_, line_, item)) throw InputError(source_.name, item, endCause(source_));
            pos_ = 0;
        }
        const std::size_t start = pos_;
        while (pos_ < line_.size() && !isSeparator(line_[pos_])) ++pos_;
        return std::string_view(line_).substr(start, pos_ - start);
    }

    double real(const std::string& item) {
        const std::string_view token = next(item);
        if (const auto value = parseReal(token)) return *value;
        throw InputError(source_.name, item, "not a number: " + shownToken(token));
    }

    int integer(const std::string& item) {
        const std::string_view token = next(item);
        if (const auto value = parseInteger(token)) return *value;
        if (hasIntegerForm(token))
            throw InputError(source_.name, item, "does not fit a 32-bit integer: " + shownToken(token));
        if (parseReal(token)) throw InputError(source_.name, item, "not an integer: " + shownToken(token));
        throw InputError(source_.name, item, "not a number: " + shownToken(token));
    }

private:
    TextSource& source_;
    std::string line_;
    std::size_t pos_ = 0;
};

// The first length bytes of a text, padded with blanks; a UTF-8 character
// that the cut would split is left out whole (and its bytes padded), so a
// name cut to its field stays valid text.
std::string fixedLength(std::string_view text, int length) {
    if (length <= 0) return {};
    std::string out(text.substr(0, characterBoundary(text, static_cast<std::size_t>(length))));
    out.resize(static_cast<std::size_t>(length), ' ');
    return out;
}

// The decimal exponent of the leading digit of a real's text: 2 for "123.4",
// -3 for "0.005e0", exponent part included (held to +-10^9, far beyond any
// 64-bit float). Decides between overflow and underflow.
long long leadingExponent(std::string_view digitsBeforePoint, std::string_view digitsAfterPoint,
                          std::string_view exponentPart) {
    long long exponent = 0;
    const bool negative = !exponentPart.empty() && exponentPart[0] == '-';
    for (char c : exponentPart) {
        if (!isDigit(c)) continue;
        exponent = std::min(exponent * 10 + (c - '0'), 1000000000LL);
    }
    if (negative) exponent = -exponent;
    const auto firstNonZero = [](std::string_view d) { return d.find_first_not_of('0'); };
    if (const std::size_t i = firstNonZero(digitsBeforePoint); i != std::string_view::npos)
        return exponent + static_cast<long long>(digitsBeforePoint.size() - i) - 1;
    const std::size_t i = firstNonZero(digitsAfterPoint);
    return exponent - static_cast<long long>(i) - 1;
}

}  // namespace

std::optional<double> parseReal(std::string_view token) {
    // Check the form: [sign] digits [. digits] [E|e|D|d [sign] digits], at least one mantissa digit.
    std::size_t p = 0;
    bool negative = false;
    if (p < token.size() && (token[p] == '+' || token[p] == '-')) negative = token[p++] == '-';
    const std::size_t intStart = p;
    while (p < token.size() && isDigit(token[p])) ++p;
    const std::string_view before = token.substr(intStart, p - intStart);
    std::string_view after;
    if (p < token.size() && token[p] == '.') {
        const std::size_t fracStart = ++p;
        while (p < token.size() && isDigit(token[p])) ++p;
        after = token.substr(fracStart, p - fracStart);
    }
    if (before.empty() && after.empty()) return std::nullopt;
    const std::size_t mantissaEnd = p;
    std::string_view exponentPart;
    if (p < token.size() && (token[p] == 'E' || token[p] == 'e' || token[p] == 'D' || token[p] == 'd')) {
        const std::size_t expStart = ++p;
        if (p < token.size() && (token[p] == '+' || token[p] == '-')) ++p;
        const std::size_t digitsStart = p;
        while (p < token.size() && isDigit(token[p])) ++p;
        if (p == digitsStart) return std::nullopt;
        exponentPart = token.substr(expStart, p - expStart);
    }
    if (p != token.size()) return std::nullopt;

    // Convert, correctly rounded: the same text with 'e' as the exponent letter.
    std::string text;
    text.reserve(token.size() + 1);
    if (negative) text.push_back('-');
    text.append(token.substr(intStart, mantissaEnd - intStart));
    if (!exponentPart.empty()) {
        text.push_back('e');
        text.append(exponentPart);
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc{} && result.ptr == text.data() + text.size()) return value;
    if (result.ec != std::errc::result_out_of_range) return std::nullopt;
    // Out of range: too large is not a number, too small is zero.
    if (leadingExponent(before, after, exponentPart) > 0) return std::nullopt;
    return negative ? -0.0 : 0.0;
}

std::optional<int> parseInteger(std::string_view token) {
    if (!hasIntegerForm(token)) return std::nullopt;
    if (token[0] == '+') token.remove_prefix(1);
    int value = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    if (result.ec != std::errc{} || result.ptr != token.data() + token.size()) return std::nullopt;
    return value;
}

std::vector<double> readValues(TextSource& source, int count, std::string_view item) {
    std::vector<double> values;
    if (count <= 0) return values;
    values.reserve(static_cast<std::size_t>(std::min(count, 4096)));
    FreeFormatRead read(source);
    for (int k = 1; k <= count; ++k) values.push_back(read.real(valueItem(item, k, count)));
    return values;
}

double readValue(TextSource& source, std::string_view item) {
    FreeFormatRead read(source);
    return read.real(std::string(item));
}

int readInteger(TextSource& source, std::string_view item) {
    FreeFormatRead read(source);
    return read.integer(std::string(item));
}

std::string readTextLine(TextSource& source, int length, std::string_view item) {
    std::string line;
    if (!nextLine(source, line, item)) throw InputError(source.name, std::string(item), endCause(source));
    return fixedLength(line, length);
}

std::optional<std::string> readLine(TextSource& source, std::string_view item) {
    std::string line;
    if (!nextLine(source, line, item)) return std::nullopt;
    return line;
}

FixedCountAndText readCountAndText(TextSource& source, int textLength, std::string_view item) {
    std::string line;
    if (!nextLine(source, line, item)) throw InputError(source.name, std::string(item), endCause(source));
    const std::string_view view(line);

    // Columns 1-3: an integer, blanks in the field ignored, all blanks 0.
    const std::string_view field = view.substr(0, 3);
    std::string digits;
    for (char c : field)
        if (c != ' ') digits.push_back(c);
    FixedCountAndText result;
    if (!digits.empty()) {
        const auto count = parseInteger(digits);
        if (!count)
            throw InputError(source.name, std::string(item), "not an integer in columns 1-3: " + shownToken(field));
        result.count = *count;
    }

    // From column 4: the text.
    result.text = fixedLength(view.size() > 3 ? view.substr(3) : std::string_view{}, textLength);
    return result;
}

}  // namespace zorvek
