// The Python module's view of the core: plain C++ records and pure functions
// over them, free of Python objects, so that every call can run with the GIL
// released and several calls can run on different threads at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "input/observation_table.hpp"
#include "models/fit.hpp"
#include "state/session.hpp"

namespace zorvek::python {

// An input file read and prepared as the classic session prepares it.
struct PreparedInput {
    std::string path;  // file as given
    InputHeader header;
    InputFunction input;  // the prepared input function on the whole grid
    double decayConstant = 0;
};

// Observations of one well (read from a file or given as arrays), with the
// mean the classic session takes as CMEAN.
struct ObservationFile {
    std::string path;  // file as given; empty for observations given as arrays
    ObservationSet set;
    std::vector<double> errors;  // standard error of each observation; empty: none given
    double mean = 0;             // mean of the observed concentrations, summed c / NOB in file order
};

// Parameters of one calculation; T is given per run.
struct RunSpec {
    Model model = Model::ExponentialPiston;
    double eta = 1;
    double pd = 0;
    double beta = 0;
    double cBeta = 0;
    bool referenceLoop = false;  // compute with the direct pair loops and plain scans (for checking)
};

// One run as it is reported: on the output axis, the extra component mixed in
// over the listed period, extended by one point for the fit.
struct RunCurve {
    double t = 0;            // mean transit time
    ModelParameters params;  // parameters with the derived values of the run
    RunSeries series;
};

// Statistics of one run against the observations.
struct FitNumbers {
    double ss = 0;  // sum of squared residuals
    FitResult fit;  // SIGMA, E, model values, residuals
};

// Read the input file at path and prepare its input function. cMean is the
// mean isotope content of the outflow for deuterium and oxygen-18 monthly
// records; when observations are given their mean is taken instead, as the
// session does. Throws InputError or FileError.
PreparedInput readInput(const std::string& path, std::optional<double> cMean, const ObservationFile* observations);

// Read an observation file: the classic layout (through the classic
// session's reader, with its refusals) or a CSV table (as zorvek-fit reads
// it; columns choose its columns, tracerCode checks its units). Throws
// InputError or FileError.
ObservationFile readObservations(const std::string& path, const ObservationColumns& columns = {},
                                 std::optional<double> tracerCode = std::nullopt);

// Observations given as values: times, values and errors (empty: none) of
// one length, every value finite and every error greater than 0. Throws
// std::invalid_argument naming the argument.
ObservationFile makeObservations(std::string path, const std::vector<double>& times, const std::vector<double>& values,
                                 const std::vector<double>& errors, const std::string& well);

// Time labels of the listed period (the output axis of a run without delay)
// and the input function there.
std::vector<double> listedInputTimes(const PreparedInput& in);
std::vector<double> listedInputValues(const PreparedInput& in);

// First index (0-based) and count of the listed period on the output axis.
int listedFirst(const PreparedInput& in);
int listedCount(const PreparedInput& in);

// One run with mean transit time t: convolution, output axis, alignment of
// delayed models, extra component mixed in over the listed period.
RunCurve simulateRun(const PreparedInput& in, const RunSpec& spec, double t);

// The run against the observations, as the fit block of the listing.
FitNumbers fitStatistics(const RunCurve& run, const ObservationFile& obs, bool referenceLoop = false);

}  // namespace zorvek::python
