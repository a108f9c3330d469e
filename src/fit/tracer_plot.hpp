// The tracer-against-tracer figure of a study (fit-tracer-tracer.png, .svg):
// for each pair of its tracers (of the first four), the samples of both
// taken at the same date with their error bars, and each fitted model's
// line over the range of T searched -- its best fit's shape and Beta, T
// varied -- at one sampling date, the mean of the samples', with T marked
// and labelled along the first model's line. The lines are the exact time
// convention's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fit/outputs.hpp"

namespace zorvek::fit {

struct TracerPair {
    double time = 0;
    double x = 0, xSigma = 0;  // tracer a [its unit]
    double y = 0, ySigma = 0;  // tracer b
};

// The used observations of tracers a and b taken at the same date (to 1e-6), with their sigma.
std::vector<TracerPair> pairedSamples(const calibration::FitRequest& request, std::size_t a, std::size_t b);

// The panel of tracer b against tracer a.
plots::Panel tracerTracerPanel(const FitReport& report, std::size_t a, std::size_t b);

// Nothing for a single tracer.
void writeTracerPlots(const FitReport& report, const std::string& well, const std::filesystem::path& folder);

}  // namespace zorvek::fit
