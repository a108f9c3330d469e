// The model values of one run at the observation times only.
//
// A classic run computes the output at every grid step (O(N^2) products),
// aligns the whole series to the listed times, mixes in the extra component
// and interpolates at the observation times. The fit uses only the few grid
// values next to each observation: SparseRun forms the run's lag weights once
// (O(N)), then sums input times weights only for the grid steps that the
// alignment and the interpolation at the observations read (O(NOB N)). Every
// value is formed by the same operations in the same order as the classic
// run's fast path (but for the exponentials of the dispersion weights, taken
// in vector lanes within two units in the last place of std::exp), so the
// statistics agree with the classic session's to rounding (about 1e-13
// relative).
//
// One SparseRun per thread: it keeps its work arrays between evaluations and
// allocates nothing once they have grown to the grid.
#pragma once

#include <vector>

#include "calibration/model_point.hpp"
#include "calibration/tracer_data.hpp"
#include "models/geometric_lags.hpp"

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
};

class SparseRun {
public:
    // Lag weights and time axes of the run of this point (its beta is not
    // used). Dispersion weights are taken from (and left in) `lags` when
    // given, else from a cache of this run's own.
    void prepare(const TracerData& tracer, const ModelPoint& point, DispersionLagCache* lags = nullptr);

    // Model value Cth at each used observation of the prepared tracer, for a
    // portion beta of the extra component: cth[i] belongs to tracer.used[i].
    void modelValues(double beta, std::vector<double>& cth);

    // Whether each used observation lies in this run's listed period (from its
    // first to its last listed time, as the run's own axis has them); the
    // others do not enter the fit. Set by prepare.
    const std::vector<unsigned char>& inPeriod() const { return inPeriod_; }

private:
    double raw(int index);            // cOut(index) of the run on the model grid
    double aligned(int k);            // cOut(k) on the listed time axis, before mixing
    double listed(int k, double beta);  // the mixed value the fit reads at index k
    void formRawPair(int index, bool pair);  // raw(index) (and raw(index + 1)) of a ratio on a drifting grid
    void addPairLags(int j, double& s, double& hs) const;  // the lags formed pair by pair, to output step j
    void prepareLags();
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
    std::vector<double> modelTime_, mid_, out_;      // time axes, index 1..n (+1 for the extrapolated point)
    std::vector<double> start_, drift_;              // s0 and its drift per output step
    std::vector<double> first_, second_, firstSlope_, secondSlope_;  // lag weights
    std::vector<double> twoWeights_;                 // weight and slope of each lag side by side (drift)
    std::vector<double> fourWeights_;                // the four weights of each lag side by side (ratio, drift)
    std::vector<int> pairLags_;                      // lags formed pair by pair
    EpmLagSums epmSums_;                             // exponential-piston sums of every output step
    std::vector<double> rawValue_;                   // memo of raw(index)
    std::vector<char> rawKnown_;
    std::vector<int> touched_;
    std::vector<unsigned char> inPeriod_;
    std::vector<double> fullSeries_;                 // the whole run when no lag structure applies
    DispersionLagCache ownLags_;                     // dispersion weights when no cache is shared
    DispersionLagCache* lags_ = nullptr;             // the cache of this preparation
};

// The whole series of the classic run for this point, as its fit reads it
// (computeRun and runSeries).
RunSeries classicSeries(const TracerData& tracer, const ModelPoint& point);

}  // namespace zorvek::calibration
