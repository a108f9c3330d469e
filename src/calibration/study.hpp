// A study file: one well, several tracers sharing one transit-time model and
// one parameter set, in TOML.
//
//   well = "W-12"
//   time = "exact"                 # or "classic" (the classic session's listed values)
//   pre_record = "zero"            # or "steady" or a concentration (water older than the record)
//   [[tracer]]                     # each read by calibration/study_tracer.hpp
//   kind = "tritium"               # optional: the tracer's kind (and unit, input = "atmosphere:north", ...)
//   input = "tritium.txt"          # classic input file
//   observations = "w12-h3.txt"    # classic or CSV time,value[,error]
//   error = "5%"                   # or an absolute value; omitted: the CSV error column
//   cbeta = 0                      # concentration of the extra component (optional)
//   [model]
//   kind = ["dispersion", "exponential-piston"]   # or one name, or "all"
//   T = [1, 300]                   # a range [LO, HI] or one fixed value
//   pd = [0.01, 2]
//   eta = [1, 5]
//   beta = 0
//
// Paths are relative to the folder of the study file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "calibration/fit_settings.hpp"

namespace zorvek::calibration {

struct Study {
    std::string well;  // as given, or the first observation file's well name
    std::filesystem::path file;
    calibration::FitRequest request;   // tracers read and prepared, ranges, models
    std::vector<std::string> leftOut;  // observations outside the output period, as text
    FitSettings options;               // what a one-tracer command line would hold (first tracer)
};

// Reads and checks a study; throws InputError (naming the study file and the
// key) or FileError. With more than one tracer every tracer needs errors.
// dataEnvironment: the value of ZORVEK_DATA (nullptr when not set), where a
// built-in atmospheric history is read (input/atmosphere.hpp).
Study loadStudy(const std::filesystem::path& file, const char* dataEnvironment = nullptr);

}  // namespace zorvek::calibration
