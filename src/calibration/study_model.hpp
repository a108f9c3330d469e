// The [model] table of a study file (and its [model.second], a binary
// mixture's second component), read into the study's request.
//
//   [model]
//   kind = "gamma"            # one name, a list of them, or "all"
//   T = [1, 300]              # a range [LO, HI] or one fixed value
//   alpha = [0.1, 10]         # gamma
//   upper_ratio = 0.16        # partial-exponential
//   lower_ratio = [0, 5]
//   distribution = "ttd.csv"  # tabulated (age,density or age,cumulative)
//   eta = [1, 5]              # exponential-piston, linear-piston
//   pd = [0.01, 2]            # dispersion
//   uz_lag = 0                # unsaturated-zone travel time [time unit]
//   delay_gas = false         # gas tracers delayed by the lag too
//   beta = 0
//   [model.second]            # a binary mixture with one kind above
//   kind = "piston-flow"
//   T = [100, 30000]
//   fraction = [0, 1]         # share of the FIRST component
//   (and the second's own eta, pd, alpha, upper_ratio, lower_ratio, distribution)
#pragma once

#include <filesystem>

#include "calibration/study.hpp"
#include "calibration/study_toml.hpp"

namespace zorvek::calibration {

// Reads the [model] table of root (absent: every model of "all") into
// study.request and study.options, and checks the request; InputError
// naming the study file and the key.
void readStudyModel(const study_toml::Context& c, const toml::table& root, const std::filesystem::path& folder,
                    Study& study);

}  // namespace zorvek::calibration
