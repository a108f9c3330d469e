// The command line of zorvek-fit, parsed into the calibration request and
// the program's own settings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "calibration/calibrate.hpp"
#include "calibration/fit_settings.hpp"

namespace zorvek::fit {

// The settings of the fit and the program's own: threads, output folder, quiet.
struct FitOptions : calibration::FitSettings {
    int threads = 1;
    std::filesystem::path out = "fit";
    bool quiet = false;
};

// What the command line asks for: a calibration, or only --help / --version
// (text to print, status 0), or a refusal (message, status 2).
struct ParsedCommandLine {
    std::optional<FitOptions> options;
    std::string text;  // help, version or the refusal's message
    int status = 0;
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// A whole number of the command line in [low, high]: digits only, so that
// "4abc" or "2.5" is refused rather than cut, and a number beyond the range
// is refused with the range rather than wrapped or clamped. Throws InputError.
unsigned long long wholeNumber(const std::string& option, const std::string& text, unsigned long long low,
                               unsigned long long high);
}  // namespace zorvek::fit
