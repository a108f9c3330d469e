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
#include <cstring>

#include "models/dispersion_lags.hpp"
#include "models/geometric_lags.hpp"
#include "models/kernels/lane_sums.hpp"
#include "models/output_concentration.hpp"
#include "models/time_axis.hpp"
#include "models/tracer_weights.hpp"
#include "models/weights.hpp"
#include "models/run_series.hpp"

namespace zorvek::calibration {

namespace {

using kernels::blockDoubles;
using kernels::FourSums;
using kernels::TwoSums;

constexpr double slopeShift = 1.0 / 16777216.0;           // 2^-24, as computeRun

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The exponential-piston weights of the transit-time interval [a, b] after
// the delay, as the classic run forms them: the tracer's (or the ratio's
// tritium) weight and the ratio's helium weight; helium weights still
// undivided by 4.01.
void intervalWeights(const ModelParameters& p, bool helium, bool ratio, double a, double b, double& first,
                     double& second) {
    const EpmWeights w = epmIntervalWeights(p, a, b);
    first = helium ? w.u - w.w : w.w;
    second = ratio ? w.u - w.w : 0.0;
}

// The ratio of a step from its four sums and its drift d.
double ratioValue(const FourSums& sums, double d) {
    double s = sums.first, hs = sums.second;
    if (d != 0) {
        s = s + d * sums.firstSlope;
        hs = hs + d * sums.secondSlope;
    }
    return heliumTritiumRatio(hs, s);
}

// std::lower_bound over v(first) ... v(last - 1), a grid of nearly equal
// steps 1 / perStep that does not decrease: the first index whose value is
// not below x (last if none). Started at the index the step predicts and
// walked from there to the same index, without the unpredictable branches of
// a bisection; a value the prediction cannot take (not finite) is bisected.
template <class Axis>
int gridLowerBound(const Axis& v, int first, int last, double x, double perStep) {
    if (first >= last) return first;
    const double offset = (x - v(first)) * perStep;
    if (!std::isfinite(offset) || !(perStep > 0)) {
        int low = first, count = last - first;
        while (count > 0) {
            const int half = count / 2;
            if (v(low + half) < x) {
                low += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return low;
    }
    int g = first + static_cast<int>(std::clamp(offset, 0.0, static_cast<double>(last - first)));
    while (g > first && !(v(g - 1) < x)) --g;
    while (g < last && v(g) < x) ++g;
    return g;
}

bool lagsApply(const InputHeader& header, const InputFunction& input, const ModelParameters& p, int n,
               bool inputFinite) {
    const double values[] = {header.inputStartTime, header.timeStep, p.meanTransitTime, p.pistonDelay,
                             p.decayConstant,       p.epmRate,       p.epmFactor,       p.eta,
                             p.pd};
    for (double v : values)
        if (!std::isfinite(v)) return false;
    if (!(header.timeStep > 0) || !(p.meanTransitTime > 0)) return false;
    if (p.model == Model::Dispersion && !(p.pd > 0)) return false;
    if (inputFinite) return true;
    for (int i = 1; i <= n; ++i)
        if (!std::isfinite(input.inputConcentration(i))) return false;
    return true;
}

int firstSearchIndex(const InputHeader& header) { return isStableIsotope(header.tracerCode) ? leadInSteps + 1 : 1; }

}  // namespace

bool SparseRun::finiteInput(const TracerData& tracer) {
    for (int i = 1; i <= tracer.input.stepCount; ++i)
        if (!std::isfinite(tracer.input.inputConcentration(i))) return false;
    return true;
}

void SparseRun::prepare(const TracerData& tracer, const ModelPoint& point, DispersionLagCache* lags,
                        bool inputFinite) {
    tracer_ = &tracer;
    if (lags == nullptr) ownLags_.reset(false);
    lags_ = lags != nullptr ? lags : &ownLags_;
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
    full_ = !linear_ && !pistonFlow_ && !lagsApply(header, tracer.input, params_, n, inputFinite);
    // The exponential-piston sums are those of the geometric recursion.
    if (!dispersion_ && !linear_ && !pistonFlow_ && !epmGeometricApplies(params_)) full_ = true;

    // 1. The model grid as the classic run accumulates it, and the listed
    // axis: formed where read (modelTime, mid, out).
    t0_ = header.inputStartTime;
    dt_ = header.timeStep;
    tp_ = params_.pistonDelay;
    // mid: the step's middle, or for a stable tracer its time less the
    // lead-in; out: mid less the delay.
    midShift_ = midShift(isStableIsotope(code), dt_);
    outShift_ = pistonFlow_ ? params_.meanTransitTime : tp_;
    const std::size_t size = at(n) + 2;
    perStep_ = 1 / dt_;
    if (full_) {
        RunSet runs;
        runs.tValues(1) = point.t;
        ModelParameters p = params_;
        computeRun(header, tracer.input, p, runs, 1);
        fullSeries_.assign(size, 0.0);
        std::vector<double> times(size, 0.0);
        for (int j = 1; j <= n; ++j) {
            times[at(j)] = runs.modelTime(j);
            fullSeries_[at(j)] = runs.cOut(1)(j);
        }
        axis_.assign(times, n);
    } else if (!linear_) {
        axis_.form(pistonFlow_ ? t0_ + params_.meanTransitTime : t0_ + tp_, dt_, n);
    }
    straight_ = !linear_ && axis_.straight();
    if (straight_) {
        firstTime_ = axis_.first();
        increment_ = axis_.increment();
    }

    // 2. Which model-grid values the fit reads: the largest index sets how
    // many lag weights are needed. The memos of the last preparation are
    // void from here on (a new stamp; all of them cleared when it wraps).
    for (std::vector<unsigned>* stamps : {&rawStamp_, &alignedStamp_, &belowStamp_}) stamps->resize(size);
    rawValue_.resize(size);
    alignedValue_.resize(size);
    below_.resize(size);
    if (++stamp_ == 0) {
        for (std::vector<unsigned>* stamps : {&rawStamp_, &alignedStamp_, &belowStamp_})
            std::fill(stamps->begin(), stamps->end(), 0u);
        stamp_ = 1;
        wideStamp_ = 0;
    }
    int largest = 1;
    // The model-grid values each listed index k reads (raw(k), or the two
    // around its time when aligned), gathered where they are formed all at
    // once: by the exponential piston's recursion, which forms just those
    // (with the listed values aligned from them), and by the ratio's passes
    // of several steps on a drifting grid.
    reads_.clear();
    epmListed_.clear();
    const bool epm = !dispersion_ && !linear_ && !pistonFlow_ && !full_;
    const bool gather = epm || (dispersion_ && ratio_ && !full_);
    const auto read = [this](int index) {
        if (index >= 1 && index < n_ && (reads_.empty() || reads_.back() != index)) reads_.push_back(index);
    };
    const auto need = [&](int k) __attribute__((always_inline)) {
        if (k < 1 || k > n) return;
        const int below = aligns_ ? midBelow(k) : k - 1;
        largest = std::max(largest, std::min(below + 1, n));
        if (!gather) return;
        if (aligns_) {
            read(below);
            if (epm && (epmListed_.empty() || epmListed_.back().k != k)) epmListed_.push_back({k, below});
        }
        read(below + 1);
    };
    const int m = n - 1;
    const int k0 = firstSearchIndex(header);
    // The listed period of this run, on its own axis.
    const int firstListed = tracer.input.firstOutputIndex;
    const double periodStart = firstListed >= 1 && firstListed <= n ? out(firstListed) : -HUGE_VAL;
    const double periodEnd = m >= 1 ? out(m) : HUGE_VAL;
    const std::size_t used = tracer.used.size();
    inPeriod_.resize(used);
    observationIndex_.resize(used);
    const auto outAxis = [this](int k) { return out(k); };
    for (std::size_t o = 0; o < used; ++o) {
        const double tob = tracer.observations[at(tracer.used[o])].time;
        inPeriod_[o] = tob >= periodStart && tob <= periodEnd ? 1 : 0;
        const int q = gridLowerBound(outAxis, k0, m + 1, tob, perStep_);
        observationIndex_[o] = q;
        need(q - 1);
        need(q);
    }
    need(m - 1);
    need(m);
    // Each once, in increasing order.
    if (!std::is_sorted(reads_.begin(), reads_.end())) std::sort(reads_.begin(), reads_.end());
    reads_.erase(std::unique(reads_.begin(), reads_.end()), reads_.end());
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

    // Exponential-piston: the sums of every output step by the geometric
    // recursion, after the leading lags formed pair by pair, as computeRun
    // forms them (models/geometric_lags.hpp); O(N) whatever the number of
    // observations. The drift of an output step is formed where it is read.
    if (!dispersion_) {
        const int pairs = epmPairPrefix(params_, helium_, ratio_, dt, lagCount_);
        pairLags_.clear();
        for (int k = 1; k <= pairs; ++k) pairLags_.push_back(k);
        fourWeights_.clear();
        twoWeights_.clear();
        formEpmReads(pairs);
        return;
    }

    // Drift of each output step's intervals from the exact grid.
    start_.resize(size);
    drift_.resize(size);
    for (std::size_t j = 0; j < std::min<std::size_t>(2, size); ++j) start_[j] = drift_[j] = 0;
    bool drifts = false;
    for (int j = 2; j <= n; ++j) {
        start_[at(j)] = gridStart(modelTime(j), t0, tp);
        drift_[at(j)] = gridDrift(start_[at(j)], j, dt);
        drifts |= drift_[at(j)] != 0;
    }
    drifts_ = drifts;

    // Dispersion: weights of lags 1 ... lagCount, and their slopes when the
    // grid drifts; those of a ratio on a drifting grid straight into their
    // interleaved array (the only one its sums read).
    fourWeights_.clear();
    twoWeights_.clear();
    if (ratio_ && drifts_) {
        fourWeights_.assign(4 * size, 0.0);
    } else {
        first_.assign(size, 0.0);
        second_.assign(size, 0.0);
        if (drifts_) {
            firstSlope_.assign(size, 0.0);
            secondSlope_.assign(size, 0.0);
        }
    }
    pairLags_.clear();
    prepareDispersionLags(*lags_);
    packWeights();
}

void DispersionLagCache::require(const ModelParameters& p, double dt, int last, bool decayed, bool helium,
                                 bool slopes) {
    // Another parameter set or step, or integrands not yet formed: start anew.
    const bool sameRun = p.meanTransitTime == t_ && p.pd == pd_ && p.decayConstant == lambda_ && dt == dt_;
    if (!sameRun || (decayed && !decayedFormed_) || (helium && !heliumFormed_) || (slopes && !slopesFormed_)) {
        t_ = p.meanTransitTime;
        pd_ = p.pd;
        lambda_ = p.decayConstant;
        dt_ = dt;
        decayedFormed_ = decayed || both_;
        heliumFormed_ = helium || both_;
        slopesFormed_ = slopes;
        formed_ = 0;
    }
    if (last <= formed_) return;
    // Whole blocks of lags, so that later requests find their lags formed.
    constexpr int block = 64;
    const int upTo = (last + block - 1) / block * block;
    const std::size_t size = at(upTo) + 1;
    DispersionLagArrays out;
    if (decayedFormed_) {
        decayed_.resize(size);
        out.decayed = decayed_.data();
        if (slopesFormed_) {
            decayedSlope_.resize(size);
            out.decayedSlope = decayedSlope_.data();
        }
    }
    if (heliumFormed_) {
        helium_.resize(size);
        out.helium = helium_.data();
        if (slopesFormed_) {
            heliumSlope_.resize(size);
            out.heliumSlope = heliumSlope_.data();
        }
    }
    dispersionLagWeights(p, dt, formed_ + 1, upTo, out, LagExponentials::Lanes, &nodes_);
    formed_ = upTo;
}

void SparseRun::prepareDispersionLags(DispersionLagCache& lags) {
    const double dt = tracer_->header.timeStep;
    const int n = n_;
    const double t = params_.meanTransitTime;
    const double h = dt * slopeShift;
    // The late tail of a narrow distribution. Past T the dispersion exponent
    // T (1 - tau/T)^2 / (4 PD tau) grows and its factor sqrt(T / (4 pi PD
    // tau^3)) falls; once every node of a lag (and of its shifted copies)
    // has the exponent held at its bound, each later weight is below that
    // factor times exp(-500) times the step. When all of them together,
    // times the spread of the input, are below 1e-40 of the largest weight
    // already formed, they move no output beyond rounding and are left out.
    const double inputSpread = spreadOfInput();
    static const double atBound = std::exp(-exponentBound);
    // The exponent (T - tau)^2 / (4 PD T tau) is below tau / (4 PD T): up to
    // a tau a little short of 4 PD T times the bound no lag is in the tail,
    // and the test is not formed.
    const double open = 4 * params_.pd * t * exponentBound * (1 - 1e-9);
    const auto pastTail = [&](int k, double largestFirst, double largestSecond) {
        const double tau = (k - 1) * dt - h;
        if (!(inputSpread > 0 && tau > t) || tau < open) return false;
        const DispersionTerms terms = dispersionTerms(params_, tau);
        if (!(terms.b >= exponentBound)) return false;
        const double tail = (n + 1) * terms.a * atBound * (dt + 2 * h) * inputSpread;
        return !(tail >= 1e-40 * largestFirst) && (!ratio_ || !(tail >= 1e-40 * largestSecond));
    };
    // The weights of a tracer: helium, or the decayed tritium (and for the
    // ratio the helium too), formed by blocks of lags up to the tail.
    const bool decayed = !helium_;
    const bool helium = helium_ || ratio_;
    // The blocks of four lags of a ratio on a drifting grid, up to the one of lag n (zeros past the last lag).
    if (!fourWeights_.empty()) fourWeights_.resize(std::max(fourWeights_.size(), at(blockDoubles * (n / 4 + 1))), 0.0);
    constexpr int block = 64;
    const int formed = lagCount_;
    double largestFirst = 0, largestSecond = 0;
    for (int from = 1; from <= formed; from += block) {
        const int to = std::min(formed, from + block - 1);
        lags.require(params_, dt, to, decayed, helium, drifts_);
        const double* w1 = helium_ ? lags.helium() : lags.decayed();
        const double* w2 = lags.helium();
        const double* s1 = helium_ ? lags.heliumSlope() : lags.decayedSlope();
        const double* s2 = lags.heliumSlope();
        for (int k = from; k <= to; ++k) {
            if (pastTail(k, largestFirst, largestSecond)) {
                lagCount_ = k - 1;
                return;
            }
            largestFirst = std::max(largestFirst, std::fabs(w1[k]));
            if (ratio_) largestSecond = std::max(largestSecond, std::fabs(w2[k]));
            if (!fourWeights_.empty()) {
                kernels::packLag(fourWeights_.data(), k, w1[k], w2[k], s1[k], s2[k]);
                continue;
            }
            first_[at(k)] = w1[k];
            if (ratio_) second_[at(k)] = w2[k];
            if (drifts_) {
                firstSlope_[at(k)] = s1[k];
                if (ratio_) secondSlope_[at(k)] = s2[k];
            }
        }
    }
}

void SparseRun::packWeights() {
    // The weight and slope of each lag side by side, for the sums of a tracer on a drifting grid.
    if (ratio_ || !drifts_) return;
    const std::size_t size = at(n_) + 1;
    twoWeights_.assign(2 * size, 0.0);
    for (int k = 1; k <= lagCount_; ++k) {
        twoWeights_[2 * at(k)] = first_[at(k)];
        twoWeights_[2 * at(k) + 1] = firstSlope_[at(k)];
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
    const int steps = std::min(linearStepCount(params_, dt), n_);
    const double u = linearStepUndecayed(params_, dt);
    const int formed = std::max(0, std::min(steps, lagCount_ + 1));
    first_.assign(at(formed) + 1, 0.0);   // decayed weight of each step
    second_.assign(at(formed) + 1, 0.0);  // undecayed minus decayed
    for (int i = 1; i <= formed; ++i) {
        const double w = linearStepWeight(params_, u, i, dt);
        first_[at(i)] = w;
        second_[at(i)] = u - w;
    }
    lagCount_ = steps;  // steps of the run; the weights are formed up to `formed`
}

double SparseRun::formRaw(int index) {
    if (index < 1 || index > n_) return 0.0;
    const Array1<double>& cin = tracer_->input.inputConcentration;
    double value = 0;
    if (full_) {
        value = fullSeries_[at(index)];
    } else if (pistonFlow_) {
        if (index < n_) value = pistonFlowValue(helium_, ratio_, cin(index), pistonFlowDecay(params_));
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
                s = s + heliumTerm(c, l);
            } else {
                s = s + c * w;
            }
            if (ratio_) hs = hs + heliumTerm(c, l);
        }
        value = ratio_ ? heliumTritiumRatio(hs, s) : s;
    } else if (!dispersion_ && index < n_) {
        // A value the fit was not found to read (formEpmReads formed those):
        // the sums of every output step, once, then its own.
        const int j = index + 1;
        if (!epmAllSums_) {
            epmSums_.form(params_, helium_, ratio_, dt_, epmSkip_, cin.data(), n_);
            epmAllSums_ = true;
        }
        double s = 0, hs = 0;
        epmSums_.at(j, epmDrift(j), s, hs);
        value = epmValue(j, s, hs);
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
            // With a neighbour not yet formed (the fit reads the listed index
            // and the one before it): j + 1 when it is a step of the run with
            // lags, else j - 1 (the end of the run), formed as the first of the pair.
            if (index + 1 >= n_ && index > 1 && rawStamp_[at(index - 1)] != stamp_) {
                formRawPair(index - 1, true);
            } else {
                formRawPair(index, index + 1 < n_ && rawStamp_[at(index + 1)] != stamp_);
            }
            return rawValue_[at(index)];
        } else if (!twoWeights_.empty() && d != 0) {
            const TwoSums sums = kernels::laggedPairSums(c, twoWeights_.data(), j, from, index);
            s = sums.weight + d * sums.slope;
        } else {
            s = kernels::laggedSum(c, w1, j, from, index);
            hs = ratio_ ? kernels::laggedSum(c, w2, j, from, index) : 0.0;
            if (d != 0) {
                s = s + d * kernels::laggedSum(c, firstSlope_.data(), j, from, index);
                if (ratio_) hs = hs + d * kernels::laggedSum(c, secondSlope_.data(), j, from, index);
            }
        }
        value = ratio_ ? heliumTritiumRatio(hs, s) : s;
    }
    rawStamp_[at(index)] = stamp_;
    rawValue_[at(index)] = value;
    return value;
}

double SparseRun::epmValue(int j, double s, double hs) const {
    if (!pairLags_.empty()) addPairLags(j, s, hs);
    return ratio_ ? heliumTritiumRatio(hs, s) : s;
}

void SparseRun::formEpmReads(int skip) {
    // The grid values the fit reads, output steps j = index + 1 in
    // increasing order, from one pass of the recursion.
    epmSkip_ = skip;
    epmAllSums_ = false;
    const std::size_t count = reads_.size();
    epmSteps_.resize(count);
    epmDrifts_.resize(count);
    epmFirst_.resize(count);
    epmSecond_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        epmSteps_[i] = reads_[i] + 1;
        epmDrifts_[i] = epmDrift(epmSteps_[i]);
    }
    epmSums_.formAt(params_, helium_, ratio_, dt_, skip, tracer_->input.inputConcentration.data(), n_,
                    epmSteps_.data(), epmDrifts_.data(), static_cast<int>(count), epmFirst_.data(),
                    epmSecond_.data());
    // Into the memo, through pointers held apart from the members, which the
    // stores could otherwise alias; without lags formed pair by pair a value
    // is its sums alone.
    unsigned* stamps = rawStamp_.data();
    double* values = rawValue_.data();
    const unsigned stamp = stamp_;
    const bool pairs = !pairLags_.empty(), ratio = ratio_;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t index = at(reads_[i]);
        stamps[index] = stamp;
        if (pairs) {
            values[index] = epmValue(epmSteps_[i], epmFirst_[i], epmSecond_[i]);
        } else {
            values[index] = ratio ? heliumTritiumRatio(epmSecond_[i], epmFirst_[i]) : epmFirst_[i];
        }
    }
    // And the listed values aligned from them: the raw values of steps 1 ...
    // n - 1 the listed ones read are those just formed.
    const int n = n_;
    const auto rawAt = [&](int index) { return index >= 1 && index < n ? values[at(index)] : raw(index); };
    unsigned* alignedStamps = alignedStamp_.data();
    double* aligned = alignedValue_.data();
    for (const ListedRead& r : epmListed_) {
        const double value = alignedFrom(r.k, r.below, rawAt);
        alignedStamps[at(r.k)] = stamp;
        aligned[at(r.k)] = value;
    }
}

