// The fast computation of a run and of the alignment held against the direct
// pair loops and the plain scan: the same series on every model, tracer and
// grid, to the last bit where the grid's times are exact, and within a few
// units of the last place of the sums where the accumulated grid rounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "models/model_table.hpp"
#include "models/output_concentration.hpp"
#include "models/reference_run.hpp"
#include "models/time_axis.hpp"

namespace zorvek {
namespace {

constexpr double tritiumDecay = 0.6930000185966492 / 12.43;  // 0.693f / 12.43 years
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct ModelCase {
    const char* name;
    Model model;
    double eta, pd;
};
const ModelCase models[] = {
    {"exponential", Model::ExponentialPiston, 1, 0},
    {"exponential-piston 1.5", Model::ExponentialPiston, 1.5, 0},
    {"exponential, ETA 0.5", Model::ExponentialPiston, 0.5, 0},
    {"dispersion 0.1", Model::Dispersion, 0, 0.1},
    {"dispersion 0.01", Model::Dispersion, 0, 0.01},
    {"piston flow", Model::PistonFlow, 0, 0},
    {"linear", Model::LinearPiston, 1, 0},
    {"linear-piston 1.5", Model::LinearPiston, 1.5, 0},
};

struct Tracer {
    const char* name;
    double code, lambda;
};
const Tracer tracers[] = {
    {"tritium", TracerKind::Tritium, tritiumDecay},
    {"helium", TracerKind::Helium, tritiumDecay},
    {"helium/tritium", TracerKind::HeliumTritium, tritiumDecay},
    {"oxygen-18", TracerKind::Oxygen18, 0},
};

// A record shaped like tritium in precipitation: nothing in the first three
// steps (so that the ratio starts undefined), a peak a quarter into the
// record, a seasonal wave.
std::vector<double> tritiumLike(int n) {
    std::vector<double> cin;
    for (int i = 1; i <= n; ++i) {
        const double x = (i - 0.25 * n) / (0.04 * n + 1);
        cin.push_back(i <= 3 ? 0.0 : 5 + 900 * std::exp(-x * x) + 3 * std::sin(0.52 * i));
    }
    return cin;
}

// One run computed both ways.
struct Pair {
    InputHeader header;
    InputFunction input;
    ModelParameters params;
    RunSet fast, reference;

