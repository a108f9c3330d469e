// The common output time axis and the alignment of delayed series.
#pragma once

#include "state/state.hpp"

namespace zorvek {

// midTime(1..N) and outputTime(1..N) of the run just computed.
void computeTimeAxes(const InputHeader& header, const ModelParameters& params, RunSet& runs, int n);

// Whether the run's series must be moved onto outputTime (ETA > 1 or piston flow).
bool needsAlignment(const ModelParameters& params);

// Replace c(1..n), given at midTime(1..n), by the series resampled onto outputTime(1..n).
void alignToOutputTime(const Array1<double>& midTime, const Array1<double>& outputTime, Array1<double>& c, int n,
                       Evaluation how = Evaluation::Fast);

}  // namespace zorvek
