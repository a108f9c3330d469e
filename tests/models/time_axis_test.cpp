// The output time axis and the alignment of delayed series onto it.
#include "models/model_table.hpp"
#include "models/time_axis.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "models/output_concentration.hpp"

namespace zorvek {
namespace {

// A run computed and put on its time axes, as the result tables do it.
struct AlignedRun {
    InputHeader header;
    InputFunction input;
    ModelParameters params;
    RunSet runs;
    std::vector<double> computed;  // the series before the alignment

    AlignedRun(double model, double eta, double t, const std::vector<double>& cin, double dt = 1, double t0 = 1950,
               double tracer = TracerKind::Tritium) {
        header.inputStartTime = t0;
        header.timeStep = dt;
        header.tracerCode = tracer;
        params.model = *modelFromNumber(model);
        params.eta = eta;
        params.pd = 0.1;
        input.stepCount = static_cast<int>(cin.size());
        input.inputConcentration.reset(input.stepCount);
        for (int i = 1; i <= input.stepCount; ++i) input.inputConcentration(i) = cin[static_cast<std::size_t>(i - 1)];
        runs.runCount = 1;
        runs.tValues(1) = t;
        computeRun(header, input, params, runs, 1);
        computed = runs.cOut(1).raw();
        computeTimeAxes(header, params, runs, input.stepCount);
        if (needsAlignment(params)) alignToOutputTime(runs.midTime, runs.outputTime, runs.cOut(1), input.stepCount);
    }

