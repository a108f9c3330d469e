// The direct pair loops of a run and the plain scan of the alignment: the
// baseline against which the fast path is measured and checked.
#pragma once

#include "state/state.hpp"

namespace zorvek {

// The start of every run, on either path: room for the time grid and for
// run r's column of n values (cleared), then T = tValues(r) and the values
// derived from it. Returns the run's column.
Array1<double>& startRun(ModelParameters& params, RunSet& runs, int r, int n);

// computeRun with every weight recomputed for each pair of input and output
// steps (the pair loops, quadratic in N with the full cost of the weights).
void computeRunReference(const InputHeader& header, const InputFunction& input, ModelParameters& params, RunSet& runs,
                         int r);

// alignToOutputTime with the model grid scanned from its start for every
// output point (quadratic in N).
void alignToOutputTimeReference(const Array1<double>& midTime, const Array1<double>& outputTime, Array1<double>& c,
                                int n);

}  // namespace zorvek
