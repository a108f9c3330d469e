// The output concentration of a run: the convolution of the input with the
// model's weights, held against the closed forms of the models.
#include "models/model_table.hpp"
#include "models/output_concentration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zorvek {
namespace {

constexpr double pi = 3.14159265358979323846;
// TU of decayed tritium per helium unit: 4.01 as the single-precision value
// the program holds (4.01 itself differs by 5.7e-8 relative).
constexpr double helium = 4.010000228881836;

// One run on a small record: the header, the input and the parameters.
struct ModelRun {
    InputHeader header;
    InputFunction input;
    ModelParameters params;
    RunSet runs;

    ModelRun(double model, double eta, double lambda, double t, std::vector<double> cin, double dt = 1,
             double t0 = 1950, double tracer = TracerKind::Tritium) {
        header.inputStartTime = t0;
        header.timeStep = dt;
        header.tracerCode = tracer;
        params.model = *modelFromNumber(model);
        params.eta = eta;
        params.decayConstant = lambda;
        input.stepCount = static_cast<int>(cin.size());
        input.inputConcentration.reset(input.stepCount);
        for (int i = 1; i <= input.stepCount; ++i) input.inputConcentration(i) = cin[static_cast<std::size_t>(i - 1)];
        runs.runCount = 1;
        runs.tValues(1) = t;
    }

    ModelRun& withPd(double pd) {
        params.pd = pd;
        return *this;
    }

