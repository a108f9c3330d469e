// Benchmarks of the calibration.
//
//   evaluate/sparse/<model>/<tracer>/1501/<NOB>     one objective evaluation (SS) by the sparse run
//   evaluate/reference/<model>/<tracer>/1501/<NOB>  the same SS by the direct pair loops of a whole
//                                                   run, its alignment and the fit (computeRunReference)
//   evaluate/sparse/dispersion/tritium+helium/1501/20  a two-tracer evaluation (tritium and its helium-3
//                                                   on one grid: one pass of the dispersion weights)
//   calibrate/all/helium-tritium/1501/20/<threads>  a whole --model all calibration, wall time
//
// The grid is monthly (dt = 1/12 year): its accumulated times round at every
// step, so the sparse run pays for the drift correction. After the runs a
// summary gives the speed-ups reference / sparse and the parallel efficiency
// t(1) / (8 t(8)) of the whole calibration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "calibration/calibrate.hpp"
#include "calibration/objective.hpp"
#include "models/fit.hpp"
#include "models/reference_run.hpp"
#include "models/run_series.hpp"

namespace {

using namespace zorvek;
using namespace zorvek::calibration;

constexpr int gridSteps = 1501;

// A helium/tritium or tritium record of 1501 monthly steps from 1900 with a
// bomb peak in 1963, observed NOB times over its last 40 years.
TracerData record(double tracerCode, int observations) {
    TracerData t;
    t.name = "bench";
    t.header.inputStartTime = 1900;
    t.header.outputStartTime = 1950;
    t.header.timeStep = 1.0 / 12;
    t.header.endTime = 1900 + (gridSteps - 1) / 12.0;
    t.header.halfLife = 12.43;
    t.header.inputMode = 1;
    t.header.tracerCode = tracerCode;
    t.decayConstant = 0.6930000185966492 / 12.43;
    InputFunction& in = t.input;
    in.firstOutputIndex = 50 * 12 + 1;
    in.outputStepCount = gridSteps - 1 - in.firstOutputIndex;
    in.stepCount = gridSteps;
    in.inputConcentration.reset(gridSteps + 1);
    for (int i = 1; i <= gridSteps; ++i) {
        const double year = 1900 + (i - 1) / 12.0;
        in.inputConcentration(i) =
            5 + 2000 * std::exp(-0.5 * std::pow((year - 1963.5) / 2, 2)) + 3 * std::sin(2 * M_PI * year);
    }
    const ModelPoint truth{FitModel::Dispersion, 15, 0, 0.2, 0};
    const RunSeries s = classicSeries(t, truth);
    const double last = t.header.endTime - 1;
    for (int k = 0; k < observations; ++k) {
        const double time = last - 40 + 40.0 * k / observations + 0.013;
        t.observations.push_back({time, modelValueAt(s, time) * (1 + 0.02 * std::sin(7.0 * k)), 0});
    }
    for (const Observation& o : t.observations) t.cMean += o.value / observations;
    prepareTracer(t);
    return t;
}

struct Case {
    const char* model;
    const char* tracer;
    ModelPoint point;
    double code;
};
const Case cases[] = {
    {"dispersion", "helium-tritium", {FitModel::Dispersion, 20, 0, 0.3, 0}, TracerKind::HeliumTritium},
    {"exponential-piston", "tritium", {FitModel::ExponentialPiston, 20, 1.5, 0, 0}, TracerKind::Tritium},
    {"exponential-piston", "helium-tritium", {FitModel::ExponentialPiston, 20, 1.5, 0, 0}, TracerKind::HeliumTritium},
};

void sparseEvaluation(benchmark::State& state, const Case& c, int nob) {
    const std::vector<TracerData> tracers{record(c.code, nob)};
    const Objective objective(tracers, false, BetaRange{0, 0});
    Workspace space;
    ObjectiveValue value;
    for (auto _ : state) {
        objective.evaluate(c.point, space, value);
        benchmark::DoNotOptimize(value.objective);
    }
}

void twoTracerEvaluation(benchmark::State& state, int nob) {
    const std::vector<TracerData> tracers{record(TracerKind::Tritium, nob), record(TracerKind::Helium, nob)};
    const Objective objective(tracers, false, BetaRange{0, 0});
    Workspace space;
    ObjectiveValue value;
    const ModelPoint point{FitModel::Dispersion, 20, 0, 0.3, 0};
    for (auto _ : state) {
        objective.evaluate(point, space, value);
        benchmark::DoNotOptimize(value.objective);
    }
}

void referenceEvaluation(benchmark::State& state, const Case& c, int nob) {
    const TracerData t = record(c.code, nob);
    Observations obs;
    obs.outflowMean = t.cMean;
    for (int i : t.used) {
        obs.time.push_back(t.observations[static_cast<std::size_t>(i)].time);
        obs.concentration.push_back(t.observations[static_cast<std::size_t>(i)].value);
    }
    for (auto _ : state) {
        ModelParameters p = classicParameters(c.point, t);
        RunSet runs;
        runs.runCount = 1;
        runs.tValues(1) = c.point.t;
        computeRunReference(t.header, t.input, p, runs, 1);
        const RunSeries s = runSeries(t.header, t.input, p, runs, 1, Evaluation::Reference);
        const zorvek::FitResult f = fitRun(s, obs, Evaluation::Reference);
        benchmark::DoNotOptimize(f.sigma);
    }
}

void wholeCalibration(benchmark::State& state, int threads) {
    FitRequest request;
    request.tracers = {record(TracerKind::HeliumTritium, 20)};
    request.models = {FitModel::ExponentialPiston, FitModel::Dispersion, FitModel::PistonFlow, FitModel::LinearPiston};
    request.threads = threads;
    for (auto _ : state) {
        const CalibrationResult r = calibrate(request);
        benchmark::DoNotOptimize(r.evaluations);
        state.counters["evaluations"] = static_cast<double>(r.evaluations);
    }
}

// Collects the median real time of every case for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                seconds[r.run_name.function_name] = r.real_accumulated_time / static_cast<double>(r.iterations);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    for (const Case& c : cases)
        for (int nob : {10, 100}) {
            const std::string tail = std::string(c.model) + "/" + c.tracer + "/1501/" + std::to_string(nob);
            benchmark::RegisterBenchmark(("evaluate/sparse/" + tail).c_str(), sparseEvaluation, c, nob)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("evaluate/reference/" + tail).c_str(), referenceEvaluation, c, nob)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    benchmark::RegisterBenchmark("evaluate/sparse/dispersion/tritium+helium/1501/20", twoTracerEvaluation, 20)
        ->Unit(benchmark::kMicrosecond);
    for (int threads : {1, 8})
        benchmark::RegisterBenchmark(("calibrate/all/helium-tritium/1501/20/" + std::to_string(threads)).c_str(),
                                     wholeCalibration, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nSummary (target: evaluation >= 2000x, --model all < 0.5 s on 8 threads, efficiency >= 0.7)\n");
    for (const auto& [name, sparse] : reporter.seconds) {
        if (name.rfind("evaluate/sparse/", 0) != 0) continue;
        const std::string tail = name.substr(16);
        const auto ref = reporter.seconds.find("evaluate/reference/" + tail);
        if (ref == reporter.seconds.end()) continue;
        std::printf("  %-44s sparse %9.1f us  reference %8.1f ms  speed-up %7.0fx\n", tail.c_str(), sparse * 1e6,
                    ref->second * 1e3, ref->second / sparse);
    }
    const auto one = reporter.seconds.find("calibrate/all/helium-tritium/1501/20/1");
    const auto eight = reporter.seconds.find("calibrate/all/helium-tritium/1501/20/8");
    if (one != reporter.seconds.end() && eight != reporter.seconds.end())
        std::printf("  --model all, 1501 steps, 20 observations: %.3f s on 1 thread, %.3f s on 8, efficiency %.2f\n",
                    one->second, eight->second, one->second / (8 * eight->second));
    benchmark::Shutdown();
    return 0;
}
