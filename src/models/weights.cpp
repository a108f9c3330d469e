// Transit-time weighting functions of the lumped-parameter models.
//
// References for the models: Maloszewski and Zuber (1982), "Determining the
// turnover time of groundwater systems with the aid of environmental tracers",
// J. Hydrol. 57, 207-231; Zuber and Maloszewski (2001), "Lumped-parameter
// models", IAEA Environmental Isotopes in the Hydrological Cycle, vol. VI.
//
// Every formula is written in the order in which it is evaluated: products
// and quotients from left to right, so that a value agrees to the last bit
// with any other careful evaluation of the same expression.
#include "models/weights.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "models/model_table.hpp"
#include "models/tracer_weights.hpp"

namespace zorvek {

namespace {

// Bound an exponent x of a factor exp(-x) from above.
double bounded(double x) { return std::min(x, exponentBound); }

}  // namespace

void deriveRunValues(ModelParameters& p) {
    const double t = p.meanTransitTime;
    const double eta = p.eta;
    const double lambda = p.decayConstant;

    // Delay of the piston-flow section; none for ETA <= 1 (and so none for
    // the dispersion and piston flow models, whose ETA is 0).
    p.pistonDelay = eta > 1 ? (eta - 1) * t / eta : 0.0;

    // Rate of the decayed exponential, lambda + ETA/T; not used by the
    // dispersion and piston flow models.
    if (modelEntry(p.model).formsEpmRate) {
        p.epmRate = (lambda * t + eta) / t;
    } else {
        p.epmRate = 1.0;
    }

    // Decayed share of the exponential section, the decay over the delay
    // included; exactly 1 for a stable tracer.
    if (lambda == 0) {
        p.epmFactor = 1.0;
    } else {
        p.epmFactor = std::exp(-(lambda * p.pistonDelay)) * eta / (t * p.epmRate);
    }
}

EpmEnd epmEnd(const ModelParameters& p, double x, bool withUndecayed) {
    // Each exponent bounded by itself.
    EpmEnd end;
    end.decayed = std::exp(-bounded(epmDecayedExponent(p, x)));
    if (withUndecayed) end.undecayed = std::exp(-bounded(epmUndecayedExponent(p, x)));
    return end;
}

EpmWeights epmWeightsBetween(const ModelParameters& p, const EpmEnd& a, const EpmEnd& b) {
    // Integral of g(tau) exp(-lambda tau), and of g alone, over the interval.
    EpmWeights weights;
    weights.w = (a.decayed - b.decayed) * p.epmFactor;
    weights.u = a.undecayed - b.undecayed;
    return weights;
}

EpmWeights epmIntervalWeights(const ModelParameters& p, double a, double b) {
    return epmWeightsBetween(p, epmEnd(p, a), epmEnd(p, b));
}

double dispersionWeight(const ModelParameters& p, double tau) {
    const DispersionTerms terms = dispersionTerms(p, tau);
    // The decay and the dispersion exponent are bounded together.
    return terms.a * std::exp(-bounded(p.decayConstant * tau + terms.b));
}

double dispersionHeliumWeight(const ModelParameters& p, double tau) {
    const DispersionTerms terms = dispersionTerms(p, tau);
    // Tritium decayed on the way, in helium units; each exponent bounded by itself.
    return terms.a * std::exp(-bounded(terms.b)) * (1 - std::exp(-bounded(p.decayConstant * tau))) / heliumConversion;
}

DispersionNode dispersionNode(const ModelParameters& p, double tau, bool withDecayed, bool withHelium,
                              bool withSlopes) {
    const DispersionTerms terms = dispersionTerms(p, tau);
    const double lambda = p.decayConstant;
    DispersionNode node;
    // The values, formed as dispersionWeight and dispersionHeliumWeight form them.
    const double decayedExponent = lambda * tau + terms.b;
    if (withDecayed) node.decayed = terms.a * std::exp(-bounded(decayedExponent));
    const double dispersionFactor = withHelium ? std::exp(-bounded(terms.b)) : 0.0;
    const double undecayedShare = withHelium ? std::exp(-bounded(lambda * tau)) : 0.0;
    if (withHelium) node.helium = terms.a * dispersionFactor * (1 - undecayedShare) / heliumConversion;
    if (!withSlopes) return node;

    // d ln A / dtau = -3 / (2 tau); B = (T - tau)^2 / (4 PD T tau), so
    // dB/dtau = -(T - tau)(T + tau) / (4 PD T tau^2).
    const double t = p.meanTransitTime;
    const double inverseTau = 1 / tau;
    const double logSlopeA = -1.5 * inverseTau;
    const double slopeB = -((t - tau) * (t + tau)) * (inverseTau * inverseTau) / (4 * p.pd * t);
    if (withDecayed) {
        const double decayedRate = decayedExponent < exponentBound ? lambda + slopeB : 0.0;
        node.decayedSlope = node.decayed * (logSlopeA - decayedRate);
    }
    if (withHelium) {
        const double dispersionRate = terms.b < exponentBound ? slopeB : 0.0;
        const double decayGain = lambda * tau < exponentBound ? lambda * undecayedShare : 0.0;
        node.heliumSlope =
            node.helium * (logSlopeA - dispersionRate) + terms.a * dispersionFactor * decayGain / heliumConversion;
    }
    return node;
}

int linearStepCount(const ModelParameters& p, double timeStep) {
    // Nearest whole number of steps in the span 2T/ETA, halves rounded up.
    const double steps = 2 * p.meanTransitTime / (p.eta * timeStep) + halfStep;
    // The step loop never uses more steps than it has output steps, so a
    // count beyond the integer range (or an undefined one, from T or ETA
    // out of their domain) is held at the largest integer instead of
    // overflowing the conversion.
    if (!(steps < static_cast<double>(INT_MAX))) return std::isnan(steps) ? 0 : INT_MAX;
    if (steps <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(std::trunc(steps));
}

}  // namespace zorvek
