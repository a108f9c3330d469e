// Chain diagnostics against closed forms and hand calculations.
#include "sampling/diagnostics.hpp"

#include <boost/math/distributions/normal.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace zorvek::sampling {
namespace {

// A stationary AR(1) series x_t = rho x_{t-1} + sqrt(1 - rho^2) e_t.
std::vector<double> ar1(double rho, std::size_t n, std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> normal;
    std::vector<double> x(n);
    x[0] = normal(engine);
    const double innovation = std::sqrt(1.0 - rho * rho);
    for (std::size_t t = 1; t < n; ++t) x[t] = rho * x[t - 1] + innovation * normal(engine);
    return x;
}

TEST(AutocorrelationTime, MatchesTheClosedFormOfAnAr1Process) {
    // For AR(1), rho_k = rho^k and tau = 1 + 2 sum rho^k = (1 + rho) / (1 - rho).
    // Sokal (1997, eq. 3.19): var(tau_hat) ~ 2 (2M + 1) / n tau^2 with M the
    // window, here about 5 tau; allow five of those standard deviations.
    struct Case {
        double rho;
        int walkers;
        std::size_t length;
    };
    for (const Case c : {Case{0.0, 1, 400000}, Case{0.5, 1, 400000}, Case{0.9, 1, 1000000}, Case{0.9, 8, 100000}}) {
        std::vector<std::vector<double>> series;
        for (int w = 0; w < c.walkers; ++w) series.push_back(ar1(c.rho, c.length, 100 + w));
        const double exact = (1.0 + c.rho) / (1.0 - c.rho);
        const double n = static_cast<double>(c.length) * c.walkers;
        const double sd = exact * std::sqrt(2.0 * (2.0 * 5.0 * exact + 1.0) / n);
        EXPECT_NEAR(integratedAutocorrelationTime(series), exact, 5.0 * sd) << "rho " << c.rho << ", " << c.walkers;
    }
}

TEST(AutocorrelationTime, ConstantSeriesAndShortSeries) {
    const std::vector<double> flat(50, 2.5);
    EXPECT_EQ(integratedAutocorrelationTime(flat), 1.0);
    const std::vector<double> one{1.0};
    EXPECT_EQ(integratedAutocorrelationTime(one), 1.0);
    // Alternating series: rho_1 = -(n-1)/n with the divide-by-n estimator.
    const std::vector<double> alternating{1, -1, 1, -1};
    const auto rho = autocorrelation(alternating, 3);
    EXPECT_DOUBLE_EQ(rho[1], -0.75);
    EXPECT_DOUBLE_EQ(rho[2], 0.5);
}

TEST(SplitRhat, HandCalculation) {
    // One chain 1 2 3 4 splits into (1 2) and (3 4): half means 1.5 and 3.5,
    // W = 0.5, B = n var(means) = 2 * 2 = 4, var+ = (1/2) 0.5 + 4/2 = 2.25,
    // R = sqrt(2.25 / 0.5) = sqrt(4.5).
    const std::vector<std::vector<double>> chains{{1, 2, 3, 4}};
    EXPECT_DOUBLE_EQ(splitRhat(chains), std::sqrt(4.5));
}

TEST(SplitRhat, NearOneForMixedChainsAndLargeForStuckOnes) {
    std::mt19937_64 engine(77);
    std::normal_distribution<double> normal;
    auto draws = [&](double centre, double scale) {
        std::vector<double> chain(2000);
        for (auto& x : chain) x = centre + scale * normal(engine);
        return chain;
    };
    const std::vector<std::vector<double>> mixed{draws(0, 1), draws(0, 1), draws(0, 1), draws(0, 1)};
    EXPECT_LT(splitRhat(mixed), 1.01);
    EXPECT_LT(rankNormalizedSplitRhat(mixed), 1.01);

    // Two ensembles stuck around different modes.
    const std::vector<std::vector<double>> stuck{draws(0, 1), draws(0, 1), draws(3, 1), draws(3, 1)};
    EXPECT_GT(splitRhat(stuck), 1.5);
    EXPECT_GT(rankNormalizedSplitRhat(stuck), 1.5);

    // Same centre, different spread: invisible to the classic form, seen by
    // the folded, rank-normalised one.
    const std::vector<std::vector<double>> scaled{draws(0, 1), draws(0, 1), draws(0, 4), draws(0, 4)};
    EXPECT_LT(splitRhat(scaled), 1.02);
    EXPECT_GT(rankNormalizedSplitRhat(scaled), 1.1);
}

TEST(Summaries, QuantilesCredibleIntervalsAndCorrelations) {
    const std::vector<double> sorted{1, 2, 3, 4, 5};
    EXPECT_DOUBLE_EQ(quantileSorted(sorted, 0.5), 3.0);
    EXPECT_DOUBLE_EQ(quantileSorted(sorted, 0.1), 1.4);
    EXPECT_DOUBLE_EQ(quantileSorted(sorted, 0.975), 4.9);
    EXPECT_DOUBLE_EQ(quantileSorted(sorted, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(quantileSorted(sorted, 1.0), 5.0);

    // Normal quantiles at (i + 1/2) / n: the intervals are mu +- 1 sigma and
    // mu +- 1.95996 sigma to the spacing of the grid.
    const boost::math::normal standard;
    const int n = 20000;
    std::vector<double> samples;
    for (int i = 0; i < n; ++i) {
        const double z = boost::math::quantile(standard, (i + 0.5) / n);
        samples.push_back(10.0 + 2.0 * z);
        samples.push_back(-z);
    }
    const auto s = summarize(samples, 2);
    EXPECT_NEAR(s[0].median, 10.0, 1e-3);
    EXPECT_NEAR(s[0].low68, 8.0, 1e-3);
    EXPECT_NEAR(s[0].high68, 12.0, 1e-3);
    EXPECT_NEAR(s[0].low95, 10.0 - 2.0 * 1.959964, 2e-3);
    EXPECT_NEAR(s[0].high95, 10.0 + 2.0 * 1.959964, 2e-3);
    EXPECT_NEAR(s[0].standardDeviation, 2.0, 2e-3);
    const auto corr = correlationMatrix(samples, 2);
    EXPECT_DOUBLE_EQ(corr[0], 1.0);
    EXPECT_NEAR(corr[1], -1.0, 1e-12);
    EXPECT_NEAR(corr[2], -1.0, 1e-12);

    // x, 2x and a series uncorrelated with x by construction.
    const std::vector<double> three{1, 2, 0, 2, 4, 1, 3, 6, 0};  // rows: (x, 2x, u), u = 0 1 0
    const auto c3 = correlationMatrix(three, 3);
    EXPECT_NEAR(c3[1], 1.0, 1e-12);
    EXPECT_NEAR(c3[2], 0.0, 1e-12);
}

}  // namespace
}  // namespace zorvek::sampling
