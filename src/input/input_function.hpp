// Preparation of the input function: decay constant, grid, weighting,
// stable-isotope lead-in and control information.
#pragma once

#include "state/state.hpp"

namespace zorvek {

// Runs once per program run after the observation dialog.
void prepareInputFunction(Zorvek& z);

// Layout A: inputConcentration(i) of each year i = 1..years is the
// infiltration-weighted mean of its twelve monthly concentrations. A year
// without infiltration is refused with an InputError naming the year.
void weightAnnualInput(Zorvek& z, int years);

// Layout C: the outflow content CMEAN (asked when it is 0), the weighted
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
