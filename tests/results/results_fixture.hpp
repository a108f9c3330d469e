// Small hand-made runs for the result tables and the fit.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "state/state.hpp"

namespace zorvek::testing {

// n blanks, to spell out the margins of the listing lines.
inline std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The lines of a text, without their line ends.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// An annual tritium grid from 1990 with `listed` listed points starting at
// grid index `first`: input concentration 10*i and model value i at index i,
// one run with T = 10 computed by the exponential model (no delay), so that
// the listed time of index i is 1989.5 + i.
inline void setAnnualRun(Zorvek& z, int first, int listed) {
    z.header.inputStartTime = 1990;
    z.header.timeStep = 1;
    z.header.tracerCode = TracerKind::Tritium;
    z.input.firstOutputIndex = first;
    z.input.outputStepCount = listed - 1;
    z.input.stepCount = first + listed;
    const int n = z.input.stepCount;
    z.input.inputConcentration.reset(n);
    z.runs.modelTime.reset(n);
    z.runs.cOut(1).reset(n);
    for (int j = 1; j <= n; ++j) {
        z.input.inputConcentration(j) = 10.0 * j;
        z.runs.modelTime(j) = 1990.0 + (j - 1);
        z.runs.cOut(1)(j) = j;
    }
    z.runs.runCount = 1;
    z.runs.tValues(1) = 10;
    z.params.model = ModelKind::ExponentialPiston;
    z.params.eta = 1;
    z.params.meanTransitTime = 10;
    z.params.pistonDelay = 0;
}

}  // namespace zorvek::testing
