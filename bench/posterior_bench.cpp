// Posterior sampling speed: 10^5 samples of a two-tracer (tritium and
// tritiogenic helium-3) dispersion model on a record of N = 1501 steps, with
// 20 observations of each tracer, on 8 threads, in both time conventions
// (the exact one is what users get by default), side by side with the
// literal calculation it is held against: the five runs of a classic
// calculation of this record (dispersion model, helium-3) by the direct pair
// loops. Goal: the posterior >= 4x faster than those five runs.
//
//   posterior/<convention>/<threads>   the whole samplePosterior
//   literal/five-runs                  five computeRunReference runs of the helium record
//   step/<convention>                  one evaluation of the log posterior (one thread)
//   limit/dot-product                  the measured multiply-add rate of this machine (one thread)
//   limit/exp                          the measured rate of N exponentials in a loop (one thread)
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calibration/calibrate.hpp"
#include "calibration/posterior.hpp"
#include "calibration/synthetic_well.hpp"
#include "models/reference_run.hpp"

namespace {

using namespace zorvek;
using namespace zorvek::calibration;

// 1870 to 2020 in steps of 0.1 year: N = 1501 grid points.
FitRequest twoTracerWell(TimeConvention time) {
    FitRequest request;
    const ModelPoint truth{FitModel::Dispersion, 20.0, 1, 0.3, 0};
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) times.push_back(1975.25 + 2.2 * i);
    unsigned seed = 5;
    for (const double code : {TracerKind::Tritium, TracerKind::Helium}) {
        TracerData t = testing::makeTracer(testing::WellShape{code, 12.43, 1870, 1950, 2020, 0.1});
        testing::observe(t, truth, times, 0.05, seed++);
        t.error = {ErrorKind::PerObservation, 0};
        prepareTracer(t);
        request.tracers.push_back(std::move(t));
    }
    request.models = {FitModel::Dispersion};
    request.tGiven = true;
    request.t = {1, 300};
    request.pd = {0.01, 2};
    request.threads = 8;
    request.time = time;
    return request;
}

const char* name(TimeConvention time) { return time == TimeConvention::Exact ? "exact" : "classic"; }

void posterior(benchmark::State& state, TimeConvention time, int threads) {
    const FitRequest request = twoTracerWell(time);
    const CalibrationResult fit = calibrate(request);
    PosteriorOptions options;
    options.samples = 100000;
    options.threads = threads;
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
    state.counters["steps_min"] = *std::min_element(post.steps.begin(), post.steps.end());
    state.counters["steps_max"] = *std::max_element(post.steps.begin(), post.steps.end());
    state.counters["samples_per_s"] =
        benchmark::Counter(static_cast<double>(post.sampleCount()), benchmark::Counter::kIsRate);
}

// One evaluation of the log posterior near the truth, on one thread.
void step(benchmark::State& state, TimeConvention time) {
    const FitRequest request = twoTracerWell(time);
    const CalibrationResult fit = calibrate(request);
    const LogPosterior lp(request, fit.chiSquare, fit.models.front());
    std::vector<double> theta{std::log(20.0), 0.3};
    double sum = 0;
    int i = 0;
    for (auto _ : state) {
        theta[0] = std::log(20.0) + 1e-3 * (i % 7);  // another point each time: no cache answers
        theta[1] = 0.3 + 1e-3 * (i++ % 5);
        sum += lp(theta);
    }
    benchmark::DoNotOptimize(sum);
}

// The literal calculation: the five runs of a classic calculation of the
// helium record (dispersion model, PD 0.3, T = 10 ... 50 years) by the direct
// pair loops.
void literalFiveRuns(benchmark::State& state) {
    const FitRequest request = twoTracerWell(TimeConvention::Classic);
    const TracerData& he = request.tracers.back();
    auto runs = std::make_unique<RunSet>();
    runs->runCount = 5;
    for (int r = 1; r <= 5; ++r) runs->tValues(r) = 10.0 * r;
    for (auto _ : state) {
        for (int r = 1; r <= 5; ++r) {
            ModelParameters params = classicParameters(ModelPoint{FitModel::Dispersion, 10.0 * r, 1, 0.3, 0}, he);
            computeRunReference(he.header, he.input, params, *runs, r);
            benchmark::DoNotOptimize(runs->cOut(r).data());
        }
    }
}

