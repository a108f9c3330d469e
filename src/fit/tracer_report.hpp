// The report's account of the tracers a study names by their kind: kind,
// unit fitted, half-life, phase, input and any conversion of the
// observations.
#pragma once

#include <string>

#include "fit/outputs.hpp"

namespace zorvek::fit {

// "Tracer 1:     CFC-12 [pptv], ..." one line each (with a second for a
// conversion); empty when no tracer has a kind.
std::string tracerKindsText(const FitReport& report);

// The tracer's name in titles: its kind, else its tracer code's name.
std::string tracerTitle(const calibration::TracerData& tracer);
// Its axis title with the unit fitted: "CFC-12 [pptv]", else concentrationLabel of its header.
std::string tracerAxisLabel(const calibration::TracerData& tracer);

}  // namespace zorvek::fit
