// Files by name, in the program's folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "text/streams.hpp"

namespace zorvek {

// Ask nothing, but resolve a typed file name: trailing blanks are removed;
// a blank name takes the command-line word at the cursor (and moves it on), or, when none is
// left, the screen shows the request for unit `unit` and a name is read from
// the keyboard, until a name is not blank.
std::string resolveFileName(Console& console, ArgumentCursor& cursor, std::string typed, int unit);

// The path of a file name in the program's folder.
std::filesystem::path pathInFolder(const Console& console, const std::string& name);

// Open an existing text file for reading; a missing file is a FileError.
void openForReading(std::ifstream& stream, const std::filesystem::path& path, const std::string& name);
// Create or overwrite a text file; failure is a FileError.
void openForWriting(std::ofstream& stream, const std::filesystem::path& path, const std::string& name);
// Flush and close a written file; a failed write or close is a FileError.
void closeWritten(std::ofstream& stream, const std::string& name);

}  // namespace zorvek
