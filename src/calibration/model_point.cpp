#include "calibration/model_point.hpp"

#include <algorithm>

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

exact::Shape exactShape(const ModelPoint& point) {
    exact::Shape shape;
    shape.model = point.model;
    shape.meanTransitTime = point.t;
    if (point.model == FitModel::ExponentialPiston || point.model == FitModel::LinearPiston) shape.eta = point.eta;
    if (point.model == FitModel::Dispersion) shape.pd = point.pd;
    shape.distribution = point.distribution;
    shape.upperRatio = point.upperRatio;
    shape.lowerRatio = point.lowerRatio;
    shape.alpha = point.alpha;
    shape.table = point.table;
    shape.second = point.second;
    shape.fraction = point.second ? point.fraction : 1.0;
    shape.uzLag = point.uzLag;
    shape.delayGas = point.delayGas;
    return shape;
}

RunSeries exactSeries(const TracerData& tracer, const ModelPoint& point, exact::PreRecord preRecord) {
    RunSeries series = classicSeries(tracer, point);
    exact::StepInput in = exact::stepInputOf(tracer.header, tracer.input);
    const double end = in.start + in.step * static_cast<double>(in.values.size());
    exact::Response response(std::move(in), exact::tracerOfCode(tracer.header.tracerCode), tracer.header.halfLife,
                             preRecord);
    exact::Shape shape = exactShape(point);
    shape.beta = point.beta;
    shape.cBeta = tracer.cBeta;
    response.setModel(shape);
    const auto fill = [&](const Array1<double>& times, Array1<double>& values) {
        for (int i = 1; i <= times.size() && i <= values.size(); ++i)
            values(i) = response.at(std::min(times(i), end)).value;
    };
    fill(series.outputTime, series.concentration);
    fill(series.fitTime, series.fitConcentration);
    return series;
}

}  // namespace zorvek::calibration
