// The cost estimate of a run: which exponential-piston lags the fast path
// forms pair by pair, and what that does to the expected time.
#include "models/run_cost.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "models/output_concentration.hpp"
#include "models/weights.hpp"

namespace zorvek {
namespace {

// A monthly grid of n steps from 1953.25 with a constant input.
struct Grid {
    InputHeader header;
    InputFunction input;
    ModelParameters params;

    Grid(int n, double tracer, double lambda) {
        header.inputStartTime = 1953.25;
        header.timeStep = 1.0 / 12;
        header.tracerCode = tracer;
        input.stepCount = n;
        input.inputConcentration.reset(n);
        for (int i = 1; i <= n; ++i) input.inputConcentration(i) = 10;
        params.model = Model::ExponentialPiston;
        params.eta = 1;
        params.decayConstant = lambda;
    }
};

ModelParameters withT(ModelParameters p, double t) {
    p.meanTransitTime = t;
    deriveRunValues(p);
    return p;
}

TEST(ExactPairLags, StableTracerPairsEveryLagOnlyWhenTSpansSomeHundredThousandSteps) {
    // A stable tracer's weight is exp(-a/T) - exp(-b/T), about dt/T, formed
    // from two exponentials near 1 with a rounding of 2^-53 each: relative
    // noise 2^-52 T/dt, above 1e-11 when T exceeds some 45 000 steps.
    const Grid g(2000, TracerKind::Oxygen18, 0);
    const double dt = g.header.timeStep;
    EXPECT_TRUE(exactPairLags(g.header, g.input, withT(g.params, 1e4 * dt)).empty());
    EXPECT_EQ(exactPairLags(g.header, g.input, withT(g.params, 1e5 * dt)).size(), 1999u);
}

TEST(ExactPairLags, DecayingTritiumNeverPairsHeliumDoesForLongT) {
    // Tritium decays by lambda dt = 0.0046 per month: its weights are far
    // from small differences whatever T. The helium weight U - W is a small
    // difference of two such differences: for a long T on every lag. For
    // T = 0.1 dt it is not on the first lags, and the lags next to the bound
    // of 500 of the exponents a/T = 10 (k - 1), whose weights are below
    // exp(-500) of the first lag's, are formed once like the rest.
    const double lambda = 0.693 / 12.43;
    const Grid tritium(2000, TracerKind::Tritium, lambda);
    const Grid helium(2000, TracerKind::Helium, lambda);
    const double dt = tritium.header.timeStep;
    EXPECT_TRUE(exactPairLags(tritium.header, tritium.input, withT(tritium.params, 1e5 * dt)).empty());
    EXPECT_FALSE(exactPairLags(helium.header, helium.input, withT(helium.params, 1e5 * dt)).empty());
    EXPECT_TRUE(exactPairLags(helium.header, helium.input, withT(helium.params, 0.1 * dt)).empty());
}

TEST(EstimateRunCost, ThePairPathMakesALongTRunCostMoreThanTheSums) {
    const Grid g(3000, TracerKind::Oxygen18, 0);
    const double dt = g.header.timeStep;
    const RunCost shortT = estimateRunCost(g.header, g.input, g.params, 0.1 * dt);
    const RunCost longT = estimateRunCost(g.header, g.input, g.params, 1e5 * dt);
    // The same sums either way: on this drifting grid the recursion, a step
    // per output step for the one sum of a stable tracer.
    EXPECT_EQ(shortT.multiplyAdds, 3000);
    EXPECT_EQ(longT.multiplyAdds, shortT.multiplyAdds);
    // Every lag k pairs with the n - k output steps it reaches: n(n - 1)/2 pairs.
    // With T = 0.1 dt no lag is a small difference.
    EXPECT_EQ(shortT.pairWeights, 0);
    EXPECT_EQ(longT.pairWeights, 3000.0 * 2999 / 2);
    EXPECT_GT(longT.seconds, 20 * shortT.seconds);

    // On an annual grid from 1950 the times are exact: the lag sums keep
    // the direct loop's order, n(n - 1)/2 products.
    Grid annual = g;
    annual.header.inputStartTime = 1950;
    annual.header.timeStep = 1;
    EXPECT_EQ(estimateRunCost(annual.header, annual.input, annual.params, 10).multiplyAdds, 3000.0 * 2999 / 2);
}

}  // namespace
}  // namespace zorvek
