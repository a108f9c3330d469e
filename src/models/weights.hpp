// Transit-time weighting functions of the lumped-parameter models.
#pragma once

#include "state/state.hpp"

namespace zorvek {

// Single-precision constants of the weights, widened to 64 bits.
inline constexpr double exponentBound = 500.0;                 // bound of every exponent x in exp(-x)
inline constexpr double fourPiDispersion = 12.5600004196167;   // 12.56f: 4 pi in the dispersion integrands
inline constexpr double heliumConversion = 4.010000228881836;  // 4.01f: TU of decayed tritium per helium unit
inline constexpr double halfStep = 0.5;                        // half a time step (linear-piston)

// Values derived at the start of a run, after meanTransitTime is set:
// pistonDelay, epmRate and epmFactor.
void deriveRunValues(ModelParameters& p);

// Exponential-piston weights of the transit-time interval [a, b] measured from the delay.
struct EpmWeights {
    double w;  // decayed weight W
    double u;  // undecayed weight U
};
EpmWeights epmIntervalWeights(const ModelParameters& p, double a, double b);

// The exponents of the exponential-piston weights at transit time x after
// the delay, before their bound: the decayed K x = (lambda + ETA/T) x and the
// undecayed ETA x / T.
inline double epmDecayedExponent(const ModelParameters& p, double x) { return p.epmRate * x; }
inline double epmUndecayedExponent(const ModelParameters& p, double x) { return p.eta * x / p.meanTransitTime; }

// The two exponentials of the exponential-piston weights at one end x of an
// interval, exp(-min(K x, 500)) and exp(-min(ETA x / T, 500)) (the second only
// when asked for, else 0). Neighbouring intervals share an end, and so its
// exponentials: epmWeightsBetween(p, epmEnd(p, a), epmEnd(p, b)) is
// epmIntervalWeights(p, a, b) to the last bit.
struct EpmEnd {
    double decayed = 0;    // exp(-min(K x, 500))
    double undecayed = 0;  // exp(-min(ETA x / T, 500))
};
EpmEnd epmEnd(const ModelParameters& p, double x, bool withUndecayed = true);
EpmWeights epmWeightsBetween(const ModelParameters& p, const EpmEnd& a, const EpmEnd& b);

// Dispersion integrands at transit time tau > 0.
double dispersionWeight(const ModelParameters& p, double tau);
double dispersionHeliumWeight(const ModelParameters& p, double tau);

// Both dispersion integrands at one transit time tau > 0, and their
// derivatives with respect to tau: what the fast path integrates over a lag
// in one pass of the quadrature. decayed and helium are dispersionWeight and
// dispersionHeliumWeight to the last bit; each integrand (and the slopes) is
// formed only when asked for, else 0. Where an exponent is held at its
// bound of 500 its factor is constant, and its share of the slope is 0.
struct DispersionNode {
    double decayed = 0, helium = 0;            // the integrands
    double decayedSlope = 0, heliumSlope = 0;  // their derivatives d/dtau
};
DispersionNode dispersionNode(const ModelParameters& p, double tau, bool withDecayed, bool withHelium, bool withSlopes);

// Sums and scalings of node values, each member by itself, as the quadrature
// forms them for a single integrand.
inline DispersionNode operator+(const DispersionNode& x, const DispersionNode& y) {
    return {x.decayed + y.decayed, x.helium + y.helium, x.decayedSlope + y.decayedSlope, x.heliumSlope + y.heliumSlope};
}
inline DispersionNode operator*(const DispersionNode& x, double f) {
    return {x.decayed * f, x.helium * f, x.decayedSlope * f, x.heliumSlope * f};
}

// Linear-piston: number of steps M of the span 2T/ETA.
int linearStepCount(const ModelParameters& p, double timeStep);

}  // namespace zorvek
