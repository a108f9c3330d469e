#include "sampling/diagnostics.hpp"

#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace zorvek::sampling {

namespace {

double mean(std::span<const double> values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Autocovariance at lag k about a given mean, divided by n.
double autocovariance(std::span<const double> x, double m, std::size_t k) {
    double sum = 0.0;
    for (std::size_t t = 0; t + k < x.size(); ++t) sum += (x[t] - m) * (x[t + k] - m);
    return sum / static_cast<double>(x.size());
}

// Average ranks (ties share the mean of their ranks), 1-based, of all draws
// of all chains pooled.
std::vector<std::vector<double>> pooledRanks(std::span<const std::vector<double>> chains) {
    struct Entry {
        double value;
        std::size_t chain, index;
    };
    std::vector<Entry> all;
    for (std::size_t c = 0; c < chains.size(); ++c)
        for (std::size_t i = 0; i < chains[c].size(); ++i) all.push_back({chains[c][i], c, i});
    std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.value < b.value; });
    std::vector<std::vector<double>> ranks(chains.size());
    for (std::size_t c = 0; c < chains.size(); ++c) ranks[c].resize(chains[c].size());
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j + 1 < all.size() && all[j + 1].value == all[i].value) ++j;
        const double rank = 0.5 * static_cast<double>(i + j) + 1.0;
        for (std::size_t k = i; k <= j; ++k) ranks[all[k].chain][all[k].index] = rank;
        i = j + 1;
    }
    return ranks;
}

// Blom's normal scores of pooled ranks: Phi^-1((r - 3/8) / (S + 1/4)).
std::vector<std::vector<double>> normalScores(std::span<const std::vector<double>> chains) {
    auto ranks = pooledRanks(chains);
    std::size_t total = 0;
    for (const auto& chain : chains) total += chain.size();
    const boost::math::normal standard;
    for (auto& chain : ranks)
        for (auto& r : chain) r = boost::math::quantile(standard, (r - 0.375) / (static_cast<double>(total) + 0.25));
    return ranks;
}

}  // namespace

std::vector<double> autocorrelation(std::span<const double> series, int maxLag) {
    const auto n = series.size();
    if (n == 0) throw std::invalid_argument("autocorrelation: empty series");
    const auto last = std::min<std::size_t>(static_cast<std::size_t>(std::max(maxLag, 0)), n - 1);
    const double m = mean(series);
    const double c0 = autocovariance(series, m, 0);
    std::vector<double> rho(last + 1, 0.0);
    rho[0] = 1.0;
    if (c0 == 0.0) return rho;
    for (std::size_t k = 1; k <= last; ++k) rho[k] = autocovariance(series, m, k) / c0;
    return rho;
}

double integratedAutocorrelationTime(std::span<const std::vector<double>> series, double c) {
    if (series.empty() || series.front().size() < 2) return 1.0;
    const auto n = series.front().size();
    // Means and variances of the walkers that move at all.
    std::vector<std::span<const double>> moving;
    std::vector<double> means, variances;
    for (const auto& s : series) {
        if (s.size() != n) throw std::invalid_argument("autocorrelation time: series of different lengths");
        const double m = mean(s);
        const double c0 = autocovariance(s, m, 0);
        if (c0 > 0.0) {
            moving.emplace_back(s);
            means.push_back(m);
            variances.push_back(c0);
        }
    }
    if (moving.empty()) return 1.0;
    // Sum the walker-averaged autocorrelation lag by lag until the window
    // M >= c tau(M) is reached (Sokal's automatic windowing).
    double tau = 1.0;
    for (std::size_t k = 1; k < n; ++k) {
        double rho = 0.0;
        for (std::size_t w = 0; w < moving.size(); ++w) rho += autocovariance(moving[w], means[w], k) / variances[w];
        tau += 2.0 * rho / static_cast<double>(moving.size());
        if (static_cast<double>(k) >= c * tau) break;
    }
    return tau;
}

double integratedAutocorrelationTime(std::span<const double> series, double c) {
    const std::vector<double> one(series.begin(), series.end());
    return integratedAutocorrelationTime(std::span<const std::vector<double>>(&one, 1), c);
}

