// Whether a run's discrete weights carry the model's mass: the time-step
// check of models/mass_balance.hpp (same weights, closed forms and 1 %
// tolerance) on the undecayed distribution.
//
// Inside the record, the weights of the lags of a run (without decay) should
// add up to the share of the transit-time distribution that falls inside the
// record's span. A distribution narrower than a time step is missed or
// overweighted by the 10-point quadrature of the dispersion model, and the
// linear-piston model rounds its span to whole steps; such a run's curve is
// not the model's, and a fit to it means nothing.
#pragma once

#include "calibration/model_point.hpp"
#include "calibration/sparse_dispersion.hpp"
#include "calibration/tracer_data.hpp"

namespace zorvek::calibration {

struct MassBalance {
    double discrete = 0;  // sum of the undecayed weights of the lags inside the record
    double exact = 0;     // the model's mass over the same span of transit times
    // Relative difference (discrete - exact) / exact; 0 when both are 0.
    double relativeError() const;
};

MassBalance massBalance(const ModelPoint& point, const TracerData& tracer);

bool massConserved(const ModelPoint& point, const TracerData& tracer);

// The same balance of a dispersion run from the lag weights an evaluation of
// the point left in `lags` (those of the tracer's time step and decay
// constant, as the objective's Workspace holds them): the lags it did not
// form are added to the cache, the undecayed weight of a lag is its decayed
// weight plus 4.01 times its helium weight (for a decaying tracer; the
// decayed weight itself for a stable one), so no pass over the weights of
// its own is made. Other models: massBalance(point, tracer).
MassBalance massBalance(const ModelPoint& point, const TracerData& tracer, DispersionLagCache& lags);
bool massConserved(const ModelPoint& point, const TracerData& tracer, DispersionLagCache& lags);

}  // namespace zorvek::calibration
