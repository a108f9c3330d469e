// The run's tables in the listing and the curve files.
#pragma once

#include "state/state.hpp"

namespace zorvek {

// TURNOVER TIME header, blocks of five of runs.series(runIndex), Beta line.
void writeRunTables(Zorvek& z, int runIndex);
// ZORV-FIT.txt and ZORV-INP.txt with the listed indices of runs.series(runIndex).
void writeCurveFiles(Zorvek& z, int runIndex);

}  // namespace zorvek
