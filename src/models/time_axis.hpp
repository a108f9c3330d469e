// The common output time axis and the alignment of delayed series.
#pragma once

#include "state/state.hpp"

namespace zorvek {

// midTime(1..N) and outputTime(1..N) of the run just computed.
void computeTimeAxes(const InputHeader& header, const ModelParameters& params, RunSet& runs, int n);

// Whether the run's series must be moved onto outputTime (ETA > 1 or piston flow).
bool needsAlignment(const ModelParameters& params);

// Replace cOut(r)(1..n) by the series resampled onto outputTime(1..n).
void alignToOutputTime(RunSet& runs, int n, int r);

}  // namespace zorvek
