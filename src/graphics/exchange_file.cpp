#include "graphics/exchange_file.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <vector>

#include "text/errors.hpp"
#include "text/files.hpp"
#include "text/layout.hpp"

namespace zorvek {

namespace {

// Layouts of the two lines; both lines end with CR LF. The F24.15 field of
// the tracer code has rules of its own (formatTracerCodeField), so line 2 is
// one blank and that field.
constexpr const char* countsLayout = "5(1X,I11)";  // observationsPresent ... observationCount
// Line 2, 1X,F24.15: one blank, then the tracer code in 24 columns.
constexpr int tracerCodeWidth = 24;
constexpr int tracerCodeDecimals = 15;
constexpr int significantDigits = 16;
constexpr const char* lineEnd = "\r\n";

std::string rightJustified(const std::string& text, int width) {
    if (static_cast<int>(text.size()) >= width) return text;
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

}  // namespace

std::string formatTracerCodeField(double value) {
    if (std::isnan(value)) return rightJustified("NaN", tracerCodeWidth);
    if (std::isinf(value)) return rightJustified(value > 0 ? "Infinity" : "-Infinity", tracerCodeWidth);

    // The 16 significant digits, rounded to nearest: d.ddddddddddddddde+x.
    char buffer[40];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, significantDigits - 1);
    const std::string scientific(buffer, result.ptr);
    const std::size_t ePosition = scientific.find('e');
    const bool negative = scientific[0] == '-';
    std::string digits;  // the 16 significant digits
    for (std::size_t k = negative ? 1 : 0; k < ePosition; ++k)
        if (scientific[k] != '.') digits += scientific[k];
    const int exponent = std::stoi(scientific.substr(ePosition + 1));

    std::string field;
    if (!negative && value != 0 && exponent >= 0 && exponent <= 6) {
        // Fixed point, 15 decimals: digits after the 16th significant one are 0.
        const auto integerDigits = static_cast<std::size_t>(exponent + 1);
        std::string fraction = digits.substr(integerDigits);
        fraction.append(static_cast<std::size_t>(tracerCodeDecimals) - fraction.size(), '0');
        field = digits.substr(0, integerDigits) + "." + fraction;
    } else {
        // Exponent form: one digit, the point, 15 decimals, E, sign, three exponent digits.
        char exponentText[16];
        std::snprintf(exponentText, sizeof exponentText, "%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
        field = std::string(negative ? "-" : "") + digits.substr(0, 1) + "." + digits.substr(1) + "E" + exponentText;
    }
    return rightJustified(field, tracerCodeWidth);
}

int tokenValue(std::string_view token) {
    std::size_t k = 0;
    auto isWhite = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (k < token.size() && isWhite(token[k])) ++k;
    bool negative = false;
    if (k < token.size() && (token[k] == '+' || token[k] == '-')) {
        negative = token[k] == '-';
        ++k;
    }
    // Accumulate up to just beyond the 32-bit range; more digits change nothing.
    constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    long long magnitude = 0;
    for (; k < token.size() && token[k] >= '0' && token[k] <= '9'; ++k)
        magnitude = std::min(limit, magnitude * 10 + (token[k] - '0'));
    const long long value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

namespace {

// The settings from the first six tokens of the characters next() gives
// (EOF at the end). Tokens are separated by blanks only; CR and LF stay
// inside them.
template <class Next>
PlotSettings plotSettingsFrom(Next next) {
    constexpr int tokenCount = 6;
    std::vector<std::string> tokens(tokenCount);
    int collected = 0;
    int c = next();
    while (collected < tokenCount && c != EOF) {
        if (c == ' ') {
            c = next();
            continue;
        }
        std::string& token = tokens[static_cast<std::size_t>(collected)];
        while (c != EOF && c != ' ') {
            token += static_cast<char>(c);
            c = next();
        }
        ++collected;
        if (c == ' ') c = next();
    }
    PlotSettings settings;
    settings.observationsPresent = tokenValue(tokens[0]);
    settings.stepCount = tokenValue(tokens[1]);
    settings.firstOutputIndex = tokenValue(tokens[2]);
    settings.runCount = tokenValue(tokens[3]);
    settings.observationCount = tokenValue(tokens[4]);
    settings.tracerCode = tokenValue(tokens[5]);
    return settings;
}

}  // namespace

std::string plotExchangeText(const Zorvek& z) {
    // Line 1 (countsLayout) and line 2 (1X,F24.15), each ended by CR LF.
    const std::vector<std::string> counts =
        formatLayout(countsLayout, std::vector<LayoutValue>{z.observations.observationsPresent, z.input.stepCount,
                                                            z.input.firstOutputIndex, z.runs.runCount,
                                                            z.observations.observationCount});
    std::string text;
    for (const std::string& line : counts) {
        text += line;
        text += lineEnd;
    }
    text += ' ';
    text += formatTracerCodeField(z.header.tracerCode);
    text += lineEnd;
    return text;
}

void writePlotExchangeFile(Zorvek& z) {
    // Made anew: a link or a FIFO left under the name is not written through.
    writeFreshFile(pathInFolder(z.console, exchangeFileName), exchangeFileName, plotExchangeText(z));
}

PlotSettings readPlotExchangeFile(Zorvek& z) {
    const std::filesystem::path path = pathInFolder(z.console, exchangeFileName);

    // Only the regular file written just before is read: a FIFO put in its
    // place would block the read.
    std::error_code status;
    const auto type = std::filesystem::symlink_status(path, status).type();
    if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found)
        throw FileError("open", exchangeFileName, "it is no longer the regular file the program wrote");

    PlotSettings settings;
    {
        std::ifstream file(path, std::ios::in | std::ios::binary);
        settings = plotSettingsFrom([&file] { return file ? file.get() : EOF; });
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return settings;
}

PlotSettings plotSettingsOf(std::string_view text) {
    std::size_t k = 0;
    return plotSettingsFrom([&] { return k < text.size() ? static_cast<unsigned char>(text[k++]) : EOF; });
}

}  // namespace zorvek
