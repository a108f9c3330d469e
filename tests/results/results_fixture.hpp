// Small hand-made runs for the result tables and the fit.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "models/fit.hpp"
#include "models/run_series.hpp"
#include "results/fit_statistics.hpp"
#include "results/run_tables.hpp"
#include "state/session.hpp"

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
    z.params.model = Model::ExponentialPiston;
    z.params.eta = 1;
    z.params.meanTransitTime = 10;
    z.params.pistonDelay = 0;
}

// Put run r on the output axis, as the calculation does after computing it,
// then list its tables.
inline void tabulateRun(Zorvek& z, int r) {
    z.runs.series(r) = runSeries(z.header, z.input, z.params, z.runs, r);
    writeRunTables(z, r);
}

// Fit run r, taking runs.outputTime and runs.cOut(r) as the run already on
// its output axis, and write its fit block and ZORV-OBS.txt.
inline void fitAndWriteRun(Zorvek& z, int r = 1, Evaluation how = Evaluation::Fast) {
    RunSeries& series = z.runs.series(r);
    series.outputTime = z.runs.outputTime;
    series.concentration = z.runs.cOut(r);
    // A series of the grid's stepCount points, however many the arrays hold.
    series.outputTime.ensure(z.input.stepCount);
    series.concentration.ensure(z.input.stepCount);
    series.firstMatchedIndex = isStableIsotope(z.header.tracerCode) ? leadInSteps + 1 : 1;
    extendForFit(series);
    const Observations observations = observationsOf(z.observations, z.input);
    const FitResult fit = fitRun(series, observations, how);
    z.fit.sigma(r) = fit.sigma;
    z.fit.efficiency(r) = fit.efficiency;
    writeFitBlock(z, observations, fit);
    writeObservationFile(z, observations);
}

}  // namespace zorvek::testing
