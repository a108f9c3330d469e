// Comparison of a run with the observations.
#pragma once

#include "state/state.hpp"

namespace zorvek {

// The two lines with the well name that precede each fit block.
void writeObservationHeader(Zorvek& z);
// SIGMA and E of the run, the fit block and residuals, ZORV-OBS.txt.
void computeFitStatistics(Zorvek& z, int runIndex);

}  // namespace zorvek
