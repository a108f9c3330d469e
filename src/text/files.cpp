#include "text/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool isBlank(const std::string& s) { return s.find_first_not_of(" \t\r") == std::string::npos; }

std::string systemCause() { return errno != 0 ? std::string(std::strerror(errno)) : std::string("unknown cause"); }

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
        writeText(console.screen,
                  "\nFile name missing or blank - please enter file name\nUNIT " + std::to_string(unit) + "? ");
        auto line = readLine(console.keyboard, "file name for unit " + std::to_string(unit));
        if (!line)
            throw InputError(console.keyboard.name, "file name for unit " + std::to_string(unit), "end of input");
        name = withoutTrailingBlanks(*line);
    }
    return name;
}

std::filesystem::path pathInFolder(const Console& console, const std::string& name) { return console.folder / name; }

void openForReading(std::ifstream& stream, const std::filesystem::path& path, const std::string& name) {
    errno = 0;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw FileError("open", name, "no such file");
    if (std::filesystem::is_directory(path, ec)) throw FileError("open", name, "it is a folder");
    stream.open(path, std::ios::in | std::ios::binary);
    if (!stream.is_open()) throw FileError("open", name, systemCause());
    // A UTF-8 byte-order mark, as some editors save it, is not part of the text.
    // Taken byte by byte and given back on a mismatch, so that a file read
    // like a pipe (which cannot seek) keeps its first bytes.
    constexpr unsigned char byteOrderMark[] = {0xEF, 0xBB, 0xBF};
    std::streambuf& buffer = *stream.rdbuf();
    int taken = 0;
    while (taken < 3 && buffer.sgetc() == byteOrderMark[taken]) {
        buffer.sbumpc();
        ++taken;
    }
    if (taken < 3)
        while (taken-- > 0) buffer.sungetc();
}

std::string readWholeFile(const std::filesystem::path& path, const std::string& name, std::size_t limit) {
    std::ifstream stream;
    openForReading(stream, path, name);
    std::string bytes;
    char block[65536];
    for (;;) {
        errno = 0;
        stream.read(block, sizeof block);
        const std::streamsize got = stream.gcount();
        if (got > 0) {
            if (bytes.size() + static_cast<std::size_t>(got) > limit)
                throw FileError("read", name,
                                "the file is longer than " + std::to_string(limit >> 20) +
                                    " MiB, far beyond any record (a device that never ends?)");
            bytes.append(block, static_cast<std::size_t>(got));
        }
        if (stream.eof()) break;
        if (!stream) throw FileError("read", name, systemCause());
    }
    return bytes;
}

void refuseUnlessRegular(const std::filesystem::path& path, const std::string& name) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw FileError("create", name,
                        "the name exists and is not a regular file (a FIFO, a folder or a device); "
                        "remove or rename it");
}

void writeFreshFile(const std::filesystem::path& path, const std::string& name, std::string_view content) {
    errno = 0;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) throw FileError("delete", name, systemCause());
    errno = 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw FileError("create", name, systemCause());
    std::size_t done = 0;
    bool failed = false;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    const std::string cause = failed ? systemCause() : std::string();
    const bool closed = close(fd) == 0;
    if (failed || !closed) {
        const std::string why = failed ? cause : systemCause();
        unlink(path.c_str());
        throw FileError("write", name, why);
    }
}

std::optional<unsigned> removeForRewrite(const std::filesystem::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) return std::nullopt;
    if (access(path.c_str(), W_OK) != 0 || unlink(path.c_str()) != 0) return std::nullopt;
    return static_cast<unsigned>(status.st_mode & 07777);
}

void restoreMode(const std::filesystem::path& path, std::optional<unsigned> mode) {
    if (mode) (void)chmod(path.c_str(), static_cast<mode_t>(*mode));
}

void openForWriting(std::ofstream& stream, const std::filesystem::path& path, const std::string& name) {
    refuseUnlessRegular(path, name);
    const std::optional<unsigned> mode = removeForRewrite(path);
    errno = 0;
    stream.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!stream.is_open()) throw FileError("create", name, systemCause());
    restoreMode(path, mode);
}

void closeWritten(std::ofstream& stream, const std::string& name) {
    errno = 0;
    stream.flush();
    if (!stream) throw FileError("write", name, systemCause());
    stream.close();
    if (stream.fail()) throw FileError("close", name, systemCause());
}

}  // namespace zorvek
