// The expected cost of computing one run on the fast path, for a progress
// line or a notice before a long calculation.
//
// The fast path sums each output step over its lags: N^2/2 multiply-adds per
// sum (two sums for the helium/tritium ratio; doubled on grids whose
// accumulated times drift by rounding for the dispersion runs). The
// exponential-piston sums take one step of a recursion per output step
// (the tritium and stable tracer runs on grids whose times are exact take
// the N^2/2 products of the lag sums). Exponential-piston lags whose weights
// are differences of nearly equal exponentials are formed pair by pair as
// the direct loop forms them: one or two exponentials per pair of input and
// output step, some 50 to 100 times the cost of a multiply-add. Runs whose T
// spans tens of thousands of steps have such lags throughout (the weights
// exp(-a/T) - exp(-b/T) of a stable tracer, the helium weights U - W), and
// then the pairs dominate the cost.
#pragma once

#include "state/state.hpp"

namespace zorvek {

struct RunCost {
    double multiplyAdds = 0;  // products added in the lag sums (or the linear-piston step sums)
    double pairWeights = 0;   // weights formed pair by pair, each one or two exponentials
    double exponentials = 0;  // exponentials of the weights formed once per lag or node
    double seconds = 0;       // expected time on one core of a current x86-64 machine
};

// The cost of run r (T = runs.tValues(r)) of the current calculation, before
// it is computed. params holds the model, ETA or PD and the decay constant;
// the run's T and derived values are set on a copy. A dispersion run's grid
// is taken to drift (the larger cost); an exponential-piston run is costed
// on the path its grid takes. Costs a few exponentials per grid step for the
// exponential-piston models, nothing that grows with N^2.
RunCost estimateRunCost(const InputHeader& header, const InputFunction& input, const ModelParameters& params,
                        double meanTransitTime);

}  // namespace zorvek
