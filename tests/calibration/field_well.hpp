// Observations of the models of the field made without src/models: the
// exact convention's outflow C(t) = sum_k Cin_k * integral over step k's
// window of g(tau) e^(-lambda tau) dtau (plus a piston-flow component's
// Cin(t - T2) e^(-lambda T2), and an unsaturated-zone lag L as
// e^(-lambda L) C_sat(t - L)), each window integrated by 8-point
// Gauss-Legendre on 4 panels, split at the density's kinks, from the
// closed-form densities written out here.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "calibration/tracer_data.hpp"

namespace zorvek::testing {

using Density = std::function<double(double)>;

// Integral of f over [a, b], split at the kinks inside.
inline double integral(const Density& f, double a, double b, const std::vector<double>& kinks) {
    static const double x[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
                                0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
    static const double w[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                                0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
    std::vector<double> cuts{a};
    for (double k : kinks)
        if (k > a && k < b) cuts.push_back(k);
    cuts.push_back(b);
    std::sort(cuts.begin(), cuts.end());
    double sum = 0;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
        for (int p = 0; p < 4; ++p) {
            const double lo = cuts[i] + (cuts[i + 1] - cuts[i]) * p / 4,
                         hi = cuts[i] + (cuts[i + 1] - cuts[i]) * (p + 1) / 4;
            const double mid = 0.5 * (lo + hi), half = 0.5 * (hi - lo);
            for (int q = 0; q < 8; ++q) sum += w[q] * half * f(mid + half * x[q]);
        }
    return sum;
}

// The saturated zone's tracer at time t for density g (kinks listed) and a
// piston-flow share `point` at transit time tp; the record of `tracer`
// (step k from inputStart + (k - 1) dt), tracer-free before it.
inline double saturated(const calibration::TracerData& tracer, double lambda, double t, const Density& g,
                        const std::vector<double>& kinks, double point = 0, double tp = 0) {
    const double t0 = tracer.header.inputStartTime, dt = tracer.header.timeStep;
    const int n = tracer.input.stepCount - 1;
    double c = 0;
    const Density decayed = [&](double tau) { return g(tau) * std::exp(-lambda * tau); };
    for (int k = 1; k <= n; ++k) {
        const double from = std::max(0.0, t - (t0 + k * dt)), to = t - (t0 + (k - 1) * dt);
        if (to <= 0) continue;
        c += tracer.input.inputConcentration(k) * integral(decayed, from, to, kinks);
        if (point > 0 && tp >= from && tp < to)
            c += point * tracer.input.inputConcentration(k) * std::exp(-lambda * tp);
    }
    return c;
}

// Densities in closed form.
inline Density gammaDensity(double t, double alpha) {
    return [=](double tau) {
        if (tau <= 0) return 0.0;
        const double b = alpha / t;
        return std::exp(alpha * std::log(b) + (alpha - 1) * std::log(tau) - b * tau - std::lgamma(alpha));
    };
}
inline Density exponentialPistonDensity(double t, double eta) {
    return [=](double tau) { return tau < t * (1 - 1 / eta) ? 0.0 : eta / t * std::exp(-eta * tau / t + eta - 1); };
}
// The partial exponential model from the aquifer's mean age Ta and the
// unsampled thicknesses above (nu) and below (nl) the screen over its length:
// the screen samples the depths z of an exponential aquifer of thickness
// H = nu + 1 + nl (screen length 1) with tau(z) = Ta ln(H / (H - z)).
struct PartialExponential {
    double ta, nu, nl;
    double tau1() const { return ta * std::log((nu + 1 + nl) / (1 + nl)); }
    double tau2() const { return nl == 0 ? INFINITY : ta * std::log((nu + 1 + nl) / nl); }
    Density density() const {
        const double h = nu + 1 + nl, a = tau1(), b = tau2();
        return [=, this](double tau) { return tau < a || tau > b ? 0.0 : h / ta * std::exp(-tau / ta); };
    }
    // The sampled water's mean age, by quadrature of the density.
    double mean() const {
        const Density g = density();
        const double top = std::min(tau2(), tau1() + 60 * ta);
        return integral([&](double tau) { return tau * g(tau); }, tau1(), top, {});
    }
};

// Replaces the tracer's observations with model values at `times` (no
// noise), CMEAN their mean; with `errors` a stated error of 1 % of each.
inline void observeField(calibration::TracerData& tracer, const std::vector<double>& times,
                         const std::function<double(double)>& model) {
    tracer.observations.clear();
    tracer.cMean = 0;
    for (double time : times) tracer.observations.push_back({time, model(time), 0});
    for (const auto& o : tracer.observations) tracer.cMean += o.value / static_cast<double>(times.size());
}

inline double decayConstant(double halfLife) { return std::numbers::ln2 / halfLife; }

}  // namespace zorvek::testing
