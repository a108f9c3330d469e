// zorvek-fit from its command-line words to its files: parse, read, calibrate,
// write. Streams are passed in, so a test runs the whole program in memory.
#pragma once

#include <exception>
#include <iosfwd>
#include <string>
#include <vector>

#include "fit/outputs.hpp"

namespace zorvek::fit {

// The request of the options, with the tracer read and prepared; the
// observations left out are described in leftOut.
calibration::FitRequest buildRequest(const FitOptions& options, std::vector<std::string>& leftOut);

// The whole program (runProgram without a stop signal); returns the exit
// status (0, or 2 after one message on err). terminal: standard error is a
// terminal (a progress line is shown unless --quiet).
int runFit(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool terminal);

// The message of a failure as the program prints it: control bytes (an ESC,
// a NUL) made visible as \xNN.
std::string messageOf(const std::exception& e);

// An InputError, naming its cause, when some model of the result has no
// point with a finite objective: no solution is taken from such a fit.
void refuseNonFiniteObjective(const FitReport& report);

}  // namespace zorvek::fit
