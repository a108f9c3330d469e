// Tracer data built in memory for the calibration tests: a direct input
// function on a regular grid, prepared as the classic input preparation
// prepares a directly given input (the extra point a copy of the last step),
// and observations made from a known model by the classic run itself.
#pragma once

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "calibration/sparse_run.hpp"
#include "models/fit.hpp"
#include "calibration/tracer_data.hpp"

namespace zorvek::testing {

struct WellShape {
    double tracerCode = TracerKind::Tritium;
    double halfLife = 12.43;
    double inputStart = 1900, outputStart = 1950, end = 2020, timeStep = 1;
};

// A post-bomb tritium-like input: a background, a peak in 1963 and its decay.
inline double bombPeak(double year) {
    const double peak = 2000 * std::exp(-0.5 * std::pow((year - 1963.5) / 2.5, 2));
    return 5 + peak + (year > 1963 ? 80 * std::exp(-(year - 1963) / 8) : 0);
}

inline calibration::TracerData makeTracer(const WellShape& s, const std::function<double(double)>& input = bombPeak) {
    calibration::TracerData t;
    t.name = "synthetic";
    t.header.stationName = "SYNTHETIC";
    t.header.inputStartTime = s.inputStart;
    t.header.outputStartTime = s.outputStart;
    t.header.endTime = s.end;
    t.header.timeStep = s.timeStep;
    t.header.halfLife = s.halfLife;
    t.header.inputMode = 1;
    t.header.tracerCode = s.tracerCode;
    const bool stable = isStableIsotope(s.tracerCode);
    t.decayConstant = stable || s.tracerCode == TracerKind::Freon ? 0.0 : static_cast<double>(0.693f) / s.halfLife;
    InputFunction& in = t.input;
    in.firstOutputIndex = static_cast<int>(std::trunc((s.outputStart - s.inputStart) / s.timeStep)) + 1;
    in.outputStepCount = static_cast<int>(std::trunc((s.end - s.outputStart) / s.timeStep));
    int n = in.firstOutputIndex + in.outputStepCount;
    const int lead = stable ? leadInSteps : 0;
    in.inputConcentration.reset(n + lead + 2);
    for (int i = 1; i <= n + lead; ++i) in.inputConcentration(i) = input(s.inputStart + (i - 1 - lead) * s.timeStep);
    n += lead;
    in.firstOutputIndex += lead;
    in.inputConcentration(n + 1) = in.inputConcentration(n);
    in.stepCount = n + 1;
    return t;
}

// Observations at the given times from the classic run of `truth`, with
// Gaussian noise of relative size `noise` (seeded), CMEAN their mean.
inline void observe(calibration::TracerData& t, const calibration::ModelPoint& truth, const std::vector<double>& times,
                    double noise = 0, unsigned seed = 1) {
    const RunSeries series = calibration::classicSeries(t, truth);
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal(0, 1);
    t.observations.clear();
    t.cMean = 0;
    for (double time : times) {
        const double c = modelValueAt(series, time);
        t.observations.push_back({time, c * (1 + noise * normal(rng)), std::fabs(c) * noise});
    }
    for (const auto& o : t.observations) t.cMean += o.value / static_cast<double>(times.size());
}

}  // namespace zorvek::testing
