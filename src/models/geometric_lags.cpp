// Exponential-piston lag sums by a geometric recursion (see the header).
#include "models/geometric_lags.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "models/kernels/wide_split.hpp"
#include "models/weights.hpp"

namespace zorvek {

namespace {

// Half a unit in the last place of a 64-bit float, relative: the largest
// rounding error of one exponential.
constexpr double halfUlp = 1.0 / 9007199254740992.0;  // 2^-53

// Largest rounding error, relative to the weight, that a lag's weights may
// carry and still be formed once for all output steps. An exponential-piston
// weight is a difference of exponentials; on the first lags of a fine grid
// those are close to 1, and the helium weight U - W of a slowly decaying
// tracer is a small difference of two such differences, so the rounding of
// the four exponentials can reach 1e-9 of the weight. Such a weight depends
// on the last bits of its interval's ends: no weight formed on another
// interval reproduces it, so those lags are formed pair by pair as the direct
// loop forms them. Below this bound two roundings of a weight differ by less
// than 2e-11 of it.
constexpr double largestLagNoise = 1e-11;

using Wide = long double;

using ExponentialLags = EpmLagSums::Exponential;

// The exponent of the exponential at time x of the grid, as the weights form
// it: the decayed K x or the undecayed ETA x / T.
double exponentAt(const ModelParameters& p, bool decayed, double x) {
    return decayed ? epmDecayedExponent(p, x) : epmUndecayedExponent(p, x);
}

// The lags of one exponential of a run of output steps up to last.
ExponentialLags exponentialLags(const ModelParameters& p, bool decayed, double dt, int skip, int last) {
    ExponentialLags lags;
    // The last lag L <= last whose upper end k dt lies below the bound, by
    // bisection: the exponent of k dt grows with k (the roundings are monotone).
    const auto open = [&](int k) { return exponentAt(p, decayed, k * dt) < exponentBound; };
    int low = 0, high = last;  // open(low) holds (an exponent of 0); below, open(high) does not
    if (open(high)) {
        low = high;
    } else {
        while (high - low > 1) {
            const int middle = low + (high - low) / 2;
            (open(middle) ? low : high) = middle;
        }
    }
    lags.window = low;
    const double factor = decayed ? p.epmFactor : 1.0;
    lags.rate = decayed ? static_cast<Wide>(p.epmRate) : static_cast<Wide>(p.eta) / p.meanTransitTime;
    const Wide x = lags.rate * dt;
    const Wide first = static_cast<Wide>(factor) * -std::expm1(-x);  // weight of lag 1
    lags.geometric = lags.window > skip;
    if (lags.geometric) {
        lags.ratio = std::exp(-x);
        lags.entering = first * std::exp(-x * skip);
        lags.leaving = first * std::exp(-x * lags.window);
    }
    // The lag across the bound: exp(-K a) - exp(-500), F times for the decayed weight.
    const int straddle = lags.window + 1;
    lags.straddles = straddle > skip && straddle < last;
    if (lags.straddles) {
        const double a = (straddle - 1) * dt;
        const double b = straddle * dt;
        const EpmEnd lowerEnd = epmEnd(p, a, !decayed), upperEnd = epmEnd(p, b, !decayed);
        const EpmWeights weights = epmWeightsBetween(p, lowerEnd, upperEnd);
        const double lower = decayed ? lowerEnd.decayed : lowerEnd.undecayed;
        lags.straddleWeight = decayed ? weights.w : weights.u;
        const double rate = decayed ? p.epmRate : p.eta / p.meanTransitTime;
        lags.straddleSlope = factor * (0.0 - rate * lower);
    }
    return lags;
}

// The geometric sums G_j of one exponential for output steps j = 2 ... last:
// G_j = q G_(j - 1) + (weight of lag skip + 1) c(j - 1 - skip)
// - (q times the weight of lag window) c(j - 1 - window). With every input
// step of the window (j - window ... j - 1 - skip) 0 the sum is exactly 0.
struct Recursion {
    Wide g = 0;
    int lastNonZero = 0;  // the last input step entered that is not 0
};
inline Wide advance(const ExponentialLags& lags, const double* c, int skip, int j, Recursion& r) {
    const int entering = j - 1 - skip;
    const int leaving = j - 1 - lags.window;
    Wide term = 0;
    if (entering >= 1) {
        const double ci = c[entering - 1];
        term = lags.entering * ci;
        if (ci != 0) r.lastNonZero = entering;
    }
    if (leaving >= 1) {
        term -= lags.leaving * c[leaving - 1];
        if (r.lastNonZero < j - lags.window) term = r.g = 0;
    }
    r.g = lags.ratio * r.g + term;
    return r.g;
}

// Where no lag leaves the window inside the record, two steps at a time:
// G_(j + 1) = q^2 G_(j - 1) + (q t_j + t_(j + 1)) beside G_j = q G_(j - 1) + t_j,
// t_j the term entering at step j: both from G_(j - 1), which halves the
// chain of dependent products and sums.
bool unbounded(const ExponentialLags& lags, int last) { return lags.window >= last - 1; }
inline Wide entering(const ExponentialLags& lags, const double* c, int skip, int j) {
    const int i = j - 1 - skip;
    return i >= 1 ? lags.entering * c[i - 1] : 0;
}

// The sums G_j of output steps j = 2 ... stop (stop <= last) of one or both
// exponentials, each handed to visit(j, first G_j, second G_j) in turn (0
// for an exponential that is absent or has no geometric lags). A sum does
// not depend on where the recursion stops nor on what visit does with it.
// The two recursions are independent, and the processor overlaps them.
template <class Visit>
void recurse(const ExponentialLags& first, const ExponentialLags* second, const double* c, int skip, int last, int stop,
             Visit&& visit) {
    const bool withFirst = first.geometric;
    const bool withSecond = second != nullptr && second->geometric;
    if (!withFirst && !withSecond) {
        for (int j = 2; j <= stop; ++j) visit(j, Wide{0}, Wide{0});
        return;
    }
    if (withFirst && unbounded(first, last) && (!withSecond || unbounded(*second, last))) {
        const Wide q = first.ratio, q2 = first.ratio * first.ratio;
        const Wide r = withSecond ? second->ratio : 0, r2 = r * r;
        Wide g = 0, h = 0;  // G_(j - 1) of each
        int j = 2;
        for (; j + 1 <= stop; j += 2) {
            const Wide t0 = entering(first, c, skip, j), t1 = entering(first, c, skip, j + 1);
            const Wide g0 = q * g + t0;
            g = q2 * g + (q * t0 + t1);
            Wide h0 = 0;
            if (withSecond) {
                const Wide u0 = entering(*second, c, skip, j), u1 = entering(*second, c, skip, j + 1);
                h0 = r * h + u0;
                h = r2 * h + (r * u0 + u1);
            }
            visit(j, g0, h0);
            visit(j + 1, g, h);
        }
        if (j <= stop)
            visit(j, q * g + entering(first, c, skip, j), withSecond ? r * h + entering(*second, c, skip, j) : Wide{0});
        return;
    }
    Recursion a, b;
    for (int j = 2; j <= stop; ++j) {
        const Wide g = withFirst ? advance(first, c, skip, j, a) : Wide{0};
        const Wide h = withSecond ? advance(*second, c, skip, j, b) : Wide{0};
        visit(j, g, h);
    }
}

// The sums G_j of one exponential at output steps j = from ... stop, into
// late[j - from] as two doubles whose sum is G_j exactly (splitWide; the wide
// format's own stores and loads are several times slower on x86), the steps
// before `from` passed keeping only their sum. Where no lag leaves the window
// (unbounded), G_j = e H_j with e the weight of the first lag and
// H_j = q H_(j - 1) + c(j - 1 - skip), taken in blocks of steps from
// H_(j - 1) by Horner's rule,
//   h_1 = c(j - 1 - skip), h_(k + 1) = q h_k + c(j + k - 1 - skip),  H_(j + k - 1) = q^k H_(j - 1) + h_k,
// so the chain of dependent products and sums is one per block (eight steps
// where nothing is kept); the h_k are off the chain. From `from` on, where
// every step is kept, the same in blocks of four on G itself (terms e c).
// These sums are those of `recurse` to some units in the last place of the
// wide format (q^k and the factor e round apart from the repeated
// products). Elsewhere the recursion of `advance`, step by step. Every step
// from `from` on is stored: a branch on which steps a caller reads would be
// mispredicted at most of them.
void recurseFrom(const ExponentialLags& lags, bool unboundedLags, const double* c, int skip, int from, int stop,
                 std::vector<EpmLagSums::SplitSum>& late) {
    using Split = EpmLagSums::SplitSum;
    const auto split = [](Wide g, Split& to) { kernels::splitWide(g, to.hi, to.lo); };
    late.resize(static_cast<std::size_t>(std::max(stop - from + 1, 0)));
    if (stop < from) return;
    if (!lags.geometric) {
        std::fill(late.begin(), late.end(), Split{0, 0});
        return;
    }
    Split* at = late.data();  // at[j - from] is G_j
    if (!unboundedLags) {
        Recursion r;
        for (int j = 2; j <= stop; ++j) {
            const Wide g = advance(lags, c, skip, j, r);
            if (j >= from) split(g, at[j - from]);
        }
        return;
    }
    // Before step skip + 2 no input has entered: H_j = 0. From there on
    // c(j - 1 - skip) = x[j - first]. The constants are held apart from the
    // stores to `late`, which the compiler could not otherwise tell from them.
    const Wide q = lags.ratio, q2 = q * q, q3 = q2 * q, q4 = q2 * q2, q8 = q4 * q4;
    const int first = std::max(2, skip + 2);
    const double* x = c + (first - 2 - skip);
    for (int k = from; k < first && k <= stop; ++k) at[k - from] = Split{0, 0};
    Wide h = 0;  // H_(j - 1)
    int j = first;
    for (; j + 7 < from; j += 8) {
        const double* t = x + (j - first);
        Wide b = t[0];
        for (int k = 1; k < 8; ++k) b = b * q + t[k];
        h = q8 * h + b;
    }
    for (; j < from; ++j) h = q * h + x[j - first];
    // From `from` on, G itself: the terms e c enter at each step.
    const Wide e = lags.entering;
    Wide g = e * h;  // G_(j - 1)
    for (; j + 3 <= stop; j += 4) {
        const double* t = x + (j - first);
        Split* out = at + (j - from);
        const Wide h1 = e * t[0];
        const Wide h2 = h1 * q + e * t[1];
        const Wide h3 = h2 * q + e * t[2];
        const Wide h4 = h3 * q + e * t[3];
        split(q * g + h1, out[0]);
        split(q2 * g + h2, out[1]);
        split(q3 * g + h3, out[2]);
        g = q4 * g + h4;
        split(g, out[3]);
    }
    for (; j <= stop; ++j) {
        g = q * g + e * x[j - first];
        split(g, at[j - from]);
    }
}

// The weight sum of output step j and its slope with respect to a shift of
// the intervals: the geometric lags and the lag across the bound.
struct LagSum {
    Wide weight = 0, slope = 0;
};
LagSum lagSum(const ExponentialLags& lags, Wide g, const double* c, int j) {
    LagSum s{g, -lags.rate * g};
    if (lags.straddles) {
        const int i = j - lags.window - 1;  // input step of the lag across the bound
        if (i >= 1) {
            s.weight += static_cast<Wide>(c[i - 1]) * lags.straddleWeight;
            s.slope += static_cast<Wide>(c[i - 1]) * lags.straddleSlope;
        }
    }
    return s;
}

}  // namespace

bool epmGeometricApplies(const ModelParameters& p) {
    return std::numeric_limits<long double>::digits >= 64 && p.epmRate > 0 && p.eta >= 0;
}

bool epmLagFormedByPair(bool helium, bool ratio, double decayedSize, double undecayedSize, bool decayedTail,
                        bool undecayedTail, double first, double second) {
    const auto noisy = [](double size, double weight) { return halfUlp * size > largestLagNoise * std::fabs(weight); };
    if (!helium && !decayedTail && noisy(decayedSize, first)) return true;
    if ((helium || ratio) && !(decayedTail && undecayedTail)) {
        if (noisy(decayedSize + undecayedSize, helium ? first : second)) return true;
    }
    return false;
}

int epmPairPrefix(const ModelParameters& p, bool helium, bool ratio, double dt, int lags) {
    const bool withUndecayed = helium || ratio;
    EpmEnd lower = epmEnd(p, 0 * dt, withUndecayed);
    for (int k = 1; k <= lags; ++k) {
        const double a = (k - 1) * dt;
        const double b = k * dt;
        const EpmEnd upper = epmEnd(p, b, withUndecayed);
        const EpmWeights weights = epmWeightsBetween(p, lower, upper);
        const double w1 = helium ? weights.u - weights.w : weights.w;
        const double w2 = ratio ? weights.u - weights.w : 0.0;
        const bool decayedTail = !(exponentAt(p, true, a) < exponentBound) && !(exponentAt(p, true, b) < exponentBound);
        const bool undecayedTail =
            !(exponentAt(p, false, a) < exponentBound) && !(exponentAt(p, false, b) < exponentBound);
        if (!epmLagFormedByPair(helium, ratio, (lower.decayed + upper.decayed) * std::fabs(p.epmFactor),
                                lower.undecayed + upper.undecayed, decayedTail, undecayedTail, w1, w2))
            return k - 1;
        lower = upper;
    }
    return lags;
}

void EpmLagSums::setUp(const ModelParameters& p, bool helium, bool ratio, double dt, int skip, const double* c,
                       int last) {
    c_ = c;
    // Dividing by 4.01 in the wide format is multiplying by its reciprocal
    // there, to well below a unit in the last place of the result.
    perConversion_ = 1 / static_cast<Wide>(heliumConversion);
    helium_ = helium;
    ratio_ = ratio;
    decayed_ = exponentialLags(p, true, dt, skip, last);
    if (helium || ratio) undecayed_ = exponentialLags(p, false, dt, skip, last);
}

void EpmLagSums::form(const ModelParameters& p, bool helium, bool ratio, double dt, int skip, const double* c,
                      int last) {
    setUp(p, helium, ratio, dt, skip, c, last);
    const bool withUndecayed = helium || ratio;
    const std::size_t size = static_cast<std::size_t>(std::max(last, 1)) + 1;
    decayedSum_.assign(size, Wide{0});
    if (withUndecayed) undecayedSum_.assign(size, Wide{0});
    Wide* w = decayedSum_.data();
    Wide* u = withUndecayed ? undecayedSum_.data() : nullptr;
    recurse(decayed_, withUndecayed ? &undecayed_ : nullptr, c, skip, last, last, [w, u](int j, Wide g, Wide h) {
        w[j] = g;
        if (u != nullptr) u[j] = h;
    });
}

// Inlined where it is called, so that the constants it reads stay in registers
// over a loop of steps.
[[gnu::always_inline]] inline void EpmLagSums::values(int j, double d, Wide decayedSum, Wide undecayedSum,
                                                      double& first, double& second) const {
    const LagSum w = lagSum(decayed_, decayedSum, c_, j);
    second = 0;
    if (!helium_ && !ratio_) {
        first = static_cast<double>(w.weight + d * w.slope);
        return;
    }
    const LagSum u = lagSum(undecayed_, undecayedSum, c_, j);
    const double heliumSum = static_cast<double>(((u.weight - w.weight) + d * (u.slope - w.slope)) * perConversion_);
    if (helium_) {
        first = heliumSum;
    } else {
        first = static_cast<double>(w.weight + d * w.slope);
        second = heliumSum;
    }
}

void EpmLagSums::formAt(const ModelParameters& p, bool helium, bool ratio, double dt, int skip, const double* c,
                        int last, const int* steps, const double* drifts, int count, double* first, double* second) {
    setUp(p, helium, ratio, dt, skip, c, last);
    decayedSum_.clear();
    undecayedSum_.clear();
    if (count <= 0) return;
    const bool withUndecayed = helium || ratio;
    const int from = steps[0];
    recurseFrom(decayed_, unbounded(decayed_, last), c, skip, from, steps[count - 1], lateDecayed_);
    if (withUndecayed)
        recurseFrom(undecayed_, unbounded(undecayed_, last), c, skip, from, steps[count - 1], lateUndecayed_);
    for (int i = 0; i < count; ++i) {
        const std::size_t k = static_cast<std::size_t>(steps[i] - from);
        values(steps[i], drifts[i], lateDecayed_[k].joined(), withUndecayed ? lateUndecayed_[k].joined() : Wide{0},
               first[i], second[i]);
    }
}

void EpmLagSums::at(int j, double d, double& first, double& second) const {
    const std::size_t jj = static_cast<std::size_t>(j);
    values(j, d, decayedSum_[jj], helium_ || ratio_ ? undecayedSum_[jj] : Wide{0}, first, second);
}

}  // namespace zorvek
