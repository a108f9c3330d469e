// The table of the weighting function, ZORV-WFU.txt.
#pragma once

#include "state/session.hpp"

namespace zorvek {

// Whether the table can be formed for the last run's T with the current
// parameters (a run was made, T > 0, and PD > 0 where the dispersion form is used).
bool weightingTableAvailable(const Zorvek& z);

// Fill WeightingTable for T = tValues(runCount).
void fillWeightingTable(Zorvek& z);
// Fill WeightingTable for T = tValues(runCount) and write ZORV-WFU.txt.
// Expects weightingTableAvailable(z).
void writeWeightingTable(Zorvek& z);

}  // namespace zorvek