std::vector<double> autocorrelationTimes(const Chain& chain, int from, double c) {
    std::vector<double> taus;
    for (int p = 0; p < chain.dimension; ++p) {
        std::vector<std::vector<double>> series;
        for (int w = 0; w < chain.walkers; ++w) series.push_back(chain.walkerSeries(w, p, from));
        taus.push_back(integratedAutocorrelationTime(series, c));
    }
    return taus;
}

double splitRhat(std::span<const std::vector<double>> chains) {
    if (chains.empty()) throw std::invalid_argument("R-hat: no chains");
    const auto length = chains.front().size();
    if (length < 4) throw std::invalid_argument("R-hat: chains need at least 4 draws");
    const auto n = length / 2;  // an odd middle draw is left out
    std::vector<double> halfMeans, halfVariances;
    for (const auto& chain : chains) {
        if (chain.size() != length) throw std::invalid_argument("R-hat: chains of different lengths");
        for (int h = 0; h < 2; ++h) {
            const std::span<const double> part(chain.data() + (h == 0 ? 0 : length - n), n);
            const double m = mean(part);
            double ss = 0.0;
            for (const double x : part) ss += (x - m) * (x - m);
            halfMeans.push_back(m);
            halfVariances.push_back(ss / static_cast<double>(n - 1));
        }
    }
    const double nd = static_cast<double>(n);
    const double grand = mean(halfMeans);
    double between = 0.0;
    for (const double m : halfMeans) between += (m - grand) * (m - grand);
    between *= nd / static_cast<double>(halfMeans.size() - 1);
    const double within = mean(halfVariances);
    if (within == 0.0) return between == 0.0 ? 1.0 : std::numeric_limits<double>::infinity();
    const double pooled = (nd - 1.0) / nd * within + between / nd;
    return std::sqrt(pooled / within);
}

double rankNormalizedSplitRhat(std::span<const std::vector<double>> chains) {
    const double bulk = splitRhat(normalScores(chains));
    // Folded draws: distance from the pooled median.
    std::vector<double> pooled;
    for (const auto& chain : chains) pooled.insert(pooled.end(), chain.begin(), chain.end());
    std::sort(pooled.begin(), pooled.end());
    const double median = quantileSorted(pooled, 0.5);
    std::vector<std::vector<double>> folded;
    for (const auto& chain : chains) {
        auto& f = folded.emplace_back(chain);
        for (auto& x : f) x = std::abs(x - median);
    }
    const double tail = splitRhat(normalScores(folded));
    return std::max(bulk, tail);
}

