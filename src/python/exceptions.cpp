// Core exceptions as Python exceptions: InputError (a value that cannot be
// read or is refused, with the file, the item and the cause) and OSError, with
// its errno and file name, for a file that cannot be opened or read.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "python/bindings.hpp"
#include "text/errors.hpp"

namespace zorvek::python {

namespace {

// The file name inside a core source name such as "input file 'x.dat'".
std::string fileOfSource(const std::string& source) {
    const auto open = source.find('\'');
    const auto close = source.rfind('\'');
    if (open == std::string::npos || close <= open) return source;
    return source.substr(open + 1, close - open - 1);
}

// The errno of a file error: from its cause, which is the system's message
// (strerror) or one of the reader's own for a missing file or a folder.
int errnoOf(const FileError& e) {
    const std::string& cause = e.cause();
    if (cause == "no such file") return ENOENT;
    if (cause == "it is a folder") return EISDIR;
    for (int number = 1; number < 200; ++number)
        if (cause == std::strerror(number)) return number;
    if (e.operation() == "open") {
        std::error_code ec;
        if (!std::filesystem::exists(e.file(), ec)) return ENOENT;
    }
    return 0;
}

}  // namespace

void bindErrors(py::module_& m) {
    static py::handle inputError =
        PyErr_NewExceptionWithDoc("zorvek.InputError",
                                  "A value of an input or observation file that cannot be read or is refused.\n\n"
                                  "Attributes: file (the file's path as given), item (what was being read, e.g.\n"
                                  "'header value 4 (time step)'), cause (why, e.g. 'not a number: 'abc''), source\n"
                                  "(the file as the classic program names it, e.g. \"input file 'x.dat'\").",
                                  PyExc_ValueError, nullptr);
    m.attr("InputError") = inputError;

    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const InputError& e) {
            py::object error = py::reinterpret_borrow<py::object>(inputError)(e.what());
            error.attr("file") = fileOfSource(e.source());
            error.attr("item") = e.item();
            error.attr("cause") = e.cause();
            error.attr("source") = e.source();
            PyErr_SetObject(inputError.ptr(), error.ptr());
        } catch (const FileError& e) {
            // OSError(errno, message, file name): Python makes it the subclass of
            // that errno (FileNotFoundError, IsADirectoryError, PermissionError, ...).
            const int number = errnoOf(e);
            py::object type = py::reinterpret_borrow<py::object>(PyExc_OSError);
            py::object error = number != 0 ? type(number, e.what(), e.file()) : type(e.what());
            if (number == 0) error.attr("filename") = e.file();
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        }
    });
}

}  // namespace zorvek::python
