#include "calibration/model_point.hpp"

#include "models/run_series.hpp"
#include "models/weights.hpp"

namespace zorvek::calibration {

ModelParameters classicParameters(const ModelPoint& point, const TracerData& tracer) {
    // As the classic dialog leaves the record: the model choice clears ETA and
    // PD, then only the model's own parameter is typed.
    ModelParameters p;
    p.model = point.model;
    p.eta = 0;
    p.pd = 0;
    if (point.model == FitModel::ExponentialPiston || point.model == FitModel::LinearPiston)
        p.eta = point.eta == 0 ? 1.0 : point.eta;
    if (point.model == FitModel::Dispersion) p.pd = point.pd;
    p.beta = point.beta;
    p.cBeta = tracer.cBeta;
    p.decayConstant = tracer.decayConstant;
    p.meanTransitTime = point.t;
    deriveRunValues(p);
    return p;
}

RunSeries classicSeries(const TracerData& tracer, const ModelPoint& point) {
    return zorvek::classicSeries(tracer.header, tracer.input, classicParameters(point, tracer));
}

}  // namespace zorvek::calibration
