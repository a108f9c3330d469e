// Preparation of the input function: decay constant, grid, weighting,
// stable-isotope lead-in and control information.
#pragma once

#include "input/input_file.hpp"
#include "state/session.hpp"

namespace zorvek {

// Check the header, set the decay constant and the grid counts, and read the
// data section; runs once per program run after the observation dialog.
DataSection readInputData(Zorvek& z);

// Whether the weighting of the data (layout C) needs CMEAN, and no
// observation gave it.
bool outflowMeanNeeded(const Zorvek& z);

// Weight the data read into the input function, put the lead-in before a
// stable-isotope record and add the extra point; for layout C also the
// control information on the screen and in the listing. CMEAN must be set.
void prepareInputFunction(Zorvek& z, DataSection data);

}  // namespace zorvek