    // Compute run r and return its column.
    const Array1<double>& compute(int r = 1) {
        computeRun(header, input, params, runs, r);
        return runs.cOut(r);
    }
};

std::vector<double> constant(int n, double c) { return std::vector<double>(static_cast<std::size_t>(n), c); }

// ------------------------------------------------------------ start of a run

TEST(ComputeRun, CopiesTheMeanTransitTimeAndDerivesTheDelay) {
    ModelRun run(0, 2, 0.1, 10, constant(5, 1));
    run.runs.runCount = 2;
    run.runs.tValues(2) = 10;
    run.runs.tValues(1) = 99;
    run.compute(2);
    EXPECT_EQ(run.params.meanTransitTime, 10.0);
    EXPECT_EQ(run.params.pistonDelay, 5.0);
    EXPECT_NEAR(run.params.epmRate, 0.3, 1e-15);
}

TEST(ComputeRun, TimeGridStartsAfterTheDelay) {
    // t0 = 1950, dt = 1: whole numbers, so the accumulated grid is exact.
    struct GridCase {
        const char* name;
        double model, eta, t;
        double first;
    };
    const GridCase cases[] = {
        {"exponential-piston ETA 2", 0, 2, 10, 1955},
        {"pure exponential", 0, 1, 10, 1950},
        {"dispersion", 1, 0, 10, 1950},
        {"piston flow: after T", 2, 0, 3.25, 1953.25},
        {"linear-piston ETA 4", 3, 4, 8, 1956},
    };
    for (const auto& c : cases) {
        ModelRun run(c.model, c.eta, 0, c.t, constant(6, 1));
        run.withPd(0.1).compute();
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(run.runs.modelTime(j), c.first + (j - 1)) << c.name << " j " << j;
    }
}

TEST(ComputeRun, LinearPistonGridIsFormedDirectlyFromTheStep) {
    // dt = 0.3, t0 = 0, t_p = 0: modelTime(j) = (j - 1) 0.3 to rounding.
    ModelRun run(3, 1, 0, 10, constant(40, 1), 0.3, 0);
    run.compute();
    for (int j = 1; j <= 40; ++j) EXPECT_NEAR(run.runs.modelTime(j), (j - 1) * 0.3, 1e-13) << j;
}

// ------------------------------------------------------------ one step only

TEST(ComputeRun, SingleStepRecord) {
    // The step loop has no second step: the only value is 0.
    for (double model : {0.0, 1.0, 2.0}) {
        ModelRun run(model, model == 0 ? 1 : 0, 0.1, 10, {8});
        const auto& c = run.withPd(0.1).compute();
        ASSERT_GE(c.size(), 1) << model;
        EXPECT_EQ(c(1), 0.0) << model;
        EXPECT_EQ(run.runs.modelTime(1), model == 2 ? 1960.0 : 1950.0) << model;
    }
    // Linear model: the first step alone, u = 1 * 1 * 0.5 / 10 = 0.05 at tau = 0.5.
    ModelRun linear(3, 1, 0.1, 10, {8});
    EXPECT_NEAR(linear.compute()(1), 8 * 0.05 * std::exp(-0.05), 1e-15);
}

// ------------------------------------------------------------ exponential-piston model

TEST(ComputeRun, ExponentialModelRisesTowardsAConstantInput) {
    // lambda = 0, input c from the first step: the weights of transit times
    // 0 ... m dt telescope to cOut(m) = c (1 - exp(-m dt / T)).
    const double c = 20, t = 4, dt = 0.5;
    ModelRun run(0, 1, 0, t, constant(30, c), dt);
    const auto& out = run.compute();
    for (int m = 1; m <= 29; ++m) EXPECT_NEAR(out(m), c * (1 - std::exp(-m * dt / t)), 1e-12) << m;
    EXPECT_EQ(out(30), 0.0);  // no value is formed for the last index
}

TEST(ComputeRun, ExponentialPistonSteadyStateIsTheDecayedShare) {
    // A long constant record (T = 10, 600 steps of 1, tail exp(-0.15 * 599)
    // negligible): the sum of all weights is F = exp(-lambda t_p) (ETA/T) / (lambda + ETA/T),
    // 1/(1 + lambda T) for the exponential model; rounding over 600 terms is
    // far below 1e-12.
    struct SteadyCase {
        double eta, lambda;
    };
    const SteadyCase cases[] = {{1, 0.0563}, {1, 0.3}, {2, 0.0563}, {1.25, 0.01}};
    const double c = 50, t = 10;
    for (const auto& s : cases) {
        ModelRun run(0, s.eta, s.lambda, t, constant(600, c));
        const auto& out = run.compute();
        const double tp = s.eta > 1 ? (s.eta - 1) * t / s.eta : 0;
        const double share = std::exp(-s.lambda * tp) * (s.eta / t) / (s.lambda + s.eta / t);
        EXPECT_NEAR(out(599) / c, share, 1e-12) << s.eta << " " << s.lambda;
        if (s.eta == 1) {
            EXPECT_NEAR(out(599) / c, 1 / (1 + s.lambda * t), 1e-12);
        }
    }
}

TEST(ComputeRun, ExponentialHeliumAndRatioAtSteadyState) {
    // Of the tritium c, the share 1/(1 + lambda T) arrives; the rest decayed
    // to helium, c (1 - 1/(1 + lambda T)) / 4.01, so the ratio is lambda T / 4.01.
    const double c = 30, t = 10, lambda = 0.0563;
    ModelRun he(0, 1, lambda, t, constant(600, c), 1, 1950, TracerKind::Helium);
    ModelRun ratio(0, 1, lambda, t, constant(600, c), 1, 1950, TracerKind::HeliumTritium);
    EXPECT_NEAR(he.compute()(599), c * (1 - 1 / (1 + lambda * t)) / helium, 1e-11);
    EXPECT_NEAR(ratio.compute()(599), lambda * t / helium, 1e-12);
}

// ------------------------------------------------------------ dispersion model

TEST(ComputeRun, DispersionSteadyStateIsTheLaplaceTransformOfTheDistribution) {
    // The dispersion distribution is the inverse Gaussian of mean T and
    // shape T/(2 PD): at steady state the decayed share is
    // exp((1 - sqrt(1 + 4 PD lambda T)) / (2 PD)). The integrands take 12.56
    // for 4 pi (factor sqrt(4 pi / 12.56) = 1.000254) and the rule's factors
    // add up to 1 + 1.04e-7; a ten-point rule on steps of T/10 of this smooth
    // density adds less than 1e-8, the tail beyond 40 T nothing visible.
    const double scale = std::sqrt(4 * pi / 12.5600004196167) * 1.0000001043;
    struct DispersionCase {
        double pd, lambda;
    };
    const DispersionCase cases[] = {{0.1, 0.0563}, {0.1, 0}, {0.5, 0.0563}, {0.05, 0.2}};
    const double c = 40, t = 10;
    for (const auto& d : cases) {
        ModelRun run(1, 0, d.lambda, t, constant(400, c));
        const auto& out = run.withPd(d.pd).compute();
        const double share = std::exp((1 - std::sqrt(1 + 4 * d.pd * d.lambda * t)) / (2 * d.pd));
        EXPECT_NEAR(out(399) / (c * scale), share, 3e-7) << d.pd << " " << d.lambda;
    }
}

TEST(ComputeRun, DispersionHeliumAndRatioAtSteadyState) {
    const double scale = std::sqrt(4 * pi / 12.5600004196167) * 1.0000001043;
    const double c = 40, t = 10, pd = 0.1, lambda = 0.0563;
    const double share = std::exp((1 - std::sqrt(1 + 4 * pd * lambda * t)) / (2 * pd));
    ModelRun he(1, 0, lambda, t, constant(400, c), 1, 1950, TracerKind::Helium);
    ModelRun ratio(1, 0, lambda, t, constant(400, c), 1, 1950, TracerKind::HeliumTritium);
    EXPECT_NEAR(he.withPd(pd).compute()(399) / (c * scale), (1 - share) / helium, 3e-7);
    EXPECT_NEAR(ratio.withPd(pd).compute()(399), (1 - share) / helium / share, 1e-6);
}

// ------------------------------------------------------------ piston flow model

TEST(ComputeRun, PistonFlowDelaysAndDecaysEveryInputStep) {
    // cOut(m) is input step m after exactly T: decayed by exp(-lambda T).
    std::vector<double> cin = {5, 0, 12.5, 7, 100, 3};
    const double lambda = 0.0563, t = 12;
    const double e = std::exp(-lambda * t);
    ModelRun tracer(2, 0, lambda, t, cin);
    ModelRun he(2, 0, lambda, t, cin, 1, 1950, TracerKind::Helium);
    ModelRun ratio(2, 0, lambda, t, cin, 1, 1950, TracerKind::HeliumTritium);
    const auto& a = tracer.compute();
    const auto& b = he.compute();
    const auto& r = ratio.compute();
    for (int m = 1; m <= 5; ++m) {
        EXPECT_NEAR(a(m), cin[m - 1] * e, 1e-13) << m;
        EXPECT_NEAR(b(m), cin[m - 1] * (1 - e) / helium, 1e-13) << m;
        // The ratio does not depend on the input, even where it is 0.
        EXPECT_NEAR(r(m), (std::exp(lambda * t) - 1) / helium, 1e-13) << m;
    }
    EXPECT_EQ(a(6), 0.0);
}

TEST(ComputeRun, PistonFlowRatioAfterCompleteDecayIsInfinite) {
    // lambda T = 800: exp(-800) underflows to 0, all tritium has decayed.
    ModelRun ratio(2, 0, 80, 10, constant(4, 10), 1, 1950, TracerKind::HeliumTritium);
    const auto& r = ratio.compute();
    for (int m = 1; m <= 3; ++m) EXPECT_EQ(r(m), std::numeric_limits<double>::infinity()) << m;
}

// ------------------------------------------------------------ linear-piston model

TEST(ComputeRun, LinearModelAddsOneStepWeightPerArrivedInputStep) {
    // T = 10, ETA = 1, dt = 1: M = 20 steps of weight 0.05; with lambda = 0
    // and a constant input, step j has j contributions until j reaches M.
    const double c = 8;
    ModelRun run(3, 1, 0, 10, constant(30, c));
    const auto& out = run.compute();
    for (int j = 1; j <= 30; ++j) EXPECT_NEAR(out(j), c * 0.05 * std::min(j, 20), 1e-13) << j;
}

TEST(ComputeRun, LinearModelFormsNoPartialLastStep) {
    // dt = 0.3: 2T/dt = 66.67, M = 67 whole steps of 0.015, together 1.005.
    const double c = 8;
    ModelRun run(3, 1, 0, 10, constant(100, c), 0.3);
    EXPECT_NEAR(run.compute()(100), c * 1.005, 1e-12);
}

TEST(ComputeRun, LinearPistonSteadyStateIsTheDecayedMidpointSum) {
    // M steps of weight u at tau_i = (i - 1/2) dt + t_p: the geometric sum
    // u exp(-lambda (dt/2 + t_p)) (1 - exp(-lambda M dt)) / (1 - exp(-lambda dt)).
    // For the pure linear model (M dt = 2T) this is the continuous
    // (1 - exp(-2 lambda T)) / (2 lambda T) times (lambda dt/2) / sinh(lambda dt/2),
    // about 1 - (lambda dt)^2 / 24 = 1 - 1.3e-4 for tritium on annual steps.
    struct LinearCase {
        double eta, t, dt, lambda;
        int m;
    };
    const LinearCase cases[] = {{1, 10, 1, 0.0563, 20}, {2, 10, 1, 0.0563, 10}, {1, 10, 0.5, 0.2, 40}};
    const double c = 25;
    for (const auto& l : cases) {
        ModelRun run(3, l.eta, l.lambda, l.t, constant(100, c), l.dt);
        const double value = run.compute()(100);
        const double u = l.eta * l.dt * 0.5 / l.t;
        const double tp = l.eta > 1 ? (l.eta - 1) * l.t / l.eta : 0;
        const double geometric = u * std::exp(-l.lambda * (l.dt / 2 + tp)) * (1 - std::exp(-l.lambda * l.m * l.dt)) /
                                 (1 - std::exp(-l.lambda * l.dt));
        EXPECT_NEAR(value / c, geometric, 1e-13) << l.eta << " " << l.dt;
        if (l.eta == 1) {
            const double x = l.lambda * l.dt;
            const double continuous = (1 - std::exp(-2 * l.lambda * l.t)) / (2 * l.lambda * l.t);
            EXPECT_NEAR(value / c / continuous, 1.0, 1.1 * x * x / 24) << l.dt;
        }
    }
}

TEST(ComputeRun, LinearHeliumIsTheUndecayedMinusTheDecayedTritium) {
    // 20 steps of 0.05 at tau = 0.5 ... 19.5: helium c sum 0.05 (1 - exp(-lambda tau)) / 4.01.
    const double c = 25, lambda = 0.0563;
    double decayed = 0;
    for (int i = 1; i <= 20; ++i) decayed += 0.05 * std::exp(-lambda * (i - 0.5));
    ModelRun he(3, 1, lambda, 10, constant(60, c), 1, 1950, TracerKind::Helium);
    ModelRun ratio(3, 1, lambda, 10, constant(60, c), 1, 1950, TracerKind::HeliumTritium);
    EXPECT_NEAR(he.compute()(60), c * (1 - decayed) / helium, 1e-12);
    EXPECT_NEAR(ratio.compute()(60), (1 - decayed) / helium / decayed, 1e-12);
}

// ------------------------------------------------------------ without decay

TEST(ComputeRun, WithoutDecayEveryModelReturnsTheInputAndNoHelium) {
    // A stable tracer passes unchanged: each model tends to c (dispersion
    // within its factor 1.000254 of 12.56), and no helium forms (the
    // exponential-piston weights agree only to rounding, 1e-16 a step).
    struct StableCase {
        const char* name;
        double model, eta;
        double expected;
    };
    const StableCase cases[] = {
        {"exponential", 0, 1, 1},
        {"exponential-piston", 0, 2.5, 1},
        {"dispersion", 1, 0, std::sqrt(4 * pi / 12.5600004196167) * 1.0000001043},
        {"piston flow", 2, 0, 1},
        {"linear", 3, 1, 1},
        {"linear-piston", 3, 4, 1},
    };
    const double c = -9.5;  // an isotope content below the standard
    for (const auto& s : cases) {
        ModelRun tracer(s.model, s.eta, 0, 10, constant(500, c));
        ModelRun he(s.model, s.eta, 0, 10, constant(500, c), 1, 1950, TracerKind::Helium);
        EXPECT_NEAR(tracer.withPd(0.1).compute()(499) / c, s.expected, 3e-7) << s.name;
        const auto& h = he.withPd(0.1).compute();
        for (int j = 1; j <= 499; ++j) {
            ASSERT_NEAR(h(j), 0.0, 1e-13) << s.name << " j " << j;
        }
    }
}

// ------------------------------------------------------------ helium/tritium ratio

TEST(ComputeRun, RatioIsZeroWhileNoTritiumHasArrived) {
    // Input 0 in steps 1 ... 5: the tritium sum of outputs 1 ... 5 is 0 and
    // the ratio is taken as 0; from output 6 (lin. model: 6) it is finite and positive.
    std::vector<double> cin = constant(5, 0);
    for (int i = 6; i <= 30; ++i) cin.push_back(20);
    for (double model : {0.0, 1.0, 3.0}) {
        ModelRun ratio(model, model == 1 ? 0 : 1, 0.0563, 10, cin, 1, 1950, TracerKind::HeliumTritium);
        const auto& r = ratio.withPd(0.1).compute();
        for (int j = 1; j <= 5; ++j) EXPECT_EQ(r(j), 0.0) << model << " j " << j;
        for (int j = 6; j <= 29; ++j) {
            EXPECT_TRUE(std::isfinite(r(j))) << model << " j " << j;
            EXPECT_GT(r(j), 0.0) << model << " j " << j;
        }
    }
}

// ------------------------------------------------------------ runs

TEST(ComputeRun, RunsKeepToTheirOwnColumn) {
    std::vector<double> cin;
    for (int i = 1; i <= 25; ++i) cin.push_back(i * 1.5);
    for (double model : {0.0, 2.0, 3.0}) {
        ModelRun run(model, model == 2 ? 0 : 1.5, 0.0563, 6, cin);
        run.runs.runCount = 2;
        run.runs.tValues(2) = 6;
        // Leave something in column 2, as an earlier calculation would.
        run.runs.cOut(2).reset(25);
        for (int j = 1; j <= 25; ++j) run.runs.cOut(2)(j) = 777;
        const std::vector<double> first = run.compute(1).raw();
        const std::vector<double> second = run.compute(2).raw();
        EXPECT_EQ(first, second) << model;
        EXPECT_EQ(run.runs.cOut(1).raw(), first) << model;
    }
}

}  // namespace
}  // namespace zorvek
