// The model values of one run at the observation times only (see the header).
//
// The grid steps a fit reads: for an observation at tob, the listed index q
// at or after tob and the one before it (or the extrapolated end point,
// formed from the last two listed indices); for a delayed model each listed
// index is interpolated from the two model-grid steps around its time. So
// each observation needs at most four model-grid values, each a sum over its
// input steps. The lag weights, the drift correction of the accumulated grid
// and the lags formed pair by pair are those of computeRun's fast path
// (models/output_concentration.cpp), formed in the same order.
#include "calibration/sparse_run.hpp"

#include <algorithm>
#include <cmath>

#include "models/geometric_lags.hpp"
#include "models/output_concentration.hpp"
#include "models/quadrature.hpp"
#include "models/time_axis.hpp"
#include "models/weights.hpp"
#include "models/run_series.hpp"

namespace zorvek::calibration {

namespace {

constexpr double slopeShift = 1.0 / 16777216.0;           // 2^-24, as computeRun
// Spread, in time steps, from which a dispersion distribution counts as wide.
constexpr double wideDistribution = 8;
constexpr double halfUlp = 1.0 / 9007199254740992.0;       // 2^-53
constexpr double largestLagNoise = 1e-11;                  // as computeRun

std::size_t at(int i) { return static_cast<std::size_t>(i); }

double heliumTritiumRatio(double helium, double tritium) { return tritium == 0 ? 0.0 : helium / tritium; }

// The weights of the transit-time interval [a, b] after the delay, as the
// classic run forms them: the tracer's (or the ratio's tritium) weight and
// the ratio's helium weight; exponential-piston helium weights still
// undivided by 4.01.
void intervalWeights(const ModelParameters& p, bool dispersion, bool helium, bool ratio, double a, double b,
                     double& first, double& second) {
    if (dispersion) {
        const auto decayed = [&p](double tau) { return dispersionWeight(p, tau); };
        const auto heliumWeight = [&p](double tau) { return dispersionHeliumWeight(p, tau); };
        first = helium ? gaussLegendre10(a, b, heliumWeight) : gaussLegendre10(a, b, decayed);
        second = ratio ? gaussLegendre10(a, b, heliumWeight) : 0.0;
    } else {
        const EpmWeights w = epmIntervalWeights(p, a, b);
        first = helium ? w.u - w.w : w.w;
        second = ratio ? w.u - w.w : 0.0;
    }
}

// Whether a lag's exponential-piston weights are too sensitive to the last
// bits of their interval to be formed once for all output steps (the test of
// computeRun). The exponentials of the interval's ends are passed in: they
// are the ones the weights were formed from.
bool formedByPair(const ModelParameters& p, bool helium, bool ratio, double a, double b, double decayedA,
                  double decayedB, double undecayedA, double undecayedB, double first, double second) {
    const double k = p.epmRate;
    const double eta = p.eta;
    const double t = p.meanTransitTime;
    const double decayedSize = (decayedA + decayedB) * std::fabs(p.epmFactor);
    const double undecayedSize = undecayedA + undecayedB;
    const bool decayedTail = !(k * a < exponentBound) && !(k * b < exponentBound);
    const bool undecayedTail = !(eta * a / t < exponentBound) && !(eta * b / t < exponentBound);
    const auto noisy = [](double size, double weight) { return halfUlp * size > largestLagNoise * std::fabs(weight); };
    if (!helium && !decayedTail && noisy(decayedSize, first)) return true;
    if ((helium || ratio) && !(decayedTail && undecayedTail)) {
        if (noisy(decayedSize + undecayedSize, helium ? first : second)) return true;
    }
    return false;
}

// The dispersion integrands at one node, sharing A, B and the exponentials
// between the decayed and the helium weight (models/weights.cpp forms each alone).
struct DispersionNode {
    double decayed, helium;
};
DispersionNode dispersionNode(const ModelParameters& p, double tau, double decayFactor) {
    const double t = p.meanTransitTime;
    const double pd = p.pd;
    const double tauCubed = tau * tau * tau;
    const double reduced = 1 - tau / t;
    const double a = std::sqrt(t / (fourPiDispersion * pd * tauCubed));
    const double b = t * (reduced * reduced) / (4 * pd * tau);
    // Two exponentials serve both weights: below the bound exp(-(lambda tau
    // + B)) is their product, to a unit in the last place.
    const double decay = p.decayConstant * tau;
    // In the tails the exponent is held at its bound: exp(-500), formed once.
    static const double atBound = std::exp(-exponentBound);
    const double eB = b < exponentBound ? std::exp(-b) : atBound;
    const double eL = decayFactor;
    DispersionNode n;
    n.decayed = decay + b < exponentBound ? a * (eB * eL) : a * atBound;
    n.helium = a * eB * (1 - eL) / heliumConversion;
    return n;
}
DispersionNode dispersionNode(const ModelParameters& p, double tau) {
    return dispersionNode(p, tau, std::exp(-std::min(p.decayConstant * tau, exponentBound)));
}

// The decay factors exp(-lambda tau) at the ten nodes of a step-long
// interval: exp(-lambda m) at its middle times exp(-+lambda d) for the
// node's offset, formed once per run. Used only where no exponent reaches
// its bound; they differ from exp(-lambda tau) by a few units in the last place.
struct NodeDecay {
    bool apply = false;
    double up[5] = {}, down[5] = {};
};
NodeDecay nodeDecay(const ModelParameters& p, double dt) {
    NodeDecay f;
    for (int k = 0; k < 5; ++k) {
        const double d = dt * gauss_legendre_10::nodeFactor[k];
        f.up[k] = std::exp(-(p.decayConstant * d));
        f.down[k] = std::exp(p.decayConstant * d);
    }
    f.apply = true;
    return f;
}

// The integrands at one node with their derivatives in tau. With
// A = sqrt(T / (4 pi PD tau^3)) and B = (T - tau)^2 / (4 PD T tau):
// A' = -3 A / (2 tau), B' = (tau^2 - T^2) / (4 PD T tau^2); a factor held
// at its bound does not change.
struct DispersionSlopeNode {
    DispersionNode value, slope;
};
DispersionSlopeNode dispersionSlopeNode(const ModelParameters& p, double tau, double decayFactor) {
    const double t = p.meanTransitTime;
    const double pd = p.pd;
    const double tauCubed = tau * tau * tau;
    const double reduced = 1 - tau / t;
    const double a = std::sqrt(t / (fourPiDispersion * pd * tauCubed));
    const double b = t * (reduced * reduced) / (4 * pd * tau);
    const double lambda = p.decayConstant;
    const double decay = lambda * tau;
    static const double atBound = std::exp(-exponentBound);
    const bool bHeld = !(b < exponentBound);
    const double eB = bHeld ? atBound : std::exp(-b);
    const bool lHeld = !(decay < exponentBound);
    const double eL = decayFactor;
    const double da = -1.5 * a / tau;
    const double db = bHeld ? 0.0 : (tau * tau - t * t) / (4 * pd * t * tau * tau);
    const double dl = lHeld ? 0.0 : lambda;
    DispersionSlopeNode n;
    if (decay + b < exponentBound) {
        n.value.decayed = a * (eB * eL);
        n.slope.decayed = n.value.decayed * (-1.5 / tau - db - dl);
    } else {
        n.value.decayed = a * atBound;
        n.slope.decayed = da * atBound;
    }
    n.value.helium = a * eB * (1 - eL) / heliumConversion;
    n.slope.helium = (da * eB * (1 - eL) - a * db * eB * (1 - eL) + a * eB * dl * eL) / heliumConversion;
    return n;
}

// gaussLegendre10 of both integrands over [a, b] and of their derivatives:
// the slope of the rule under a shift of the interval, which the classic run
// takes by a central difference of two shifted rules.
DispersionSlopeNode dispersionQuadratureWithSlope(const ModelParameters& p, double a, double b, const NodeDecay& f) {
    using gauss_legendre_10::nodeFactor;
    using gauss_legendre_10::weightFactor;
    const double m = (a + b) * 0.5;
    const double r = b - a;
    const bool shared = f.apply && p.decayConstant * (b + r) < exponentBound;
    const double middle = shared ? std::exp(-(p.decayConstant * m)) : 0.0;
    const auto factor = [&](double tau, double offset) {
        return shared ? middle * offset : std::exp(-std::min(p.decayConstant * tau, exponentBound));
    };
    DispersionSlopeNode sum{{0, 0}, {0, 0}};
    for (int k = 0; k < 5; ++k) {
        const double d = r * nodeFactor[k];
        const DispersionSlopeNode upper = dispersionSlopeNode(p, m + d, factor(m + d, f.up[k]));
        const DispersionSlopeNode lower = dispersionSlopeNode(p, m - d, factor(m - d, f.down[k]));
        const double w = weightFactor[k];
        const double pairDecayed = (upper.value.decayed + lower.value.decayed) * w;
        const double pairHelium = (upper.value.helium + lower.value.helium) * w;
        sum.value.decayed = k == 0 ? pairDecayed : pairDecayed + sum.value.decayed;
        sum.value.helium = k == 0 ? pairHelium : pairHelium + sum.value.helium;
        sum.slope.decayed += (upper.slope.decayed + lower.slope.decayed) * w;
        sum.slope.helium += (upper.slope.helium + lower.slope.helium) * w;
    }
    return {{sum.value.decayed * r, sum.value.helium * r}, {sum.slope.decayed * r, sum.slope.helium * r}};
}

// gaussLegendre10 of both integrands over [a, b] in one pass over the nodes,
// with the rule's operations in its order.
DispersionNode dispersionQuadrature(const ModelParameters& p, double a, double b, const NodeDecay& f) {
    using gauss_legendre_10::nodeFactor;
    using gauss_legendre_10::weightFactor;
    const double m = (a + b) * 0.5;
    const double r = b - a;
    const bool shared = f.apply && p.decayConstant * (b + r) < exponentBound;
    const double middle = shared ? std::exp(-(p.decayConstant * m)) : 0.0;
    const auto factor = [&](double tau, double offset) {
        return shared ? middle * offset : std::exp(-std::min(p.decayConstant * tau, exponentBound));
    };
    double sumDecayed = 0, sumHelium = 0;
    for (int k = 0; k < 5; ++k) {
        const double d = r * nodeFactor[k];
        const DispersionNode upper = dispersionNode(p, m + d, factor(m + d, f.up[k]));
        const DispersionNode lower = dispersionNode(p, m - d, factor(m - d, f.down[k]));
        const double pairDecayed = (upper.decayed + lower.decayed) * weightFactor[k];
        const double pairHelium = (upper.helium + lower.helium) * weightFactor[k];
        sumDecayed = k == 0 ? pairDecayed : pairDecayed + sumDecayed;
        sumHelium = k == 0 ? pairHelium : pairHelium + sumHelium;
    }
    return {sumDecayed * r, sumHelium * r};
}

// Sum of c(i) w[j - i] over i = first ... last, in four interleaved partial sums:
// the order differs from the classic loop's, which moves the result by a few
// units in the last place of the sum of the magnitudes.
// The sums below run in lanes of partial sums, each in its own order, so
// wider vector units compute them side by side to the same bits: each is
// built for AVX2 too and the processor's best taken at load time (GCC
// function multiversioning; no FMA, which would round differently).
#define ZORVEK_LANES __attribute__((target_clones("avx2", "default")))

ZORVEK_LANES double laggedSum(const double* c, const double* w, int j, int first, int last) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int i = first;
    for (; i + 3 <= last; i += 4) {
        s0 = s0 + c[i] * w[j - i];
        s1 = s1 + c[i + 1] * w[j - i - 1];
        s2 = s2 + c[i + 2] * w[j - i - 2];
        s3 = s3 + c[i + 3] * w[j - i - 3];
    }
    for (; i <= last; ++i) s0 = s0 + c[i] * w[j - i];
    return (s0 + s1) + (s2 + s3);
}

// The four sums of a ratio on a drifting grid in one pass: sum of c(i) times
// each of the four weights of lag j - i (weights stored four to a lag), two
// input steps at a time in two sets of partial sums. Each of the four sums
// keeps its own order, so the four lanes may be computed side by side.
struct FourSums {
    double first = 0, second = 0, firstSlope = 0, secondSlope = 0;
};
ZORVEK_LANES FourSums laggedSums(const double* c, const double* w4, int j, int first, int last) {
    double a0 = 0, b0 = 0, c0 = 0, d0 = 0, a1 = 0, b1 = 0, c1 = 0, d1 = 0;
    int i = first;
    for (; i + 1 <= last; i += 2) {
        const double x0 = c[i], x1 = c[i + 1];
        const double* w = w4 + 4 * (j - i);
        const double* v = w4 + 4 * (j - i - 1);
        a0 = a0 + x0 * w[0];
        b0 = b0 + x0 * w[1];
        c0 = c0 + x0 * w[2];
        d0 = d0 + x0 * w[3];
        a1 = a1 + x1 * v[0];
        b1 = b1 + x1 * v[1];
        c1 = c1 + x1 * v[2];
        d1 = d1 + x1 * v[3];
    }
    if (i <= last) {
        const double x0 = c[i];
        const double* w = w4 + 4 * (j - i);
        a0 = a0 + x0 * w[0];
        b0 = b0 + x0 * w[1];
        c0 = c0 + x0 * w[2];
        d0 = d0 + x0 * w[3];
    }
    return {a0 + a1, b0 + b1, c0 + c1, d0 + d1};
}

// The two sums of a tracer on a drifting grid in one pass (weight and slope
// stored two to a lag), in the manner of laggedSums.
struct TwoSums {
    double weight = 0, slope = 0;
};
ZORVEK_LANES TwoSums laggedPairSums(const double* c, const double* w2, int j, int first, int last) {
    double a0 = 0, b0 = 0, a1 = 0, b1 = 0;
    int i = first;
    for (; i + 1 <= last; i += 2) {
        const double x0 = c[i], x1 = c[i + 1];
        const double* w = w2 + 2 * (j - i);
        const double* v = w2 + 2 * (j - i - 1);
        a0 = a0 + x0 * w[0];
        b0 = b0 + x0 * w[1];
        a1 = a1 + x1 * v[0];
        b1 = b1 + x1 * v[1];
    }
    if (i <= last) {
        const double* w = w2 + 2 * (j - i);
        a0 = a0 + c[i] * w[0];
        b0 = b0 + c[i] * w[1];
    }
    return {a0 + a1, b0 + b1};
}

// std::lower_bound over v[first ... last - 1], a grid of nearly equal steps
// 1 / perStep that does not decrease: the first index whose value is not
// below x (last if none). Started at the index the step predicts and walked
// from there to the same index, without the unpredictable branches of a
// bisection; a value the prediction cannot take (not finite) is bisected.
int gridLowerBound(const std::vector<double>& v, int first, int last, double x, double perStep) {
    if (first >= last) return first;
    const double offset = (x - v[at(first)]) * perStep;
    if (!std::isfinite(offset) || !(perStep > 0)) {
        return static_cast<int>(std::lower_bound(v.begin() + first, v.begin() + last, x) - v.begin());
    }
    int g = first + static_cast<int>(std::clamp(offset, 0.0, static_cast<double>(last - first)));
    while (g > first && !(v[at(g - 1)] < x)) --g;
    while (g < last && v[at(g)] < x) ++g;
    return g;
}

bool lagsApply(const InputHeader& header, const InputFunction& input, const ModelParameters& p, int n) {
    const double values[] = {header.inputStartTime, header.timeStep, p.meanTransitTime, p.pistonDelay,
                             p.decayConstant,       p.epmRate,       p.epmFactor,       p.eta,
                             p.pd};
    for (double v : values)
        if (!std::isfinite(v)) return false;
    if (!(header.timeStep > 0) || !(p.meanTransitTime > 0)) return false;
    if (p.model == Model::Dispersion && !(p.pd > 0)) return false;
    for (int i = 1; i <= n; ++i)
        if (!std::isfinite(input.inputConcentration(i))) return false;
    return true;
}

int firstSearchIndex(const InputHeader& header) { return isStableIsotope(header.tracerCode) ? leadInSteps + 1 : 1; }

}  // namespace

