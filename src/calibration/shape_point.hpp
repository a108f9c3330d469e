// A model point from T and the shape parameter of its model (PD for the
// dispersion model, ETA for the exponential-piston and linear-piston
// models, none for piston flow), and the shape back from a point.
#pragma once

#include "calibration/model_point.hpp"

namespace zorvek::calibration {

inline ModelPoint pointAt(FitModel model, double t, double shape) {
    ModelPoint p;
    p.model = model;
    p.t = t;
    if (model == FitModel::Dispersion) p.pd = shape;
    if (model == FitModel::ExponentialPiston || model == FitModel::LinearPiston) p.eta = shape;
    return p;
}

inline double shapeOf(const ModelPoint& p) { return p.model == FitModel::Dispersion ? p.pd : p.eta; }

}  // namespace zorvek::calibration
