// Warnings about a computed run that the tables cannot show: weights that
// do not hold the model's mass, and outflow values that are not finite.
// One line each on standard error; the numbers of the run are left as the
// method computed them.
#pragma once

#include "models/mass_balance.hpp"
#include "state/session.hpp"

namespace zorvek {

// The mass balance warnAboutRun checks for run r.
MassBalance runMassBalance(const Zorvek& z, int r);
// Check run r, computed and put on the output axis (runs.series(r) set);
// balance, when given, is its mass balance computed already.
void warnAboutRun(Zorvek& z, int r, const MassBalance* balance = nullptr);

}  // namespace zorvek
