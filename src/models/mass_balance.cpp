// The expected shares are the closed forms of the models' cumulative
// distributions (Maloszewski and Zuber 1982; Zuber and Maloszewski 2001),
// each weighted by radioactive decay exp(-lambda tau):
//
//   exponential-piston, delay t_p = T (1 - 1/ETA):
//     int_{t_p}^{t_p + L} (ETA/T) exp(-ETA (tau - t_p)/T) exp(-lambda tau) dtau
//       = exp(-lambda t_p) ETA / (T K) (1 - exp(-K L)),  K = lambda + ETA/T;
//   linear-piston, uniform density ETA/(2T) on [t_p, t_p + 2T/ETA]:
//     (ETA/(2T)) int_{t_p}^{t_p + min(L, 2T/ETA)} exp(-lambda tau) dtau;
//   dispersion, an inverse Gaussian IG(mu = T, shape s = T/(2 PD)): with
//     decay the density times exp(-lambda tau) is exp((s/mu)(1 - q)) times the
//     density of IG(mu/q, s), q = sqrt(1 + 2 mu^2 lambda / s) (the Laplace
//     transform of the inverse Gaussian, Chhikara and Folks 1989, ch. 2), and
//     F_IG(x; m, s) = Phi(sqrt(s/x)(x/m - 1)) + exp(2s/m) Phi(-sqrt(s/x)(x/m + 1)).
//
// L is the longest transit time after the delay that the last output step
// reaches: (N - 1) dt for the convolutions, N dt for the linear-piston steps.
#include "models/mass_balance.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "models/dispersion_lags.hpp"
#include "models/weights.hpp"

namespace zorvek {

namespace {

// exp(z^2) erfc(z) for z >= 0, without overflow: directly below 5, by its
// asymptotic series above (relative error below 2e-5 at z = 5).
double scaledErfc(double z) {
    if (z < 5) return std::exp(z * z) * std::erfc(z);
    const double r = 1 / (2 * z * z);
    return (1 - r + 3 * r * r - 15 * r * r * r) / (z * std::sqrt(M_PI));
}

// Cumulative inverse Gaussian IG(m, s) at x > 0. The second term,
// exp(2s/m) Phi(-w), w = sqrt(s/x)(x/m + 1), is formed as
// exp(-s (x/m - 1)^2 / (2x)) exp(w^2/2) Phi(-w), which stays finite for the
// narrowest distributions (2s/m = 1/PD).
double inverseGaussianCdf(double x, double m, double s) {
    if (!(x > 0)) return 0;
    const double root = std::sqrt(s / x);
    const double v = root * (x / m - 1);
    const double w = root * (x / m + 1);
    const double first = 0.5 * std::erfc(-v / std::sqrt(2.0));
    const double second = 0.5 * std::exp(-0.5 * v * v) * scaledErfc(w / std::sqrt(2.0));
    return std::min(1.0, first + second);
}

}  // namespace

double MassBalance::relativeError() const {
    if (expected == 0) return discrete == 0 ? 0.0 : HUGE_VAL;
    return (discrete - expected) / expected;
}

bool massLost(const MassBalance& balance) {
    return balance.expected > negligibleShare && !(std::fabs(balance.relativeError()) <= massTolerance);
}

double dispersionDecayedShare(double t, double pd, double lambda, double tau) {
    const double shape = t / (2 * pd);
    const double q = std::sqrt(1 + 2 * t * t * lambda / shape);
    return std::exp((shape / t) * (1 - q)) * inverseGaussianCdf(tau, t / q, shape);
}

MassBalance massBalance(ModelParameters p, double t, double timeStep, int stepCount, LagExponentials how) {
    p.meanTransitTime = t;
    deriveRunValues(p);
    const double lambda = p.decayConstant;
    const double dt = timeStep;
    const int n = stepCount;
    MassBalance balance;

    if (p.model == Model::PistonFlow) {
        balance.discrete = balance.expected = std::exp(-(lambda * t));
        return balance;
    }

    if (p.model == Model::LinearPiston) {
        // M step weights u exp(-lambda tau_i) at the middle of each step after
        // the delay; the record holds at most n of them.
        const int steps = std::min(linearStepCount(p, dt), n);
        const double u = p.eta * dt * halfStep / t;
        for (int i = 1; i <= steps; ++i)
            balance.discrete += u * std::exp(-std::min(lambda * (i * dt - dt / 2 + p.pistonDelay), exponentBound));
        const double span = std::min(2 * t / p.eta, n * dt);
        const double density = p.eta / (2 * t);
        balance.expected =
            lambda == 0
                ? density * span
                : density * (std::exp(-lambda * p.pistonDelay) - std::exp(-lambda * (p.pistonDelay + span))) / lambda;
        return balance;
    }

    // The convolutions: intervals [(k - 1) dt, k dt] after the delay, k = 1 .. n - 1.
    const double reach = (n - 1) * dt;
    if (p.model == Model::Dispersion) {
        // The run's own lag weights (models/dispersion_lags), added in lag order.
        std::vector<double> weights(static_cast<std::size_t>(std::max(n, 1)), 0.0);
        DispersionLagArrays out;
        out.decayed = weights.data();
        dispersionLagWeights(p, dt, 1, n - 1, out, how);
        for (int k = 1; k <= n - 1; ++k) balance.discrete += weights[static_cast<std::size_t>(k)];
        balance.expected = dispersionDecayedShare(t, p.pd, lambda, reach);
        return balance;
    }
    for (int k = 1; k <= n - 1; ++k) balance.discrete += epmIntervalWeights(p, (k - 1) * dt, k * dt).w;
    balance.expected = std::exp(-lambda * p.pistonDelay) * p.eta / (t * p.epmRate) * (1 - std::exp(-p.epmRate * reach));
    return balance;
}

}  // namespace zorvek
