// The session of the fuzz targets: the in-memory session of the tests
// (tests/support/session.hpp) in one temporary folder per fuzzing process,
// removed when the process ends normally, with the input file optionally
// read like a pipe.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "text/errors.hpp"
#include "state/session.hpp"
#include "support/session.hpp"

namespace zorvek::fuzz {

// The folder every fuzzed session works in, made on first use.
inline const std::filesystem::path& workFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(workFolder(), ignored);
        });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

// Write bytes as a file of the work folder, replacing an older one.
inline void writeWorkFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(workFolder() / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

// Bytes read like a pipe: no position can be told or set, so nothing can
// measure how much is left.
class PipeBuffer : public std::streambuf {
public:
    explicit PipeBuffer(std::string bytes) : bytes_(std::move(bytes)) {
        setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }

private:
    std::string bytes_;
};

enum class InputKind { File, Pipe };

// One program run: typed answers on the keyboard, the input file's content
// read through z.inputFile.source, from a string or like a pipe.
struct Session : zorvek::testing::MemorySession {
    PipeBuffer pipeBuffer;
    std::istream pipe{&pipeBuffer};

    Session(const std::string& typed, const std::string& input, InputKind kind = InputKind::File)
        : MemorySession(typed, input, workFolder(), "input file 'fuzz.dat'"), pipeBuffer(input) {
        if (kind == InputKind::Pipe) z.inputFile.source.stream = &pipe;
    }
};

// Run steps of the program: true when they finish, false when they end in
// one of the two failures a bad input may cause (InputError, FileError).
// Anything else escapes and is a finding.
template <class Steps>
bool finishes(Steps&& steps) {
    try {
        steps();
        return true;
    } catch (const InputError&) {
        return false;
    } catch (const FileError&) {
        return false;
    }
}

// A broken promise of the code under test: stop at once so that libFuzzer
// keeps the input.
inline void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace zorvek::fuzz
