// zorvek-fit --model all on a helium/tritium record of 1501 monthly steps
// (20 observations, 8 threads), side by side with the literal loop it
// replaces, in one run:
//
//   program/all/helium-tritium/1501/20/8      the whole program (runFit): calibration, CSV, report, figures
//   calibration/all/helium-tritium/1501/20/8  the calibration alone
//   figures/all/helium-tritium/1501/20/8      the figures alone (writeFigures of the same result)
//   literal/evaluation/<model>                one evaluation by the direct pair loops of a whole
//                                             run, its alignment and the fit (computeRunReference)
//
// The literal loop is the calibration's own evaluations, each by the direct
// pair loops: its time is the calibration's evaluation count times the mean
// of the four models' literal evaluations (medians), not run in full (tens of
// seconds). The summary gives the program with and without figures (the
// whole less the figures) and each against the literal loop (goal >= 10x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/calibrate.hpp"
#include "calibration/objective.hpp"
#include "fit/outputs.hpp"
#include "fit/run.hpp"
#include "models/fit.hpp"
#include "models/reference_run.hpp"
#include "models/run_series.hpp"

namespace {

using namespace zorvek;
using namespace zorvek::calibration;

constexpr int gridSteps = 1501;
constexpr int threads = 8;
const std::vector<FitModel> allModels{FitModel::ExponentialPiston, FitModel::Dispersion, FitModel::PistonFlow,
                                      FitModel::LinearPiston};

double inputAt(int i) {
    const double year = 1900 + (i - 1) / 12.0;
    return 5 + 2000 * std::exp(-0.5 * std::pow((year - 1963.5) / 2, 2)) + 3 * std::sin(2 * M_PI * year);
}

// The helium/tritium record of calibration_bench: 1501 monthly steps from
// 1900 with a bomb peak in 1963, observed 20 times over its last 40 years
// (a dispersion well, T = 15 years, PD = 0.2, 2 % noise).
TracerData record() {
    TracerData t;
    t.name = "bench";
    t.header.inputStartTime = 1900;
    t.header.outputStartTime = 1950;
    t.header.timeStep = 1.0 / 12;
    t.header.endTime = 1900 + (gridSteps - 1) / 12.0;
    t.header.halfLife = 12.43;
    t.header.inputMode = 1;
    t.header.tracerCode = TracerKind::HeliumTritium;
    t.decayConstant = 0.6930000185966492 / 12.43;
    InputFunction& in = t.input;
    in.firstOutputIndex = 50 * 12 + 1;
    in.outputStepCount = gridSteps - 1 - in.firstOutputIndex;
    in.stepCount = gridSteps;
    in.inputConcentration.reset(gridSteps + 1);
    for (int i = 1; i <= gridSteps; ++i) in.inputConcentration(i) = inputAt(i);
    const ModelPoint truth{FitModel::Dispersion, 15, 0, 0.2, 0};
    const RunSeries s = classicSeries(t, truth);
    const double last = t.header.endTime - 1;
    const int observations = 20;
    for (int k = 0; k < observations; ++k) {
        const double time = last - 40 + 40.0 * k / observations + 0.013;
        t.observations.push_back({time, modelValueAt(s, time) * (1 + 0.02 * std::sin(7.0 * k)), 0});
    }
    for (const Observation& o : t.observations) t.cMean += o.value / observations;
    prepareTracer(t);
    return t;
}

// The same record as the program's files: a classic input file (one value a
// step) and a CSV of the observations.
std::filesystem::path writeRecord(const TracerData& t) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zorvek-fit-program-bench";
    std::filesystem::create_directories(folder);
    std::ofstream input(folder / "input.dat");
    input << "bench record\n1900 1950 2025 0.08333333333333333 12.43 1 71 0 300\n";
    input.precision(17);
    for (int i = 1; i <= gridSteps; ++i) input << inputAt(i) << (i % 10 == 0 ? "\n" : " ");
    input << "\n";
    std::ofstream obs(folder / "observations.csv");
    obs.precision(17);
    obs << "time,value\n";
    for (const Observation& o : t.observations) obs << o.time << "," << o.value << "\n";
    return folder;
}

FitRequest request(const TracerData& t) {
    FitRequest r;
    r.tracers = {t};
    r.models = allModels;
    r.threads = threads;
    return r;
}

double calibrationEvaluations = 0;  // of the calibration, for the literal loop

void wholeProgram(benchmark::State& state, const std::filesystem::path& folder) {
    const std::vector<std::string> args{"--input",        (folder / "input.dat").string(),
                                        "--observations", (folder / "observations.csv").string(),
                                        "--model",        "all",
                                        "--threads",      std::to_string(threads),
                                        "--out",          (folder / "fit").string(),
                                        "--quiet"};
    for (auto _ : state) {
        std::ostringstream out, err;
        if (zorvek::fit::runFit(args, out, err, false) != 0) state.SkipWithError(err.str().c_str());
    }
}

