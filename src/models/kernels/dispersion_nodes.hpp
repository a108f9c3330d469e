// The dispersion quadrature in AVX2 lanes: four lags at a time, lane l
// holding lag k + l, every step of the quadrature (the nodes m -+ d, the
// integrands, the pair sums from the outermost pair inwards) the scalar one
// on each lane, so each lane's weight is formed in the scalar order. With the
// lanes' own exponential the node itself is rearranged (nodeLanes). A header
// of the kernels' own files: dispersion_exact.cpp takes the library
// exponential's instances (the classic run's weights, to the bit), and
// dispersion_lanes.cpp those of the lanes' own exponential.
#pragma once

#include <algorithm>
#include <cmath>

#include "models/dispersion_lags.hpp"
#include "models/kernels/lane_exp.hpp"
#include "models/quadrature.hpp"
#include "models/weights.hpp"

#if ZORVEK_X86_LANES

namespace zorvek::kernels {

namespace {

// The run's constants in every lane, each formed as dispersionNode forms it.
struct LaneConstants {
    __m256d t, lambda, fourPiPd, fourPd, fourPdT, bound, one, conversion, threeHalves, sign;
    // For the lanes' own exponential: reciprocals, sqrt(T / (12.56 PD)), the
    // value exp(-500) of an exponent held at its bound, and -T^2 / (4 PD T).
    __m256d perFourPdT, rootAmplitude, atBound, negativeSpreadScale;
};

ZORVEK_AVX2 LaneConstants laneConstants(const ModelParameters& p) {
    LaneConstants c;
    c.t = _mm256_set1_pd(p.meanTransitTime);
    c.lambda = _mm256_set1_pd(p.decayConstant);
    c.fourPiPd = _mm256_set1_pd(fourPiDispersion * p.pd);
    c.fourPd = _mm256_set1_pd(4 * p.pd);
    c.fourPdT = _mm256_set1_pd(4 * p.pd * p.meanTransitTime);
    c.bound = _mm256_set1_pd(exponentBound);
    c.one = _mm256_set1_pd(1.0);
    c.conversion = _mm256_set1_pd(heliumConversion);
    c.threeHalves = _mm256_set1_pd(-1.5);
    c.sign = _mm256_set1_pd(-0.0);
    c.perFourPdT = _mm256_set1_pd(1 / (4 * p.pd * p.meanTransitTime));
    c.rootAmplitude = _mm256_set1_pd(std::sqrt(p.meanTransitTime / (fourPiDispersion * p.pd)));
    c.atBound = lanes::expNegative(c.bound);
    c.negativeSpreadScale = _mm256_set1_pd(-(p.meanTransitTime * p.meanTransitTime) / (4 * p.pd * p.meanTransitTime));
    return c;
}

struct NodeLanes {
    __m256d decayed, helium, decayedSlope, heliumSlope;
};

// The values of a node that depend on tau and the decay constant alone (the
// same for every T and PD), for the lanes' own exponential: 1/tau, tau^-3/2,
// exp(-lambda tau), the share (1 - exp(-lambda tau)) / 4.01 of a helium
// value, and the decay's gain lambda exp(-lambda tau) / 4.01 of a helium
// slope (zero where lambda tau is held at its bound: a bounded exponent adds
// nothing to a slope).
struct NodeParts {
    __m256d inverseTau, rootInverseCubed, undecayedShare, heliumShare, decayGain;
};
constexpr int partsPerNode = 5 * 4;               // doubles of one node's parts, four lanes each
constexpr int partsPerBlock = 10 * partsPerNode;  // doubles of the ten nodes of four lags

ZORVEK_AVX2 inline NodeParts nodeParts(__m256d tau, __m256d lambda) {
    const __m256d bound = _mm256_set1_pd(exponentBound);
    const __m256d perConversion = _mm256_set1_pd(1 / heliumConversion);
    const __m256d inverseTau = _mm256_div_pd(_mm256_set1_pd(1.0), tau);
    const __m256d inverseCubed = _mm256_mul_pd(_mm256_mul_pd(inverseTau, inverseTau), inverseTau);
    const __m256d decay = _mm256_mul_pd(lambda, tau);
    const __m256d undecayed = lanes::expNegative(_mm256_min_pd(decay, bound));
    const __m256d heliumShare = _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), undecayed), perConversion);
    const __m256d decayGain = _mm256_and_pd(_mm256_cmp_pd(decay, bound, _CMP_LT_OQ),
                                            _mm256_mul_pd(_mm256_mul_pd(lambda, undecayed), perConversion));
    return {inverseTau, _mm256_sqrt_pd(inverseCubed), undecayed, heliumShare, decayGain};
}

