// The optional observation file of measured outflow concentrations.
#pragma once

#include <string>

#include "state/session.hpp"

namespace zorvek {

// Asks whether observations exist, reads the file when they do and sets
// outflowMean (CMEAN) to their mean.
void readObservationFile(Zorvek& z);

// After the NOB observations of a classic observation file: any further line
// that holds more than blanks and commas is an InputError (observations
// beyond the count would be left out without a word).
void refuseLinesBeyondCount(TextSource& file, int nob, const std::string& wellName);

}  // namespace zorvek
