// The exponential-piston lag sums of the geometric recursion against closed
// forms (a constant input sums a geometric series; a single pulse gives the
// weights themselves) and against the plain sums of exact weights on long
// records, for mean transit times from a fraction of a step to ten thousand
// steps.
#include "models/geometric_lags.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "models/kernels/wide_split.hpp"
#include "models/weights.hpp"

namespace zorvek {
namespace {

using Wide = long double;
constexpr double tritiumDecay = 0.6930000185966492 / 12.43;  // 0.693f / 12.43 years
constexpr double ulp = 2.220446049250313e-16;                // 2^-52, a unit in the last place at 1

ModelParameters exponentialPiston(double eta, double lambda, double t) {
    ModelParameters p;
    p.model = Model::ExponentialPiston;
    p.eta = eta;
    p.decayConstant = lambda;
    p.meanTransitTime = t;
    deriveRunValues(p);
    return p;
}

// The two ways to the sums: every output step's by form, then at; or those
// of the steps asked for by formAt (here every step 2 ... n, or from `from` on).
enum class Engine { WholeRun, AtSteps };
const Engine engines[] = {Engine::WholeRun, Engine::AtSteps};
std::string engineName(Engine e) { return e == Engine::WholeRun ? "whole run" : "at steps"; }

struct Sums {
    std::vector<double> first, second;
};
Sums geometricSums(const ModelParameters& p, bool helium, bool ratio, double dt, const std::vector<double>& c,
                   const std::vector<double>& drift, Engine engine = Engine::WholeRun, int skip = 0, int from = 2) {
    const int n = static_cast<int>(c.size());
    EpmLagSums sums;
    Sums s;
    s.first.assign(c.size() + 1, 0.0);
    s.second.assign(c.size() + 1, 0.0);
    if (engine == Engine::AtSteps) {
        std::vector<int> steps;
        for (int j = from; j <= n; ++j) steps.push_back(j);
        const std::vector<double> d(drift.begin() + from, drift.end());
        sums.formAt(p, helium, ratio, dt, skip, c.data(), n, steps.data(), d.data(), static_cast<int>(steps.size()),
                    s.first.data() + from, s.second.data() + from);
        return s;
    }
    sums.form(p, helium, ratio, dt, skip, c.data(), n);
    for (int j = 2; j <= n; ++j) {
        const std::size_t jj = static_cast<std::size_t>(j);
        sums.at(j, drift[jj], s.first[jj], s.second[jj]);
    }
    return s;
}

// The undecayed and the decayed weight of lag k in the wide format, each end
// exp(-min(x, 500)) as the direct loop takes it; a lag wholly below the
// bound as exp(-x a) (1 - exp(-x dt)), which keeps every bit of a weight
// near dt / T.
struct WideWeights {
    Wide u = 0, w = 0;
};
Wide wideWeight(Wide rate, double dt, int k, Wide factor) {
    const Wide a = rate * ((k - 1) * static_cast<Wide>(dt));
    const Wide b = rate * (k * static_cast<Wide>(dt));
    if (b < exponentBound) return factor * std::exp(-a) * -std::expm1(-rate * static_cast<Wide>(dt));
    return factor *
           (std::exp(-std::min(a, static_cast<Wide>(exponentBound))) - std::exp(static_cast<Wide>(-exponentBound)));
}
WideWeights wideWeights(const ModelParameters& p, double dt, int k) {
    return {wideWeight(static_cast<Wide>(p.eta) / p.meanTransitTime, dt, k, 1),
            wideWeight(p.epmRate, dt, k, p.epmFactor)};
}

// ------------------------------------------------------------ closed forms

TEST(GeometricLagSums, ConstantInputSumsTheGeometricSeries) {
    // With c = 1 everywhere output step j sums lags 1 ... j - 1: the decayed
    // weights telescope to F (1 - exp(-K (j - 1) dt)), the undecayed ones to
    // 1 - exp(-ETA (j - 1) dt / T). A constant drift d multiplies the
    // decayed sum by exp(-K d) and the undecayed one by exp(-ETA d / T);
    // the recursion takes the first order of that.
    struct Case {
        double eta, lambda, t, dt, drift;
        int n;
    };
    const Case cases[] = {
        {1, tritiumDecay, 10, 1.0 / 12, 0, 1501},
        {1.5, tritiumDecay, 20, 1.0 / 12, 3e-10, 1501},
        {1, 0, 47.3, 0.01, 0, 20000},
        {2, tritiumDecay, 1e3, 0.1, 1e-9, 20000},
        {1, 1.2e-4, 10, 1.0 / 12, 2e-10, 5000},  // slow decay: U - W is a small difference
    };
    for (const Case& c : cases)
        for (Engine engine : engines) {
            const ModelParameters p = exponentialPiston(c.eta, c.lambda, c.t);
            const std::vector<double> ones(static_cast<std::size_t>(c.n), 1.0);
            const std::vector<double> drift(static_cast<std::size_t>(c.n) + 1, c.drift);
            const Sums tritium = geometricSums(p, false, false, c.dt, ones, drift, engine);
            const Sums ratio = geometricSums(p, false, true, c.dt, ones, drift, engine);
            const Wide k = p.epmRate, rho = static_cast<Wide>(p.eta) / p.meanTransitTime;
            for (int j = 2; j <= c.n; ++j) {
                const Wide span = (j - 1) * static_cast<Wide>(c.dt);
                const Wide w = p.epmFactor * -std::expm1(-k * span) * (1 - k * c.drift);
                const Wide u = -std::expm1(-rho * span) * (1 - rho * c.drift);
                const std::size_t jj = static_cast<std::size_t>(j);
                const std::string what = engineName(engine) + ", T " + std::to_string(c.t) + ", j " + std::to_string(j);
                EXPECT_NEAR(tritium.first[jj], static_cast<double>(w), 2 * ulp * static_cast<double>(w)) << what;
                EXPECT_EQ(ratio.first[jj], tritium.first[jj]) << what;
                // The helium sum within a few units of the sum of its magnitudes.
                const double helium = static_cast<double>((u - w) / heliumConversion);
                EXPECT_NEAR(ratio.second[jj], helium, 2 * ulp * static_cast<double>((u + w) / heliumConversion))
                    << what;
            }
        }
}

TEST(GeometricLagSums, APulseGivesTheWeightsAndExactZerosPastTheBound) {
    // Input 1 at step 1 only: output step j is the weight of lag j - 1. With
    // T = 0.1 dt the exponents 10 (k - 1) reach the bound of 500 at lag 51:
    // lag 51 straddles it (exp(-500 + ...) - exp(-500)), the direct loop's
    // weights of the later lags are exactly 0, and so are the sums.
    for (double t : {0.1, 0.9, 12.0, 3e3})
        for (Engine engine : engines) {
            const double dt = 1;
            const int n = 200;
            const ModelParameters p = exponentialPiston(1, tritiumDecay, t);
            std::vector<double> pulse(static_cast<std::size_t>(n), 0.0);
            pulse[0] = 1;
            const std::vector<double> noDrift(static_cast<std::size_t>(n) + 1, 0.0);
            const Sums tritium = geometricSums(p, false, false, dt, pulse, noDrift, engine);
            const Sums helium = geometricSums(p, true, false, dt, pulse, noDrift, engine);
            for (int j = 2; j <= n; ++j) {
                const int lag = j - 1;
                const std::size_t jj = static_cast<std::size_t>(j);
                const EpmWeights direct = epmIntervalWeights(p, (lag - 1) * dt, lag * dt);
                const WideWeights exact = wideWeights(p, dt, lag);
                const std::string what =
                    engineName(engine) + ", T " + std::to_string(t) + ", lag " + std::to_string(lag);
                const EpmEnd a = epmEnd(p, (lag - 1) * dt), b = epmEnd(p, lag * dt);
                const bool below = p.epmRate * (lag * dt) < exponentBound;
                const bool straddles = !below && p.epmRate * ((lag - 1) * dt) < exponentBound;
                if (direct.w == 0) {
                    EXPECT_EQ(tritium.first[jj], 0.0) << what;
                } else if (straddles) {
                    // The lag across the bound keeps the direct loop's weight.
                    EXPECT_EQ(tritium.first[jj], direct.w) << what;
                } else {
                    EXPECT_NEAR(tritium.first[jj], static_cast<double>(exact.w), ulp * static_cast<double>(exact.w))
                        << what;
                    // The direct loop's weight is a difference of two exponentials
                    // exp(-x) of rounded exponents, each off by up to (1 + x) 2^-53 of itself.
                    const double exponent = std::min(p.epmRate * lag * dt, exponentBound);
                    EXPECT_NEAR(tritium.first[jj], direct.w,
                                (2 + exponent) * ulp * (a.decayed + b.decayed) * p.epmFactor)
                        << what;
                }
                if (direct.u == 0 && direct.w == 0) {
                    EXPECT_EQ(helium.first[jj], 0.0) << what;
                } else if (below) {
                    const double expected = static_cast<double>((exact.u - exact.w) / heliumConversion);
                    EXPECT_NEAR(helium.first[jj], expected,
                                2 * ulp * static_cast<double>((exact.u + exact.w) / heliumConversion))
                        << what;
                } else {
                    const double size = (a.decayed + b.decayed) * p.epmFactor + a.undecayed + b.undecayed;
                    EXPECT_NEAR(helium.first[jj], (direct.u - direct.w) / heliumConversion,
                                (2 + exponentBound) * ulp * size / heliumConversion)
                        << what;
                }
            }
        }
}

TEST(GeometricLagSums, AWindowOfZeroInputsPastTheBoundSumsToExactlyZero) {
    // A short T (the exponents reach their bound after 51 lags), input for
    // 30 steps, then 0: once the 51 lags and the one across the bound hold
    // only zeros the direct loop sums exact zeros, and a helium/tritium
    // ratio is undefined there (taken as 0); the recursion must not leave a
    // rounding remainder behind.
    const ModelParameters p = exponentialPiston(1, tritiumDecay, 0.1);
    const int n = 300;
    std::vector<double> c(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < 30; ++i) c[static_cast<std::size_t>(i)] = 10 + i;
    const std::vector<double> noDrift(static_cast<std::size_t>(n) + 1, 0.0);
    for (Engine engine : engines) {
        const Sums ratio = geometricSums(p, false, true, 1, c, noDrift, engine);
        for (int j = 30 + 53; j <= n; ++j) {
            EXPECT_EQ(ratio.first[static_cast<std::size_t>(j)], 0.0) << engineName(engine) << " " << j;
            EXPECT_EQ(ratio.second[static_cast<std::size_t>(j)], 0.0) << engineName(engine) << " " << j;
        }
        EXPECT_GT(ratio.first[31], 0.0);
    }
}

// ------------------------------------------------------------ long records

TEST(GeometricLagSums, AgreeWithPlainSumsOfExactWeightsOnLongRecords) {
    // 20 000 steps of a bomb-peak-like input; the plain sums of the wide
    // weights at some output steps, against the recursion: within a few
    // units in the last place of the sum of the magnitudes, for T from a
    // fraction of a step (exponents at the bound inside the record) to
    // 10 000 steps, tritium, helium and a stable tracer.
    const int n = 20000;
    const double dt = 1.0 / 12;
    std::vector<double> c;
    for (int i = 1; i <= n; ++i) {
        const double x = (i - 0.25 * n) / (0.004 * n + 1);
        c.push_back(5 + 900 * std::exp(-x * x) + 3 * std::sin(0.52 * i));
    }
    const std::vector<double> noDrift(static_cast<std::size_t>(n) + 1, 0.0);
    for (double lambda : {tritiumDecay, 0.0})
        for (double steps : {0.05, 1.0, 30.0, 1e3, 1e4}) {
            for (Engine engine : engines) {
                const ModelParameters p = exponentialPiston(1.2, lambda, steps * dt);
                const Sums tritium = geometricSums(p, false, false, dt, c, noDrift, engine);
                const Sums helium = geometricSums(p, true, false, dt, c, noDrift, engine);
                for (int j : {2, 3, 100, 5001, 12345, n}) {
                    Wide w = 0, h = 0, magnitude = 0, heliumMagnitude = 0;
                    for (int i = 1; i <= j - 1; ++i) {
                        const WideWeights x = wideWeights(p, dt, j - i);
                        const Wide ci = c[static_cast<std::size_t>(i - 1)];
                        w += ci * x.w;
                        h += ci * (x.u - x.w) / heliumConversion;
                        magnitude += ci * std::fabs(x.w);
                        heliumMagnitude += ci * (std::fabs(x.u) + std::fabs(x.w)) / heliumConversion;
                    }
                    const std::size_t jj = static_cast<std::size_t>(j);
                    const std::string what = engineName(engine) + ", lambda " + std::to_string(lambda) + ", T " +
                                             std::to_string(steps) + " steps, j " + std::to_string(j);
                    EXPECT_NEAR(tritium.first[jj], static_cast<double>(w), 4 * ulp * static_cast<double>(magnitude))
                        << what;
                    EXPECT_NEAR(helium.first[jj], static_cast<double>(h),
                                4 * ulp * static_cast<double>(heliumMagnitude))
                        << what;
                }
            }
        }
}

TEST(GeometricLagSums, AWideSumSplitsIntoTheNearestDoubleAndAnExactRest) {
    // The sums at the steps asked for are kept as hi + lo: hi the wide sum
    // rounded to the nearest double, lo the rest, which the 11 bits left
    // over hold exactly, so hi + lo gives back every bit.
    if (std::numeric_limits<Wide>::digits != 64) GTEST_SKIP() << "not the 64-bit wide format";
    struct Case {
        Wide g;
        double hi;
    };
    const Case cases[] = {
        {1 + 0x1p-60L, 1.0},                               // a rest below half a unit: rounds down
        {1 + 0x1p-53L + 0x1p-63L, 1 + 0x1p-52},            // just above half a unit: up, the rest negative
        {1 + 0x1p-53L, 1.0},                               // a tie: to the even double
        {-(0x1.8p+40L + 0x1p-20L), -0x1.8p+40},            // negative, far from 1
        {0x1.fffffffffffffffep+700L, 0x1p+701},            // all 64 bits set: up to the next power of two
        {0x1.5555555555555556p-2L, 0x1.5555555555555p-2},  // 1/3 to 64 bits
        {0, 0.0},
    };
    for (const Case& k : cases) {
        double hi = -1, lo = -1;
        kernels::splitWide(k.g, hi, lo);
        EXPECT_EQ(hi, k.hi) << static_cast<double>(k.g);
        EXPECT_EQ(static_cast<Wide>(hi) + lo, k.g) << static_cast<double>(k.g);
        EXPECT_EQ(static_cast<Wide>(lo), k.g - hi) << static_cast<double>(k.g);
    }
}

TEST(GeometricLagSums, AtStepsGivesTheWholeRunsSumsWhereverTheStepsAskedForBegin) {
    // formAt keeps only the sums of the steps asked for: those beginning
    // late in the record (the recursion passes the early steps keeping only
    // its sum), or before any input has entered (leading lags set aside
    // pair by pair), with a drift, on a grid where the exponents stay below
    // their bound and one where they reach it. Each within a unit or two in
    // the last place of the whole run's sums of the same step.
    const int n = 1501;
    const double dt = 1.0 / 12;
    std::vector<double> c, drift{0};
    for (int i = 1; i <= n; ++i) {
        c.push_back(5 + 2000 * std::exp(-0.5 * std::pow((i - 760) / 24.0, 2)) + 3 * std::sin(0.52 * i));
        drift.push_back(1e-12 * i);
    }
    struct Case {
        double t;
        int skip, from;
    };
    const Case cases[] = {{20, 0, 1000},  {20, 3, 2},   {20, 3, 5},    {20, 3, 7},
                          {0.02, 0, 300}, {0.02, 2, 3}, {400, 1, 1499}};
    for (const Case& k : cases)
        for (bool helium : {false, true})
            for (bool ratio : {false, true}) {
                if (helium && ratio) continue;
                const ModelParameters p = exponentialPiston(1.5, tritiumDecay, k.t);
                const Sums whole = geometricSums(p, helium, ratio, dt, c, drift, Engine::WholeRun, k.skip);
                const Sums at = geometricSums(p, helium, ratio, dt, c, drift, Engine::AtSteps, k.skip, k.from);
                for (int j = k.from; j <= n; ++j) {
                    const std::size_t jj = static_cast<std::size_t>(j);
                    const std::string what = "T " + std::to_string(k.t) + ", skip " + std::to_string(k.skip) +
                                             ", from " + std::to_string(k.from) + ", j " + std::to_string(j);
                    EXPECT_NEAR(at.first[jj], whole.first[jj], 2 * ulp * std::fabs(whole.first[jj])) << what;
                    EXPECT_NEAR(at.second[jj], whole.second[jj], 2 * ulp * std::fabs(whole.second[jj])) << what;
                }
            }
}

// ------------------------------------------------------------ lags formed pair by pair

TEST(EpmPairPrefix, HeliumPairsItsFirstLagsTheDecayedWeightsAllOrNone) {
    // The decayed weight's rounding against its size, (1 + q) / (1 - q)
    // 2^-53, is the same on every lag: above 1e-11 when K dt < 2e-5. The
    // helium weight U - W grows against U with the lag: for a slowly
    // decaying tracer on a monthly grid the first lag is a small difference
    // (U - W about lambda dt / 2 of U), the later ones less and less.
    const double dt = 1.0 / 12;
    EXPECT_EQ(epmPairPrefix(exponentialPiston(1, 0, 1e4 * dt), false, false, dt, 500), 0);
    EXPECT_EQ(epmPairPrefix(exponentialPiston(1, 0, 1e6 * dt), false, false, dt, 500), 500);
    EXPECT_EQ(epmPairPrefix(exponentialPiston(1, tritiumDecay, 10), false, false, dt, 500), 0);
    const int helium = epmPairPrefix(exponentialPiston(1, tritiumDecay, 10), true, false, dt, 500);
    EXPECT_GE(helium, 1);
    EXPECT_LT(helium, 10);
    EXPECT_EQ(epmPairPrefix(exponentialPiston(1, tritiumDecay, 10), false, true, dt, 500), helium);
}

}  // namespace
}  // namespace zorvek
