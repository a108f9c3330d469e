#include "calibration/fit_settings.hpp"

#include <cmath>

#include "text/errors.hpp"
#include "input/block_limits.hpp"
#include "text/reader.hpp"

namespace zorvek::calibration {

namespace {

constexpr const char* commandLine = "the command line";

double number(const std::string& option, const std::string& text) {
    const std::optional<double> v = parseReal(text);
    if (!v) throw InputError(commandLine, option, "not a finite number: " + shownToken(text));
    return *v;
}

}  // namespace

Range parseRange(const std::string& option, const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        const double v = number(option, text);
        return {v, v};
    }
    const Range r{number(option, text.substr(0, colon)), number(option, text.substr(colon + 1))};
    if (r.low > r.high) throw InputError(commandLine, option + " " + text, "the range is inverted (LO above HI)");
    if (r.low == r.high)
        throw InputError(commandLine, option + " " + text,
                         "the range is empty; give a single VALUE to fix the parameter");
    return r;
}

exact::PreRecord parsePreRecord(const std::string& source, const std::string& key, const std::string& text) {
    if (text == "zero") return {exact::PreRecordKind::Zero, 0};
    if (text == "steady") return {exact::PreRecordKind::Steady, 0};
    const std::optional<double> v = parseReal(text);
    if (!v || !std::isfinite(*v))
        throw InputError(source, key, "'" + text + "' is not zero, steady or a concentration");
    return {exact::PreRecordKind::Value, *v};
}

std::string preRecordText(const exact::PreRecord& pre) {
    switch (pre.kind) {
        case exact::PreRecordKind::Zero:
            return "zero";
        case exact::PreRecordKind::Steady:
            return "steady";
        case exact::PreRecordKind::Value:
            break;
    }
    return numberText(pre.value);
}

ErrorModel parseError(const std::string& text) {
    ErrorModel e;
    if (!text.empty() && text.back() == '%') {
        e.kind = ErrorKind::Percent;
        e.value = number("--error", text.substr(0, text.size() - 1));
    } else {
        e.kind = ErrorKind::Absolute;
        e.value = number("--error", text);
    }
    if (!(e.value > 0)) throw InputError(commandLine, "--error " + text, "the error must be positive");
    return e;
}

}  // namespace zorvek::calibration