void SparseRun::prepare(const TracerData& tracer, const ModelPoint& point) {
    tracer_ = &tracer;
    params_ = classicParameters(point, tracer);
    const InputHeader& header = tracer.header;
    const double code = header.tracerCode;
    n_ = tracer.input.stepCount;
    const int n = n_;
    dispersion_ = point.model == FitModel::Dispersion;
    linear_ = point.model == FitModel::LinearPiston;
    pistonFlow_ = point.model == FitModel::PistonFlow;
    helium_ = code == TracerKind::Helium;
    ratio_ = code == TracerKind::HeliumTritium;
    aligns_ = needsAlignment(params_);
    full_ = !linear_ && !pistonFlow_ && !lagsApply(header, tracer.input, params_, n);
    // The exponential-piston sums are those of the geometric recursion.
    if (!dispersion_ && !linear_ && !pistonFlow_ && !epmGeometricApplies(params_)) full_ = true;

    // 1. The model grid as the classic run accumulates it, and the listed axis.
    const double t0 = header.inputStartTime;
    const double dt = header.timeStep;
    const double tp = params_.pistonDelay;
    const std::size_t size = at(n) + 2;
    perStep_ = 1 / dt;
    // Indices 1 ... n are all written below; the arrays are kept from one
    // evaluation to the next and only their ends cleared.
    for (std::vector<double>* axis : {&modelTime_, &mid_, &out_}) {
        axis->resize(size);
        axis->front() = axis->back() = 0;
    }
    if (full_) {
        RunSet runs;
        runs.tValues(1) = point.t;
        ModelParameters p = params_;
        computeRun(header, tracer.input, p, runs, 1);
        fullSeries_.assign(size, 0.0);
        for (int j = 1; j <= n; ++j) {
            modelTime_[at(j)] = runs.modelTime(j);
            fullSeries_[at(j)] = runs.cOut(1)(j);
        }
    } else if (linear_) {
        for (int j = 1; j <= n; ++j) modelTime_[at(j)] = j * dt + t0 + tp - dt;
    } else {
        modelTime_[1] = pistonFlow_ ? t0 + params_.meanTransitTime : t0 + tp;
        for (int j = 2; j <= n; ++j) modelTime_[at(j)] = modelTime_[at(j - 1)] + dt;
    }
    const bool stable = isStableIsotope(code);
    for (int j = 1; j <= n; ++j) {
        mid_[at(j)] = stable ? modelTime_[at(j)] - leadInSteps : modelTime_[at(j)] + dt / 2;
        out_[at(j)] = pistonFlow_ ? mid_[at(j)] - params_.meanTransitTime : mid_[at(j)] - tp;
    }

    // 2. Which model-grid values the fit reads: the largest index sets how
    // many lag weights are needed.
    rawValue_.resize(size);  // read only where rawKnown_ is set
    rawKnown_.assign(size, 0);
    int largest = 1;
    const auto need = [&](int k) {
        if (k < 1 || k > n) return;
        if (!aligns_) {
            largest = std::max(largest, k);
            return;
        }
        const double x = out_[at(k)];
        const int below = gridLowerBound(mid_, 1, n + 1, x, perStep_) - 1;
        largest = std::max(largest, std::min(below + 1, n));
    };
    const int m = n - 1;
    need(m);
    need(m - 1);
    const int k0 = firstSearchIndex(header);
    // The listed period of this run, on its own axis.
    const int firstListed = tracer.input.firstOutputIndex;
    const double periodStart = firstListed >= 1 && firstListed <= n ? out_[at(firstListed)] : -HUGE_VAL;
    const double periodEnd = m >= 1 ? out_[at(m)] : HUGE_VAL;
    inPeriod_.assign(tracer.used.size(), 1);
    for (std::size_t o = 0; o < tracer.used.size(); ++o) {
        const double tob = tracer.observations[at(tracer.used[o])].time;
        inPeriod_[o] = tob >= periodStart && tob <= periodEnd ? 1 : 0;
    }
    for (int idx : tracer.used) {
        const double tob = tracer.observations[at(idx)].time;
        const int q = gridLowerBound(out_, k0, m + 1, tob, perStep_);
        need(q);
        need(q - 1);
    }
    lagCount_ = std::min(largest, n - 1);

    if (full_ || pistonFlow_) return;
    if (linear_) {
        prepareLinear();
    } else {
        prepareLags();
    }
}

