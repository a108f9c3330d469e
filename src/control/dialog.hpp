// The questions that set up a calculation: model, extra component, model
// parameter and mean transit times.
#pragma once

#include "state/session.hpp"

namespace zorvek {

// The mean isotope content of the outflow (CMEAN), for the weighting of a
// monthly stable-isotope record when no observation gave it.
void askOutflowMean(Zorvek& z);
// The model menu; sets model, clears pd and eta.
void askModel(Zorvek& z);
// Beta and CBeta of the extra component.
void askExtraComponent(Zorvek& z);
// ETA or PD as the model needs; false only for the dispersion model with PD = 0.
bool askModelParameters(Zorvek& z);
// The number of runs and one mean transit time T per run.
void askRuns(Zorvek& z);

}  // namespace zorvek