bool SparseRun::formReadsWide() {
    static const bool wide = kernels::wideLagSumsAvailable();
    if (!wide || !wideAllowed_) return false;

    // The input reversed: r[t] = c(n + 1 - t) for t = 1 ... n, zeros around it,
    // so that lag L of output step j reads c(j - L) at r[n + 1 - j + L].
    const double* c = tracer_->input.inputConcentration.data() - 1;  // c[i] is cin(i)
    reversedInput_.assign(2 * at(n_) + 16, 0.0);
    for (int t = 1; t <= n_; ++t) reversedInput_[at(t)] = c[n_ + 1 - t];

    // Four steps a pass, the steps in increasing order so that the steps of
    // a pass read nearly as many lags; a pass of fewer repeats its last step.
    const std::size_t count = reads_.size();
    for (std::size_t g = 0; g < count; g += 4) {
        const std::size_t size = std::min<std::size_t>(4, count - g);
        const int steps = size > 2 ? 4 : 2;
        const double* input[4];
        int last = 0;
        for (int s = 0; s < steps; ++s) {
            const int j = reads_[g + std::min<std::size_t>(at(s), size - 1)] + 1;
            last = std::max(last, std::min(lagCount_, j - 1));
            input[s] = reversedInput_.data() + (n_ + 2 - j);
        }
        FourSums sums[4];
        const int blocks = (last + 3) / 4;
        kernels::laggedSumsWide(steps, input, fourWeights_.data(), blocks, sums);
        for (std::size_t s = 0; s < size; ++s) {
            const int index = reads_[g + s];
            rawStamp_[at(index)] = stamp_;
            rawValue_[at(index)] = ratioValue(sums[s], drift_[at(index + 1)]);
        }
    }
    return true;
}

