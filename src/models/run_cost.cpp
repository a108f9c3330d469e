#include "models/run_cost.hpp"

#include <algorithm>
#include <vector>

#include "models/output_concentration.hpp"
#include "models/weights.hpp"

namespace zorvek {

namespace {

// Seconds per operation, measured with the benchmarks on a 2.45 GHz AMD EPYC
// (AVX2) on one core: the vectorised lag sums, the scalar linear-piston
// step sums, one exponential of a weight with its share of the quadrature,
// and one weight formed pair by pair (one exponential and the sums' step;
// the helium weights take two).
constexpr double secondsPerLagProduct = 1.0e-10;
constexpr double secondsPerStepProduct = 6.5e-10;
constexpr double secondsPerExponential = 1.2e-8;
constexpr double secondsPerPairExponential = 1.3e-8;

}  // namespace

RunCost estimateRunCost(const InputHeader& header, const InputFunction& input, const ModelParameters& params,
                        double meanTransitTime) {
    RunCost cost;
    const double n = input.stepCount;
    if (!(n > 1)) return cost;
    ModelParameters p = params;
    p.meanTransitTime = meanTransitTime;
    deriveRunValues(p);
    const bool helium = isHelium(header.tracerCode);
    const bool ratio = isHeliumRatio(header.tracerCode);

    if (p.model == Model::PistonFlow) {
        cost.multiplyAdds = n;
        cost.seconds = n * secondsPerStepProduct;
        return cost;
    }
    if (p.model == Model::LinearPiston) {
        const double steps = std::min(static_cast<double>(std::max(linearStepCount(p, header.timeStep), 0)), n);
        cost.multiplyAdds = steps * n * (ratio ? 2 : 1);
        cost.exponentials = steps;
        cost.seconds = cost.multiplyAdds * secondsPerStepProduct + cost.exponentials * secondsPerExponential;
        return cost;
    }

    // Exponential-piston sums by the geometric recursion: a step per output
    // step for each of the decayed and the undecayed sums, the leading lags
    // formed pair by pair.
    if (p.model == Model::ExponentialPiston && exponentialPistonByRecursion(header, input, p)) {
        cost.multiplyAdds = n * (helium || ratio ? 2 : 1);
        const std::vector<int> pairLags = exactPairLags(header, input, p);
        for (int k : pairLags) cost.pairWeights += input.stepCount - k;
        cost.exponentials = 2.0 * static_cast<double>(pairLags.size() + 1);  // the search for the pair lags
        const double pairExponentials = helium || ratio ? 2 : 1;
        cost.seconds = cost.multiplyAdds * secondsPerStepProduct + cost.exponentials * secondsPerExponential +
                       cost.pairWeights * pairExponentials * secondsPerPairExponential;
        return cost;
    }

    // Lag sums: the tracer (or tritium) sum, the ratio's helium sum, and the
    // sums of their drift corrections, which only the dispersion and the
    // exponential-piston helium runs form (the others scale the sums).
    const bool slopeSums = p.model == Model::Dispersion || helium;
    cost.multiplyAdds = n * (n - 1) / 2 * (ratio ? 2 : 1) * (slopeSums ? 2 : 1);
    if (p.model == Model::Dispersion) {
        // Ten nodes per lag, one exponential per integrand (the helium
        // integrand two).
        cost.exponentials = (n - 1) * 10 * ((helium ? 2 : 1) + (ratio ? 2 : 0));
    } else {
        cost.exponentials = n * (helium || ratio ? 2 : 1);
        const int lastStep = input.stepCount;
        for (int k : exactPairLags(header, input, p)) cost.pairWeights += lastStep - k;
    }
    const double pairExponentials = helium || ratio ? 2 : 1;
    cost.seconds = cost.multiplyAdds * secondsPerLagProduct + cost.exponentials * secondsPerExponential +
                   cost.pairWeights * pairExponentials * secondsPerPairExponential;
    return cost;
}

}  // namespace zorvek
