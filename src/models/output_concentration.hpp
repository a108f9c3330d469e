// Output concentration of one run: the convolution of the input function
// with the model's weights.
#pragma once

#include <vector>

#include "models/run_progress.hpp"
#include "state/state.hpp"

namespace zorvek {

// Run r (1..5): sets meanTransitTime = tValues(r) and the derived values,
// fills modelTime(1..N) and cOut(r)(1..N), N = stepCount. Evaluation::Reference
// takes the direct pair loops (computeRunReference). progress, when given,
// follows the quadratic sums of the fast path (begun, advanced, finished);
// it changes nothing of the result.
void computeRun(const InputHeader& header, const InputFunction& input, ModelParameters& params, RunSet& runs, int r,
                Evaluation how = Evaluation::Fast, RunProgress* progress = nullptr);

// Whether the lag structure of the fast path applies: finite values and a
// positive step and mean transit time (inputFinite: the caller has found
// every input concentration of steps 1 ... n finite). Anything else (values
// the dialog refuses, an infinite decay constant from a zero half-life) is
// left to the direct loop, which then gives the same non-finite or undefined
// values that it always gives.
bool lagsApply(const InputHeader& header, const InputFunction& input, const ModelParameters& p, int n,
               bool inputFinite = false);

// The lags of a run whose weights the fast path forms pair by pair, as the
// direct loop does (exponential-piston lags whose weights are differences of
// nearly equal exponentials; see output_concentration.cpp), in increasing
// order. params holds the run's T and derived values (deriveRunValues). Costs
// one or two exponentials per step of the grid.
std::vector<int> exactPairLags(const InputHeader& header, const InputFunction& input, const ModelParameters& params);

// Whether the fast path forms the lag sums of an exponential-piston run by
// the geometric recursion of models/geometric_lags.hpp (one step per output
// step) rather than lag by lag (N^2/2 products per sum). params as for
// exactPairLags.
bool exponentialPistonByRecursion(const InputHeader& header, const InputFunction& input, const ModelParameters& params);

}  // namespace zorvek
