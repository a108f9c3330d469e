// The dispersion lag weights in vector lanes against the scalar quadrature
// of the integrands, and the lanes' exponential against std::exp.
#include "models/dispersion_lags.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "models/kernels/dispersion_kernels.hpp"
#include "models/kernels/target.hpp"
#include "models/mass_balance.hpp"
#include "models/quadrature.hpp"
#include "models/weights.hpp"

namespace zorvek {
namespace {

std::int64_t orderedBits(double x) {
    std::int64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Distance in units in the last place between two positive doubles.
std::int64_t ulps(double a, double b) {
    const std::int64_t d = orderedBits(a) - orderedBits(b);
    return d < 0 ? -d : d;
}

bool sameBits(double a, double b) { return orderedBits(a) == orderedBits(b); }

// Both forms of the lanes' exponential, with and without fused multiply-adds.
TEST(LaneExp, WithinTwoUnitsInTheLastPlaceOfStdExpOverTheBoundedRange) {
    if (!kernels::dispersionLanesAvailable()) GTEST_SKIP() << "no AVX2 lanes";
    struct Form {
        const char* name;
        bool fused;
        bool available;
    };
    const Form forms[] = {{"plain", false, true}, {"fused", true, kernels::processorHas(kernels::Feature::Fma)}};
    // The ends of the range, the edges of the reduced interval (x = k ln 2 /
    // 2), values that round to 1, and a dense sweep of [0, 500] in both a
    // uniform and a geometric spacing.
    std::vector<double> x = {0,
                             1e-300,
                             1e-17,
                             1.1e-16,
                             0.34657359027997264,
                             0.34657359027997270,
                             1,
                             42.580855386243847,
                             354.891356446692,
                             499.99999999999994,
                             500};
    for (int i = 0; i <= 200000; ++i) x.push_back(500.0 * i / 200000);
    for (int i = 0; i <= 20000; ++i) x.push_back(1e-12 * std::pow(5e14, i / 20000.0));
    for (const Form& form : forms) {
        if (!form.available) continue;
        SCOPED_TRACE(form.name);
        std::vector<double> y(x.size());
        kernels::laneExpNegative(x.data(), y.data(), static_cast<int>(x.size()), form.fused);
        std::int64_t worst = 0;
        double worstAt = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const std::int64_t d = ulps(y[i], std::exp(-x[i]));
            if (d > worst) {
                worst = d;
                worstAt = x[i];
            }
        }
        EXPECT_LE(worst, 2) << "at exp(-" << worstAt << ")";
        EXPECT_TRUE(sameBits(y[0], 1.0));
    }
}

struct KernelCase {
    const char* name;
    double t, pd, lambda, dt;
    int lags;
};

// Spanning the early tail (every node of the first lags has B >= 500), the
// late tail of a narrow distribution, a decay exponent reaching its bound
// (lambda tau >= 500) and a stable tracer.
const KernelCase kernelCases[] = {
    {"tritium monthly", 10, 0.1, 0.0557, 1.0 / 12, 401},
    {"old narrow, early tail", 300, 0.01, 0.0557, 1, 403},
    {"young narrow, late tail", 2, 0.01, 0.0557, 0.5, 101},
    {"decay at its bound", 40, 0.5, 60, 0.25, 402},
    {"stable, wide", 15, 2, 0, 0.1, 999},
    {"drifting step", 20, 0.3, 0.0557, 0.1, 1500},
};

ModelParameters parameters(const KernelCase& c) {
    ModelParameters p;
    p.model = Model::Dispersion;
    p.pd = c.pd;
    p.decayConstant = c.lambda;
    p.meanTransitTime = c.t;
    deriveRunValues(p);
    return p;
}

struct Weights {
    std::vector<double> decayed, helium, decayedSlope, heliumSlope;
    explicit Weights(int lags) {
        const std::size_t size = static_cast<std::size_t>(lags) + 1;
        decayed.assign(size, 0.0);
        helium.assign(size, 0.0);
        decayedSlope.assign(size, 0.0);
        heliumSlope.assign(size, 0.0);
    }
    DispersionLagArrays all() { return {decayed.data(), helium.data(), decayedSlope.data(), heliumSlope.data()}; }
};

Weights formed(const KernelCase& c, LagExponentials how) {
    Weights w(c.lags);
    dispersionLagWeights(parameters(c), c.dt, 1, c.lags, w.all(), how);
    return w;
}

// The scalar quadrature of one integrand, straight from dispersionNode.
TEST(DispersionLagWeights, ScalarKernelIsTheQuadratureOfTheIntegrands) {
    const KernelCase& c = kernelCases[0];
    const ModelParameters p = parameters(c);
    const Weights w = formed(c, LagExponentials::Scalar);
    for (int k : {1, 2, 60, 120, 400}) {
        const auto decayed = [&p](double tau) { return dispersionWeight(p, tau); };
        const auto helium = [&p](double tau) { return dispersionHeliumWeight(p, tau); };
        EXPECT_TRUE(
            sameBits(w.decayed[static_cast<std::size_t>(k)], gaussLegendre10((k - 1) * c.dt, k * c.dt, decayed)));
        EXPECT_TRUE(sameBits(w.helium[static_cast<std::size_t>(k)], gaussLegendre10((k - 1) * c.dt, k * c.dt, helium)));
    }
}

// With std::exp in the lanes every weight and slope is the scalar one to the bit.
TEST(DispersionLagWeights, LanesWithTheLibraryExponentialAreTheScalarWeightsToTheBit) {
    for (const KernelCase& c : kernelCases) {
        SCOPED_TRACE(c.name);
        const Weights lanes = formed(c, LagExponentials::Library);
        const Weights scalar = formed(c, LagExponentials::Scalar);
        for (std::size_t k = 1; k <= static_cast<std::size_t>(c.lags); ++k) {
            ASSERT_TRUE(sameBits(lanes.decayed[k], scalar.decayed[k])) << "lag " << k;
            ASSERT_TRUE(sameBits(lanes.helium[k], scalar.helium[k])) << "lag " << k;
            ASSERT_TRUE(sameBits(lanes.decayedSlope[k], scalar.decayedSlope[k])) << "lag " << k;
            ASSERT_TRUE(sameBits(lanes.heliumSlope[k], scalar.heliumSlope[k])) << "lag " << k;
        }
    }
}

// How far a lane weight may be from the scalar one, bounded operation by
// operation, in units in the last place (ulp = 2^-52; a correctly rounded
// operation is within 1/2 of its exact result, std::exp within 1, the lanes'
// exponential within 2 of std::exp), to first order:
//   A: the lanes' sqrt(T / (12.56 PD)) sqrt(tau^-3) is within 3.25 of the
//      exact value, the scalar sqrt(T / (12.56 PD tau^3)) within 1.75: 5;
//   B: the lanes' (T - tau)^2 / tau * (1 / (4 PD T)) is within 4 B, the
//      scalar T (1 - tau/T)^2 / (4 PD tau) within 3 B plus, from the rounding
//      of tau/T, |1 - tau/T| / (4 PD): B differs by 7 B + |1 - tau/T| / (4 PD)
//      in absolute terms, so exp(-B) by that relative to itself;
//   exp(-(lambda tau + B)): the product of two lane factors (3 each from the
//      exact value, 0.5 for the product) against std::exp of the rounded sum
//      (1, and the sum's rounding, x / 2 for the exponent x): 7.5 + x / 2;
//   the product A exp(...): 0.5 in each: 1.
// A decayed node is so within 13.5 + 7.5 x + |1 - tau/T| / (4 PD) of the
// scalar one. A helium node A exp(-B) (1 - exp(-lambda tau)) / 4.01 shares
// the terms of A and B (the reciprocal of 4.01 adds 1.5, the difference
// 1 - exp(-lambda tau) 1), and the errors of the two factors exp(-lambda tau)
// (4) act on A exp(-B) exp(-lambda tau) / 4.01, the decayed node over 4.01:
// within the same bound times the helium plus the decayed node over 4.01.
// A slope node is its value times a rate (-3/(2 tau), -dB/dtau, -lambda);
// with m = 3/(2 tau) + lambda + |dB/dtau| and c = 1 / (4 PD T):
//   -3/(2 tau): the same operations on the same 1/tau in both: 0;
//   dB/dtau: the scalar -(T - tau)(T + tau) tau^-2 / (4 PD T) is within
//      4.5 |dB/dtau| of the exact value; the lanes' c - (T^2 c) tau^-2 holds
//      tau^-2 within 1.5 of itself, T^2 c within 1.5, their product within
//      3.5 (3 fused), c within 1, and the difference adds 0.5 |dB/dtau|;
//      T^2 c tau^-2 is at most |dB/dtau| + c, so within 4 |dB/dtau| + 4.5 c;
//   the sums lambda + dB/dtau and -3/(2 tau) - rate: 1 each, of at most m;
// the rates differ by up to 10.5 m + 4.5 c, within 10.5 (m + c). Then 1 for
// the product (and 1 for the sum of a helium slope's two terms): a slope is
// within the value's bound plus 12.5, times the value's magnitude times
// m + c. Fused multiply-adds round once where the count above has two, so
// the same bounds hold with them. The rule's
// pair sums and products round each node's share up to seven times (3.5) in
// each of the two weights: 7 more, relative to the integral of the
// magnitudes. Over a lag x and |1 - tau/T| are largest at an end of its
// interval (both are convex in tau); x is at most the bound 500, where both
// nodes hold A exp(-500).
struct LagBound {
    double value = 0, slope = 0;  // in ulp, for the values and for the slopes
};

LagBound lagBound(const ModelParameters& p, double a, double b) {
    const auto exponent = [&p](double tau) {
        if (tau <= 0) return exponentBound;
        const double gap = p.meanTransitTime - tau;
        return std::min(exponentBound, p.decayConstant * tau + gap * gap / (4 * p.pd * p.meanTransitTime * tau));
    };
    const auto cancellation = [&p](double tau) { return std::fabs(1 - tau / p.meanTransitTime) / (4 * p.pd); };
    const double node = 13.5 + 7.5 * std::max(exponent(a), exponent(b)) + std::max(cancellation(a), cancellation(b));
    return {node + 7, node + 12.5 + 7};
}

// The integrals over a lag of the magnitudes the bounds above scale: the
// decayed node, the helium node plus the decayed one over 4.01, and each
// times m + c for the slopes.
DispersionNode magnitudes(const ModelParameters& p, double a, double b) {
    const double t = p.meanTransitTime;
    return gaussLegendre10(a, b, [&p, t](double tau) {
        const DispersionNode n = dispersionNode(p, tau, true, true, false);
        const double c = 1 / (4 * p.pd * t);
        const double rate = 1.5 / tau + p.decayConstant + std::fabs((t - tau) * (t + tau)) * c / (tau * tau) + c;
        const double helium = n.helium + n.decayed / heliumConversion;
        return DispersionNode{n.decayed, helium, n.decayed * rate, helium * rate};
    });
}

// One lag of a run in each form of the lanes' own exponential this processor
// takes, beside the scalar quadrature, with its bound and magnitudes.
struct LagAgainstScalar {
    const Weights &lanes, &scalar;
    std::size_t k;
    LagBound bound;
    DispersionNode magnitude;
};

// Calls check(lag) for every lag of every kernel case, and done(lags) after each case.
template <class Check, class Done>
void forEachLagAgainstScalar(Check check, Done done) {
    std::vector<LagExponentials> forms = {LagExponentials::LanesUnfused};
    if (kernels::processorHas(kernels::Feature::Fma)) forms.push_back(LagExponentials::Lanes);
    for (LagExponentials how : forms) {
        SCOPED_TRACE(how == LagExponentials::Lanes ? "lanes" : "lanes unfused");
        for (const KernelCase& c : kernelCases) {
            SCOPED_TRACE(c.name);
            const ModelParameters p = parameters(c);
            const Weights lanes = formed(c, how);
            const Weights scalar = formed(c, LagExponentials::Scalar);
            for (std::size_t k = 1; k <= static_cast<std::size_t>(c.lags); ++k) {
                const double a = static_cast<double>(k - 1) * c.dt, b = static_cast<double>(k) * c.dt;
                check(LagAgainstScalar{lanes, scalar, k, lagBound(p, a, b), magnitudes(p, a, b)});
            }
            done(scalar);
        }
    }
}

constexpr double ulp = 2.220446049250313e-16;

TEST(DispersionLagWeights, LanesWithTheirOwnExponentialAreWithinTheirRoundingBoundOfTheScalarWeights) {
    forEachLagAgainstScalar(
        [](const LagAgainstScalar& l) {
            const double bound = l.bound.value * ulp;
            EXPECT_LE(std::fabs(l.lanes.decayed[l.k] - l.scalar.decayed[l.k]), bound * l.magnitude.decayed)
                << "lag " << l.k;
            EXPECT_LE(std::fabs(l.lanes.helium[l.k] - l.scalar.helium[l.k]), bound * l.magnitude.helium)
                << "lag " << l.k;
        },
        [](const Weights&) {});
}

// The slopes lag by lag within their bound, and so within far less than the
// 1e-6 of the run's largest slope that the sum of squares' drift term needs.
TEST(DispersionLagWeights, LanesSlopesAreWithinTheirRoundingBoundOfTheScalarSlopes) {
    double worst = 0;
    forEachLagAgainstScalar(
        [&worst](const LagAgainstScalar& l) {
            const double bound = l.bound.slope * ulp;
            const double decayed = std::fabs(l.lanes.decayedSlope[l.k] - l.scalar.decayedSlope[l.k]);
            const double helium = std::fabs(l.lanes.heliumSlope[l.k] - l.scalar.heliumSlope[l.k]);
            EXPECT_LE(decayed, bound * l.magnitude.decayedSlope) << "lag " << l.k;
            EXPECT_LE(helium, bound * l.magnitude.heliumSlope) << "lag " << l.k;
            worst = std::max({worst, decayed, helium});
        },
        [&worst](const Weights& scalar) {
            double largest = 0;
            for (std::size_t k = 1; k < scalar.decayedSlope.size(); ++k)
                largest = std::max({largest, std::fabs(scalar.decayedSlope[k]), std::fabs(scalar.heliumSlope[k])});
            EXPECT_LE(worst, 1e-6 * largest);
            worst = 0;
        });
}

// A lag's weight is the same whichever lags and arrays are formed with it,
// and whether its node values come from a table or not: the runs of the
// calibration form their lags in blocks, share them between tracers and keep
// the node values from one run to the next.
TEST(DispersionLagWeights, WeightOfALagDoesNotDependOnItsCompanions) {
    const KernelCase& c = kernelCases[5];
    const ModelParameters p = parameters(c);
    for (LagExponentials how : {LagExponentials::Library, LagExponentials::Lanes, LagExponentials::LanesUnfused}) {
        const Weights whole = formed(c, how);
        Weights pieces(c.lags), tabled(c.lags);
        DispersionLagArrays decayedOnly, heliumOnly;
        decayedOnly.decayed = pieces.decayed.data();
        decayedOnly.decayedSlope = pieces.decayedSlope.data();
        heliumOnly.helium = pieces.helium.data();
        dispersionLagWeights(p, c.dt, 1, 7, decayedOnly, how);
        dispersionLagWeights(p, c.dt, 8, 129, decayedOnly, how);
        dispersionLagWeights(p, c.dt, 130, c.lags, decayedOnly, how);
        dispersionLagWeights(p, c.dt, 1, 3, heliumOnly, how);
        dispersionLagWeights(p, c.dt, 4, c.lags, heliumOnly, how);
        // A table formed in pieces (and first for another step, then another
        // decay constant), read from lags on and off its blocks of four.
        DispersionNodeTable nodes;
        ModelParameters other = p;
        other.decayConstant = 2 * p.decayConstant;
        dispersionLagWeights(p, 2 * c.dt, 1, 40, tabled.all(), how, &nodes);
        dispersionLagWeights(other, c.dt, 1, 40, tabled.all(), how, &nodes);
        dispersionLagWeights(p, c.dt, 1, 64, tabled.all(), how, &nodes);
        dispersionLagWeights(p, c.dt, 65, 130, tabled.all(), how, &nodes);
        dispersionLagWeights(p, c.dt, 131, 1000, tabled.all(), how, &nodes);
        dispersionLagWeights(p, c.dt, 1001, c.lags, tabled.all(), how, &nodes);
        for (std::size_t k = 1; k <= static_cast<std::size_t>(c.lags); ++k) {
            ASSERT_TRUE(sameBits(pieces.decayed[k], whole.decayed[k])) << "lag " << k;
            ASSERT_TRUE(sameBits(pieces.decayedSlope[k], whole.decayedSlope[k])) << "lag " << k;
            ASSERT_TRUE(sameBits(pieces.helium[k], whole.helium[k])) << "lag " << k;
            ASSERT_TRUE(sameBits(tabled.decayed[k], whole.decayed[k])) << "lag " << k;
            ASSERT_TRUE(sameBits(tabled.helium[k], whole.helium[k])) << "lag " << k;
            ASSERT_TRUE(sameBits(tabled.decayedSlope[k], whole.decayedSlope[k])) << "lag " << k;
            ASSERT_TRUE(sameBits(tabled.heliumSlope[k], whole.heliumSlope[k])) << "lag " << k;
        }
    }
}

// The threads of one grid read the node tables a SharedDispersionNodes
// forms once: each thread's weights are those formed without a table, to the
// bit, while other threads ask for the same tables, for larger ones (the
// smaller held on to unchanged) and for another decay constant.
TEST(DispersionLagWeights, TablesSharedBetweenThreadsGiveTheWeightsToTheBit) {
    const KernelCase& c = kernelCases[5];
    const ModelParameters p = parameters(c);
    ModelParameters other = p;
    other.decayConstant = 2 * p.decayConstant;
    const Weights whole = formed(c, LagExponentials::Lanes);
    SharedDispersionNodes shared;
    const std::shared_ptr<const DispersionNodeTable> small = shared.table(c.dt, p.decayConstant, 40);
    if (!small) GTEST_SKIP() << "no vector lanes on this processor: no tables";
    const std::vector<double> smallValues(
        small->values(),
        small->values() + static_cast<std::size_t>(small->formed() / 4) * kernels::dispersionPartsPerBlock);
    constexpr int threads = 6;
    std::vector<Weights> results(threads, Weights(c.lags));
    {
        std::vector<std::jthread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                const ModelParameters& q = t % 3 == 2 ? other : p;
                for (const int upTo : {64, 1000, c.lags}) {
                    const std::shared_ptr<const DispersionNodeTable> table = shared.table(c.dt, q.decayConstant, upTo);
                    EXPECT_GE(table->formed(), std::min(upTo, DispersionNodeTable::mostLags));
                    dispersionLagWeights(q, c.dt, 1, upTo, results[static_cast<std::size_t>(t)].all(),
                                         LagExponentials::Lanes, *table);
                }
            });
    }
    const Weights otherWhole = [&] {
        Weights w(c.lags);
        dispersionLagWeights(other, c.dt, 1, c.lags, w.all(), LagExponentials::Lanes);
        return w;
    }();
    for (int t = 0; t < threads; ++t) {
        const Weights& expected = t % 3 == 2 ? otherWhole : whole;
        const Weights& got = results[static_cast<std::size_t>(t)];
        for (std::size_t k = 1; k <= static_cast<std::size_t>(c.lags); ++k) {
            ASSERT_TRUE(sameBits(got.decayed[k], expected.decayed[k])) << "thread " << t << " lag " << k;
            ASSERT_TRUE(sameBits(got.helium[k], expected.helium[k])) << "thread " << t << " lag " << k;
            ASSERT_TRUE(sameBits(got.decayedSlope[k], expected.decayedSlope[k])) << "thread " << t << " lag " << k;
            ASSERT_TRUE(sameBits(got.heliumSlope[k], expected.heliumSlope[k])) << "thread " << t << " lag " << k;
        }
    }
    // The table first handed out was not changed by the larger ones made since.
    EXPECT_TRUE(std::equal(smallValues.begin(), smallValues.end(), small->values()));
}

// Every weight of the run adds up to the share of the distribution inside
// the record (the inverse Gaussian's decayed share in closed form), times the
// rule's excess of 1.04e-7 and the factor sqrt(4 pi / 12.56) of the integrands.
TEST(DispersionLagWeights, LanesWeightsAddUpToTheDecayedShareOfTheDistribution) {
    const double scale = std::sqrt(4 * 3.14159265358979323846 / fourPiDispersion) * 1.0000001043081284;
    for (const KernelCase& c : {kernelCases[0], kernelCases[4], kernelCases[5]}) {
        SCOPED_TRACE(c.name);
        const Weights w = formed(c, LagExponentials::Lanes);
        double sum = 0;
        for (std::size_t k = 1; k <= static_cast<std::size_t>(c.lags); ++k) sum += w.decayed[k];
        const double expected = dispersionDecayedShare(c.t, c.pd, c.lambda, c.lags * c.dt) * scale;
        EXPECT_NEAR(sum, expected, 1e-6 * expected);
    }
}

}  // namespace
}  // namespace zorvek