void SparseRun::prepareLags() {
    const InputHeader& header = tracer_->header;
    const double t0 = header.inputStartTime;
    const double dt = header.timeStep;
    const double tp = params_.pistonDelay;
    const int n = n_;
    const std::size_t size = at(n) + 1;

    // Drift of each output step's intervals from the exact grid.
    start_.resize(size);
    drift_.resize(size);
    for (std::size_t j = 0; j < std::min<std::size_t>(2, size); ++j) start_[j] = drift_[j] = 0;
    bool drifts = false;
    for (int j = 2; j <= n; ++j) {
        start_[at(j)] = modelTime_[at(j)] - t0 - tp;
        drift_[at(j)] = start_[at(j)] - (j - 1) * dt;
        drifts |= drift_[at(j)] != 0;
    }
    drifts_ = drifts;

    // Exponential-piston: the sums of every output step by the geometric
    // recursion, after the leading lags formed pair by pair, as computeRun
    // forms them (models/geometric_lags.hpp); O(N) whatever the number of
    // observations.
    if (!dispersion_) {
        const int pairs = epmPairPrefix(params_, helium_, ratio_, dt, lagCount_);
        pairLags_.clear();
        for (int k = 1; k <= pairs; ++k) pairLags_.push_back(k);
        epmSums_.form(params_, helium_, ratio_, dt, pairs, tracer_->input.inputConcentration.data(), n);
        fourWeights_.clear();
        twoWeights_.clear();
        return;
    }

    // Weights of lags 1 ... lagCount, and their slopes when the grid drifts.
    first_.assign(size, 0.0);
    second_.assign(size, 0.0);
    if (drifts_) {
        firstSlope_.assign(size, 0.0);
        secondSlope_.assign(size, 0.0);
    }
    pairLags_.clear();
    const bool epmHelium = !dispersion_ && helium_;
    const auto scaledFirst = [&](double w) { return epmHelium ? w / heliumConversion : w; };
    const auto scaledSecond = [&](double w) { return !dispersion_ ? w / heliumConversion : w; };
    // The exponential-piston weights of neighbouring lags share an
    // exponential (the end of one interval is the start of the next, formed
    // by the same product), so each is formed once. Their slopes with respect
    // to a shift of the interval are exact: a shift h multiplies the decayed
    // weight by exp(-K h) and the undecayed one by exp(-ETA h / T).
    const double lambdaRate = params_.epmRate;
    const double undecayedRate = params_.eta / params_.meanTransitTime;
    double decayedStart = 0, undecayedStart = 0;
    const double h = dt * slopeShift;
    // Dispersion: the spread of the distribution, T sqrt(2 PD), in steps.
    const bool wide = dispersion_ && params_.meanTransitTime * std::sqrt(2 * params_.pd) >= wideDistribution * dt;
    DispersionNode startNode{0, 0};  // the integrands vanish at a transit time of 0
    if (!dispersion_) {
        decayedStart = std::exp(-std::min(params_.epmRate * (0 * dt), exponentBound));
        undecayedStart = std::exp(-std::min(params_.eta * (0 * dt) / params_.meanTransitTime, exponentBound));
    }
    // The late tail of a narrow distribution. Past T the dispersion exponent
    // T (1 - tau/T)^2 / (4 PD tau) grows and its factor sqrt(T / (4 pi PD
    // tau^3)) falls; once every node of a lag (and of its shifted copies)
    // has the exponent held at its bound, each later weight is below that
    // factor times exp(-500) times the step. When all of them together,
    // times the spread of the input, are below 1e-40 of the largest weight
    // already formed, they move no output beyond rounding and are left out.
    // The exponential-piston weights past both exponents' bounds are exactly
    // zero (the same exp(-500) at both ends of the interval).
    const double t = params_.meanTransitTime;
    const double inputSpread = dispersion_ ? spreadOfInput() : 0.0;
    static const double atBound = std::exp(-exponentBound);
    double largestFirst = 0, largestSecond = 0;
    const int formed = lagCount_;
    const NodeDecay decay = dispersion_ ? nodeDecay(params_, dt) : NodeDecay{};
    for (int k = 1; k <= formed; ++k) {
        const double a = (k - 1) * dt;
        const double b = k * dt;
        if (dispersion_ && inputSpread > 0 && a - h > t) {
            const double tau = a - h;
            const double reduced = 1 - tau / t;
            const double exponent = t * (reduced * reduced) / (4 * params_.pd * tau);
            const double factor = std::sqrt(t / (fourPiDispersion * params_.pd * tau * tau * tau));
            const double tail = (n + 1) * factor * atBound * (dt + 2 * h) * inputSpread;
            if (exponent >= exponentBound && !(tail >= 1e-40 * largestFirst) &&
                (!ratio_ || !(tail >= 1e-40 * largestSecond))) {
                lagCount_ = k - 1;
                break;
            }
        }
        if (!dispersion_ && k > 1 && params_.epmRate * a >= exponentBound && params_.eta * a / t >= exponentBound) {
            lagCount_ = k - 1;
            break;
        }
        double w1 = 0, w2 = 0, slope1 = 0, slope2 = 0;
        if (dispersion_ && drifts_ && !wide) {
            // The slope of the quadrature itself, from the derivatives of the
            // integrands at its nodes: for a distribution a few steps wide
            // the integrand's values at the ends differ from it by the
            // quadrature error of the derivative.
            const DispersionSlopeNode q = dispersionQuadratureWithSlope(params_, a, b, decay);
            w1 = helium_ ? q.value.helium : q.value.decayed;
            w2 = ratio_ ? q.value.helium : 0.0;
            slope1 = helium_ ? q.slope.helium : q.slope.decayed;
            slope2 = ratio_ ? q.slope.helium : 0.0;
        } else if (dispersion_) {
            const DispersionNode q = dispersionQuadrature(params_, a, b, decay);
            w1 = helium_ ? q.helium : q.decayed;
            w2 = ratio_ ? q.helium : 0.0;
            if (drifts_) {
                // A distribution many steps wide is integrated over one step
                // to rounding: the slope of the quadrature is that of the
                // integral, the integrand at the interval's end minus at its start.
                const DispersionNode end = dispersionNode(params_, b);
                slope1 = helium_ ? end.helium - startNode.helium : end.decayed - startNode.decayed;
                slope2 = ratio_ ? end.helium - startNode.helium : 0.0;
                startNode = end;
            }
        } else {
            const double decayedEnd = std::exp(-std::min(params_.epmRate * b, exponentBound));
            const double undecayedEnd = std::exp(-std::min(params_.eta * b / params_.meanTransitTime, exponentBound));
            const double w = (decayedStart - decayedEnd) * params_.epmFactor;
            const double u = undecayedStart - undecayedEnd;
            w1 = helium_ ? u - w : w;
            w2 = ratio_ ? u - w : 0.0;
            const bool byPair = formedByPair(params_, helium_, ratio_, a, b, decayedStart, decayedEnd,
                                             undecayedStart, undecayedEnd, w1, w2);
            decayedStart = decayedEnd;
            undecayedStart = undecayedEnd;
            if (byPair) {
                pairLags_.push_back(k);
                continue;
            }
            if (drifts_) {
                const double dw = -lambdaRate * w;
                const double du = -undecayedRate * u;
                slope1 = helium_ ? du - dw : dw;
                slope2 = ratio_ ? du - dw : 0.0;
            }
        }
        first_[at(k)] = scaledFirst(w1);
        second_[at(k)] = scaledSecond(w2);
        largestFirst = std::max(largestFirst, std::fabs(first_[at(k)]));
        largestSecond = std::max(largestSecond, std::fabs(second_[at(k)]));
        if (drifts_) {
            firstSlope_[at(k)] = scaledFirst(slope1);
            secondSlope_[at(k)] = scaledSecond(slope2);
        }
    }
    // The four weights of each lag side by side, for the sums of a ratio on a drifting grid.
    fourWeights_.clear();
    twoWeights_.clear();
    if (!ratio_ && drifts_) {
        twoWeights_.assign(2 * size, 0.0);
        for (int k = 1; k <= lagCount_; ++k) {
            twoWeights_[2 * at(k)] = first_[at(k)];
            twoWeights_[2 * at(k) + 1] = firstSlope_[at(k)];
        }
    }
    if (ratio_ && drifts_) {
        fourWeights_.assign(4 * size, 0.0);
        for (int k = 1; k <= lagCount_; ++k) {
            double* w = fourWeights_.data() + 4 * k;
            w[0] = first_[at(k)];
            w[1] = second_[at(k)];
            w[2] = firstSlope_[at(k)];
            w[3] = secondSlope_[at(k)];
        }
    }
}

