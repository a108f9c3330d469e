// The Python module zorvek: the engine of the classic session, its readers and
// its fit statistics, called with numpy arrays.
#include "python/bindings.hpp"

PYBIND11_MODULE(_zorvek, m) {
    namespace zp = zorvek::python;
    // Every docstring starts with its own signature line, in Python terms.
    pybind11::options options;
    options.disable_function_signatures();
    m.doc() =
        "ZORVEK: lumped-parameter transit-time models for environmental tracers.\n\n"
        "read_input and read_observations read the classic input and observation files;\n"
        "simulate computes the outflow concentration of one or several mean transit times;\n"
        "fit_statistics compares a simulation with observations (NOB, SIGMA, ME, SS);\n"
        "fit calibrates models against observations as zorvek-fit does.\n"
        "Every computation releases the GIL, so Python threads run in parallel.";
    m.attr("__version__") = ZORVEK_VERSION;
    zp::bindErrors(m);
    zp::bindInput(m);
    zp::bindSimulate(m);
    zp::bindFit(m);
    zp::bindCalibration(m);
    zp::bindAtmosphere(m);
}
