// Files by name, in the program's folder.
#pragma once

#include <filesystem>
#include <optional>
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

// Open an existing text file for reading; a missing file is a FileError. A
// UTF-8 byte-order mark at its start is passed over.
void openForReading(std::ifstream& stream, const std::filesystem::path& path, const std::string& name);
// The whole content of a file read once, from its start to its end: a pipe,
// a FIFO or a process substitution (/dev/fd/N) as well as a regular file,
// for a reader that needs to look at the text more than once. A UTF-8
// byte-order mark at its start is passed over. More than `limit` bytes (a
// device such as /dev/zero that never ends, or a file far larger than any
// record) is a FileError before more is taken, as is a folder or a missing file.
std::string readWholeFile(const std::filesystem::path& path, const std::string& name, std::size_t limit);
// Create or overwrite a text file; failure is a FileError. A name that
// exists as something other than a regular file (a FIFO, a folder, a
// device) is refused (see refuseUnlessRegular).
void openForWriting(std::ofstream& stream, const std::filesystem::path& path, const std::string& name);
// Before a result file is written again: when path is a regular file of one
// link (not a symbolic link) that this process may write, it is removed and
// its permission bits returned, for the new file to take them over
// (restoreMode). The new file then has the content and mode that truncating
// the old one would have left, but a file system with delayed allocation
// (ext4) need not free and discard the old blocks nor flush the new ones at
// close, which costs a fraction of a millisecond to a few milliseconds per
// file. Anything else at the name is left to the ordinary open.
std::optional<unsigned> removeForRewrite(const std::filesystem::path& path);
void restoreMode(const std::filesystem::path& path, std::optional<unsigned> mode);
// A FileError when path exists (through symbolic links) as something other
// than a regular file: opening a FIFO for writing would wait for a reader
// for ever, and a device would swallow the result.
void refuseUnlessRegular(const std::filesystem::path& path, const std::string& name);
// Write a file that no one else may have prepared: whatever has the name is
// removed first (a symbolic link itself, not what it points to), and the
// file is created new (never through a link) with mode 0644. On failure
// nothing is left under the name and a FileError is thrown.
void writeFreshFile(const std::filesystem::path& path, const std::string& name, std::string_view content);
// Flush and close a written file; a failed write or close is a FileError.
void closeWritten(std::ofstream& stream, const std::string& name);

}  // namespace zorvek
