#include "text/text_format.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace zorvek {

namespace {

// Room for the longest fixed-point double: 309 digits, sign, point, decimals.
constexpr int maxNumberLength = 400;

void appendFixed(std::string& out, double value, int decimals) {
    char buffer[maxNumberLength];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc{}) throw std::logic_error("formatText: number too long");
    out.append(buffer, result.ptr);
}

void appendInteger(std::string& out, long long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

std::string formatText(std::string_view format, std::initializer_list<FormatArgument> arguments) {
    std::string out;
    auto next = arguments.begin();
    auto take = [&](FormatArgument::Kind kind) -> const FormatArgument& {
        if (next == arguments.end() || next->kind != kind)
            throw std::logic_error("formatText: argument missing or of the wrong kind for '" + std::string(format) +
                                   "'");
        return *next++;
    };

    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // A conversion: "%d", "%.Nf" or "%%".
        std::size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            out += '%';
            i = j;
        } else if (j < format.size() && format[j] == 'd') {
            appendInteger(out, take(FormatArgument::Kind::Integer).integer);
            i = j;
        } else if (j + 2 < format.size() && format[j] == '.' && format[j + 1] >= '0' && format[j + 1] <= '9' &&
                   format[j + 2] == 'f') {
            appendFixed(out, take(FormatArgument::Kind::Real).real, format[j + 1] - '0');
            i = j + 2;
        } else {
            throw std::logic_error("formatText: unknown conversion in '" + std::string(format) + "'");
        }
    }
    return out;
}

std::string formatRoundTrip(double value) {
    char buffer[40];
    const auto general = [&](int digits) {
        return std::string_view(
            buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits).ptr);
    };
    if (!std::isfinite(value)) return std::string(general(17));
    // The fewest significant digits that read back: those of the shortest
    // scientific form "-d.ddde-xx".
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    int digits = 0;
    for (const char* c = buffer; c != end && *c != 'e'; ++c)
        if (*c >= '0' && *c <= '9') ++digits;
    // Correctly rounded to at least that many digits, the text still reads
    // back; the check keeps the rule exact all the same.
    for (int n = digits < 6 ? 6 : digits; n < 17; ++n) {
        const std::string_view text = general(n);
        double back = 0;
        const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
        if (read.ec == std::errc{} && back == value) return std::string(text);
    }
    return std::string(general(17));
}

}  // namespace zorvek
