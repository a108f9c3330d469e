// The 10-point Gauss-Legendre rule with its single-precision node and weight factors.
#include "models/quadrature.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zorvek {
namespace {

// The stored weight factors add up to 0.5000000521540642, so every result
// carries the relative excess 1.04e-7 of the single-precision factors; the
// three values below are the rule's results to the last digit, which a
// different order of the sums or the exact factors would miss.
struct IntegralCase {
    const char* name;
    double (*f)(double);
    double expected;
};

TEST(GaussLegendre10, IntegratesOnTheUnitIntervalWithTheStoredFactors) {
    const IntegralCase cases[] = {
        {"constant 1", [](double) { return 1.0; }, 1.0000001043081284},
        {"t squared", [](double t) { return t * t; }, 0.3333333752579581},
        {"exp(-t)", [](double t) { return std::exp(-t); }, 0.6321206269892866},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gaussLegendre10(0.0, 1.0, c.f), c.expected) << c.name;
    }
}

TEST(GaussLegendre10, IntegratesAConstantOverAnyIntervalWithTheSameExcess) {
    // 2 over [3, 7]: 8 times the factor 1.0000001043.
    EXPECT_NEAR(gaussLegendre10(3.0, 7.0, [](double) { return 2.0; }), 8.0 * 1.0000001043081284, 1e-14);
}

TEST(GaussLegendre10, CallsTheIntegrandTenTimesOuterNodesFirstUpperBeforeLower) {
    std::vector<double> at;
    const double result = gaussLegendre10(0.0, 1.0, [&](double t) {
        at.push_back(t);
        return 0.0;
    });
    EXPECT_EQ(result, 0.0);
    ASSERT_EQ(at.size(), 10u);
    // Half the standard nodes (Abramowitz and Stegun 25.4): 0.4869533, 0.4325317,
    // 0.3397048, 0.2166977, 0.07443717, around the midpoint 0.5.
    const double offsets[] = {0.4869533, 0.4325317, 0.3397048, 0.2166977, 0.07443717};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(at[2 * k], 0.5 + offsets[k], 1e-7) << "pair " << k + 1 << " upper";
        EXPECT_NEAR(at[2 * k + 1], 0.5 - offsets[k], 1e-7) << "pair " << k + 1 << " lower";
    }
}

TEST(GaussLegendre10, NeverEvaluatesAtTheLimits) {
    // 1/sqrt(t) is singular at 0; the rule stays finite on [0, 1] (exact value 2).
    const double result = gaussLegendre10(0.0, 1.0, [](double t) { return 1 / std::sqrt(t); });
    EXPECT_TRUE(std::isfinite(result));
    EXPECT_NEAR(result, 2.0, 0.2);  // a fixed rule on a singular integrand: close, not exact
}

TEST(GaussLegendre10, EqualLimitsGiveZeroAfterTenCalls) {
    int calls = 0;
    const double result = gaussLegendre10(2.5, 2.5, [&](double t) {
        ++calls;
        EXPECT_EQ(t, 2.5);
        return 4.0;
    });
    EXPECT_EQ(result, 0.0);
    EXPECT_EQ(calls, 10);
}

TEST(GaussLegendre10, ReversedLimitsGiveTheNegativeIntegral) {
    const auto f = [](double t) { return std::exp(-t); };
    EXPECT_EQ(gaussLegendre10(1.0, 0.0, f), -0.6321206269892866);
}

}  // namespace
}  // namespace zorvek
