// The outputs of a study of several tracers, tracer by tracer: the
// statistics of each tracer at every solution (fit-tracers.csv), the curves
// and the classic answers of each tracer in tracer-<k>/ (a classic session
// runs one tracer at a time), and one figure with a panel per tracer.
#pragma once

#include <filesystem>
#include <string>

#include "fit/outputs.hpp"

namespace zorvek::fit {

// Nothing is written for a single tracer: the calibration's own files hold it.
// well: the name of the well (the study's), for the figure's title.
void writeTracerOutputs(const FitReport& report, const std::string& well, const std::filesystem::path& folder);

}  // namespace zorvek::fit
