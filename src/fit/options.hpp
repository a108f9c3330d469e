// The command line of zorvek-fit, parsed into the calibration request and
// the program's own settings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "calibration/calibrate.hpp"

namespace zorvek::fit {

struct FitOptions {
    std::filesystem::path input, observations;
    std::vector<calibration::FitModel> models;
    std::optional<calibration::Range> t, eta, pd;
    calibration::BetaRange beta{0, 0};
    double cBeta = 0;
    std::optional<double> cMean;
    calibration::ErrorModel error;  // kind None: as the observation file says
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

// LO:HI or a single VALUE (LO = HI). Throws InputError naming the option.
calibration::Range parseRange(const std::string& option, const std::string& text);
// A whole number of the command line in [low, high]: digits only, so that
// "4abc" or "2.5" is refused rather than cut, and a number beyond the range
// is refused with the range rather than wrapped or clamped. Throws InputError.
unsigned long long wholeNumber(const std::string& option, const std::string& text, unsigned long long low,
                               unsigned long long high);
// ABS or PCT%. Throws InputError.
calibration::ErrorModel parseError(const std::string& text);

}  // namespace zorvek::fit
