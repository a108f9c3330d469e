// Preparation of the input function: decay constant, grid, weighting,
// stable-isotope lead-in and control information.
#pragma once

#include "input/input_file.hpp"
#include "state/state.hpp"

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

// Layout A: inputConcentration(i) of each year i = 1..years is the
// infiltration-weighted mean of its twelve monthly concentrations. A year
// without infiltration is refused with an InputError naming the year.
void weightAnnualInput(Zorvek& z, int years);

// Layout C: with the outflow content CMEAN, the weighted
// monthly input, the four means, the mean seasonal cycle, the lead-in and the
// control information on the screen and in the listing.
void prepareStableMonthly(Zorvek& z, int months);

// Layout D: the overall mean of the read series as the seasonal cycle, then
// the lead-in.
void prepareStableWeighted(Zorvek& z, int months);

// Lead-in of the stable isotopes: eight years of monthlyMeanInput in grid
// steps 1..96, then weightedMonthlyInput(1..months) from step 97.
void putLeadIn(InputFunction& input, int months);

}  // namespace zorvek
