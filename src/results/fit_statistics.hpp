// The fit of a run in the listing, and ZORV-OBS.txt.
#pragma once

#include "models/fit.hpp"
#include "state/session.hpp"

namespace zorvek {

// The two lines with the well name that precede each fit block.
void writeObservationHeader(Zorvek& z);
// NOB, ME and SIGMA of the run, then one residual line per observation.
void writeFitBlock(Zorvek& z, const Observations& observations, const FitResult& fit);
// ZORV-OBS.txt: the observations once more, with CMEAN.
void writeObservationFile(const Zorvek& z, const Observations& observations);

}  // namespace zorvek