void SparseRun::formRawPair(int index, bool pair) {
    // raw(index) and, with pair, raw(index + 1): the four sums of output
    // steps j = index + 1 and j + 1 over their lags, in one pass. The first
    // call of a preparation forms every value the fit reads, four steps a
    // pass where the processor has the registers for it.
    if (wideStamp_ != stamp_) {
        wideStamp_ = stamp_;
        if (formReadsWide() && rawStamp_[at(index)] == stamp_ && (!pair || rawStamp_[at(index + 1)] == stamp_)) return;
    }
    const double* c = tracer_->input.inputConcentration.data() - 1;  // c[i] is cin(i)
    const int j = index + 1;
    const int lastA = std::min(lagCount_, j - 1);
    const int lastB = pair ? std::min(lagCount_, j) : lastA;
    FourSums sums[2];
    kernels::laggedSums(c, fourWeights_.data(), j, lastA, lastB, sums[0], sums[1]);
    for (int p = 0; p <= (pair ? 1 : 0); ++p) {
        rawStamp_[at(index + p)] = stamp_;
        rawValue_[at(index + p)] = ratioValue(sums[p], drift_[at(j + p)]);
    }
}

void SparseRun::addPairLags(int j, double& s, double& hs) const {
    // The exponential-piston lags set aside, pair by pair with the interval
    // of the classic loop, lags increasing (the dispersion weights have none).
    const Array1<double>& cin = tracer_->input.inputConcentration;
    const double dt = tracer_->header.timeStep;
    const double s0 = pairLags_.empty() ? 0.0 : start(j);
    for (int k : pairLags_) {
        const int i = j - k;
        if (i < 1) break;
        const double a = s0 - i * dt;
        const double b = s0 - (i - 1) * dt;
        double p1 = 0, p2 = 0;
        intervalWeights(params_, helium_, ratio_, a, b, p1, p2);
        s = s + (helium_ ? heliumTerm(cin(i), p1) : cin(i) * p1);
        if (ratio_) hs = hs + heliumTerm(cin(i), p2);
    }
}

