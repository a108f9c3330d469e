// The optional observation file of measured outflow concentrations.
#pragma once

#include "state/session.hpp"

namespace zorvek {

// Asks whether observations exist, reads the file when they do and sets
// outflowMean (CMEAN) to their mean.
void readObservationFile(Zorvek& z);

}  // namespace zorvek
