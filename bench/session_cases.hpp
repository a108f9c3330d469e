// Benchmarks of the whole classic session: the program started as a process
// on a scripted session (start, compute, listing, files, both PNGs), its
// start-up alone, the same session in memory, and the direct pair loops of
// its computation (computeRunReference for its runs), all in the same run of
// the benchmark.
#pragma once

#include <map>
#include <string>

namespace zorvek::bench {

// Registers session/process, session/in-memory, session/reference-computation,
// startup/failing-session and startup/empty-process.
void registerSessionCases();

// The session figures and their targets, from the medians (ms) by case name.
void printSessionSummary(const std::map<std::string, double>& medianMs);

}  // namespace zorvek::bench
