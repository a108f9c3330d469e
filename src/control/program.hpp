// The main routine: the stages of a calculation and the repeat loop.
#pragma once

#include "state/session.hpp"

namespace zorvek {

// The whole program run on an initialised aggregate; returns the exit status
// of the normal end (0). Failures propagate as InputError or FileError.
// Evaluation::Reference computes every run, alignment and fit by the direct
// loops (the equivalence tests).
int runProgram(Zorvek& z, Evaluation how = Evaluation::Fast);

// A whole session on a console: builds the aggregate, runs the program and
// turns a failure into one message on the error stream and exit status 2,
// keeping everything written so far.
int runSession(Console console);

}  // namespace zorvek
