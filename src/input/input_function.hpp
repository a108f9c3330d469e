// Preparation of the input function: decay constant, grid, weighting,
// stable-isotope lead-in and control information.
#pragma once

#include "state/state.hpp"

namespace zorvek {

// Runs once per program run after the observation dialog.
void prepareInputFunction(Zorvek& z);

}  // namespace zorvek
