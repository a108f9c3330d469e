// In-memory sessions for the tests and the fuzz targets: the keyboard, the
// screen, the error stream, the listing and the input file are string
// streams. A test's Session works in a fresh temporary folder that is removed
// afterwards; the fuzz targets bring their own folder (fuzz/fuzz_session.hpp).
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "state/session.hpp"

namespace zorvek::testing {

// A temporary folder, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("zorvek-test-" + std::to_string(rd()));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void write(const std::string& name, const std::string& content) const {
        std::ofstream(path_ / name, std::ios::binary) << content;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path path_;
};

// A Zorvek aggregate wired to string streams, working in `folder`.
struct MemorySession {
    std::istringstream keyboard;
    std::ostringstream screen;
    std::ostringstream errors;
    std::ostringstream listing;
    std::istringstream inputFile;
    Zorvek z;

    // typed: what the user types, lines separated by '\n'; input: the content
    // of the input file (read through z.inputFile, named inputName).
    MemorySession(const std::string& typed, const std::string& input, const std::filesystem::path& folder,
                  const std::string& inputName)
        : keyboard(typed), inputFile(input) {
        z.console.keyboard = {&keyboard, "the keyboard", true, 0};
        z.console.screen = {&screen, true, "the screen"};
        z.console.errors = &errors;
        z.console.interactive = false;
        z.console.folder = folder;
        z.listing.target = {&listing, false, "ZORV-LST.txt"};
        z.inputFile.source = {&inputFile, inputName, false, 0};
    }
};

// The temporary folder of a test's session, made before the streams.
struct SessionFolder {
    TempFolder folder;
};

// A test's session in a fresh temporary folder.
struct Session : SessionFolder, MemorySession {
    explicit Session(const std::string& typed = "", const std::string& input = "")
        : MemorySession(typed, input, folder.path(), "input file 'test.dat'") {}
};

}  // namespace zorvek::testing