    double out(int k) const { return runs.cOut(1)(k); }
    double before(int j) const { return computed[static_cast<std::size_t>(j - 1)]; }
};

// Powers of two: every interpolated value is exact to rounding and distinct.
std::vector<double> distinctInput(int n) {
    std::vector<double> cin;
    double c = 10;
    for (int i = 1; i <= n; ++i, c *= 2) cin.push_back(c);
    return cin;
}

// ------------------------------------------------------------ time axes

TEST(ComputeTimeAxes, OutputTimeIsTheMiddleOfEachInputStepForEveryModel) {
    // t0 = 1950, dt = 1, so every time is a whole number plus a quarter or a
    // half and is formed exactly: midTime is the model grid plus half a step,
    // outputTime = t0 + (j - 1/2) dt whatever the delay.
    struct AxisCase {
        const char* name;
        double model, eta, t;
        double firstMid;
    };
    const AxisCase cases[] = {
        {"exponential", 0, 1, 10, 1950.5},
        {"exponential-piston, t_p = 5", 0, 2, 10, 1955.5},
        {"dispersion", 1, 0, 10, 1950.5},
        {"piston flow, T = 3.25", 2, 0, 3.25, 1953.75},
        {"linear-piston, t_p = 6", 3, 4, 8, 1956.5},
    };
    for (const auto& c : cases) {
        AlignedRun run(c.model, c.eta, c.t, std::vector<double>(8, 1.0));
        for (int j = 1; j <= 8; ++j) {
            EXPECT_EQ(run.runs.midTime(j), c.firstMid + (j - 1)) << c.name << " j " << j;
            EXPECT_EQ(run.runs.outputTime(j), 1950.5 + (j - 1)) << c.name << " j " << j;
        }
    }
}

TEST(ComputeTimeAxes, StableIsotopesCountFromTheEndOfTheLeadInWithoutHalfStep) {
    // Monthly grid from t0 = 0: midTime = modelTime - 96, outputTime = (j - 1) - 96.
    for (double tracer : {TracerKind::Deuterium, TracerKind::Oxygen18}) {
        AlignedRun run(0, 1.5, 12, std::vector<double>(10, -60.0), 1, 0, tracer);  // t_p = 4
        for (int j = 1; j <= 10; ++j) {
            EXPECT_EQ(run.runs.midTime(j), 4.0 + (j - 1) - 96) << tracer << " j " << j;
            EXPECT_EQ(run.runs.outputTime(j), (j - 1) - 96.0) << tracer << " j " << j;
        }
    }
}

TEST(NeedsAlignment, OnlyDelayedModels) {
    struct AlignCase {
        double model, eta;
        bool delayed;
    };
    const AlignCase cases[] = {{0, 1, false}, {0, 0.5, false}, {0, 2, true}, {1, 0, false},
                               {2, 0, true},  {3, 1, false},   {3, 4, true}, {9, 1.01, true}};
    for (const auto& c : cases) {
        ModelParameters p;
        p.model = *modelFromNumber(c.model);
        p.eta = c.eta;
        EXPECT_EQ(needsAlignment(p), c.delayed) << c.model << " " << c.eta;
    }
}

// ------------------------------------------------------------ alignment

TEST(AlignToOutputTime, PistonFlowWithAQuarterStepInterpolatesNeighbours) {
    // T = 3.25 dt: output k is input k - 3.25 steps back, so outputs 1 ... 4
    // precede the first arrival and output k = 0.25 CIN(k - 4) + 0.75 CIN(k - 3).
    const std::vector<double> cin = distinctInput(12);
    AlignedRun run(2, 0, 3.25, cin);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(run.out(k), 0.0) << k;
    EXPECT_DOUBLE_EQ(run.out(5), 0.25 * cin[0] + 0.75 * cin[1]);
    EXPECT_DOUBLE_EQ(run.out(6), 0.25 * cin[1] + 0.75 * cin[2]);
    for (int k = 7; k <= 12; ++k) {
        EXPECT_DOUBLE_EQ(run.out(k),
                         0.25 * cin[static_cast<std::size_t>(k - 5)] + 0.75 * cin[static_cast<std::size_t>(k - 4)])
            << k;
    }
}

TEST(AlignToOutputTime, PistonFlowWithWholeStepsShiftsTheSeries) {
    // T = n dt on exact grids: output k is the computed value k - n, outputs 1 ... n are 0.
    struct ShiftCase {
        double t, dt;
        int n;
    };
    const ShiftCase cases[] = {{3, 1, 3}, {1.5, 0.5, 3}, {5, 1, 5}, {0.25, 0.25, 1}};
    for (const auto& c : cases) {
        AlignedRun run(2, 0, c.t, distinctInput(14), c.dt);
        for (int k = 1; k <= c.n; ++k) EXPECT_EQ(run.out(k), 0.0) << c.t << " k " << k;
        for (int k = c.n + 1; k <= 14; ++k) EXPECT_EQ(run.out(k), run.before(k - c.n)) << c.t << " k " << k;
    }
}

TEST(AlignToOutputTime, ExponentialPistonWithDelayShiftsByTheDelay) {
    // ETA = 2, T = 10, dt = 1: t_p = 5, outputs 1 ... 5 are 0 and output k
    // takes the value computed at step k - 5.
    std::vector<double> cin;
    for (int i = 1; i <= 30; ++i) cin.push_back(5 + i % 4);
    AlignedRun run(0, 2, 10, cin);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(run.out(k), 0.0) << k;
    for (int k = 6; k <= 30; ++k) EXPECT_EQ(run.out(k), run.before(k - 5)) << k;
}

TEST(AlignToOutputTime, DeuteriumIsMovedByAThirdOfT) {
    // ETA = 1.5, T = 10 months: t_p = T/3 = 3.33 steps. Output k lies 2/3 of
    // the way from computed step k - 4 to k - 3; outputs 1 ... 4 are 0.
    std::vector<double> cin;
    for (int i = 1; i <= 24; ++i) cin.push_back(-70 + 3 * (i % 5));
    AlignedRun run(0, 1.5, 10, cin, 1, 0, TracerKind::Deuterium);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(run.out(k), 0.0) << k;
    for (int k = 5; k <= 24; ++k) {
        const double expected = run.before(k - 4) / 3 + 2 * run.before(k - 3) / 3;
        EXPECT_NEAR(run.out(k), expected, 1e-12) << k;
    }
}

TEST(AlignToOutputTime, UndelayedModelsAreLeftAsComputed) {
    for (double model : {0.0, 1.0, 3.0}) {
        AlignedRun run(model, model == 1 ? 0 : 1, 10, distinctInput(10));
        EXPECT_EQ(run.runs.cOut(1).raw(), run.computed) << model;
        EXPECT_EQ(run.runs.outputTime.raw(), run.runs.midTime.raw()) << model;
    }
}

TEST(AlignToOutputTime, UnevenGridTakesExactTimesInterpolatesBetweenAndLeavesOutsidePointsZero) {
    RunSet runs;
    runs.midTime.reset(4);
    runs.outputTime.reset(4);
    runs.cOut(1).reset(4);
    const double mid[] = {1, 2, 4, 8};
    const double out[] = {0.5, 2, 3, 9};
    const double c[] = {10, 20, 40, 80};
    for (int j = 1; j <= 4; ++j) {
        runs.midTime(j) = mid[j - 1];
        runs.outputTime(j) = out[j - 1];
        runs.cOut(1)(j) = c[j - 1];
    }
    alignToOutputTime(runs.midTime, runs.outputTime, runs.cOut(1), 4);
    // Before the first time: 0; at 2: the value there; 3, halfway from 2 to 4:
    // 30; 9 lies beyond the last time: 0.
    EXPECT_EQ(runs.cOut(1).raw(), (std::vector<double>{0, 20, 30, 0}));
}

}  // namespace
}  // namespace zorvek
