// The balance of the run's weights is that of the classic session's time-step
// check (models/mass_balance), without decay: the calibration asks whether the
// weights carry the transit-time distribution itself, whatever the tracer.
#include "calibration/mass_check.hpp"

#include "models/mass_balance.hpp"

namespace zorvek::calibration {

double MassBalance::relativeError() const { return zorvek::MassBalance{discrete, exact}.relativeError(); }

MassBalance massBalance(const ModelPoint& point, const TracerData& tracer) {
    ModelParameters p = classicParameters(point, tracer);
    p.decayConstant = 0;
    // The 1 % test needs no weight to the last bit: the lanes' exponentials serve.
    const zorvek::MassBalance m =
        zorvek::massBalance(p, point.t, tracer.header.timeStep, tracer.input.stepCount, LagExponentials::Lanes);
    return {m.discrete, m.expected};
}

bool massConserved(const ModelPoint& point, const TracerData& tracer) {
    const MassBalance m = massBalance(point, tracer);
    return !zorvek::massLost(zorvek::MassBalance{m.discrete, m.exact});
}

}  // namespace zorvek::calibration
