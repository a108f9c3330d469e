// The convolution routines of each model, as the model table names them: the
// direct pair loops (reference_run.cpp) and the fast path
// (output_concentration.cpp). Each is chosen once per run; none looks at the
// model number.
#pragma once

#include <vector>

#include "models/run_progress.hpp"
#include "state/state.hpp"

namespace zorvek {

// The direct pair loops of a run whose column cOut(1..n) is cleared and whose
// grid starts at modelTime(1): the rest of the grid and the series.
using DirectLoop = void (*)(const InputHeader& header, const InputFunction& input, const ModelParameters& p,
                            RunSet& runs, int n, Array1<double>& cOut);
void exponentialPistonPairs(const InputHeader& header, const InputFunction& input, const ModelParameters& p,
                            RunSet& runs, int n, Array1<double>& cOut);
void dispersionPairs(const InputHeader& header, const InputFunction& input, const ModelParameters& p, RunSet& runs,
                     int n, Array1<double>& cOut);
void pistonFlowSteps(const InputHeader& header, const InputFunction& input, const ModelParameters& p, RunSet& runs,
                     int n, Array1<double>& cOut);
void linearPistonPairs(const InputHeader& header, const InputFunction& input, const ModelParameters& p, RunSet& runs,
                       int n, Array1<double>& cOut);

// The fast path of a run begun by startRun (cOut cleared): the whole grid and
// the series. Returns false, having written nothing, where the run's values
// do not suit it; the direct loop then takes the run.
using FastRun = bool (*)(const InputHeader& header, const InputFunction& input, const ModelParameters& p, RunSet& runs,
                         int n, Array1<double>& cOut, RunProgress* progress);
bool exponentialPistonLags(const InputHeader& header, const InputFunction& input, const ModelParameters& p,
                           RunSet& runs, int n, Array1<double>& cOut, RunProgress* progress);
bool dispersionLags(const InputHeader& header, const InputFunction& input, const ModelParameters& p, RunSet& runs,
                    int n, Array1<double>& cOut, RunProgress* progress);
bool linearPistonSteps(const InputHeader& header, const InputFunction& input, const ModelParameters& p, RunSet& runs,
                       int n, Array1<double>& cOut, RunProgress* progress);

// The lags whose weights the fast path forms pair by pair (see exactPairLags).
using PairLags = std::vector<int> (*)(const InputHeader& header, const InputFunction& input, const ModelParameters& p);
std::vector<int> exponentialPistonPairLags(const InputHeader& header, const InputFunction& input,
                                           const ModelParameters& p);

}  // namespace zorvek
