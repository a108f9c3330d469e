// The stretch-move sampler against posteriors known in closed form, and its
// reproducibility over thread counts.
#include "sampling/diagnostics.hpp"
#include "sampling/ensemble.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace zorvek::sampling {
namespace {

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// Quadratic regression y = b0 + b1 x + b2 x^2 + e, e ~ N(0, sigma^2) with sigma
// known, flat prior: the posterior of b is N(b_hat, sigma^2 (X'X)^-1) with
// b_hat the least-squares estimate (e.g. Gelman et al. 2013, sec. 14.2). With
// x = 0 .. 11 the three coefficients are strongly correlated, which an
// affine-invariant move must not mind.
struct QuadraticRegression {
    static constexpr int n = 12;
    static constexpr double sigma = 0.5;
    std::array<double, n> x{}, y{};
    std::array<double, 3> bHat{};
    std::array<double, 9> covariance{};

    QuadraticRegression() {
        // Fixed noise so the data are the same on every platform.
        constexpr std::array<double, n> noise{0.31, -0.52, 0.12,  0.74, -0.26, -0.61,
                                              0.05, 0.44,  -0.18, 0.29, -0.37, 0.08};
        for (int i = 0; i < n; ++i) {
            x[i] = i;
            y[i] = 1.0 + 0.8 * x[i] - 0.05 * x[i] * x[i] + noise[i];
        }
        // Normal equations, solved with the explicit inverse of the symmetric 3x3 X'X.
        double s[5] = {0, 0, 0, 0, 0}, t[3] = {0, 0, 0};
        for (int i = 0; i < n; ++i) {
            double p = 1.0;
            for (int k = 0; k < 5; ++k, p *= x[i]) s[k] += p;
            t[0] += y[i], t[1] += x[i] * y[i], t[2] += x[i] * x[i] * y[i];
        }
        const double a = s[0], b = s[1], c = s[2], e = s[3], f = s[4];
        // X'X = [[a b c] [b c e] [c e f]]
        const double c00 = c * f - e * e, c01 = -(b * f - c * e), c02 = b * e - c * c;
        const double c11 = a * f - c * c, c12 = -(a * e - b * c), c22 = a * c - b * b;
        const double det = a * c00 + b * c01 + c * c02;
        const std::array<double, 9> inverse{c00 / det, c01 / det, c02 / det, c01 / det, c11 / det,
                                            c12 / det, c02 / det, c12 / det, c22 / det};
        for (int i = 0; i < 3; ++i) {
            bHat[i] = inverse[i * 3] * t[0] + inverse[i * 3 + 1] * t[1] + inverse[i * 3 + 2] * t[2];
            for (int j = 0; j < 3; ++j) covariance[i * 3 + j] = sigma * sigma * inverse[i * 3 + j];
        }
    }