double SparseRun::spreadOfInput() const {
    // Largest over smallest input magnitude; 0 (no tail is left out) when an
    // input value is 0.
    const Array1<double>& cin = tracer_->input.inputConcentration;
    double low = HUGE_VAL, high = 0;
    for (int i = 1; i <= n_; ++i) {
        const double c = std::fabs(cin(i));
        low = std::min(low, c);
        high = std::max(high, c);
    }
    return low > 0 ? high / low : 0.0;
}

void SparseRun::prepareLinear() {
    const double dt = tracer_->header.timeStep;
    const double tp = params_.pistonDelay;
    const double lambda = params_.decayConstant;
    const int steps = std::min(linearStepCount(params_, dt), n_);
    const double u = params_.eta * dt * halfStep / params_.meanTransitTime;
    const int formed = std::max(0, std::min(steps, lagCount_ + 1));
    first_.assign(at(formed) + 1, 0.0);   // decayed weight of each step
    second_.assign(at(formed) + 1, 0.0);  // undecayed minus decayed
    for (int i = 1; i <= formed; ++i) {
        const double tau = i * dt - dt / 2 + tp;
        const double w = u * std::exp(-std::min(lambda * tau, exponentBound));
        first_[at(i)] = w;
        second_[at(i)] = u - w;
    }
    lagCount_ = steps;  // steps of the run; the weights are formed up to `formed`
}

