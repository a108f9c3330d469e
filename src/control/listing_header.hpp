// The start-up banner, the header of a parameter set in the listing, and the
// summary box of the last calculation on the screen.
#pragma once

#include "state/session.hpp"

namespace zorvek {

// The framed 14-line banner with the program's name and version.
void writeBanner(TextTarget& target);
// Station, title, tracer, Alpha and model lines of the current parameter set.
void writeListingHeader(Zorvek& z);
// Parameters, T values and efficiencies of the last calculation (screen only).
void showLastCalculation(Zorvek& z);

}  // namespace zorvek
