// The model values of one run at the observation times only.
//
// A classic run computes the output at every grid step (O(N^2) products),
// aligns the whole series to the listed times, mixes in the extra component
// and interpolates at the observation times. The fit uses only the few grid
// values next to each observation: SparseRun forms the run's lag weights once
// (O(N)), then sums input times weights only for the grid steps that the
// alignment and the interpolation at the observations read (O(NOB N); the
// exponential piston's by its recursion, O(N), keeping only those steps).
// Every value is formed by the operations of the classic run's fast path
// (but for the exponentials of the dispersion weights, taken in vector lanes
// within two units in the last place of std::exp, and the exponential-piston
// recursion, taken in blocks of steps in the same wide format), so the
// statistics agree with the classic session's to rounding (about 1e-13
// relative).
//
// One SparseRun per thread: it keeps its work arrays between evaluations and
// allocates nothing once they have grown to the grid.
#pragma once

#include <algorithm>
#include <vector>

#include "calibration/model_point.hpp"
#include "calibration/tracer_data.hpp"
#include "models/dispersion_lags.hpp"
#include "models/geometric_lags.hpp"
#include "models/output_axis.hpp"

namespace zorvek::calibration {

// The dispersion lag weights of one parameter set on one time step, kept
// for the next run that asks for them: the tracers of a study (tritium and
// its helium-3, say) that share the grid step, the decay constant and the
// model's parameters have their weights from the same nodes and
// exponentials, so the second run takes the first one's. Lags are formed in
// blocks as they are asked for; a weight does not depend on which block or
// which run formed it (models/dispersion_lags), so a run reads the same
// weights whether they were shared or not.
class DispersionLagCache {
public:
    // Forget every weight (a new evaluation); from now on form both
    // integrands whenever any is asked for (for several tracers), or only
    // those asked for (one tracer).
    void reset(bool formBoth) {
        both_ = formBoth;
        formed_ = 0;
    }

    // The weights of lags 1 ... last of p (its T, PD and decay constant) on
    // step dt, the decayed and/or helium ones, with their slopes if asked.
    void require(const ModelParameters& p, double dt, int last, bool decayed, bool helium, bool slopes);

    const double* decayed() const { return decayed_.data(); }
    const double* helium() const { return helium_.data(); }
    const double* decayedSlope() const { return decayedSlope_.data(); }
    const double* heliumSlope() const { return heliumSlope_.data(); }

private:
    bool both_ = false;
    double t_ = 0, pd_ = 0, lambda_ = 0, dt_ = 0;
    bool decayedFormed_ = false, heliumFormed_ = false, slopesFormed_ = false;
    int formed_ = 0;  // lags 1 ... formed_ hold the weights of the key above
    std::vector<double> decayed_, helium_, decayedSlope_, heliumSlope_;
    DispersionNodeTable nodes_;  // the node values of the step and decay constant, kept across resets
};

class SparseRun {
public:
    // Lag weights and time axes of the run of this point (its beta is not
    // used). Dispersion weights are taken from (and left in) `lags` when
    // given, else from a cache of this run's own. inputFinite: the caller has
    // found every input concentration finite (finiteInput), so the run need
    // not look again.
    void prepare(const TracerData& tracer, const ModelPoint& point, DispersionLagCache* lags = nullptr,
                 bool inputFinite = false);

    // Whether every input concentration of the tracer is finite.
    static bool finiteInput(const TracerData& tracer);

    // Model value Cth at each used observation of the prepared tracer, for a
    // portion beta of the extra component: cth[i] belongs to tracer.used[i].
    void modelValues(double beta, std::vector<double>& cth);

    // Whether each used observation lies in this run's listed period (from its
    // first to its last listed time, as the run's own axis has them); the
    // others do not enter the fit. Set by prepare.
    const std::vector<unsigned char>& inPeriod() const { return inPeriod_; }