void calibrationAlone(benchmark::State& state, const TracerData& t) {
    const FitRequest r = request(t);
    for (auto _ : state) {
        const CalibrationResult result = calibrate(r);
        benchmark::DoNotOptimize(result.evaluations);
        calibrationEvaluations = static_cast<double>(result.evaluations);
    }
}

void figuresAlone(benchmark::State& state, const TracerData& t, const std::filesystem::path& folder) {
    zorvek::fit::FitReport report;
    report.request = request(t);
    report.result = calibrate(report.request);
    for (const ModelResult& m : report.result.models)
        report.bestCurves.push_back(m.solutions.empty() ? RunSeries{} : classicSeries(t, m.solutions.front().point));
    const std::filesystem::path out = folder / "figures";
    std::filesystem::create_directories(out);
    for (auto _ : state) zorvek::fit::writeFigures(report, out);
}

void literalEvaluation(benchmark::State& state, const TracerData& t, ModelPoint point) {
    Observations obs;
    obs.outflowMean = t.cMean;
    for (int i : t.used) {
        obs.time.push_back(t.observations[static_cast<std::size_t>(i)].time);
        obs.concentration.push_back(t.observations[static_cast<std::size_t>(i)].value);
    }
    for (auto _ : state) {
        ModelParameters p = classicParameters(point, t);
        RunSet runs;
        runs.runCount = 1;
        runs.tValues(1) = point.t;
        computeRunReference(t.header, t.input, p, runs, 1);
        const RunSeries s = runSeries(t.header, t.input, p, runs, 1, Evaluation::Reference);
        const zorvek::FitResult f = fitRun(s, obs, Evaluation::Reference);
        benchmark::DoNotOptimize(f.sigma);
    }
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.aggregate_name == "median")
                seconds[r.run_name.function_name] = r.real_accumulated_time / static_cast<double>(r.iterations);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    const TracerData t = record();
    const std::filesystem::path folder = writeRecord(t);
    const auto timed = [](benchmark::internal::Benchmark* b, int repetitions) {
        b->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly();
    };
    // Side by side: each whole-program run between the parts it is made of.
    timed(benchmark::RegisterBenchmark("calibration/all/helium-tritium/1501/20/8", calibrationAlone, t), 9);
    timed(benchmark::RegisterBenchmark("program/all/helium-tritium/1501/20/8", wholeProgram, folder), 9);
    timed(benchmark::RegisterBenchmark("figures/all/helium-tritium/1501/20/8", figuresAlone, t, folder), 9);
    const std::map<FitModel, ModelPoint> points{
        {FitModel::ExponentialPiston, {FitModel::ExponentialPiston, 20, 1.5, 0, 0}},
        {FitModel::Dispersion, {FitModel::Dispersion, 20, 0, 0.3, 0}},
        {FitModel::PistonFlow, {FitModel::PistonFlow, 20, 0, 0, 0}},
        {FitModel::LinearPiston, {FitModel::LinearPiston, 20, 1.5, 0, 0}}};
    for (const auto& [model, point] : points)
        timed(benchmark::RegisterBenchmark(("literal/evaluation/" + std::string(modelName(model))).c_str(),
                                           literalEvaluation, t, point),
              5);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto seconds = [&](const std::string& name) {
        const auto found = reporter.seconds.find(name);
        return found == reporter.seconds.end() ? std::nan("") : found->second;
    };
    double literal = 0;
    for (const auto& [model, point] : points)
        literal += calibrationEvaluations * seconds("literal/evaluation/" + std::string(modelName(model))) /
                   static_cast<double>(points.size());
    const double program = seconds("program/all/helium-tritium/1501/20/8");
    const double figures = seconds("figures/all/helium-tritium/1501/20/8");
    const double calibration = seconds("calibration/all/helium-tritium/1501/20/8");
    std::printf(
        "\nSummary (medians; --model all, 1501 steps, 20 observations, %d threads; goal >= 10x the literal loop)\n",
        threads);
    std::printf("  literal loop (%.0f evaluations x direct pair loops) %8.3f s\n", calibrationEvaluations, literal);
    std::printf("  program with figures                            %8.3f s   %6.1fx\n", program, literal / program);
    std::printf("  program without figures (less the figures)      %8.3f s   %6.1fx\n", program - figures,
                literal / (program - figures));
    std::printf("  figures alone %.3f s, calibration alone %.3f s\n", figures, calibration);
    benchmark::Shutdown();
    return 0;
}
