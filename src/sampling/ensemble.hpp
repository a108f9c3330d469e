// Affine-invariant ensemble sampler: the stretch move of Goodman & Weare
// (2010, "Ensemble samplers with affine invariance", Comm. App. Math. Comp.
// Sci. 5(1), 65-80), in the parallel red/blue form of Foreman-Mackey, Hogg,
// Lang & Goodman (2013, "emcee: the MCMC hammer", PASP 125, 306), sec. 3.
//
// The ensemble is split into two halves; each half is moved against the
// other half's current positions, so the walkers of one half are independent
// of one another and are updated in parallel over threads. Every walker at
// every step draws its random numbers from its own counter-based stream
// (random.hpp), so the chain is a function of the seed alone, not of the
// thread count.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zorvek::sampling {

// Log of an unnormalised probability density; -infinity outside the support
// of the prior. Called concurrently from several threads.
using LogProbability = std::function<double(std::span<const double>)>;

struct EnsembleOptions {
    int walkers = 32;      // even, at least twice the dimension
    double stretch = 2.0;  // the scale a of the stretch distribution g(z) ~ 1/sqrt(z) on [1/a, a]
    std::uint64_t seed = 1;
    int threads = 1;
};

// The stored chain: after every step, every walker's position and log
// probability. Positions are laid out [step][walker][parameter].
struct Chain {
    int dimension = 0;
    int walkers = 0;
    int steps = 0;
    std::vector<double> positions;
    std::vector<double> logProbabilities;  // [step][walker]
    std::vector<std::int64_t> accepted;    // per walker, over all steps

    double position(int step, int walker, int parameter) const {
        return positions[(static_cast<std::size_t>(step) * walkers + walker) * dimension + parameter];
    }
    // The series of one parameter of one walker, steps [from, steps).
    std::vector<double> walkerSeries(int walker, int parameter, int from = 0) const;
    // All samples of steps [from, steps), flattened step by step, then walker
    // by walker: [sample][parameter].
    std::vector<double> flatSamples(int from = 0) const;
    // Mean acceptance fraction over walkers.
    double acceptanceFraction() const;
};

class EnsembleSampler {
public:
    EnsembleSampler(int dimension, LogProbability logProbability, EnsembleOptions options);

    // Place the walkers: `positions` holds walkers x dimension values. Every
    // start must have a finite log probability. Clears any stored chain.
    void start(std::span<const double> positions);

    // Move the ensemble `steps` times, appending to the chain. An exception
    // thrown by the log probability stops the run and is rethrown here; the
    // steps completed before it are kept.
    void advance(int steps);

    const Chain& chain() const { return chain_; }
    int dimension() const { return dimension_; }
    const EnsembleOptions& options() const { return options_; }

private:
    int dimension_;
    LogProbability logProbability_;
    EnsembleOptions options_;
    std::vector<double> current_;         // walkers x dimension
    std::vector<double> currentLogProb_;  // walkers
    Chain chain_;
};

}  // namespace zorvek::sampling