double SparseRun::raw(int index) {
    if (index < 1 || index > n_) return 0.0;
    if (rawKnown_[at(index)]) return rawValue_[at(index)];
    const Array1<double>& cin = tracer_->input.inputConcentration;
    double value = 0;
    if (full_) {
        value = fullSeries_[at(index)];
    } else if (pistonFlow_) {
        if (index < n_) {
            const double e = std::exp(-(params_.decayConstant * params_.meanTransitTime));
            if (helium_) {
                value = cin(index) * (1 - e) / heliumConversion;
            } else if (ratio_) {
                value = e == 0 ? HUGE_VAL : (1 - e) / (heliumConversion * e);
            } else {
                value = cin(index) * e;
            }
        }
    } else if (linear_) {
        // Output j adds input step j - i + 1 with the weight of step i, i increasing.
        const int j = index;
        const int last = std::min(lagCount_, j);
        double s = 0, hs = 0;
        for (int i = 1; i <= last; ++i) {
            const double c = cin(j - i + 1);
            const double w = first_[at(i)];
            const double l = second_[at(i)];
            if (helium_) {
                s = s + c * l / heliumConversion;
            } else {
                s = s + c * w;
            }
            if (ratio_) hs = hs + c * l / heliumConversion;
        }
        value = ratio_ ? heliumTritiumRatio(hs, s) : s;
    } else if (!dispersion_ && index < n_) {
        // The geometric sums of output step j = index + 1 and its lags formed pair by pair.
        const int j = index + 1;
        double s = 0, hs = 0;
        epmSums_.at(j, drift_[at(j)], s, hs);
        addPairLags(j, s, hs);
        value = ratio_ ? heliumTritiumRatio(hs, s) : s;
    } else if (index < n_) {
        // Output step j = index + 1 over its input steps i = 1 ... j - 1, in order.
        const int j = index + 1;
        const double* w1 = first_.data();
        const double* w2 = second_.data();
        const double* c = cin.data() - 1;  // c[i] is cin(i)
        const double d = drift_[at(j)];
        // Lags beyond lagCount_ carry no weight (see prepareLags).
        const int from = std::max(1, j - lagCount_);
        double s = 0, hs = 0;
        if (!fourWeights_.empty()) {
            const FourSums sums = laggedSums(c, fourWeights_.data(), j, from, index);
            s = sums.first;
            hs = sums.second;
            if (d != 0) {
                s = s + d * sums.firstSlope;
                hs = hs + d * sums.secondSlope;
            }
        } else if (!twoWeights_.empty() && d != 0) {
            const TwoSums sums = laggedPairSums(c, twoWeights_.data(), j, from, index);
            s = sums.weight + d * sums.slope;
        } else {
            s = laggedSum(c, w1, j, from, index);
            hs = ratio_ ? laggedSum(c, w2, j, from, index) : 0.0;
            if (d != 0) {
                s = s + d * laggedSum(c, firstSlope_.data(), j, from, index);
                if (ratio_) hs = hs + d * laggedSum(c, secondSlope_.data(), j, from, index);
            }
        }
        addPairLags(j, s, hs);
        value = ratio_ ? heliumTritiumRatio(hs, s) : s;
    }
    rawKnown_[at(index)] = 1;
    rawValue_[at(index)] = value;
    return value;
}