ZORVEK_AVX2 inline NodeParts loadParts(const double* from) {
    return {_mm256_loadu_pd(from), _mm256_loadu_pd(from + 4), _mm256_loadu_pd(from + 8), _mm256_loadu_pd(from + 12),
            _mm256_loadu_pd(from + 16)};
}

ZORVEK_AVX2 inline void storeParts(const NodeParts& parts, double* to) {
    _mm256_storeu_pd(to, parts.inverseTau);
    _mm256_storeu_pd(to + 4, parts.rootInverseCubed);
    _mm256_storeu_pd(to + 8, parts.undecayedShare);
    _mm256_storeu_pd(to + 12, parts.heliumShare);
    _mm256_storeu_pd(to + 16, parts.decayGain);
}

// The ten nodes of lags k ... k + 3, one lag in each lane (node 2q the upper
// and 2q + 1 the lower of the rule's pair q), and the widths of the intervals.
struct LagNodes {
    __m256d tau[10], width;
};

ZORVEK_AVX2 inline LagNodes lagNodes(int k, __m256d step) {
    using gauss_legendre_10::nodeFactor;
    // The interval [(k - 1) dt, k dt] of each lane, its middle and width.
    const __m256d lag = _mm256_set_pd(k + 3, k + 2, k + 1, k);
    const __m256d a = _mm256_mul_pd(_mm256_sub_pd(lag, _mm256_set1_pd(1.0)), step);
    const __m256d b = _mm256_mul_pd(lag, step);
    const __m256d m = _mm256_mul_pd(_mm256_add_pd(a, b), _mm256_set1_pd(0.5));
    LagNodes n;
    n.width = _mm256_sub_pd(b, a);
    for (int q = 0; q < 5; ++q) {
        const __m256d d = _mm256_mul_pd(n.width, _mm256_set1_pd(nodeFactor[q]));
        n.tau[2 * q] = _mm256_add_pd(m, d);
        n.tau[2 * q + 1] = _mm256_sub_pd(m, d);
    }
    return n;
}

// exp(-x) of each lane: by the lanes' own exponential (fused where asked),
// or by std::exp lane by lane (then every weight is the scalar quadrature's
// to the bit).
template <bool libraryExp, bool fused = false>
ZORVEK_AVX2 inline __m256d expOfLanes(__m256d x) {
    if constexpr (libraryExp) {
        alignas(32) double v[4];
        _mm256_store_pd(v, x);
        for (double& e : v) e = std::exp(-e);
        return _mm256_load_pd(v);
#if ZORVEK_FUSED_ALLOWED
    } else if constexpr (fused) {
        return lanes::expNegativeFused(x);
#endif
    } else {
        return lanes::expNegative(x);
    }
}

// x y + z, in one rounding where `fused` (these instances are only taken
// inside a function with the FMA target, in the kernels that may fuse), else
// in two.
#if ZORVEK_FUSED_ALLOWED
ZORVEK_AVX2_FMA inline __m256d fusedMulAdd(__m256d x, __m256d y, __m256d z) { return _mm256_fmadd_pd(x, y, z); }
#endif