int SparseRun::searchBelow(int k) {
    if (belowStamp_[at(k)] != stamp_) {
        const auto midAxis = [this](int j) { return mid(j); };
        below_[at(k)] = gridLowerBound(midAxis, 1, n_ + 1, out(k), perStep_) - 1;
        belowStamp_[at(k)] = stamp_;
    }
    return below_[at(k)];
}

template <class Raw>
double SparseRun::alignedFrom(int k, int below, Raw&& rawAt) const {
    // cOut at the listed time out(k) from the grid steps whose middles lie around it.
    return alignedAt(out(k), below, n_, [this](int j) { return mid(j); }, rawAt);
}

void SparseRun::formAligned(int k, int below) {
    const double value = alignedFrom(k, below, [this](int index) { return raw(index); });
    alignedStamp_[at(k)] = stamp_;
    alignedValue_[at(k)] = value;
}

void SparseRun::modelValues(double beta, std::vector<double>& cth) {
    const TracerData& tracer = *tracer_;
    const int m = n_ - 1;
    const int k0 = firstSearchIndex(tracer.header);
    cth.resize(tracer.used.size());

    // The extrapolated point m + 1 beyond the listed period.
    const auto listedAt = [&](int k) { return listed(k, beta); };
    const double endTime = extendedEnd(m, [this](int k) { return out(k); }, out(m + 1));
    const double endValue = extendedEnd(m, listedAt, 0.0);
    const auto time = [&](int k) { return k == m + 1 ? endTime : out(k); };
    const auto value = [&](int k) { return k == m + 1 ? endValue : listed(k, beta); };

    for (std::size_t o = 0; o < tracer.used.size(); ++o) {
        const double tob = tracer.observations[at(tracer.used[o])].time;
        double c = endValue;
        if (k0 <= m) {
            // First index of k0 ... m + 1 whose time is not below tob.
            int q = observationIndex_[o];  // the search of prepare
            if (q == m + 1 && !(endTime >= tob)) q = m + 2;
            c = matchedValue(q, k0, m, tob, time, value, endValue);
        }
        cth[o] = c;
    }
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