// The machine's multiply-add rate: a dot product of two arrays of N doubles
// in L1, by fused multiply-adds in four AVX2 registers where the processor
// has them (else eight scalar accumulators), in multiply-adds per second.
__attribute__((target("avx2,fma"))) double dotAvx2(const double* a, const double* b, std::size_t n) {
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i), s0);
        s1 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i + 4), _mm256_loadu_pd(b + i + 4), s1);
        s2 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i + 8), _mm256_loadu_pd(b + i + 8), s2);
        s3 = _mm256_fmadd_pd(_mm256_loadu_pd(a + i + 12), _mm256_loadu_pd(b + i + 12), s3);
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, _mm256_add_pd(_mm256_add_pd(s0, s1), _mm256_add_pd(s2, s3)));
    double total = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; i < n; ++i) total += a[i] * b[i];
    return total;
}

double dotScalar(const double* a, const double* b, std::size_t n) {
    double s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (std::size_t k = 0; k < 8; ++k) s[k] += a[i + k] * b[i + k];
    for (; i < n; ++i) s[0] += a[i] * b[i];
    double total = 0;
    for (const double v : s) total += v;
    return total;
}

void dotProduct(benchmark::State& state) {
    const std::size_t n = 1501;
    std::vector<double> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = 1.0 + 1e-3 * static_cast<double>(i);
        b[i] = 1.0 - 1e-4 * static_cast<double>(i);
    }
    const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    for (auto _ : state) {
        benchmark::DoNotOptimize(wide ? dotAvx2(a.data(), b.data(), n) : dotScalar(a.data(), b.data(), n));
        benchmark::ClobberMemory();
    }
    state.counters["madd_per_s"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

// N exponentials by std::exp in a loop (faster here than the lanes' own
// exponential taken a register at a time from an array: 178 against 151 M/s).
void exponentials(benchmark::State& state) {
    const std::size_t n = 1501;
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = -1e-3 * static_cast<double>(i);
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) y[i] = std::exp(x[i]);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.counters["exp_per_s"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

// Medians (s) by name from the runs' reports.
class Collect : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds, counters;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Iteration || median) {
                const std::string key = r.run_name.function_name;
                seconds[key] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
                for (const auto& [k, c] : r.counters) counters[key + ":" + k] = c.value;
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("limit/dot-product", dotProduct)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("limit/exp", exponentials)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("literal/five-runs", literalFiveRuns)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    for (const TimeConvention time : {TimeConvention::Exact, TimeConvention::Classic}) {
        benchmark::RegisterBenchmark((std::string("step/") + name(time)).c_str(), step, time)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("posterior/") + name(time) + "/8").c_str(), posterior, time, 8)
            ->Unit(benchmark::kSecond)
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    }
    Collect report;
    benchmark::RunSpecifiedBenchmarks(&report);

    const auto at = [&](const std::string& key) {
        const auto it = report.seconds.find(key);
        return it == report.seconds.end() ? 0.0 : it->second;
    };
    const double literal = at("literal/five-runs");
    const double madd = report.counters["limit/dot-product:madd_per_s"];
    const double exps = report.counters["limit/exp:exp_per_s"];
    const double n = 1501, nob = 40;
    // The limit of one step: NOB N multiply-adds plus N exponentials.
    const double limit = madd > 0 && exps > 0 ? nob * n / madd + n / exps : 0;
    std::printf("\nSummary (medians; two-tracer dispersion study, N 1501, 2 x 20 observations, 10^5 samples)\n");
    std::printf("  machine: %.2f G multiply-adds/s, %.0f M exponentials/s; step limit %.2f us\n", madd / 1e9,
                exps / 1e6, limit * 1e6);
    std::printf("  literal five-run calculation %8.3f s\n", literal);
    for (const TimeConvention time : {TimeConvention::Exact, TimeConvention::Classic}) {
        const double post = at(std::string("posterior/") + name(time) + "/8");
        const double stepTime = at(std::string("step/") + name(time));
        std::printf(
            "  posterior, %-7s, 8 threads  %8.3f s   %5.2fx the literal (goal >= 4x); one step %.1f us, "
            "%.1f %% of the limit\n",
            name(time), post, post > 0 ? literal / post : 0.0, stepTime * 1e6,
            stepTime > 0 ? 100 * limit / stepTime : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