template <bool fused>
ZORVEK_AVX2 inline __m256d mulAdd(__m256d x, __m256d y, __m256d z) {
#if ZORVEK_FUSED_ALLOWED
    if constexpr (fused) {
        return fusedMulAdd(x, y, z);
    } else {
        return _mm256_add_pd(_mm256_mul_pd(x, y), z);
    }
#else
    static_assert(!fused, "no fused multiply-add in the classic bit-exact kernels");
    return _mm256_add_pd(_mm256_mul_pd(x, y), z);
#endif
}

// B = (T - tau)^2 / tau / (4 PD T) of a node and its factor exp(-B) by the
// lanes' own exponential (held at exp(-500) where B reaches the bound).
struct NodeDispersion {
    __m256d b, factor;
};

template <bool fused>
ZORVEK_AVX2 inline NodeDispersion nodeDispersion(const LaneConstants& c, __m256d tau, const NodeParts& parts) {
    const __m256d gap = _mm256_sub_pd(c.t, tau);
    const __m256d b = _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(gap, gap), parts.inverseTau), c.perFourPdT);
    return {b, expOfLanes<false, fused>(_mm256_min_pd(b, c.bound))};
}

// dispersionNode at the transit times tau of the four lanes.
//
// With std::exp, A, B and every value are formed by the scalar node's
// operations. With the lanes' own exponential (the weights held to a bound
// of their own, see the tests) a node takes one division, 1/tau, where the
// scalar node takes four:
//   A = sqrt(T / (12.56 PD)) * sqrt(tau^-3),  B = (T - tau)^2 / tau / (4 PD T),
// and divisions by constants become products with their reciprocals; 1/tau,
// sqrt(tau^-3), exp(-lambda tau) and the helium value's and slope's decay
// factors (over 4.01) come in `parts`, B and exp(-B) in `dispersion`. When
// both integrands are formed, exp(-(lambda tau + B)) is the product of the
// two factors exp(-lambda tau) and exp(-B) of the helium value: while the sum
// is below its bound both are, and the product is the exponential of the sum
// up to rounding; at the bound the value is A exp(-500) as in the scalar
// node, so before tritium arrives the ratio of the helium and the decayed
// weights is a ratio of the same tail values. The decayed value takes the
// product whether or not the helium value is formed, so that it has the same
// bits in every run that shares it.
template <bool libraryExp, bool withDecayed, bool withHelium, bool withSlopes, bool fused>
ZORVEK_AVX2 inline NodeLanes nodeLanes(const LaneConstants& c, __m256d tau, const NodeParts& parts,
                                       const NodeDispersion& dispersion) {
    const __m256d zero = _mm256_setzero_pd();
    __m256d a, b, inverseTau = zero;
    if constexpr (libraryExp) {
        // A = sqrt(T / (12.56 PD tau^3)), B = T (1 - tau/T)^2 / (4 PD tau).
        const __m256d tauCubed = _mm256_mul_pd(_mm256_mul_pd(tau, tau), tau);
        const __m256d reduced = _mm256_sub_pd(c.one, _mm256_div_pd(tau, c.t));
        a = _mm256_sqrt_pd(_mm256_div_pd(c.t, _mm256_mul_pd(c.fourPiPd, tauCubed)));
        b = _mm256_div_pd(_mm256_mul_pd(c.t, _mm256_mul_pd(reduced, reduced)), _mm256_mul_pd(c.fourPd, tau));
    } else {
        inverseTau = parts.inverseTau;
        a = _mm256_mul_pd(c.rootAmplitude, parts.rootInverseCubed);
        b = dispersion.b;
    }
    const __m256d decay = _mm256_mul_pd(c.lambda, tau);
    const __m256d decayedExponent = _mm256_add_pd(decay, b);

    NodeLanes n{zero, zero, zero, zero};
    // The factors exp(-B) and exp(-lambda tau), with A exp(-B).
    __m256d dispersionFactor = zero, undecayedShare = zero, heliumFactor = zero;
    if constexpr (withHelium || (withDecayed && !libraryExp)) {
        dispersionFactor = libraryExp ? expOfLanes<libraryExp>(_mm256_min_pd(b, c.bound)) : dispersion.factor;
        undecayedShare = libraryExp ? expOfLanes<libraryExp>(_mm256_min_pd(decay, c.bound)) : parts.undecayedShare;
        heliumFactor = _mm256_mul_pd(a, dispersionFactor);
    }
    if constexpr (withHelium && libraryExp) {
        n.helium = _mm256_div_pd(_mm256_mul_pd(heliumFactor, _mm256_sub_pd(c.one, undecayedShare)), c.conversion);
    } else if constexpr (withHelium) {
        n.helium = _mm256_mul_pd(heliumFactor, parts.heliumShare);
    }
    if constexpr (withDecayed && libraryExp) {
        n.decayed = _mm256_mul_pd(a, expOfLanes<libraryExp>(_mm256_min_pd(decayedExponent, c.bound)));
    } else if constexpr (withDecayed) {
        const __m256d open = _mm256_cmp_pd(decayedExponent, c.bound, _CMP_LT_OQ);
        n.decayed = _mm256_blendv_pd(_mm256_mul_pd(a, c.atBound), _mm256_mul_pd(heliumFactor, undecayedShare), open);
    }
    if constexpr (withSlopes) {
        // d ln A / dtau = -3 / (2 tau), dB/dtau = -(T - tau)(T + tau) / (4 PD T tau^2);
        // an exponent held at its bound adds nothing. With the lanes' own
        // exponential dB/dtau is c - T^2 c tau^-2 (c = 1 / (4 PD T)): the two
        // terms cancel near tau = T, which costs the rate a few units in the
        // last place of T^2 c tau^-2 + c rather than of the rate itself.
        __m256d slopeB;
        if constexpr (libraryExp) {
            inverseTau = _mm256_div_pd(c.one, tau);
            const __m256d spread = _mm256_mul_pd(_mm256_sub_pd(c.t, tau), _mm256_add_pd(c.t, tau));
            const __m256d spreadRate =
                _mm256_mul_pd(_mm256_xor_pd(spread, c.sign), _mm256_mul_pd(inverseTau, inverseTau));
            slopeB = _mm256_div_pd(spreadRate, c.fourPdT);
        } else {
            const __m256d inverseSquare = _mm256_mul_pd(inverseTau, inverseTau);
            slopeB = mulAdd<fused>(c.negativeSpreadScale, inverseSquare, c.perFourPdT);
        }
        const __m256d logSlopeA = _mm256_mul_pd(c.threeHalves, inverseTau);
        if constexpr (withDecayed) {
            const __m256d open = _mm256_cmp_pd(decayedExponent, c.bound, _CMP_LT_OQ);
            const __m256d rate = _mm256_and_pd(open, _mm256_add_pd(c.lambda, slopeB));
            n.decayedSlope = _mm256_mul_pd(n.decayed, _mm256_sub_pd(logSlopeA, rate));
        }
        if constexpr (withHelium) {
            const __m256d dispersionRate = _mm256_and_pd(_mm256_cmp_pd(b, c.bound, _CMP_LT_OQ), slopeB);
            __m256d gain;
            if constexpr (libraryExp) {
                const __m256d decayGain =
                    _mm256_and_pd(_mm256_cmp_pd(decay, c.bound, _CMP_LT_OQ), _mm256_mul_pd(c.lambda, undecayedShare));
                gain = _mm256_div_pd(_mm256_mul_pd(heliumFactor, decayGain), c.conversion);
            } else {
                gain = _mm256_mul_pd(heliumFactor, parts.decayGain);
            }
            n.heliumSlope = mulAdd<fused>(n.helium, _mm256_sub_pd(logSlopeA, dispersionRate), gain);
        }
    }
    return n;
}

