// How much of the transit-time distribution a run's discrete weights hold.
//
// A run sums input steps with weights, one per step of transit time. Their
// sum should equal the share of the water (decayed on the way, for a
// decaying tracer) that the model puts inside the record: for a stable
// tracer 1 minus the part older than the record. Where a distribution is
// narrower than a time step the weights lose or double that mass (a
// linear-piston span that rounds to 0 or 1 step, a dispersion peak between
// the quadrature points), and the outflow is wrong by the same factor
// without any other sign.
#pragma once

#include "models/dispersion_lags.hpp"
#include "state/state.hpp"

namespace zorvek {

struct MassBalance {
    double discrete = 0;  // sum of the weights the run uses for the last output step
    double expected = 0;  // the model's share over the same transit times, from its closed form
    // Relative difference (discrete - expected) / expected; 0 when both are 0.
    double relativeError() const;
};

// At most this share of the model's mass may be lost or gained by the weights.
inline constexpr double massTolerance = 0.01;
// Below this share nothing of the tracer arrives within the record; the
// weights' relative error says nothing there.
inline constexpr double negligibleShare = 1e-100;

// Whether the discrete weights lose or gain more than massTolerance of the
// model's share inside the record (never for a negligible share).
bool massLost(const MassBalance& balance);

// The balance of one run of mean transit time t on a grid of stepCount points
// of length timeStep; params gives the model, ETA or PD and the decay
// constant (its run values are derived here). Piston flow has one weight,
// exact by construction: discrete = expected = exp(-lambda T). The
// dispersion weights are formed as `how` says (the classic run's, to the
// bit, by default).
MassBalance massBalance(ModelParameters params, double t, double timeStep, int stepCount,
                        LagExponentials how = LagExponentials::Library);

// Cumulative distribution of the dispersion model (an inverse Gaussian of
// mean T and shape T / (2 PD)) at transit time tau, each transit time
// weighted by exp(-lambda tau): the decayed share of the water younger than tau.
double dispersionDecayedShare(double t, double pd, double lambda, double tau);

}  // namespace zorvek
