// Output concentration of one run: the convolution of the input function
// with the model's weights.
#pragma once

#include "state/state.hpp"

namespace zorvek {

// Run r (1..5): sets meanTransitTime = tValues(r) and the derived values,
// fills modelTime(1..N) and cOut(r)(1..N), N = stepCount. Evaluation::Reference
// takes the direct pair loops (computeRunReference).
void computeRun(const InputHeader& header, const InputFunction& input, ModelParameters& params,
                RunSet& runs, int r, Evaluation how = Evaluation::Fast);

}  // namespace zorvek
