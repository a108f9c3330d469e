// ZORV-RUNS.csv: every run of the last calculation as one table a
// spreadsheet reads directly.
//
//   time,input,T=12,T=25,observed
//
// One row per listed point of the output axis (time, the input function
// and each run's outflow with the extra component mixed in) and one row per
// observation at its own time (the runs' values there as the fit matches
// them, and the observed value; empty outside the listed period, where the
// fit leaves the observation out); rows in order of time, an observation at
// a listed time shares its row. Empty cells where a column has no value; a
// value that is not finite is written as nan or inf. Time in the unit of the
// input file, concentrations in the tracer's unit.
#pragma once

#include <string>

#include "models/fit.hpp"
#include "state/session.hpp"

namespace zorvek {

inline constexpr const char* runsTableFileName = "ZORV-RUNS.csv";

// The table of runs 1..runs.runCount; observations may be empty. Reads the
// records only, so a thread of its own may format it.
std::string runsTableText(const Zorvek& z, const Observations& observations);
// Write the table; text, when given, holds it formatted already.
void writeRunsTable(Zorvek& z, const Observations& observations, const std::string* text = nullptr);

}  // namespace zorvek
