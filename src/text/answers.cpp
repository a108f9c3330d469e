#include "text/answers.hpp"

#include <sstream>
#include <string>

#include "text/layout.hpp"
#include "text/reader.hpp"

namespace zorvek {

namespace {

constexpr const char* endOfInput = "end of input";

// The next line that is not blank, as a source of its own named like the keyboard.
std::string answerLine(Console& console, std::string_view item) {
    for (;;) {
        const auto line = readLine(console.keyboard, item);
        if (!line) throw InputError(console.keyboard.name, std::string(item), endOfInput);
        if (line->find_first_not_of(" \t,\r") != std::string::npos) return *line;
    }
}

// Read from one typed line; a line that ends before the values do is too few numbers.
template <class Read>
auto fromOneLine(Console& console, int count, std::string_view item, Read read) {
    std::istringstream line(answerLine(console, item));
    TextSource source{&line, console.keyboard.name, false, 0};
    try {
        return read(source);
    } catch (const InputError& e) {
        if (e.source() != console.keyboard.name || e.cause() != "end of file") throw;
        throw InputError(console.keyboard.name, std::string(item),
                         "too few numbers on the line, " + std::to_string(count) + " needed");
    }
}

}  // namespace

std::vector<double> readAnswerValues(Console& console, int count, std::string_view item) {
    if (!console.interactive || count <= 0) return readValues(console.keyboard, count, item);
    return fromOneLine(console, count, item, [&](TextSource& s) { return readValues(s, count, item); });
}

double readAnswerValue(Console& console, std::string_view item) {
    if (!console.interactive) return readValue(console.keyboard, item);
    return fromOneLine(console, 1, item, [&](TextSource& s) { return readValue(s, item); });
}

int readAnswerInteger(Console& console, std::string_view item) {
    if (!console.interactive) return readInteger(console.keyboard, item);
    return fromOneLine(console, 1, item, [&](TextSource& s) { return readInteger(s, item); });
}

bool askAgainAfter(const Console& console, const InputError& error) {
    return console.interactive && interruptSignal() == 0 && error.source() == console.keyboard.name &&
           error.cause() != endOfInput;
}

bool askAgainAfter(const Console& console, const FileError& error) {
    return console.interactive && interruptSignal() == 0 && error.operation() == "open";
}

void writeAskAgainLine(Console& console, const std::string& problem) {
    writeText(console.screen, "\n     *** " + problem + " - please type it again ***");
}

}  // namespace zorvek
