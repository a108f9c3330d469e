#include "python/core.hpp"

#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "input/input_file.hpp"
#include "input/input_function.hpp"
#include "input/observations.hpp"
#include "models/output_concentration.hpp"
#include "models/run_series.hpp"
#include "text/errors.hpp"
#include "text/files.hpp"

namespace zorvek::python {

namespace {

// A session aggregate whose console answers from `answers` and whose screen
// and listing go to string sinks: the readers ask and report through them.
struct QuietSession {
    Zorvek z;
    std::istringstream keyboard;
    std::ostringstream screen, listing;

    explicit QuietSession(const std::string& answers) : keyboard(answers) {
        z.console.keyboard = {&keyboard, "the keyboard", true, 0};
        z.console.screen = {&screen, true, "screen"};
        z.listing.target = {&listing, false, "ZORV-LST.txt"};
    }
};

}  // namespace

PreparedInput readInput(const std::string& path, std::optional<double> cMean, const ObservationFile* observations) {
    QuietSession s("");
    Zorvek& z = s.z;

    // Header, then the data section as read; the observations' mean is
    // CMEAN, as after the observation dialog.
    openForReading(z.inputFile.stream, path, path);
    z.inputFile.source = {&z.inputFile.stream, "input file '" + path + "'", false, 0};
    readInputHeader(z);
    if (observations) {
        z.observations.observationsPresent = 1;
        z.observations.observationCount = observations->set.observationCount;
        z.input.outflowMean = observations->mean;
    }
    DataSection data = readInputData(z);

    // The weighting of monthly isotope contents needs CMEAN from somewhere.
    if (outflowMeanNeeded(z)) {
        if (!cMean)
            throw std::invalid_argument(
                "this input holds monthly isotope contents with precipitation: give cmean (the mean isotope "
                "content of the outflow) or the observations");
        z.input.outflowMean = *cMean;
    }
    prepareInputFunction(z, std::move(data));

    PreparedInput in;
    in.path = path;
    in.header = z.header;
    in.input = std::move(z.input);
    in.decayConstant = z.params.decayConstant;
    return in;
}

ObservationFile readObservations(const std::string& path, const ObservationColumns& columns,
                                 std::optional<double> tracerCode) {
    const std::string source = "observation file '" + path + "'";
    const std::string text = readWholeTextFile(path, path, source);
    if (isObservationCsvHeader(text.substr(0, text.find('\n')))) {
        const ObservationTable table = readObservationTable(text, source, columns, tracerCode);
        if (table.time.empty()) throw InputError(source, "observations", "the file holds none");
        // The well is named by the file, cut as the classic well name is.
        const std::string stem = std::filesystem::path(path).stem().string();
        return makeObservations(path, table.time, table.value, table.error,
                                stem.substr(0, std::min<std::size_t>(stem.size(), 8)));
    }
    if (!columns.time.empty() || !columns.value.empty() || !columns.error.empty())
        throw InputError(source, "line 1",
                         "time_column, value_column and error_column choose the columns of a CSV file; "
                         "this is a classic observation file (NOB and well name on line 1)");
    QuietSession s("1\n" + path + "\n");
    readObservationFile(s.z);
    ObservationFile obs;
    obs.path = path;
    obs.set = std::move(s.z.observations);
    obs.mean = s.z.input.outflowMean;
    return obs;
}

ObservationFile makeObservations(std::string path, const std::vector<double>& times, const std::vector<double>& values,
                                 const std::vector<double>& errors, const std::string& well) {
    if (times.size() != values.size())
        throw std::invalid_argument("times and values differ in length (" + std::to_string(times.size()) + " and " +
                                    std::to_string(values.size()) + ")");
    if (!errors.empty() && errors.size() != values.size())
        throw std::invalid_argument("errors and values differ in length (" + std::to_string(errors.size()) + " and " +
                                    std::to_string(values.size()) + ")");
    if (times.empty()) throw std::invalid_argument("values holds no observation");
    if (times.size() > 100000000)
        throw std::invalid_argument("values holds more observations than the program can count");
    const auto check = [](const std::vector<double>& v, const char* name, bool positive) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (!std::isfinite(v[i]))
                throw std::invalid_argument(std::string(name) + "[" + std::to_string(i) + "] is not a finite number");
            if (positive && !(v[i] > 0))
                throw std::invalid_argument(std::string(name) + "[" + std::to_string(i) + "] must be greater than 0");
        }
    };
    check(times, "times", false);
    check(values, "values", false);
    check(errors, "errors", true);
    ObservationFile obs;
    obs.path = std::move(path);
    const int n = static_cast<int>(times.size());
    obs.set.observationsPresent = 1;
    obs.set.observationCount = n;
    obs.set.wellName = well;
    obs.set.observedTime.raw() = times;
    obs.set.observedConcentration.raw() = values;
    obs.errors = errors;
    // CMEAN as the classic reader sums it: c / NOB, in order.
    for (double c : values) obs.mean += c / static_cast<double>(n);
    return obs;
}

int listedFirst(const PreparedInput& in) { return in.input.firstOutputIndex - 1; }
int listedCount(const PreparedInput& in) { return in.input.stepCount - in.input.firstOutputIndex; }

std::vector<double> listedInputTimes(const PreparedInput& in) {
    // The grid of a run without delay, accumulated step by step as the runs do.
    const int n = in.input.stepCount;
    std::vector<double> grid(static_cast<std::size_t>(n));
    for (int j = 1; j <= n; ++j)
        grid[static_cast<std::size_t>(j - 1)] =
            j == 1 ? in.header.inputStartTime : grid[static_cast<std::size_t>(j - 2)] + in.header.timeStep;
    const bool stable = isStableIsotope(in.header.tracerCode);
    std::vector<double> times;
    for (int i = in.input.firstOutputIndex; i <= n - 1; ++i) {
        const double t = grid[static_cast<std::size_t>(i - 1)];
        times.push_back(stable ? t - leadInSteps : t + in.header.timeStep / 2);
    }
    return times;
}

std::vector<double> listedInputValues(const PreparedInput& in) {
    std::vector<double> values;
    for (int i = in.input.firstOutputIndex; i <= in.input.stepCount - 1; ++i)
        values.push_back(in.input.inputConcentration(i));
    return values;
}

RunCurve simulateRun(const PreparedInput& in, const RunSpec& spec, double t) {
    ModelParameters p;
    p.model = spec.model;
    p.eta = spec.eta;
    p.pd = spec.pd;
    p.beta = spec.beta;
    p.cBeta = spec.cBeta;
    p.decayConstant = in.decayConstant;
    RunSet runs;
    runs.runCount = 1;
    runs.runIndex = 1;
    runs.tValues(1) = t;
    const Evaluation how = spec.referenceLoop ? Evaluation::Reference : Evaluation::Fast;

    computeRun(in.header, in.input, p, runs, 1, how);
    RunCurve run;
    run.t = t;
    run.series = runSeries(in.header, in.input, p, runs, 1, how);
    run.params = p;
    return run;
}

FitNumbers fitStatistics(const RunCurve& run, const ObservationFile& obs, bool referenceLoop) {
    // CMEAN of the comparison is the observations' mean, as in a session with observations.
    Observations o;
    o.time = obs.set.observedTime.raw();
    o.concentration = obs.set.observedConcentration.raw();
    o.outflowMean = obs.mean;
    FitNumbers f;
    f.fit = fitRun(run.series, o, referenceLoop ? Evaluation::Reference : Evaluation::Fast);
    for (double r : f.fit.residual) f.ss += r * r;
    return f;
}

}  // namespace zorvek::python
