// Convergence and summary statistics of Markov chains.
//
// Integrated autocorrelation time with Sokal's automatic window (Sokal 1997,
// "Monte Carlo methods in statistical mechanics: foundations and new
// algorithms", sec. 3; the estimator emcee uses, averaged over walkers as in
// Foreman-Mackey et al. 2013), split R-hat (Gelman et al. 2013, "Bayesian
// Data Analysis", 3rd ed., sec. 11.4; with the rank-normalised, folded form
// of Vehtari et al. 2021, "Rank-normalization, folding, and localization: an
// improved R-hat", Bayesian Analysis 16(2)), quantiles and correlations.
#pragma once

#include "sampling/ensemble.hpp"

#include <span>
#include <vector>

namespace zorvek::sampling {

// Normalised autocorrelation of a series at lags 0 .. maxLag, with the
// biased (divide by n) covariance estimator, which keeps the sequence
// positive definite.
std::vector<double> autocorrelation(std::span<const double> series, int maxLag);

// Integrated autocorrelation time tau = 1 + 2 sum_{k>=1} rho_k of several
// series of equal length (the walkers of an ensemble): their normalised
// autocorrelations are averaged, and the sum is cut at the first window M
// with M >= c tau(M). A series that does not vary has tau = 1.
double integratedAutocorrelationTime(std::span<const std::vector<double>> series, double c = 5.0);

// One series.
double integratedAutocorrelationTime(std::span<const double> series, double c = 5.0);

// Per parameter, over all walkers of the chain from step `from` on.
std::vector<double> autocorrelationTimes(const Chain& chain, int from = 0, double c = 5.0);

// Classic split R-hat (Gelman et al. 2013): every chain is cut in halves,
// R = sqrt(var+ / W) with var+ = (n-1)/n W + B/n. Chains of equal length,
// at least 4 draws each.
double splitRhat(std::span<const std::vector<double>> chains);

// Rank-normalised split R-hat of Vehtari et al. (2021): the larger of the
// split R-hat of the normal scores of the pooled ranks and that of the
// folded draws |x - median|. Robust to heavy tails and to chains that differ
// in scale only.
double rankNormalizedSplitRhat(std::span<const std::vector<double>> chains);

// Quantile with linear interpolation between order statistics (Hyndman &
// Fan 1996, definition 7). `sorted` ascending and not empty; p in [0, 1].
double quantileSorted(std::span<const double> sorted, double p);

struct ParameterSummary {
    double mean = 0.0;
    double standardDeviation = 0.0;
    double median = 0.0;
    double low68 = 0.0, high68 = 0.0;  // central 68.27 % credible interval
    double low95 = 0.0, high95 = 0.0;  // central 95 % credible interval
};

// Samples laid out [sample][parameter].
std::vector<ParameterSummary> summarize(std::span<const double> samples, int dimension);

// Sample correlation matrix, dimension x dimension, row by row.
std::vector<double> correlationMatrix(std::span<const double> samples, int dimension);

// Sample covariance matrix (divide by n - 1), row by row.
std::vector<double> covarianceMatrix(std::span<const double> samples, int dimension);

// Run the sampler until the chain after its burn-in is at least
// `minTauMultiple` autocorrelation times long for every parameter and holds
// at least `minSamples` samples, or until `maxSteps`. The burn-in is
// `burnTaus` autocorrelation times.
struct StopRule {
    double minTauMultiple = 50.0;
    double burnTaus = 5.0;
    int checkEvery = 100;  // steps between checks
    int maxSteps = 100000;
    long long minSamples = 0;  // after burn-in, over all walkers
};

struct ConvergenceReport {
    bool converged = false;                // tauReached and the samples wanted kept
    bool tauReached = false;               // the kept steps are at least minTauMultiple autocorrelation times
    int steps = 0;                         // stored steps in all
    int burnIn = 0;                        // steps discarded at the start
    std::vector<double> tau;               // per parameter, on the kept steps
    std::vector<double> effectiveSamples;  // kept samples / tau, per parameter
    double acceptanceFraction = 0.0;
};

ConvergenceReport runUntilConverged(EnsembleSampler& sampler, const StopRule& rule);

// The diagnostics of a chain with `burnIn` steps discarded, against a rule.
ConvergenceReport assessChain(const Chain& chain, int burnIn, const StopRule& rule);

}  // namespace zorvek::sampling