    double logProbability(std::span<const double> b) const {
        double ss = 0.0;
        for (int i = 0; i < n; ++i) {
            const double r = y[i] - (b[0] + b[1] * x[i] + b[2] * x[i] * x[i]);
            ss += r * r;
        }
        return -0.5 * ss / (sigma * sigma);
    }
};

// A small ball of walkers around a point, each coordinate spread by `scale`.
std::vector<double> ball(std::span<const double> centre, std::span<const double> scale, int walkers,
                         std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> normal;
    std::vector<double> start;
    for (int w = 0; w < walkers; ++w)
        for (std::size_t i = 0; i < centre.size(); ++i) start.push_back(centre[i] + scale[i] * normal(engine));
    return start;
}

// Monte Carlo standard error of the mean of a derived quantity f(sample),
// from its own integrated autocorrelation time over the walkers.
double monteCarloError(const Chain& chain, int from, auto f) {
    std::vector<std::vector<double>> series(static_cast<std::size_t>(chain.walkers));
    double sum = 0.0, sumSquares = 0.0;
    for (int w = 0; w < chain.walkers; ++w)
        for (int s = from; s < chain.steps; ++s) {
            const double value = f(s, w);
            series[w].push_back(value);
            sum += value;
            sumSquares += value * value;
        }
    const double n = static_cast<double>(chain.walkers) * (chain.steps - from);
    const double variance = sumSquares / n - (sum / n) * (sum / n);
    return std::sqrt(variance * integratedAutocorrelationTime(series) / n);
}

TEST(EnsembleSampler, LinearGaussianPosteriorMeanAndCovarianceWithinMonteCarloError) {
    const QuadraticRegression model;
    EnsembleOptions options;
    options.walkers = 24;
    options.seed = 20100101;
    options.threads = 3;
    EnsembleSampler sampler(
        3, [&](std::span<const double> b) { return model.logProbability(b); }, options);
    const std::array<double, 3> spread{0.1, 0.05, 0.005};
    sampler.start(ball(model.bHat, spread, options.walkers, 7));
    StopRule rule;
    rule.minSamples = 100000;
    const auto report = runUntilConverged(sampler, rule);
    ASSERT_TRUE(report.converged);

    const Chain& chain = sampler.chain();
    const int from = report.burnIn;
    const auto samples = chain.flatSamples(from);
    const auto summary = summarize(samples, 3);
    const auto covariance = covarianceMatrix(samples, 3);
    for (int i = 0; i < 3; ++i) {
        const double error = monteCarloError(chain, from, [&](int s, int w) { return chain.position(s, w, i); });
        EXPECT_NEAR(summary[i].mean, model.bHat[i], 5.0 * error) << "coefficient " << i;
        for (int j = i; j < 3; ++j) {
            const double mi = model.bHat[i], mj = model.bHat[j];
            const double covError = monteCarloError(chain, from, [&](int s, int w) {
                return (chain.position(s, w, i) - mi) * (chain.position(s, w, j) - mj);
            });
            EXPECT_NEAR(covariance[i * 3 + j], model.covariance[i * 3 + j], 5.0 * covError) << i << "," << j;
        }
    }
    // The stretch move with a = 2 accepts roughly a third to a half of its
    // proposals on a Gaussian target.
    EXPECT_GT(report.acceptanceFraction, 0.2);
    EXPECT_LT(report.acceptanceFraction, 0.8);
}

TEST(EnsembleSampler, StaysInsideThePriorSupport) {
    // Uniform on the unit square: mean 1/2, variance 1/12 in each coordinate.
    EnsembleOptions options;
    options.walkers = 8;
    options.seed = 3;
    EnsembleSampler sampler(
        2,
        [](std::span<const double> p) { return (p[0] < 0 || p[0] > 1 || p[1] < 0 || p[1] > 1) ? minusInfinity : 0.0; },
        options);
    const std::array<double, 2> centre{0.5, 0.5}, spread{0.1, 0.1};
    sampler.start(ball(centre, spread, options.walkers, 11));
    sampler.advance(20000);
    const auto samples = sampler.chain().flatSamples(100);
    for (const double v : samples) {
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
    }
    const auto summary = summarize(samples, 2);
    for (const auto& s : summary) {
        EXPECT_NEAR(s.mean, 0.5, 0.02);
        EXPECT_NEAR(s.standardDeviation, std::sqrt(1.0 / 12.0), 0.02);
    }
}

double banana(std::span<const double> p) {
    const double u = p[0], v = p[1] - u * u;
    return -0.5 * (u * u + 10.0 * v * v) - 0.1 * p[2] * p[2];
}

TEST(EnsembleSampler, SameSeedSameChainForAnyThreadCount) {
    const std::array<double, 3> centre{0.0, 0.0, 0.0}, spread{1.0, 1.0, 1.0};
    const auto start = ball(centre, spread, 14, 5);
    auto run = [&](int threads, std::uint64_t seed, std::vector<int> pieces) {
        EnsembleOptions options;
        options.walkers = 14;
        options.seed = seed;
        options.threads = threads;
        EnsembleSampler sampler(3, banana, options);
        sampler.start(start);
        for (const int steps : pieces) sampler.advance(steps);
        return sampler.chain();
    };
    const Chain reference = run(1, 42, {300});
    for (const int threads : {2, 3, 7, 16}) {
        const Chain other = run(threads, 42, {120, 1, 179});
        EXPECT_EQ(other.positions, reference.positions) << threads << " threads";
        EXPECT_EQ(other.logProbabilities, reference.logProbabilities) << threads << " threads";
        EXPECT_EQ(other.accepted, reference.accepted) << threads << " threads";
    }
    EXPECT_NE(run(4, 43, {300}).positions, reference.positions);
}

TEST(EnsembleSampler, ErrorInTheLogProbabilityStopsTheRunAndKeepsFinishedSteps) {
    std::atomic<int> calls{0};
    EnsembleOptions options;
    options.walkers = 4;
    options.threads = 2;
    EnsembleSampler sampler(
        1,
        [&](std::span<const double> p) {
            if (++calls > 4 + 4 * 10 + 2) throw std::runtime_error("model failed");
            return -0.5 * p[0] * p[0];
        },
        options);
    const std::vector<double> start{-0.1, 0.0, 0.1, 0.2};
    sampler.start(start);
    EXPECT_THROW(sampler.advance(100), std::runtime_error);
    EXPECT_EQ(sampler.chain().steps, 10);
    EXPECT_EQ(sampler.chain().positions.size(), 10u * 4u);
}

// A run asked to stop throws from the log probability of one thread while
// the others go on: every thread must leave after the same step, else one
// waits at the next half-step for ever. Many failure points on more
// threads than processors, each of which must end in the exception.
TEST(EnsembleSampler, ErrorOnOneOfSeveralThreadsEndsEveryThread) {
    for (int trial = 0; trial < 300; ++trial) {
        std::atomic<int> calls{0};
        EnsembleOptions options;
        options.walkers = 64;
        options.threads = 32;               // more than the processors: threads are preempted anywhere
        const int failAt = 65 + 7 * trial;  // after the 64 evaluations of the start
        EnsembleSampler sampler(
            1,
            [&](std::span<const double> p) {
                if (++calls == failAt) throw std::runtime_error("stop");
                return -0.5 * p[0] * p[0];
            },
            options);
        std::vector<double> start;
        for (int w = 0; w < 64; ++w) start.push_back(0.01 * w);
        sampler.start(start);
        EXPECT_THROW(sampler.advance(200), std::runtime_error) << "trial " << trial;
    }
}

TEST(EnsembleSampler, RefusesUnusableSetups) {
    auto flat = [](std::span<const double>) { return 0.0; };
    auto make = [&](int dimension, int walkers) {
        EnsembleOptions options;
        options.walkers = walkers;
        return EnsembleSampler(dimension, flat, options);
    };
    EXPECT_THROW(make(3, 5), std::invalid_argument);  // fewer than 2 x dimension
    EXPECT_THROW(make(2, 7), std::invalid_argument);  // odd
    EXPECT_THROW(make(0, 4), std::invalid_argument);

    EnsembleOptions options;
    options.walkers = 4;
    EnsembleSampler positive(
        1, [](std::span<const double> p) { return p[0] > 0 ? 0.0 : minusInfinity; }, options);
    const std::vector<double> outside{0.1, 0.2, -0.3, 0.4};
    EXPECT_THROW(positive.start(outside), std::invalid_argument);
    const std::vector<double> tooFew{0.1, 0.2};
    EXPECT_THROW(positive.start(tooFew), std::invalid_argument);
    EXPECT_THROW(positive.advance(1), std::logic_error);
}

double correlatedGaussian(std::span<const double> p) {
    // Unit variances, correlation 0.9.
    constexpr double rho = 0.9;
    return -0.5 * (p[0] * p[0] - 2.0 * rho * p[0] * p[1] + p[1] * p[1]) / (1.0 - rho * rho);
}

TEST(StopRule, RunsToFiftyAutocorrelationTimesOrSaysItDidNot) {
    const std::array<double, 2> centre{0.0, 0.0}, spread{0.5, 0.5};
    EnsembleOptions options;
    options.walkers = 8;
    options.seed = 9;
    options.threads = 2;

    EnsembleSampler converging(2, correlatedGaussian, options);
    converging.start(ball(centre, spread, options.walkers, 2));
    const auto done = runUntilConverged(converging, StopRule{});
    EXPECT_TRUE(done.converged);
    EXPECT_EQ(done.steps, converging.chain().steps);
    for (std::size_t p = 0; p < done.tau.size(); ++p) {
        EXPECT_GE(done.steps - done.burnIn, 50.0 * done.tau[p]);
        EXPECT_GE(done.burnIn, 5.0 * done.tau[p]);
        EXPECT_DOUBLE_EQ(done.effectiveSamples[p], (done.steps - done.burnIn) * 8.0 / done.tau[p]);
    }

    EnsembleSampler capped(2, correlatedGaussian, options);
    capped.start(ball(centre, spread, options.walkers, 2));
    StopRule rule;
    rule.maxSteps = 150;
    const auto stopped = runUntilConverged(capped, rule);
    EXPECT_FALSE(stopped.converged);
    EXPECT_EQ(stopped.steps, 150);
}

}  // namespace
}  // namespace zorvek::sampling
