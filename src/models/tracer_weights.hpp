// The terms of a run's sums that every evaluation forms alike: the classic
// run's fast path (output_concentration.cpp), its direct pair loops
// (reference_run.cpp), the exponential-piston recursion (geometric_lags.cpp)
// and the calibration's sparse run. Each is written once, here, in the order
// in which it is evaluated, and inline, so that every caller forms the same
// operations in the same order (the classic run's values are those of the
// direct loops to the last bit).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "models/weights.hpp"
#include "state/state.hpp"

namespace zorvek {

// Helium/tritium ratio of one output step. Before any weighted tritium has
// arrived (the tritium sum is 0) the ratio is undefined; it is taken as 0 so
// that the series stays finite for the tables, the fit and the plot.
inline double heliumTritiumRatio(double helium, double tritium) { return tritium == 0 ? 0.0 : helium / tritium; }

// The contribution of input c to a helium sum with the weight U - W of its
// interval (the decayed tritium, in helium units): c (U - W) / 4.01.
inline double heliumTerm(double c, double undecayedLess) { return c * undecayedLess / heliumConversion; }

// A helium weight as it enters a lag sum, divided by 4.01 once for the lag.
inline double heliumScaled(double undecayedLess) { return undecayedLess / heliumConversion; }

// Linear-piston: the undecayed weight of one step, ETA dt / (2T), the same
// for every step.
inline double linearStepUndecayed(const ModelParameters& p, double dt) {
    return p.eta * dt * halfStep / p.meanTransitTime;
}

// Linear-piston: the decayed weight of step i after the delay, u times the
// decay to the middle of the step, i dt - dt/2 + t_p.
inline double linearStepWeight(const ModelParameters& p, double u, int i, double dt) {
    const double tau = i * dt - dt / 2 + p.pistonDelay;  // middle of the i-th step after the delay
    return u * std::exp(-std::min(p.decayConstant * tau, exponentBound));
}

// Piston flow: the decay over the transit time T, exp(-lambda T).
inline double pistonFlowDecay(const ModelParameters& p) { return std::exp(-(p.decayConstant * p.meanTransitTime)); }

// Piston flow: the value of an output step whose input is c, e the decay
// over T. The helium/tritium ratio (1 - e)/(4.01 e) is the same at every
// step; when exp(-lambda T) underflows to 0 (lambda T above about 745) all
// tritium has decayed and the ratio grows without bound: its limit,
// +infinity, which the layouts write as asterisks.
inline double pistonFlowValue(bool helium, bool ratio, double c, double e) {
    if (helium) return c * (1 - e) / heliumConversion;
    if (ratio) return e == 0 ? std::numeric_limits<double>::infinity() : (1 - e) / (heliumConversion * e);
    return c * e;
}

// A(tau) = sqrt(T / (12.56 PD tau^3)) and B(tau) = T (1 - tau/T)^2 / (4 PD tau):
// the dispersion weighting function is A exp(-B).
struct DispersionTerms {
    double a;
    double b;
};

inline DispersionTerms dispersionTerms(const ModelParameters& p, double tau) {
    const double t = p.meanTransitTime;
    const double pd = p.pd;
    const double tauCubed = tau * tau * tau;
    const double reduced = 1 - tau / t;  // 1 - tau/T
    DispersionTerms terms;
    terms.a = std::sqrt(t / (fourPiDispersion * pd * tauCubed));
    terms.b = t * (reduced * reduced) / (4 * pd * tau);
    return terms;
}

}  // namespace zorvek