void SparseRun::addPairLags(int j, double& s, double& hs) const {
    // The lags set aside, pair by pair with the interval of the classic loop, lags increasing.
    const Array1<double>& cin = tracer_->input.inputConcentration;
    const double dt = tracer_->header.timeStep;
    const bool epmHelium = !dispersion_ && helium_;
    for (int k : pairLags_) {
        const int i = j - k;
        if (i < 1) break;
        const double a = start_[at(j)] - i * dt;
        const double b = start_[at(j)] - (i - 1) * dt;
        double p1 = 0, p2 = 0;
        intervalWeights(params_, dispersion_, helium_, ratio_, a, b, p1, p2);
        s = s + (epmHelium ? cin(i) * p1 / heliumConversion : cin(i) * p1);
        if (ratio_) hs = hs + (!dispersion_ ? cin(i) * p2 / heliumConversion : cin(i) * p2);
    }
}

double SparseRun::aligned(int k) {
    if (!aligns_) return raw(k);
    const int n = n_;
    const double x = out_[at(k)];
    const int below = gridLowerBound(mid_, 1, n + 1, x, perStep_) - 1;
    if (below < n && mid_[at(below + 1)] == x) return raw(below + 1);
    if (below >= 1 && below < n) {
        const int j = below;
        const double cj = raw(j);
        const double cn = raw(j + 1);
        return cj + (cn - cj) * (x - mid_[at(j)]) / (mid_[at(j + 1)] - mid_[at(j)]);
    }
    return 0.0;
}

