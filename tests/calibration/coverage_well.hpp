// The coverage experiment of the 95 % interval of T: synthetic wells made by
// the independent convolution (independent_well.hpp) from known models with
// proportional noise, each fitted with the shape free, once with the errors
// stated (the noise's 5 %) and once with the relative error model; a fit
// covers when the truth lies in the union of its solutions' 95 % intervals
// (separate solutions are separate parts of one confidence region). Shared
// by the coverage test and bench/coverage_bench.cpp.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "calibration/calibrate.hpp"
#include "calibration/independent_well.hpp"
#include "calibration/synthetic_well.hpp"

namespace zorvek::testing {

// The well design: annual post-bomb tritium 1900-2020 and 14 samples at
// fractional times from 1966 to 2019.
inline const WellShape coverageShape{TracerKind::Tritium, 12.32, 1900, 1950, 2020, 1};
inline std::vector<double> coverageTimes() {
    std::vector<double> t;
    for (int j = 0; j < 14; ++j) t.push_back(1966.37 + 3.9 * j);
    return t;
}

// The tracer of a well of the design from `truth` (not yet prepared),
// observations at `times` (default: the design's) with proportional noise from `rng`.
inline calibration::TracerData coverageTracer(const Truth& truth, double noise, std::mt19937_64& rng,
                                              const std::vector<double>& times = coverageTimes()) {
    calibration::TracerData tracer = makeTracer(coverageShape);
    StepRecord record{tracer.header.inputStartTime, tracer.header.timeStep, {}, tracer.header.halfLife};
    for (int k = 1; k < tracer.input.stepCount; ++k) record.values.push_back(tracer.input.inputConcentration(k));
    tracer.observations.clear();
    tracer.cMean = 0;
    for (const Sample& s : sampleWell(record, truth, times, noise, rng)) {
        tracer.observations.push_back({s.time, s.value, 0});
        tracer.cMean += s.value / static_cast<double>(times.size());
    }
    return tracer;
}

struct CoverageOutcome {
    bool stated = false, relative = false;              // the 95 % region holds the true T
    bool statedFitted = false, relativeFitted = false;  // a solution was found
};

// Well `index` of the experiment for `model` (exponential piston or
// dispersion), from `seed`: T log-uniform in 10-40 a, ETA uniform in
// 1.2-2.5 or PD log-uniform in 0.05-0.5, 5 % proportional noise.
inline CoverageOutcome coverageWell(calibration::FitModel model, int index, std::uint64_t seed, double noise = 0.05) {
    std::mt19937_64 rng(seed * 1000003ULL + static_cast<std::uint64_t>(index) * 7919ULL +
                        (model == calibration::FitModel::Dispersion ? 17ULL : 0ULL));
    std::uniform_real_distribution<double> u(0, 1);
    Truth truth;
    truth.t = 10 * std::pow(4.0, u(rng));
    if (model == calibration::FitModel::Dispersion) {
        truth.model = TruthModel::Dispersion;
        truth.shape = 0.05 * std::pow(10.0, u(rng));
    } else {
        truth.model = TruthModel::ExponentialPiston;
        truth.shape = 1.2 + 1.3 * u(rng);
    }
    const calibration::TracerData tracer = coverageTracer(truth, noise, rng);
    CoverageOutcome out;
    for (const bool stated : {true, false}) {
        calibration::FitRequest request;
        calibration::TracerData t = tracer;
        if (stated) t.error = {calibration::ErrorKind::Percent, 100 * noise};
        calibration::prepareTracer(t);
        request.tracers = {t};
        request.models = {model};
        request.errorModel = stated ? calibration::ErrorModelKind::Constant : calibration::ErrorModelKind::Relative;
        request.time = calibration::TimeConvention::Exact;
        request.threads = 1;
        const calibration::CalibrationResult r = calibration::calibrate(request);
        bool covered = false;
        for (const calibration::Solution& s : r.models.front().solutions)
            covered = covered || (s.tLow95 <= truth.t && truth.t <= s.tHigh95);
        (stated ? out.stated : out.relative) = covered;
        (stated ? out.statedFitted : out.relativeFitted) = !r.models.front().solutions.empty();
    }
    return out;
}

}  // namespace zorvek::testing
