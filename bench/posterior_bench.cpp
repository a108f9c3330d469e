// Posterior sampling speed: 10^5 samples of a two-tracer (tritium and
// tritiogenic helium-3) dispersion model on a record of N = 1501 steps, with
// 20 observations of each tracer, on 8 threads. Goal: under 10 s wall.
#include <benchmark/benchmark.h>

#include <cmath>

#include "calibration/calibrate.hpp"
#include "calibration/posterior.hpp"
#include "calibration/synthetic_well.hpp"

namespace {

using namespace zorvek;
using namespace zorvek::calibration;

// 1870 to 2020 in steps of 0.1 year: N = 1501 grid points.
FitRequest twoTracerWell() {
    FitRequest request;
    const ModelPoint truth{FitModel::Dispersion, 20.0, 1, 0.3, 0};
    std::vector<double> times;
    // The times run from 1975.25 to 1975.25 + 2.2 * 19 = 2017.05, before the grid's end at 2020.
    for (int i = 0; i < 20; ++i) times.push_back(1975.25 + 2.2 * i);
    unsigned seed = 5;
    for (const double code : {TracerKind::Tritium, TracerKind::Helium}) {
        TracerData t = testing::makeTracer(testing::WellShape{code, 12.43, 1870, 1950, 2020, 0.1});
        // seed++ gives 5 to tritium and 6 to helium: fixed from run to run, but not shared by the
        // two records.
        testing::observe(t, truth, times, 0.05, seed++);
        t.error = {ErrorKind::PerObservation, 0};
        prepareTracer(t);
        request.tracers.push_back(std::move(t));
    }
    request.models = {FitModel::Dispersion};
    request.tGiven = true;
    // The truth above, 20 and 0.3, lies inside both ranges.
    request.t = {1, 300};
    request.pd = {0.01, 2};
    request.threads = 8;
    return request;
}

void BM_PosteriorTwoTracerDispersion(benchmark::State& state) {
    const FitRequest request = twoTracerWell();
    // The calibration runs before the loop, so only the sampling is timed. It takes its thread
    // count from request, while options.threads comes from the benchmark argument.
    const CalibrationResult fit = calibrate(request);
    PosteriorOptions options;
    options.samples = 100000;
    options.threads = static_cast<int>(state.range(0));
    options.seed = 1;
    PosteriorResult post;
    for (auto _ : state) {
        post = samplePosterior(request, fit, fit.models.front(), options);
        benchmark::DoNotOptimize(post.samples.data());
    }
    state.counters["N"] = request.tracers.front().input.stepCount;
    state.counters["samples"] = static_cast<double>(post.sampleCount());
    state.counters["evaluations"] = static_cast<double>(post.evaluations);
    state.counters["tau_max"] = std::max(post.tau[0], post.tau[1]);
    state.counters["converged"] = post.converged ? 1 : 0;
    // kIsRate divides by the measured time, which is wall time through UseRealTime: 100000 samples
    // in 8 s show as 12500. The count is that of one iteration, so the rate holds only with
    // Iterations(1) below.
    state.counters["samples_per_s"] =
        benchmark::Counter(static_cast<double>(post.sampleCount()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_PosteriorTwoTracerDispersion)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
