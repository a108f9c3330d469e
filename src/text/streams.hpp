// The streams a program reads and writes text through: the keyboard and input
// files (TextSource), the screen and text files (TextTarget), and the terminal
// and folder a program works in (Console). A test replays a whole session by
// pointing them at string streams.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace zorvek {

// Where a layout is written: the screen (records with a line-control
// character) or a text file (plain lines).
struct TextTarget {
    std::ostream* stream = nullptr;  // destination stream
    bool screen = false;             // true: first character of a record controls the line advance
    std::string name;                // "screen" or the file name, for error messages
};

// Where numbers and lines are read from: the keyboard or an open text file.
struct TextSource {
    std::istream* stream = nullptr;  // source stream
    std::string name;                // "the keyboard" or the file name, for error messages
    bool keyboard = false;           // true for standard input
    long lineNumber = 0;             // lines read so far
};

// The terminal and the folder the program works in.
struct Console {
    TextSource keyboard;                 // typed answers, one line each
    TextTarget screen;                   // standard output
    std::ostream* errors = nullptr;      // standard error: error messages and notices
    std::vector<std::string> arguments;  // command-line words, used only as file names
    bool interactive = false;            // standard input is a terminal (plots are shown, keys read)
    bool errorsAtTerminal = false;       // standard error is a terminal: a progress line may be drawn there
    std::filesystem::path folder{"."};   // folder in which every file is opened
};

// The next command-line word (0-based) that can stand in for a blank file name.
struct ArgumentCursor {
    int next = 0;
};

}  // namespace zorvek
