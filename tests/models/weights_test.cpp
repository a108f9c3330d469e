// Weights of the transit-time distributions: the derived run values, the
// exponential-piston interval weights, the dispersion integrands and the
// linear-piston step count.
#include "models/model_table.hpp"
#include "models/weights.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "models/quadrature.hpp"

namespace zorvek {
namespace {

constexpr double pi = 3.14159265358979323846;
// The dispersion integrands take 12.56 for 4 pi, so every integral of them
// carries the factor sqrt(4 pi / 12.56) = 1.000254 against the exact model.
const double dispersionScale = std::sqrt(4 * pi / 12.5600004196167);

ModelParameters parameters(double model, double eta, double pd, double lambda, double t) {
    ModelParameters p;
    p.model = *modelFromNumber(model);
    p.eta = eta;
    p.pd = pd;
    p.decayConstant = lambda;
    p.meanTransitTime = t;
    deriveRunValues(p);
    return p;
}

// ------------------------------------------------------------ derived values

struct DerivedCase {
    const char* name;
    double model, eta, lambda, t;
    double delay, rate, factor;
};

TEST(DeriveRunValues, DelayRateAndDecayedShareFromTheClosedForms) {
    // t_p = (ETA - 1) T / ETA for ETA > 1; K = lambda + ETA/T;
    // F = exp(-lambda t_p) (ETA/T) / K, the integral of g(tau) exp(-lambda tau).
    const DerivedCase cases[] = {
        {"exponential-piston ETA 2, stable", 0, 2, 0, 10, 5, 0.2, 1},
        {"exponential-piston ETA 2, decaying", 0, 2, 0.1, 10, 5, 0.3, std::exp(-0.5) * 2 / 3},
        {"pure exponential", 0, 1, 0.1, 10, 0, 0.2, 0.5},
        {"ETA below 1: no delay", 0, 0.5, 0.1, 10, 0, 0.15, 1.0 / 3},
        {"linear-piston ETA 2", 3, 2, 0.1, 10, 5, 0.3, std::exp(-0.5) * 2 / 3},
        {"dispersion: rate 1", 1, 0, 0.1, 10, 0, 1, 0},
        {"piston flow: rate 1", 2, 0, 0.1, 10, 0, 1, 0},
    };
    for (const auto& c : cases) {
        const ModelParameters p = parameters(c.model, c.eta, 0, c.lambda, c.t);
        EXPECT_NEAR(p.pistonDelay, c.delay, 1e-14) << c.name;
        EXPECT_NEAR(p.epmRate, c.rate, 1e-15) << c.name;
        EXPECT_NEAR(p.epmFactor, c.factor, 1e-15) << c.name;
    }
}

TEST(DeriveRunValues, StableTracerHasDecayedShareExactlyOne) {
    // With lambda = 0 the formula would give ETA/(T K): 1 only up to rounding
    // for the exponential-piston and linear-piston models, and 0 for the
    // dispersion and piston flow models (ETA = 0, K = 1); it is set exactly.
    for (double model : {0.0, 1.0, 2.0, 3.0}) {
        for (double t : {3.0, 7.0, 10.0, 0.3}) {
            const ModelParameters p = parameters(model, model == 0 || model == 3 ? 1.7 : 0, 0, 0, t);
            EXPECT_EQ(p.epmFactor, 1.0) << "model " << model << " T " << t;
        }
    }
}

// ------------------------------------------------------------ exponential-piston weights

TEST(EpmIntervalWeights, StableTracerDecayedEqualsUndecayedAndHeliumVanishes) {
    // Pure exponential model, lambda = 0: both weights are exp(-a/T) - exp(-b/T).
    // K a is formed as (1/T) a and the undecayed exponent as a/T, which may
    // differ in the last bit, so the two agree to rounding and the helium
    // weight is 0 to rounding.
    const ModelParameters p = parameters(0, 1, 0, 0, 10);
    const double bounds[][2] = {{0, 1}, {3, 4}, {0.5, 0.75}, {27, 28}};
    for (const auto& ab : bounds) {
        const EpmWeights w = epmIntervalWeights(p, ab[0], ab[1]);
        const double expected = std::exp(-ab[0] / 10) - std::exp(-ab[1] / 10);
        EXPECT_NEAR(w.u, expected, 1e-16) << ab[0];
        EXPECT_NEAR(w.w, expected, 1e-16) << ab[0];
        EXPECT_NEAR((w.u - w.w) / heliumConversion, 0.0, 1e-16) << ab[0];
    }
}

TEST(EpmIntervalWeights, DecayedWeightIsTheIntegralOfTheDecayedDistribution) {
    // ETA = 2, T = 10, lambda = 0.1: K = 0.3 and for s = tau - t_p the decayed
    // density is exp(-lambda t_p) (ETA/T) exp(-K s); over [2, 3] that is
    // F (exp(-0.6) - exp(-0.9)), and the undecayed exp(-0.4) - exp(-0.6).
    const ModelParameters p = parameters(0, 2, 0, 0.1, 10);
    const EpmWeights w = epmIntervalWeights(p, 2, 3);
    const double f = std::exp(-0.5) * 2 / 3;
    EXPECT_NEAR(w.w, f * (std::exp(-0.6) - std::exp(-0.9)), 1e-15);
    EXPECT_NEAR(w.u, std::exp(-0.4) - std::exp(-0.6), 1e-15);
}

TEST(EpmIntervalWeights, WeightsOverTheWholeRangeAddUpToTheDecayedShare) {
    // Contiguous intervals telescope: the decayed weights add up to F, the
    // undecayed ones to 1, the helium weights to (1 - F)/4.01.
    const ModelParameters p = parameters(0, 1.5, 0, 0.0563, 12.5);
    double sumW = 0, sumU = 0;
    for (int i = 1; i <= 2000; ++i) {
        const EpmWeights w = epmIntervalWeights(p, (i - 1) * 0.5, i * 0.5);
        sumW += w.w;
        sumU += w.u;
    }
    const double f = std::exp(-0.0563 * 12.5 / 3) * (1.5 / 12.5) / (0.0563 + 1.5 / 12.5);
    EXPECT_NEAR(sumW, f, 1e-13);
    EXPECT_NEAR(sumU, 1.0, 1e-13);
    EXPECT_NEAR((sumU - sumW) / heliumConversion, (1 - f) / 4.010000228881836, 1e-13);
}

TEST(EpmIntervalWeights, ExponentsAreBoundedTo500) {
    // T = 10, ETA = 1, lambda = 0: K = 0.1.
    const ModelParameters p = parameters(0, 1, 0, 0, 10);
    // Deep in the tail both exponents are bounded to 500: the weights are 0 exactly.
    const EpmWeights tail = epmIntervalWeights(p, 5001, 5002);
    EXPECT_EQ(tail.w, 0.0);
    EXPECT_EQ(tail.u, 0.0);
    // Across the bound only the upper exponent is held at 500 (not 501).
    const EpmWeights across = epmIntervalWeights(p, 4995, 5010);
    const double expected = std::exp(-499.5) - std::exp(-500.0);
    EXPECT_NEAR(across.w / expected, 1.0, 1e-12);
    EXPECT_NEAR(across.u / expected, 1.0, 1e-12);
}

// ------------------------------------------------------------ dispersion integrands

TEST(DispersionWeight, AtTheMeanTransitTimeIsTheDecayedPeakValue) {
    // tau = T: B = 0 and A = 1/(T sqrt(12.56 PD)).
    const ModelParameters p = parameters(1, 0, 0.1, 0.05, 10);
    const double a = 1 / (10 * std::sqrt(1.256));
    EXPECT_NEAR(dispersionWeight(p, 10), a * std::exp(-0.5), 1e-8);
    EXPECT_NEAR(dispersionHeliumWeight(p, 10), a * (1 - std::exp(-0.5)) / 4.01, 1e-8);
}

// Integral of an integrand over (0, upper] in steps of width dt by the rule.
template <class F>
double integrate(F f, double dt, double upper) {
    double sum = 0;
    for (double a = 0; a < upper; a += dt) sum += gaussLegendre10(a, a + dt, f);
    return sum;
}

struct DispersionMomentCase {
    double t, pd, lambda;
};

TEST(DispersionWeight, IsTheInverseGaussianWithMeanTAndItsLaplaceTransform) {
    // A exp(-B) is the inverse Gaussian density with mean T and shape T/(2 PD):
    // its integral is 1, its mean T, and its integral against exp(-lambda tau)
    // exp((1 - sqrt(1 + 4 PD lambda T)) / (2 PD)); each times sqrt(4 pi / 12.56).
    // Ten-point rules on steps of T/20 integrate the smooth density to about
    // 1e-9; the rule's own excess is 1.04e-7; the tail beyond 40 T is below
    // 1e-8 even for the widest case (PD = 0.5).
    const DispersionMomentCase cases[] = {{10, 0.1, 0.0563}, {25, 0.5, 0.01}, {4, 0.02, 0.2}};
    for (const auto& c : cases) {
        const ModelParameters stable = parameters(1, 0, c.pd, 0, c.t);
        const ModelParameters decaying = parameters(1, 0, c.pd, c.lambda, c.t);
        const double dt = c.t / 20, upper = 40 * c.t;
        const double total = integrate([&](double tau) { return dispersionWeight(stable, tau); }, dt, upper);
        const double mean = integrate([&](double tau) { return tau * dispersionWeight(stable, tau); }, dt, upper);
        const double decayed = integrate([&](double tau) { return dispersionWeight(decaying, tau); }, dt, upper);
        const double helium = integrate([&](double tau) { return dispersionHeliumWeight(decaying, tau); }, dt, upper);
        const double share = std::exp((1 - std::sqrt(1 + 4 * c.pd * c.lambda * c.t)) / (2 * c.pd));
        EXPECT_NEAR(total, dispersionScale, 2e-7) << c.t;
        EXPECT_NEAR(mean / c.t, dispersionScale, 2e-7) << c.t;
        EXPECT_NEAR(decayed, dispersionScale * share, 2e-7) << c.t;
        EXPECT_NEAR(helium, dispersionScale * (1 - share) / 4.01, 2e-7) << c.t;
    }
}

TEST(DispersionWeight, ExponentOfShortTransitTimesIsBoundedTo500) {
    // tau = 0.013, T = 10, PD = 0.1: B = 10 (0.9987)^2 / 0.0052 = 1918, held at
    // 500, so the value is A exp(-500), tiny but not 0.
    const ModelParameters p = parameters(1, 0, 0.1, 0, 10);
    const double a = std::sqrt(10 / (1.256 * 0.013 * 0.013 * 0.013));
    const double value = dispersionWeight(p, 0.013);
    EXPECT_GT(value, 0.0);
    EXPECT_NEAR(value / (a * std::exp(-500.0)), 1.0, 1e-6);
}

TEST(DispersionWeight, DecayAndDispersionExponentsAreBoundedTogether) {
    // tau = 1, T = 10, PD = 0.1: B = 10 (0.9)^2 / 0.4 = 20.25; lambda = 700
    // makes lambda tau + B = 720.25, held at 500 as a whole: A exp(-500).
    // (Bounded each by itself it would be A exp(-520.25), unbounded 1e-313.)
    const ModelParameters p = parameters(1, 0, 0.1, 700, 10);
    const double a = std::sqrt(10 / 1.256);
    EXPECT_NEAR(dispersionWeight(p, 1) / (a * std::exp(-500.0)), 1.0, 1e-6);
}

TEST(DispersionHeliumWeight, BoundsDispersionAndDecayExponentsEachByItself) {
    // lambda tau = 700 is held at 500 alone: 1 - exp(-500) is 1, so the
    // helium weight is A exp(-B) / 4.01 with B = 20.25 unbounded.
    const ModelParameters fastDecay = parameters(1, 0, 0.1, 700, 10);
    const double a1 = std::sqrt(10 / 1.256);
    EXPECT_NEAR(dispersionHeliumWeight(fastDecay, 1) / (a1 * std::exp(-20.25) / 4.01), 1.0, 1e-6);
    // B = 1918 is held at 500 alone, lambda tau = 0.00065 is not touched.
    const ModelParameters slowDecay = parameters(1, 0, 0.1, 0.05, 10);
    const double a2 = std::sqrt(10 / (1.256 * 0.013 * 0.013 * 0.013));
    EXPECT_NEAR(dispersionHeliumWeight(slowDecay, 0.013) / (a2 * std::exp(-500.0) * (1 - std::exp(-0.00065)) / 4.01),
                1.0, 1e-6);
}

TEST(DispersionHeliumWeight, StableTracerProducesNoHelium) {
    const ModelParameters p = parameters(1, 0, 0.3, 0, 10);
    for (double tau : {0.1, 1.0, 10.0, 35.0}) EXPECT_EQ(dispersionHeliumWeight(p, tau), 0.0) << tau;
}

// ------------------------------------------------------------ linear-piston steps

struct StepCountCase {
    double t, eta, dt;
    int steps;
};

TEST(LinearStepCount, NearestWholeNumberOfStepsHalvesRoundedUp) {
    const StepCountCase cases[] = {
        {10, 1, 1, 20},    // 2T/(ETA dt) = 20
        {10, 1, 0.3, 67},  // 66.67
        {10, 2, 1, 10},    // 10
        {1.25, 1, 1, 3},   // 2.5: the half rounds up
        {1.2, 1, 1, 2},    // 2.4
        {0.2, 1, 1, 0},    // 0.4: no step at all
        {10, 4, 0.5, 10},  // 10
    };
    for (const auto& c : cases) {
        ModelParameters p;
        p.model = Model::LinearPiston;
        p.eta = c.eta;
        p.meanTransitTime = c.t;
        EXPECT_EQ(linearStepCount(p, c.dt), c.steps) << c.t << " " << c.eta << " " << c.dt;
    }
}

}  // namespace
}  // namespace zorvek
