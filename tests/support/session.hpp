// An in-memory session for tests: the keyboard, the screen, the error stream,
// the listing and the input file are string streams, and the program's folder
// is a fresh temporary folder that is removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "state/state.hpp"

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

// A Zorvek aggregate wired to string streams.
struct Session {
    std::istringstream keyboard;
    std::ostringstream screen;
    std::ostringstream errors;
    std::ostringstream listing;
    std::istringstream inputFile;
    TempFolder folder;
    Zorvek z;

    // typed: what the user types, lines separated by '\n';
    // input: the content of the input file (read through z.inputFile).
    explicit Session(const std::string& typed = "", const std::string& input = "")
        : keyboard(typed), inputFile(input) {
        z.console.keyboard = {&keyboard, "the keyboard", true, 0};
        z.console.screen = {&screen, true, "the screen"};
        z.console.errors = &errors;
        z.console.interactive = false;
        z.console.folder = folder.path();
        z.listing.target = {&listing, false, "ZORV-LST.txt"};
        z.inputFile.source = {&inputFile, "input file 'test.dat'", false, 0};
    }
};

}  // namespace zorvek::testing