    Pair(const ModelCase& m, const Tracer& t, double t0, double dt, double meanTransitTime,
         const std::vector<double>& cin) {
        header.inputStartTime = t0;
        header.timeStep = dt;
        header.tracerCode = t.code;
        params.model = m.model;
        params.eta = m.eta;
        params.pd = m.pd;
        params.decayConstant = t.lambda;
        input.stepCount = static_cast<int>(cin.size());
        input.inputConcentration.reset(input.stepCount);
        for (int i = 1; i <= input.stepCount; ++i) input.inputConcentration(i) = cin[static_cast<std::size_t>(i - 1)];
        for (RunSet* runs : {&fast, &reference}) {
            runs->runCount = 1;
            runs->tValues(1) = meanTransitTime;
        }
        ModelParameters p = params;
        computeRun(header, input, p, fast, 1);
        ModelParameters q = params;
        computeRunReference(header, input, q, reference, 1);
    }
};

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every value c of the fast series against the reference value b:
// |c - b| <= 1e-10 |b| + 1e-13 max|b|, undefined where b is. Returns the
// largest |c - b| relative to that bound.
double checkAgreement(const std::vector<double>& fast, const std::vector<double>& reference, const std::string& what) {
    double largest = 0;
    for (double b : reference)
        if (std::isfinite(b)) largest = std::max(largest, std::fabs(b));
    double worst = 0;
    EXPECT_EQ(fast.size(), reference.size()) << what;
    for (std::size_t j = 0; j < std::min(fast.size(), reference.size()); ++j) {
        const double c = fast[j], b = reference[j];
        if (!std::isfinite(b)) {
            EXPECT_TRUE(sameBits(c, b) || (std::isnan(c) && std::isnan(b))) << what << " index " << j + 1;
            continue;
        }
        const double bound = 1e-10 * std::fabs(b) + 1e-13 * largest;
        const double deviation = std::fabs(c - b);
        EXPECT_LE(deviation, bound) << what << " index " << j + 1 << ": " << c << " against " << b;
        if (bound > 0) worst = std::max(worst, deviation / bound);
    }
    return worst;
}

std::string describe(const ModelCase& m, const Tracer& t, double t0, double dt, double tt, int n) {
    return std::string(m.name) + ", " + t.name + ", t0 " + std::to_string(t0) + ", dt " + std::to_string(dt) + ", T " +
           std::to_string(tt) + ", N " + std::to_string(n);
}

// ------------------------------------------------------------ runs

TEST(FastRun, AgreesWithTheDirectLoopsOnEveryModelTracerAndGrid) {
    const double starts[] = {1950.0, 1953.25};
    const double steps[] = {1.0, 1.0 / 12, 0.3};
    const double meanTimes[] = {0.5, 12, 47.3};
    const int sizes[] = {1, 2, 3, 40, 400};
    for (const ModelCase& m : models)
        for (const Tracer& t : tracers)
            for (double t0 : starts)
                for (double dt : steps)
                    for (double tt : meanTimes)
                        for (int n : sizes) {
                            // The large grids with the middle T only: they cost most in the direct loops.
                            if (n == 400 && tt != 12) continue;
                            const Pair run(m, t, t0, dt, tt, tritiumLike(n));
                            const std::string what = describe(m, t, t0, dt, tt, n);
                            // The time grid is formed exactly as the direct loop forms it.
                            EXPECT_EQ(run.fast.modelTime.raw(), run.reference.modelTime.raw()) << what;
                            checkAgreement(run.fast.cOut(1).raw(), run.reference.cOut(1).raw(), what);
                        }
}

TEST(FastRun, AgreesOnTheLongestListedGrid) {
    // 1501 monthly steps from 1953.25: the accumulated times drift by some
    // 1e-10 years by the end, far more than the bound allows uncorrected.
    const Tracer& ratio = tracers[2];
    for (const ModelCase& m : {models[1], models[3]}) {
        const Pair run(m, ratio, 1953.25, 1.0 / 12, 10, tritiumLike(1501));
        checkAgreement(run.fast.cOut(1).raw(), run.reference.cOut(1).raw(),
                       describe(m, ratio, 1953.25, 1.0 / 12, 10, 1501));
    }
}

TEST(FastRun, ExponentialPistonDriftCorrectionHoldsOnALongGrid) {
    // 6000 monthly steps: by the end the accumulated times have drifted by
    // some 1e-9 years, and the weights change by K = 0.2 per year, so a
    // correction of the wrong size or sign leaves the values off by about
    // twice the bound. The exponential-piston slope sums are -K and -ETA/T
    // times the sums of W and U, not sums of their own.
    for (const Tracer& t : {tracers[0], tracers[2]}) {
        const Pair run(models[1], t, 1953.25, 1.0 / 12, 10, tritiumLike(6000));
        checkAgreement(run.fast.cOut(1).raw(), run.reference.cOut(1).raw(),
                       describe(models[1], t, 1953.25, 1.0 / 12, 10, 6000));
    }
}

TEST(FastRun, AgreesWhereTheHeliumWeightsAreSmallDifferences) {
    // A fine grid with a long T, and a slowly decaying tracer: the helium
    // weights U - W of the first lags are differences of exponentials near 1,
    // whose rounding is 1e-9 of the weight.
    struct FineCase {
        const char* name;
        double eta, lambda, dt, t;
    };
    const FineCase cases[] = {
        {"tritium, dt 0.01, T 47.3", 1, tritiumDecay, 0.01, 47.3},
        {"ETA 0.5, dt 0.01, T 47.3", 0.5, tritiumDecay, 0.01, 47.3},
        {"slow decay, monthly", 1, 1.2e-4, 1.0 / 12, 10},
    };
    for (const FineCase& c : cases)
        for (const Tracer& t : {tracers[1], tracers[2]}) {
            const ModelCase m{"exponential", Model::ExponentialPiston, c.eta, 0};
            const Tracer decaying{t.name, t.code, c.lambda};
            const Pair run(m, decaying, 1950, c.dt, c.t, tritiumLike(300));
            checkAgreement(run.fast.cOut(1).raw(), run.reference.cOut(1).raw(), std::string(c.name) + ", " + t.name);
        }
}

TEST(FastRun, LagsFormedPairByPairShareTheirEndsAndAgree) {
    // A stable tracer with T of 1e5 steps: every weight exp(-a/T) - exp(-b/T)
    // is a small difference, so every lag is formed pair by pair, each pair
    // taking the exponentials of its lower end from the pair before (the
    // pairs are added by lag, the reverse of the direct loop's order).
    const Tracer stable{"stable", TracerKind::Oxygen18, 0};
    const Tracer& helium = tracers[1];
    for (const Tracer& t : {stable, helium}) {
        const ModelCase m{"exponential", Model::ExponentialPiston, 1, 0};
        const Pair exact(m, t, 1950, 0.25, 0.25 * 1e5, tritiumLike(300));
        checkAgreement(exact.fast.cOut(1).raw(), exact.reference.cOut(1).raw(), std::string(t.name) + ", exact grid");
        const Pair rounding(m, t, 1953.25, 0.01, 0.01 * 1e5, tritiumLike(300));
        checkAgreement(rounding.fast.cOut(1).raw(), rounding.reference.cOut(1).raw(),
                       std::string(t.name) + ", dt 0.01");
    }
}

TEST(FastRun, OnExactGridsTheValuesAgreeToTheLastBit) {
    // Whole, half and quarter steps from a start with a short binary form,
    // delays of whole steps (ETA 1.5, T 12: t_p = 4; T 6: t_p = 2): every
    // time and every interval is exact, so the weights and the sums are the
    // direct loop's. (The exponential-piston helium weights are divided by
    // 4.01 once per lag, one rounding from the direct loop's products.)
    for (const ModelCase& m : models)
        for (const Tracer& t : tracers) {
            if (m.model == Model::ExponentialPiston &&
                (t.code == TracerKind::Helium || t.code == TracerKind::HeliumTritium))
                continue;
            for (double dt : {1.0, 0.5, 0.25})
                for (double t0 : {1950.0, 1953.25})
                    for (double tt : {12.0, 6.0}) {
                        const Pair run(m, t, t0, dt, tt, tritiumLike(120));
                        EXPECT_EQ(run.fast.cOut(1).raw(), run.reference.cOut(1).raw())
                            << describe(m, t, t0, dt, tt, 120);
                    }
        }
}

TEST(FastRun, ValuesOutsideTheModelsDomainGiveWhatTheDirectLoopGives) {
    // An infinite decay constant (a zero half-life), a mean transit time of
    // 0, a missing input value: the fast path leaves these to the direct loop.
    struct OddCase {
        const char* name;
        double model, eta, pd, lambda, t, dt;
        double badInput;
    };
    const OddCase cases[] = {
        {"zero half-life", 0, 1, 0, inf, 10, 1, 1},
        {"zero half-life, dispersion", 1, 0, 0.1, inf, 10, 1, 1},
        {"T = 0", 0, 1, 0, tritiumDecay, 0, 1, 1},
        {"negative T", 1, 0, 0.1, tritiumDecay, -5, 1, 1},
        {"NaN in the input", 0, 1.5, 0, tritiumDecay, 10, 1.0 / 12, nan},
        {"infinite input", 1, 0, 0.1, tritiumDecay, 10, 1, inf},
        {"zero step", 0, 1, 0, tritiumDecay, 10, 0, 1},
        {"zero step, linear", 3, 1, 0, tritiumDecay, 10, 0, 1},
        {"NaN in the input, linear", 3, 1.5, 0, tritiumDecay, 10, 0.3, nan},
    };
    for (const OddCase& c : cases)
        for (const Tracer& t : tracers) {
            std::vector<double> cin = tritiumLike(30);
            cin[10] = c.badInput * cin[10];
            const ModelCase m{c.name, *modelFromNumber(c.model), c.eta, c.pd};
            const Tracer odd{t.name, t.code, t.code == TracerKind::Oxygen18 ? 0 : c.lambda};
            const Pair run(m, odd, 1950, c.dt, c.t, cin);
            const auto& a = run.fast.cOut(1).raw();
            const auto& b = run.reference.cOut(1).raw();
            ASSERT_EQ(a.size(), b.size()) << c.name;
            for (std::size_t j = 0; j < a.size(); ++j)
                EXPECT_TRUE(sameBits(a[j], b[j]) || (std::isnan(a[j]) && std::isnan(b[j])))
                    << c.name << ", " << t.name << " index " << j + 1 << ": " << a[j] << " against " << b[j];
        }
}

TEST(FastRun, ReferenceSwitchSelectsTheDirectLoops) {
    // With the switch set, computeRun is the direct loop to the last bit,
    // also on a grid where the fast path differs in the last places.
    const Pair run(models[3], tracers[2], 1953.25, 0.3, 12, tritiumLike(60));
    RunSet switched;
    switched.runCount = 1;
    switched.tValues(1) = 12;
    ModelParameters p = run.params;
    computeRun(run.header, run.input, p, switched, 1, Evaluation::Reference);
    EXPECT_EQ(switched.cOut(1).raw(), run.reference.cOut(1).raw());
}

// ------------------------------------------------------------ alignment

// A run set with the given axes and series (one-based in the arrays).
RunSet axes(const std::vector<double>& mid, const std::vector<double>& out, const std::vector<double>& c) {
    RunSet runs;
    const int n = static_cast<int>(mid.size());
    runs.midTime.reset(n);
    runs.outputTime.reset(n);
    runs.cOut(1).reset(n);
    for (int j = 1; j <= n; ++j) {
        runs.midTime(j) = mid[static_cast<std::size_t>(j - 1)];
        runs.outputTime(j) = out[static_cast<std::size_t>(j - 1)];
        runs.cOut(1)(j) = c[static_cast<std::size_t>(j - 1)];
    }
    return runs;
}

// Both alignments of the same axes; the results must be bit for bit equal.
void expectSameAlignment(RunSet runs, const std::string& what) {
    const int n = runs.midTime.size();
    RunSet scanned = runs;
    alignToOutputTime(runs.midTime, runs.outputTime, runs.cOut(1), n);
    alignToOutputTimeReference(scanned.midTime, scanned.outputTime, scanned.cOut(1), n);
    const auto& a = runs.cOut(1).raw();
    const auto& b = scanned.cOut(1).raw();
    for (std::size_t k = 0; k < a.size(); ++k)
        EXPECT_TRUE(sameBits(a[k], b[k]) || (std::isnan(a[k]) && std::isnan(b[k])))
            << what << " point " << k + 1 << ": " << a[k] << " against " << b[k];
}

TEST(FastAlignment, AgreesWithTheScanOnRepeatedAndEqualTimes) {
    struct AxisCase {
        const char* name;
        std::vector<double> mid, out;
    };
    const std::vector<AxisCase> cases = {
        // Output times equal to grid times, between them, before and after.
        {"exact and between", {1, 2, 4, 8}, {0.5, 2, 3, 9}},
        // A grid time repeated: the equality takes the first of the equal
        // times, the interpolation the last grid time below.
        {"repeated grid time, hit", {1, 2, 2, 2, 5}, {2, 2, 2, 3, 5}},
        {"repeated grid time, between", {1, 2, 2, 2, 5}, {1.5, 1.5, 2.5, 4, 6}},
        {"repeated grid times at both ends", {3, 3, 3, 4, 4, 4}, {2, 3, 3.5, 4, 4, 7}},
        {"all grid times equal", {5, 5, 5}, {4, 5, 6}},
        {"all output times equal", {1, 2, 3, 4}, {2.5, 2.5, 2.5, 2.5}},
        {"everything before the grid", {10, 11, 12}, {1, 2, 3}},
        {"everything after the grid", {1, 2, 3}, {4, 5, 6}},
        {"one point, hit", {7}, {7}},
        {"one point, miss", {7}, {6}},
        {"signed zeros", {-1, -0.0, 0.0, 1}, {-0.5, 0.0, -0.0, 0.5}},
        // Axes that do not grow are searched from the start.
        {"decreasing grid", {4, 3, 2, 1}, {1, 2, 3, 4}},
        {"decreasing output times", {1, 2, 3, 4}, {3.5, 2.5, 1.5, 1}},
        {"NaN in the grid", {1, nan, 3, 4}, {1.5, 2, 3, 3.5}},
        {"NaN among the output times", {1, 2, 3, 4}, {1.5, nan, 3, 3.5}},
    };
    for (const AxisCase& c : cases) {
        std::vector<double> values;
        for (std::size_t j = 0; j < c.mid.size(); ++j) values.push_back(10.0 * static_cast<double>(j + 1) + 0.5);
        expectSameAlignment(axes(c.mid, c.out, values), c.name);
    }
}

TEST(FastAlignment, AgreesWithTheScanOnDelayedRuns) {
    // Runs put on their axes as the result tables do, with delays of whole
    // and of fractional steps, on exact and on rounding grids.
    struct DelayCase {
        Model model;
        double eta, t, t0, dt, tracer;
    };
    const DelayCase cases[] = {
        {Model::PistonFlow, 0, 3, 1950, 1, TracerKind::Tritium},
        {Model::PistonFlow, 0, 3.25, 1950, 1, TracerKind::Tritium},
        {Model::PistonFlow, 0, 1.0 / 3, 1953.25, 1.0 / 12, TracerKind::Tritium},
        {Model::PistonFlow, 0, 0.9, 1953.25, 0.3, TracerKind::Tritium},
        {Model::ExponentialPiston, 2, 10, 1950, 1, TracerKind::Tritium},
        {Model::ExponentialPiston, 1.5, 10, 1953.25, 1.0 / 12, TracerKind::Tritium},
        {Model::ExponentialPiston, 1.5, 10, 1, 1, TracerKind::Deuterium},
        {Model::LinearPiston, 4, 8, 1950, 0.3, TracerKind::Tritium},
        {Model::LinearPiston, 1.5, 12, 1, 1, TracerKind::Oxygen18},
    };
    for (const DelayCase& c : cases) {
        InputHeader header;
        header.inputStartTime = c.t0;
        header.timeStep = c.dt;
        header.tracerCode = c.tracer;
        InputFunction input;
        const std::vector<double> cin = tritiumLike(200);
        input.stepCount = 200;
        input.inputConcentration.reset(200);
        for (int i = 1; i <= 200; ++i) input.inputConcentration(i) = cin[static_cast<std::size_t>(i - 1)];
        ModelParameters p;
        p.model = c.model;
        p.eta = c.eta;
        p.decayConstant = c.tracer == TracerKind::Tritium ? tritiumDecay : 0;
        RunSet runs;
        runs.runCount = 1;
        runs.tValues(1) = c.t;
        computeRun(header, input, p, runs, 1);
        computeTimeAxes(header, p, runs, 200);
        ASSERT_TRUE(needsAlignment(p));
        expectSameAlignment(runs, "model " + std::to_string(static_cast<int>(c.model)) + ", T " + std::to_string(c.t) +
                                      ", dt " + std::to_string(c.dt));
    }
}

}  // namespace
}  // namespace zorvek
