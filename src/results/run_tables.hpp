// The run's tables in the listing and the curve files.
#pragma once

#include "state/state.hpp"

namespace zorvek {

// Blend the extra component into cOut(r)(first..last) in place.
void mixExtraComponent(const ModelParameters& params, RunSet& runs, int r, int first, int last);

// TURNOVER TIME header, time axes and alignment, blocks of five, Beta line.
void writeRunTables(Zorvek& z, int runIndex);
// ZORV-FIT.txt and ZORV-INP.txt with the listed indices of the run.
void writeCurveFiles(Zorvek& z, int runIndex);

}  // namespace zorvek
