// Pieces of the Python module zorvek, one per concern, and the conversions
// they share.
#pragma once

#include <memory>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "python/core.hpp"

namespace zorvek::python {

namespace py = pybind11;

// A one-dimensional numpy array holding a copy of values.
inline py::array_t<double> toArray(const std::vector<double>& values) {
    py::array_t<double> a(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), a.mutable_data());
    return a;
}

// Calculations of one or several runs on one prepared input.
struct Simulation {
    std::shared_ptr<const PreparedInput> input;
    RunSpec spec;
    std::vector<RunCurve> runs;
    bool singleT = true;   // T was given as a number, not an array
};

// The model number of a name or number ("exponential-piston", "dispersion",
// "piston", "linear-piston", their short forms, or 0-3); ValueError otherwise.
Model modelOf(const py::object& model);
const char* modelName(Model model);

void bindErrors(py::module_& m);
void bindInput(py::module_& m);
void bindSimulate(py::module_& m);
void bindFit(py::module_& m);
void bindCalibration(py::module_& m);

}  // namespace zorvek::python
