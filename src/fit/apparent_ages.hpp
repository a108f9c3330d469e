// Tritium/helium-3 apparent ages per sample (models/apparent_age.hpp) of a
// study that holds tritium and tritiogenic helium-3 observed at the same
// dates: the report's section and apparent-ages.csv. They are no model's
// result, so no time convention applies to them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fit/outputs.hpp"
#include "models/apparent_age.hpp"

namespace zorvek::fit {

struct AgeSample {
    double time = 0;                       // sampling date [a]
    double tritium = 0, tritiumSigma = 0;  // [TU]
    double helium = 0, heliumSigma = 0;    // tritiogenic helium-3 [TU]
    ApparentAge age;                       // age [a], initial tritium [TU]
};

struct ApparentAges {
    std::size_t tritiumTracer = 0, heliumTracer = 0;  // indices into the request's tracers
    double halfLife = 0;                              // of tritium, the tritium tracer's [a]
    std::vector<AgeSample> samples;                   // in the tritium tracer's order; empty: no pair
};

// The first tritium and the first helium-3 tracer of the request (by kind, or
// by tracer codes 1 and 7), paired by date (equal to 1e-6 a); their used
// observations, each with its sigma (the fit's), helium-3 in TU (1e-14 ccm
// STP/g times 4.01 TU per unit). No samples when the request lacks either
// tracer or they share no date.
ApparentAges apparentAges(const calibration::FitRequest& request);

// apparent-ages.csv (nothing when there are no samples).
void writeApparentAges(const ApparentAges& ages, const std::filesystem::path& folder);
// The report's section (empty when there are no samples).
std::string apparentAgesText(const ApparentAges& ages);

}  // namespace zorvek::fit