    // Whether the ratio's values on a drifting grid may be formed four steps
    // a pass where the processor has 512-bit registers (the default); off,
    // two neighbouring steps a pass, as on processors without them. Both give
    // the same bits, which lets a test compare them on any processor.
    void allowWidePasses(bool allowed) { wideAllowed_ = allowed; }

private:
    // The time axes of the run: the model grid, the middles of its steps and
    // the listed (output) times.
    double modelTime(int j) const {
        if (straight_) return firstTime_ + (j - 1) * increment_;
        return linear_ ? directGridTime(j, dt_, t0_, tp_) : axis_(j);
    }
    double mid(int j) const { return modelTime(j) + midShift_; }
    double out(int j) const { return mid(j) - outShift_; }
    double start(int j) const { return dispersion_ ? start_[static_cast<std::size_t>(j)] : gridStart(modelTime(j), t0_, tp_); }
    // The last grid step whose middle lies below out(k) (0 if none).
    int midBelow(int k) {
        if (!straight_) return searchBelow(k);
        // Middles and listed times both step by the grid's increment, so the
        // answer keeps its distance from k from one listed index to the
        // next: try the last one's distance, then walk.
        const double x = out(k);
        int g = std::clamp(k - belowDistance_, 0, n_);
        while (g >= 1 && !(mid(g) < x)) --g;
        while (g < n_ && mid(g + 1) < x) ++g;
        belowDistance_ = k - g;
        return g;
    }
    int searchBelow(int k);  // midBelow(k) on any grid, by a search kept in its memo
    // cOut(index) of the run on the model grid (0 outside it), from its memo.
    double raw(int index) {
        if (index >= 1 && index <= n_ && rawStamp_[static_cast<std::size_t>(index)] == stamp_)
            return rawValue_[static_cast<std::size_t>(index)];
        return formRaw(index);
    }
    double formRaw(int index);  // raw(index), formed and kept in its memo
    // cOut(k) on the listed time axis, before mixing.
    double aligned(int k) {
        if (!aligns_) return raw(k);
        if (alignedStamp_[static_cast<std::size_t>(k)] != stamp_) formAligned(k, midBelow(k));
        return alignedValue_[static_cast<std::size_t>(k)];
    }
    void formAligned(int k, int below);  // aligned(k) into its memo, below = midBelow(k)
    template <class Raw>
    double alignedFrom(int k, int below, Raw&& rawAt) const;  // aligned(k) from rawAt(index) = raw(index)
    // The mixed value the fit reads at listed index k.
    double listed(int k, double beta) {
        const double c = aligned(k);
        if (k >= tracer_->input.firstOutputIndex && k <= n_ - 1) return c * (1 - beta) + beta * tracer_->cBeta;
        return c;
    }
    void formRawPair(int index, bool pair);  // raw(index) (and raw(index + 1)) of a ratio on a drifting grid
    // The raw values modelValues reads (reads_), formed four steps a pass
    // (false: not on this processor).
    bool formReadsWide();
    void addPairLags(int j, double& s, double& hs) const;  // the lags formed pair by pair, to output step j
    void prepareLags();
    void formEpmReads(int skip);                    // raw() of every index in reads_
    // Shift of output step j's intervals from the exact grid.
    double epmDrift(int j) const { return gridDrift(start(j), j, dt_); }
    double epmValue(int j, double s, double hs) const;  // raw value from the recursion's sums of step j
    void prepareDispersionLags(DispersionLagCache& lags);
    void packWeights();
    void prepareLinear();
    double spreadOfInput() const;

    const TracerData* tracer_ = nullptr;
    ModelParameters params_;
    bool dispersion_ = false, helium_ = false, ratio_ = false, linear_ = false, pistonFlow_ = false;
    bool aligns_ = false, full_ = false, drifts_ = false;
    int n_ = 0;          // grid points (stepCount)
    double perStep_ = 0;  // 1 / dt, for the searches of the grid
    int lagCount_ = 0;   // lags whose weights are formed (later ones carry no weight)
    double t0_ = 0, dt_ = 0, tp_ = 0;
    bool straight_ = false;                          // modelTime(j) = firstTime + (j - 1) increment
    double firstTime_ = 0, increment_ = 0;
    double midShift_ = 0, outShift_ = 0;             // mid = modelTime + midShift, out = mid - outShift
    AccumulatedAxis axis_;                           // modelTime(j), j = 1 ... n
    std::vector<double> start_, drift_;              // s0 and its drift per output step
    std::vector<double> first_, second_, firstSlope_, secondSlope_;  // lag weights
    std::vector<double> twoWeights_;                 // weight and slope of each lag side by side (drift)
    std::vector<double> fourWeights_;                // the four weights of each lag, four lags a block (ratio, drift)
    std::vector<double> reversedInput_;              // the input reversed, padded with zeros (formReadsWide)
    unsigned wideStamp_ = 0;                         // the stamp of the preparation formReadsWide has seen
    bool wideAllowed_ = true;                        // formReadsWide may run (allowWidePasses)
    std::vector<int> pairLags_;                      // exponential-piston lags formed pair by pair
    EpmLagSums epmSums_;                             // exponential-piston sums
    int epmSkip_ = 0;                                // lags formed pair by pair, left out of the sums
    bool epmAllSums_ = false;                        // epmSums_ holds every output step's sums
    std::vector<int> reads_;                         // raw indices the fit reads, increasing (prepare)
    std::vector<int> epmSteps_;                      // their output steps
    struct ListedRead {
        int k, below;  // a listed index the fit reads and midBelow(k)
    };
    std::vector<ListedRead> epmListed_;              // those of an aligned run, formed with the raw values
    std::vector<double> epmDrifts_, epmFirst_, epmSecond_;  // their drifts and sums
    // Memos of this preparation, valid where their stamp is the current one.
    unsigned stamp_ = 0;
    std::vector<unsigned> rawStamp_, alignedStamp_, belowStamp_;
    std::vector<double> rawValue_, alignedValue_;  // raw(index) and aligned(k)
    std::vector<int> below_;                       // midBelow(k)
    int belowDistance_ = 0;                        // k - midBelow(k) of the last k, on a straight grid
    std::vector<int> observationIndex_;            // the listed index at or after each used observation
    std::vector<unsigned char> inPeriod_;
    std::vector<double> fullSeries_;                 // the whole run when no lag structure applies
    DispersionLagCache ownLags_;                     // dispersion weights when no cache is shared
    DispersionLagCache* lags_ = nullptr;             // the cache of this preparation
};

// The whole series of the classic run for this point, as its fit reads it
// (computeRun and runSeries).
RunSeries classicSeries(const TracerData& tracer, const ModelPoint& point);

}  // namespace zorvek::calibration
