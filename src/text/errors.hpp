// The two kinds of failure that end a program run.
//
// Neither is caught below main: an operation that cannot go on throws, and the
// program's entry turns the exception into one message on standard error and
// exit status 2, after flushing everything written so far.
#pragma once

#include <stdexcept>
#include <string>

namespace zorvek {

// A value that cannot be read or is refused: not a number, an end of input,
// a header or data value the models cannot work with.
class InputError : public std::runtime_error {
public:
    // source: "input file 'x.dat'" or "the keyboard"; item: what was being read
    // ("header value 4 (time step)", "monthly precipitation, value 37 of 612");
    // cause: why it failed ("not a number: 'abc'", "end of file").
    InputError(const std::string& source, const std::string& item, const std::string& cause)
        : std::runtime_error("error reading " + source + ", " + item + ": " + cause),
          source_(source),
          item_(item),
          cause_(cause) {}

    const std::string& source() const { return source_; }
    const std::string& item() const { return item_; }
    const std::string& cause() const { return cause_; }

private:
    std::string source_, item_, cause_;
};

// A file that cannot be opened, created, written or deleted, or a standard
// stream that cannot be written.
class FileError : public std::runtime_error {
public:
    // What failed: a file named by the user or the program, or a standard
    // stream ("standard output"), named as it stands.
    enum class Target { File, Stream };

    // operation: "open", "create", "write", "delete"; file: its name; cause:
    // the system's reason.
    FileError(const std::string& operation, const std::string& file, const std::string& cause,
              Target target = Target::File)
        : std::runtime_error(target == Target::File ? "cannot " + operation + " file '" + file + "': " + cause
                                                    : "cannot " + operation + " to " + file + ": " + cause),
          operation_(operation),
          file_(file),
          cause_(cause) {}

    const std::string& operation() const { return operation_; }
    const std::string& file() const { return file_; }
    const std::string& cause() const { return cause_; }

private:
    std::string operation_, file_, cause_;
};

}  // namespace zorvek
