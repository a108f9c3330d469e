#include "fit/run.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "calibration/fit_input.hpp"
#include "calibration/sparse_run.hpp"
#include "fit/fit_program.hpp"
#include "text/characters.hpp"
#include "input/block_limits.hpp"
#include "text/errors.hpp"

namespace zorvek::fit {

calibration::FitRequest buildRequest(const FitOptions& o, std::vector<std::string>& leftOut) {
    calibration::FitRequest request;
    calibration::TracerData tracer = calibration::loadTracer(o.input, o.observations, o.cMean, o.columns);
    tracer.cBeta = o.cBeta;
    if (o.error.kind != calibration::ErrorKind::None) tracer.error = o.error;
    calibration::prepareTracer(tracer);
    calibration::appendLeftOut(tracer, "", leftOut);
    request.tracers.push_back(std::move(tracer));
    request.models = o.models;
    request.fieldModels = o.fieldModels;
    if (o.t) {
        request.tGiven = true;
        request.t = *o.t;
    }
    if (o.eta) request.eta = *o.eta;
    if (o.pd) request.pd = *o.pd;
    request.beta = o.beta;
    request.time = o.time;
    request.preRecord = o.preRecord;
    request.errorModel = o.errorModel;
    request.threads = o.threads;
    return request;
}

int runFit(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool terminal) {
    return runProgram(arguments, out, err, terminal);
}

std::string messageOf(const std::exception& e) {
    // Rebuilt from the parts, which keep a NUL that what() would end at.
    if (const auto* input = dynamic_cast<const InputError*>(&e))
        return printable("error reading " + input->source() + ", " + input->item() + ": " + input->cause());
    if (const auto* file = dynamic_cast<const FileError*>(&e)) return printable(file->what());
    return printable(e.what());
}

namespace {

// Why no point of a calibration has a finite objective: the data whose
// squares or inverse squares no 64-bit float can hold, else the model.
std::string nonFiniteCause(const calibration::FitRequest& request) {
    constexpr double squareable = 1e150;  // its square is about 1e300, far from overflow
    for (const calibration::TracerData& t : request.tracers)
        for (std::size_t k = 0; k < t.used.size(); ++k) {
            const calibration::Observation& o = t.observations[static_cast<std::size_t>(t.used[k])];
            const std::string which = "observation " + std::to_string(t.used[k] + 1) + " of " +
                                      (t.observationsName.empty() ? t.name : t.observationsName);
            if (std::fabs(o.value) > squareable)
                return which + " is " + numberText(o.value) + ": its squared misfit overflows a 64-bit float";
            if (t.error.kind != calibration::ErrorKind::None && t.sigma[k] < 1 / squareable)
                return "the error of " + which + " is " + numberText(t.sigma[k]) +
                       ": the squared misfit over it overflows a 64-bit float";
            if (t.error.kind != calibration::ErrorKind::None && std::fabs(o.value) / t.sigma[k] > squareable)
                return which + " is " + numberText(o.value) + " with an error of " + numberText(t.sigma[k]) +
                       ": their squared ratio overflows a 64-bit float";
        }
    return "the model gives no finite concentration anywhere in the ranges (check the input record's values)";
}

}  // namespace

void refuseNonFiniteObjective(const FitReport& report) {
    for (const calibration::ModelResult& m : report.result.models) {
        bool finite = false;
        for (const double v : m.gridObjective) finite = finite || std::isfinite(v);
        for (const calibration::ProfilePoint& p : m.profile) finite = finite || std::isfinite(p.evaluation.objective);
        if (!finite)
            throw InputError("the calibration of the " + calibration::resultName(m) + " model", "objective",
                             "not a finite number at any point: " + nonFiniteCause(report.request));
    }
}

}  // namespace zorvek::fit
