// The mass of a run's discrete weights against the models' closed forms,
// with hand-worked values.
#include <cmath>

#include <gtest/gtest.h>

#include "models/mass_balance.hpp"

namespace zorvek {
namespace {

ModelParameters model(Model kind, double eta = 0, double pd = 0, double lambda = 0) {
    ModelParameters p;
    p.model = kind;
    p.eta = eta;
    p.pd = pd;
    p.decayConstant = lambda;
    return p;
}

// Linear-piston, a stable tracer on yearly steps: M = trunc(2T/ETA + 1/2)
// step weights of ETA/(2T) each, against a share of 1 inside a long record.
// The constant inputs of 100: T = 0.1 gives 0 (M = 0), T = 0.5 and
// ETA = 2 gives 200 (M = 1, weight 2), T = 1 and ETA = 1.5 gives 75
// (M = 1, weight 0.75), T = 3 and ETA = 10 gives 166.7 (M = 1, weight 5/3).
TEST(MassBalance, LinearPistonNarrowerThanAStep) {
    struct Case {
        double t, eta, discrete;
    };
    const Case cases[] = {{0.1, 1, 0}, {0.5, 2, 2}, {1, 1.5, 0.75}, {3, 10, 5.0 / 3}, {10, 1, 1}};
    for (const Case& c : cases) {
        const MassBalance b = massBalance(model(Model::LinearPiston, c.eta), c.t, 1, 50);
        EXPECT_NEAR(c.discrete, b.discrete, 1e-12) << "T = " << c.t;
        EXPECT_NEAR(1, b.expected, 1e-12) << "T = " << c.t;
    }
}

// A distribution longer than the record: 20 of M = 60 steps of 1/60 are
// inside it, and so is a third of the uniform density.
TEST(MassBalance, LinearPistonLongerThanTheRecord) {
    const MassBalance b = massBalance(model(Model::LinearPiston, 1), 30, 1, 20);
    EXPECT_NEAR(1.0 / 3, b.discrete, 1e-12);
    EXPECT_NEAR(1.0 / 3, b.expected, 1e-12);
}

// Decay, uniform density: T = 10, ETA = 2 (t_p = 5, span 10, density 0.1),
// lambda = 0.1: 0.1 (e^-0.5 - e^-1.5) / 0.1 = 0.606531 - 0.223130 = 0.383401;
// the midpoint rule on the ten steps is within 0.1 % of it.
TEST(MassBalance, LinearPistonWithDecay) {
    const MassBalance b = massBalance(model(Model::LinearPiston, 2, 0, 0.1), 10, 1, 50);
    EXPECT_NEAR(0.383401, b.expected, 1e-6);
    EXPECT_NEAR(b.expected, b.discrete, 1e-3 * b.expected);
}

// Inverse Gaussian: T = 1, PD = 0.5 (shape 1) at tau = 1:
// Phi(0) + e^2 Phi(-2) = 0.5 + 7.389056 * 0.0227501 = 0.668102. With decay
// lambda = 0.5 over all transit times: exp(1 - sqrt(2)) = 0.660860 (the
// Laplace transform). PD = 1e-7 is a step at T, with no overflow of e^(1/PD).
TEST(MassBalance, DispersionClosedForm) {
    EXPECT_NEAR(0.668102, dispersionDecayedShare(1, 0.5, 0, 1), 1e-6);
    EXPECT_NEAR(0.660860, dispersionDecayedShare(1, 0.5, 0.5, 1e6), 1e-6);
    EXPECT_NEAR(0, dispersionDecayedShare(10, 1e-7, 0, 9.9), 1e-12);
    EXPECT_NEAR(1, dispersionDecayedShare(10, 1e-7, 0, 10.1), 1e-12);
    EXPECT_NEAR(0.5, dispersionDecayedShare(10, 1e-7, 0, 10), 1e-3);
}

// PD = 1e-7 puts the whole distribution (width about T sqrt(2 PD) = 0.005)
// between the quadrature points of its step: the weights hold almost
// nothing of a share of 1. A broad distribution is held to within the
// 12.56 used for 4 pi (0.025 %).
TEST(MassBalance, DispersionNarrowerThanTheQuadrature) {
    const MassBalance narrow = massBalance(model(Model::Dispersion, 0, 1e-7), 10.5, 1, 50);
    EXPECT_NEAR(1, narrow.expected, 1e-9);
    EXPECT_LT(narrow.discrete, 0.01);
    const MassBalance broad = massBalance(model(Model::Dispersion, 0, 0.1), 10, 1, 400);
    EXPECT_NEAR(1, broad.expected, 1e-9);
    EXPECT_NEAR(1, broad.discrete, 1e-3);
}

// Exponential-piston: the interval weights are exact integrals, so they hold
// the share exactly: T = 10, ETA = 1, a record of 10 years: 1 - e^-1 =
// 0.632121; with ETA = 1.5 and tritium decay (lambda = 0.693/12.43) the share
// equals a fine numerical integral of the decayed density.
TEST(MassBalance, ExponentialPistonIsExact) {
    const MassBalance pure = massBalance(model(Model::ExponentialPiston, 1), 10, 1, 11);
    EXPECT_NEAR(0.632121, pure.expected, 1e-6);
    EXPECT_NEAR(pure.expected, pure.discrete, 1e-12);

    const double lambda = 0.693 / 12.43, t = 10, eta = 1.5, tp = t * (1 - 1 / eta);
    const MassBalance decayed = massBalance(model(Model::ExponentialPiston, eta, 0, lambda), t, 1, 60);
    double integral = 0;  // Simpson's rule on [t_p, t_p + 59]
    const int steps = 59000;
    const double h = 59.0 / steps;
    for (int k = 0; k <= steps; ++k) {
        const double tau = tp + k * h;
        const double f = eta / t * std::exp(-eta * (tau - tp) / t) * std::exp(-lambda * tau);
        integral += f * (k == 0 || k == steps ? 1 : (k % 2 ? 4 : 2));
    }
    integral *= h / 3;
    EXPECT_NEAR(integral, decayed.expected, 1e-9);
    EXPECT_NEAR(decayed.expected, decayed.discrete, 1e-12);
}

}  // namespace
}  // namespace zorvek
