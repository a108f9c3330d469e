// Pieces of the Python module zorvek, one per concern, and the conversions
// they share.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "calibration/calibrate.hpp"
#include "models/exact_response.hpp"
#include "python/core.hpp"

namespace zorvek::python {

namespace py = pybind11;

// A one-dimensional numpy array holding a copy of values.
inline py::array_t<double> toArray(const std::vector<double>& values) {
    py::array_t<double> a(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), a.mutable_data());
    return a;
}

// Runs work(cancelled), a calculation free of Python objects, on a thread
// of its own with the GIL released, while the calling thread takes the GIL
// every 0.1 s to run Python's signal handlers. When one raises (Ctrl-C:
// KeyboardInterrupt) `cancelled` turns true, the work stops at its next
// batch of evaluations and the Python exception is raised here; the work's
// own exceptions are rethrown as they are. Called with the GIL held. (Only
// the main thread runs signal handlers: elsewhere the work just runs.)
template <class Work>
auto interruptible(Work&& work) -> std::invoke_result_t<Work&, const std::function<bool()>&> {
    using Result = std::invoke_result_t<Work&, const std::function<bool()>&>;
    std::atomic<bool> stop{false};
    const std::function<bool()> cancelled = [&stop] { return stop.load(std::memory_order_relaxed); };
    std::optional<Result> result;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread worker([&] {
        try {
            result.emplace(work(cancelled));
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        finished.notify_all();
    });
    bool interrupted = false;
    for (;;) {
        {
            py::gil_scoped_release release;
            std::unique_lock<std::mutex> lock(mutex);
            if (finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) break;
        }
        if (PyErr_CheckSignals() != 0) {
            interrupted = true;
            stop = true;
            break;
        }
    }
    {
        py::gil_scoped_release release;
        worker.join();
    }
    if (interrupted) throw py::error_already_set();
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

// Calculations of one or several runs on one prepared input.
struct Simulation {
    std::shared_ptr<const PreparedInput> input;
    RunSpec spec;
    std::vector<RunCurve> runs;
    bool singleT = true;     // T was given as a number, not an array
    bool exactTime = false;  // values of the exact time convention at the labels
};

// The model number of a name or number ("exponential-piston", "dispersion",
// "piston", "linear-piston", their short forms, or 0-3); ValueError otherwise.
Model modelOf(const py::object& model);
const char* modelName(Model model);

// The models of a fit call from its model argument and the keywords of the
// models of the field (python/field_models.cpp); ValueError, TypeError or
// InputError for what cannot be fitted.
void fieldModelsOfCall(calibration::FitRequest& request, const py::object& model, const py::kwargs& keywords);
// The one model of an evaluate call at mean transit time t, its classic eta
// and pd and the same keywords of the models of the field: every parameter
// one number (ValueError for a range, a list of models or 'all'; InputError
// for values outside the model's domain). No extra component (beta 0).
exact::Shape fieldShapeOfCall(const py::object& model, double t, double eta, std::optional<double> pd,
                              const py::kwargs& keywords);

void bindErrors(py::module_& m);
void bindInput(py::module_& m);
void bindSimulate(py::module_& m);
void bindFit(py::module_& m);
void bindCalibration(py::module_& m);
void bindAtmosphere(py::module_& m);

}  // namespace zorvek::python