double SparseRun::listed(int k, double beta) {
    const double c = aligned(k);
    const InputFunction& in = tracer_->input;
    if (k >= in.firstOutputIndex && k <= in.stepCount - 1) return c * (1 - beta) + beta * tracer_->cBeta;
    return c;
}

void SparseRun::modelValues(double beta, std::vector<double>& cth) {
    const TracerData& tracer = *tracer_;
    const int m = n_ - 1;
    const int k0 = firstSearchIndex(tracer.header);
    cth.resize(tracer.used.size());

    // The extrapolated point m + 1 beyond the listed period.
    double endTime = out_[at(m + 1)];
    double endValue = 0;
    if (m >= 2) {
        endTime = 2 * out_[at(m)] - out_[at(m - 1)];
        endValue = 2 * listed(m, beta) - listed(m - 1, beta);
    } else if (m == 1) {
        endTime = out_[1];
        endValue = listed(1, beta);
    }
    const auto time = [&](int k) { return k == m + 1 ? endTime : out_[at(k)]; };
    const auto value = [&](int k) { return k == m + 1 ? endValue : listed(k, beta); };

    for (std::size_t o = 0; o < tracer.used.size(); ++o) {
        const double tob = tracer.observations[at(tracer.used[o])].time;
        double c = endValue;
        if (k0 <= m) {
            // First index of k0 ... m + 1 whose time is not below tob.
            int q = gridLowerBound(out_, k0, m + 1, tob, perStep_);
            if (q == m + 1 && !(endTime >= tob)) q = m + 2;
            if (q <= m && time(q) == tob) {
                c = value(q);
            } else if (q > k0 && q <= m + 1 && time(q) > tob) {
                const double ca = value(q - 1);
                const double cb = value(q);
                c = ca + (cb - ca) * (tob - time(q - 1)) / (time(q) - time(q - 1));
            }
        }
        cth[o] = c;
    }
    // The memo is valid for this run only; mark it empty for the next beta.
}

RunSeries classicSeries(const TracerData& tracer, const ModelPoint& point) {
    ModelParameters p = classicParameters(point, tracer);
    RunSet runs;
    runs.runCount = 1;
    runs.tValues(1) = point.t;
    computeRun(tracer.header, tracer.input, p, runs, 1);
    return runSeries(tracer.header, tracer.input, p, runs, 1);
}

}  // namespace zorvek::calibration
