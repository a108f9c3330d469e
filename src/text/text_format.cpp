#include "text/text_format.hpp"

#include <charconv>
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
            throw std::logic_error("formatText: argument missing or of the wrong kind for '" +
                                   std::string(format) + "'");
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

}  // namespace zorvek
