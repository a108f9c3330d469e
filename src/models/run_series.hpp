// One run as it is reported: on the common output axis, with the extra
// component mixed in, and extended by one point for the fit.
#pragma once

#include <vector>

#include "state/state.hpp"

namespace zorvek {

// Grid indices first..last of one block of the listing (five points, the last
// block takes the rest).
struct IndexBlock {
    int first = 0;
    int last = -1;
};

// The blocks of the listed period, in the order they are listed.
std::vector<IndexBlock> listedBlocks(const InputFunction& input);

// Blend the extra component into c(first..last): portion 1 - Beta of
// modelled water, portion Beta at CBeta.
void mixExtraComponent(const ModelParameters& params, Array1<double>& c, int first, int last);

// fitTime and fitConcentration from outputTime(1..N) and concentration(1..N):
// the first N - 1 points, and at index N the point continued along the slope
// of the two before it (for N = 2, point 1 repeated).
void extendForFit(RunSeries& series);

// Run r just after computeRun (runs.modelTime and runs.cOut(r) on the
// model's grid): time axes, the series put on the output axis where the model
// has a delay, the extra component mixed over the listed blocks, and the
// fit's extended series. Leaves the axes in runs.midTime and runs.outputTime.
RunSeries runSeries(const InputHeader& header, const InputFunction& input, const ModelParameters& params, RunSet& runs,
                    int r, Evaluation how = Evaluation::Fast);

// The whole series of one classic run of params (its meanTransitTime the
// run's T), as the fit reads it: computeRun, then runSeries.
RunSeries classicSeries(const InputHeader& header, const InputFunction& input, const ModelParameters& params);

}  // namespace zorvek
