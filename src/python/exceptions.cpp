// Core exceptions as Python exceptions: InputError (a value that cannot be
// read or is refused, with the file, the item and the cause) and OSError for a
// file that cannot be opened.
#include <cerrno>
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

}  // namespace

void bindErrors(py::module_& m) {
    static py::handle inputError = PyErr_NewExceptionWithDoc(
        "zorvek.InputError",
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
            std::error_code ec;
            const bool missing = e.operation() == "open" && !std::filesystem::exists(e.file(), ec);
            if (missing) {
                py::object type = py::reinterpret_borrow<py::object>(PyExc_FileNotFoundError);
                PyErr_SetObject(type.ptr(), type(ENOENT, e.what(), e.file()).ptr());
            } else {
                py::object type = py::reinterpret_borrow<py::object>(PyExc_OSError);
                py::object error = type(e.what());
                error.attr("filename") = e.file();
                PyErr_SetObject(type.ptr(), error.ptr());
            }
        }
    });
}

}  // namespace zorvek::python
