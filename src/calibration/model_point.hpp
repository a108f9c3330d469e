// One parameter set of a transit-time model, and the classic run it stands for.
#pragma once

#include "calibration/tracer_data.hpp"

namespace zorvek::calibration {

struct ModelPoint {
    FitModel model = FitModel::ExponentialPiston;
    double t = 1;     // mean transit time T [time unit]
    double eta = 1;   // ETA (exponential-piston, linear-piston); ignored otherwise
    double pd = 0.1;  // PD (dispersion); ignored otherwise
    double beta = 0;  // portion of the extra component
};

// The classic session's parameter record for this point and tracer (T set,
// derived values formed).
ModelParameters classicParameters(const ModelPoint& point, const TracerData& tracer);

}  // namespace zorvek::calibration
