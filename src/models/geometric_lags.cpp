// Exponential-piston lag sums by a geometric recursion (see the header).
#include "models/geometric_lags.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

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

// The lags of one of the two exponentials in the sums: the geometric lags
// skip + 1 ... window, whose intervals lie wholly below the exponent bound,
// and the one lag window + 1 whose interval straddles it.
struct ExponentialLags {
    Wide ratio = 0;     // q = exp(-rate dt)
    Wide entering = 0;  // weight of lag skip + 1, the first lag of the sums
    Wide leaving = 0;   // q times the weight of lag window: what leaves the window
    Wide rate = 0;      // a shift h multiplies every geometric weight by exp(-rate h)
    int window = 0;     // the last lag wholly below the bound (at most the lags of the run)
    bool geometric = false;        // lags skip + 1 ... window are not empty
    bool straddles = false;        // lag window + 1 is in the sums and straddles the bound
    double straddleWeight = 0;     // its weight, formed as the direct loop forms it
    double straddleSlope = 0;      // and its slope with respect to a shift of the interval
};

// The exponent of the exponential at time x of the grid, as the weights form
// it: the decayed K x or the undecayed ETA x / T.
double exponentAt(const ModelParameters& p, bool decayed, double x) {
    return decayed ? p.epmRate * x : p.eta * x / p.meanTransitTime;
}

// The lags of one exponential of a run of output steps up to last.
ExponentialLags exponentialLags(const ModelParameters& p, bool decayed, double dt, int skip, int last) {
    ExponentialLags lags;
    // The last lag L <= last whose upper end k dt lies below the bound, by
    // bisection: the exponent of k dt grows with k (the roundings are monotone).
    const auto open = [&](int k) { return exponentAt(p, decayed, k * dt) < exponentBound; };
    int low = 0, high = last;  // open(low) holds; open(high + 1) does not, or high is last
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
        const double lower = std::exp(-std::min(exponentAt(p, decayed, a), exponentBound));
        const double upper = std::exp(-std::min(exponentAt(p, decayed, b), exponentBound));
        lags.straddleWeight = (lower - upper) * factor;
        const double rate = decayed ? p.epmRate : p.eta / p.meanTransitTime;
        lags.straddleSlope = factor * (0.0 - rate * lower);
    }
    return lags;
}

// One step of the recursion of one exponential: the sum G_j of output step
// j from G_(j - 1). from(i) is the input of step i (0 before the record).
// lastNonZero is the last input step entered that is not 0: with every input
// step of the window 0 the sum is exactly 0.
struct Recursion {
    Wide sum = 0;
    int lastNonZero = 0;
};

inline void advance(const ExponentialLags& lags, const double* c, int skip, int j, Recursion& r) {
    if (!lags.geometric) return;
    // Lag skip + 1 takes input step j - 1 - skip; lag window + 1 leaves with input step j - 1 - window.
    const int entering = j - 1 - skip;
    const int leaving = j - 1 - lags.window;
    Wide term = 0;
    if (entering >= 1) {
        const double ci = c[entering - 1];
        term = lags.entering * ci;
        if (ci != 0) r.lastNonZero = entering;
    }
    if (leaving >= 1) term -= lags.leaving * c[leaving - 1];
    r.sum = lags.ratio * r.sum + term;
    // The window holds input steps j - window ... j - 1 - skip.
    if (r.lastNonZero < j - lags.window) r.sum = 0;
}

// The weight sum of output step j and its slope with respect to a shift of
// the intervals: the geometric lags and the lag across the bound.
struct LagSum {
    Wide weight = 0, slope = 0;
};
inline LagSum lagSum(const ExponentialLags& lags, const Recursion& r, const double* c, int j) {
    LagSum s{r.sum, -lags.rate * r.sum};
    if (lags.straddles) {
        const int i = j - lags.window - 1;  // input step of the lag across the bound
        if (i >= 1) {
            s.weight += static_cast<Wide>(c[i - 1]) * lags.straddleWeight;
            s.slope += static_cast<Wide>(c[i - 1]) * lags.straddleSlope;
        }
    }
    return s;
}

// The sums of output steps 2 ... last into first[j] and second[j]: the
// tracer's (the tritium's of the ratio) and the ratio's helium sum; for a
// helium tracer (heliumFirst) the helium sum is the first.
template <bool withUndecayed, bool heliumFirst>
void sums(const ModelParameters& p, double dt, int skip, const double* c, const double* drift, int last,
          double* first, double* second) {
    const ExponentialLags decayed = exponentialLags(p, true, dt, skip, last);
    const ExponentialLags undecayed = withUndecayed ? exponentialLags(p, false, dt, skip, last) : ExponentialLags{};
    // Dividing by 4.01 in the wide format is multiplying by its reciprocal
    // there, to well below a unit in the last place of the result.
    const Wide perConversion = 1 / static_cast<Wide>(heliumConversion);
    Recursion w, u;
    for (int j = 2; j <= last; ++j) {
        advance(decayed, c, skip, j, w);
        if constexpr (withUndecayed) advance(undecayed, c, skip, j, u);
        const Wide d = drift[j];
        const LagSum sw = lagSum(decayed, w, c, j);
        if constexpr (withUndecayed) {
            const LagSum su = lagSum(undecayed, u, c, j);
            const double heliumSum =
                static_cast<double>(((su.weight - sw.weight) + d * (su.slope - sw.slope)) * perConversion);
            if constexpr (heliumFirst) {
                first[j] = heliumSum;
            } else {
                first[j] = static_cast<double>(sw.weight + d * sw.slope);
                second[j] = heliumSum;
            }
        } else {
            first[j] = static_cast<double>(sw.weight + d * sw.slope);
        }
    }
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

void epmGeometricSums(const ModelParameters& p, bool helium, bool ratio, double dt, int skip, const double* c,
                      const double* drift, int last, std::vector<double>& first, std::vector<double>& second) {
    const std::size_t size = static_cast<std::size_t>(std::max(last, 1)) + 1;
    first.assign(size, 0.0);
    second.assign(size, 0.0);
    if (helium) {
        sums<true, true>(p, dt, skip, c, drift, last, first.data(), second.data());
    } else if (ratio) {
        sums<true, false>(p, dt, skip, c, drift, last, first.data(), second.data());
    } else {
        sums<false, false>(p, dt, skip, c, drift, last, first.data(), second.data());
    }
}

}  // namespace zorvek
