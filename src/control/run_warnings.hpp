// Warnings about a computed run that the tables cannot show: weights that
// do not hold the model's mass, and outflow values that are not finite.
// One line each on standard error; the numbers of the run are left as the
// method computed them.
#pragma once

#include "state/state.hpp"

namespace zorvek {

// Check run r, computed and put on the output axis (runs.series(r) set).
void warnAboutRun(Zorvek& z, int r);

}  // namespace zorvek