// One step of the rule's sum: the pair (x + y) w added to the sum of the
// outer pairs s, or the first pair itself.
template <bool fused>
ZORVEK_AVX2 inline __m256d addPair(__m256d x, __m256d y, __m256d w, __m256d s, bool firstPair) {
    if (firstPair) return _mm256_mul_pd(_mm256_add_pd(x, y), w);
    return mulAdd<fused>(_mm256_add_pd(x, y), w, s);
}

// The sum s times the interval's width r, stored for `count` lags from k on.
ZORVEK_AVX2 inline void storeLanes(double* to, __m256d s, __m256d r, int k, int count) {
    if (to == nullptr) return;
    alignas(32) double v[4];
    _mm256_store_pd(v, _mm256_mul_pd(s, r));
    for (int l = 0; l < count; ++l) to[k + l] = v[l];
}

// gaussLegendre10 over the intervals of lags k ... k + 3, one in each lane,
// stored for the lags up to last; the nodes' parts from the table `parts`
// (blocks of four lags from lag first on) or formed here.
template <bool libraryExp, bool withDecayed, bool withHelium, bool withSlopes, bool fused = false>
ZORVEK_AVX2 void laneLagWeights(const ModelParameters& p, double dt, int first, int last,
                                const DispersionLagArrays& out, const double* parts) {
    static_assert(!(libraryExp && fused), "the library exponential's weights are formed without fused operations");
    using gauss_legendre_10::weightFactor;
    const LaneConstants c = laneConstants(p);
    const __m256d step = _mm256_set1_pd(dt);
    NodeParts formed[10]{};
    NodeDispersion spread[10]{};
    for (int k = first; k <= last; k += 4) {
        const LagNodes nodes = lagNodes(k, step);
        if constexpr (!libraryExp) {
            for (int i = 0; i < 10; ++i)
                formed[i] = parts != nullptr ? loadParts(parts + i * partsPerNode) : nodeParts(nodes.tau[i], c.lambda);
            if (parts != nullptr) parts += partsPerBlock;
            // The ten exponentials first, independent of one another, so that
            // their long chains of dependent steps overlap.
            for (int i = 0; i < 10; ++i) spread[i] = nodeDispersion<fused>(c, nodes.tau[i], formed[i]);
        }
        NodeLanes sum{};
        for (int q = 0; q < 5; ++q) {
            const NodeLanes upper = nodeLanes<libraryExp, withDecayed, withHelium, withSlopes, fused>(
                c, nodes.tau[2 * q], formed[2 * q], spread[2 * q]);
            const NodeLanes lower = nodeLanes<libraryExp, withDecayed, withHelium, withSlopes, fused>(
                c, nodes.tau[2 * q + 1], formed[2 * q + 1], spread[2 * q + 1]);
            const __m256d w = _mm256_set1_pd(weightFactor[q]);
            const bool outer = q == 0;
            if constexpr (withDecayed)
                sum.decayed = addPair<fused>(upper.decayed, lower.decayed, w, sum.decayed, outer);
            if constexpr (withHelium) sum.helium = addPair<fused>(upper.helium, lower.helium, w, sum.helium, outer);
            if constexpr (withSlopes && withDecayed)
                sum.decayedSlope = addPair<fused>(upper.decayedSlope, lower.decayedSlope, w, sum.decayedSlope, outer);
            if constexpr (withSlopes && withHelium)
                sum.heliumSlope = addPair<fused>(upper.heliumSlope, lower.heliumSlope, w, sum.heliumSlope, outer);
        }
        // Lanes past the last lag are formed and not stored.
        const int count = std::min(4, last - k + 1);
        storeLanes(out.decayed, sum.decayed, nodes.width, k, count);
        storeLanes(out.helium, sum.helium, nodes.width, k, count);
        storeLanes(out.decayedSlope, sum.decayedSlope, nodes.width, k, count);
        storeLanes(out.heliumSlope, sum.heliumSlope, nodes.width, k, count);
    }
}

}  // namespace

}  // namespace zorvek::kernels

#endif
