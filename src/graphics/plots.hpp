// The two plots as the main routine calls them.
//
// Every plot is drawn on a ScreenSurface and saved as an 8-bit palette PNG
// (ZORV-CON.png, ZORV-TTD.png in the program's folder); when the console is
// interactive it is also shown and the program waits for one key.
#pragma once

#include "state/state.hpp"

namespace zorvek {

// saveint.tmp: the whole-number settings of the concentration plot.
void writePlotExchangeFile(Zorvek& z);
// Reads and deletes saveint.tmp, draws all runs and the observations.
void plotConcentrations(Zorvek& z);
// The weighting-function table of the last run.
void plotTransitTimeDistribution(Zorvek& z);

}  // namespace zorvek
