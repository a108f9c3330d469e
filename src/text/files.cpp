#include "text/files.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "text/errors.hpp"
#include "text/layout.hpp"
#include "text/reader.hpp"

namespace zorvek {

namespace {

std::string withoutTrailingBlanks(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
}

bool isBlank(const std::string& s) {
    return s.find_first_not_of(" \t\r") == std::string::npos;
}

std::string systemCause() {
    return errno != 0 ? std::string(std::strerror(errno)) : std::string("unknown cause");
}

}  // namespace

std::string resolveFileName(Console& console, ArgumentCursor& cursor, std::string typed, int unit) {
    std::string name = withoutTrailingBlanks(std::move(typed));
    // A blank name: the next unused command-line word, or ask until one is given.
    while (isBlank(name)) {
        const auto& args = console.arguments;
        if (cursor.next < static_cast<int>(args.size())) {
            name = withoutTrailingBlanks(args[static_cast<std::size_t>(cursor.next)]);
            ++cursor.next;
            continue;
        }
        writeText(console.screen, "\nFile name missing or blank - please enter file name\nUNIT " +
                                        std::to_string(unit) + "? ");
        auto line = readLine(console.keyboard, "file name for unit " + std::to_string(unit));
        if (!line) throw InputError(console.keyboard.name, "file name for unit " + std::to_string(unit),
                                    "end of input");
        name = withoutTrailingBlanks(*line);
    }
    return name;
}

std::filesystem::path pathInFolder(const Console& console, const std::string& name) {
    return console.folder / name;
}

void openForReading(std::ifstream& stream, const std::filesystem::path& path, const std::string& name) {
    errno = 0;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw FileError("open", name, "no such file");
    if (std::filesystem::is_directory(path, ec)) throw FileError("open", name, "it is a folder");
    stream.open(path, std::ios::in | std::ios::binary);
    if (!stream.is_open()) throw FileError("open", name, systemCause());
}

void openForWriting(std::ofstream& stream, const std::filesystem::path& path, const std::string& name) {
    errno = 0;
    stream.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!stream.is_open()) throw FileError("create", name, systemCause());
}

void closeWritten(std::ofstream& stream, const std::string& name) {
    errno = 0;
    stream.flush();
    if (!stream) throw FileError("write", name, systemCause());
    stream.close();
    if (stream.fail()) throw FileError("close", name, systemCause());
}

}  // namespace zorvek
