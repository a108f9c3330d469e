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

}  // namespace zorvek::fit