double quantileSorted(std::span<const double> sorted, double p) {
    if (sorted.empty()) throw std::invalid_argument("quantile of no values");
    const double h = (static_cast<double>(sorted.size()) - 1.0) * std::clamp(p, 0.0, 1.0);
    const auto lo = static_cast<std::size_t>(std::floor(h));
    const auto hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

std::vector<ParameterSummary> summarize(std::span<const double> samples, int dimension) {
    const auto d = static_cast<std::size_t>(dimension);
    const auto n = samples.size() / d;
    if (n == 0) throw std::invalid_argument("summary of no samples");
    // The central intervals of one and two standard deviations of a normal
    // distribution: 68.27 % and 95 %.
    const double p68 = 0.5 * std::erfc(1.0 / std::sqrt(2.0));
    std::vector<ParameterSummary> result(d);
    std::vector<double> column(n);
    for (std::size_t p = 0; p < d; ++p) {
        for (std::size_t i = 0; i < n; ++i) column[i] = samples[i * d + p];
        auto& s = result[p];
        s.mean = mean(column);
        double ss = 0.0;
        for (const double x : column) ss += (x - s.mean) * (x - s.mean);
        s.standardDeviation = n > 1 ? std::sqrt(ss / static_cast<double>(n - 1)) : 0.0;
        std::sort(column.begin(), column.end());
        s.median = quantileSorted(column, 0.5);
        s.low68 = quantileSorted(column, p68);
        s.high68 = quantileSorted(column, 1.0 - p68);
        s.low95 = quantileSorted(column, 0.025);
        s.high95 = quantileSorted(column, 0.975);
    }
    return result;
}

std::vector<double> covarianceMatrix(std::span<const double> samples, int dimension) {
    const auto d = static_cast<std::size_t>(dimension);
    const auto n = samples.size() / d;
    if (n < 2) throw std::invalid_argument("covariance of fewer than two samples");
    std::vector<double> means(d, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t p = 0; p < d; ++p) means[p] += samples[i * d + p];
    for (auto& m : means) m /= static_cast<double>(n);
    std::vector<double> cov(d * d, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t p = 0; p < d; ++p)
            for (std::size_t q = p; q < d; ++q)
                cov[p * d + q] += (samples[i * d + p] - means[p]) * (samples[i * d + q] - means[q]);
    for (std::size_t p = 0; p < d; ++p)
        for (std::size_t q = p; q < d; ++q) {
            cov[p * d + q] /= static_cast<double>(n - 1);
            cov[q * d + p] = cov[p * d + q];
        }
    return cov;
}

std::vector<double> correlationMatrix(std::span<const double> samples, int dimension) {
    const auto d = static_cast<std::size_t>(dimension);
    auto cov = covarianceMatrix(samples, dimension);
    std::vector<double> corr(d * d, 0.0);
    for (std::size_t p = 0; p < d; ++p)
        for (std::size_t q = 0; q < d; ++q) {
            const double scale = std::sqrt(cov[p * d + p] * cov[q * d + q]);
            corr[p * d + q] = p == q ? 1.0 : (scale > 0.0 ? cov[p * d + q] / scale : 0.0);
        }
    return corr;
}

ConvergenceReport assessChain(const Chain& chain, int burnIn, const StopRule& rule) {
    ConvergenceReport report;
    report.steps = chain.steps;
    report.burnIn = std::clamp(burnIn, 0, chain.steps);
    report.acceptanceFraction = chain.acceptanceFraction();
    const int kept = chain.steps - report.burnIn;
    if (kept < 2) {
        report.tau.assign(static_cast<std::size_t>(chain.dimension), std::numeric_limits<double>::infinity());
        report.effectiveSamples.assign(static_cast<std::size_t>(chain.dimension), 0.0);
        return report;
    }
    report.tau = autocorrelationTimes(chain, report.burnIn);
    const double samples = static_cast<double>(kept) * chain.walkers;
    report.tauReached = true;
    for (const double tau : report.tau) {
        report.effectiveSamples.push_back(samples / tau);
        if (!(static_cast<double>(kept) >= rule.minTauMultiple * tau)) report.tauReached = false;
    }
    report.converged = report.tauReached && samples >= static_cast<double>(rule.minSamples);
    return report;
}

ConvergenceReport runUntilConverged(EnsembleSampler& sampler, const StopRule& rule) {
    const int every = std::max(1, rule.checkEvery);
    double tauMax = 0.0;  // from the previous check; none yet
    for (;;) {
        // Checks at least `every` steps apart and at most 20 % of the chain
        // apart: the cost of the direct autocorrelation sums then stays a small
        // multiple of one final estimate.
        const int have = sampler.chain().steps;
        const int target = std::max(have + every, static_cast<int>(std::ceil(1.2 * have)));
        sampler.advance(std::min(target, rule.maxSteps) - have);
        const Chain& chain = sampler.chain();
        // The burn-in comes from the autocorrelation time found at the previous
        // check, which the start influences less and less as the chain grows.
        const int burnIn = static_cast<int>(std::min(0.5 * chain.steps, std::ceil(rule.burnTaus * tauMax)));
        auto report = assessChain(chain, burnIn, rule);
        tauMax = *std::max_element(report.tau.begin(), report.tau.end());
        if (report.converged) {
            // The burn-in must also hold for the final estimate.
            if (std::ceil(rule.burnTaus * tauMax) <= burnIn) return report;
            report.converged = report.tauReached = false;
        }
        if (chain.steps >= rule.maxSteps) return report;
    }
}

}  // namespace zorvek::sampling
