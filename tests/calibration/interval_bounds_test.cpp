// The objective bounds of the profile intervals against the quantile tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calibration/profile_interval.hpp"

namespace zorvek::calibration {
namespace {

// With errors, chi^2_min plus the chi-squared quantile of one degree of
// freedom: 1.959964^2 = 3.841459 at 95 %, and exactly 1 at 68.27 %, the
// probability of one standard deviation of the normal.
TEST(IntervalBounds, ChiSquareAddsTheQuantilesOfOneDegreeOfFreedom) {
    const IntervalBounds b = intervalBounds(12.5, true, 20, 2);
    EXPECT_NEAR(b.bound95, 12.5 + 3.841458820694124, 1e-9);
    EXPECT_NEAR(b.bound68, 12.5 + 1.0, 1e-9);
    // Errors known: the bound needs no spare observation.
    EXPECT_NEAR(intervalBounds(0.5, true, 2, 2).bound95, 0.5 + 3.841458820694124, 1e-9);
}

// Without errors, SS_min (1 + F(1, n - k; 0.95) / (n - k)); F(1, 10; 0.95) =
// 4.9646 (the F table, as t(10; 0.975)^2 = 2.228139^2).
TEST(IntervalBounds, SumOfSquaresScalesByTheFisherQuantile) {
    const IntervalBounds b = intervalBounds(2.0, false, 13, 3);
    EXPECT_NEAR(b.bound95, 2.0 * (1 + 2.228138851986273 * 2.228138851986273 / 10), 1e-9);
    EXPECT_GT(b.bound68, 2.0);
    EXPECT_LT(b.bound68, b.bound95);
}

TEST(IntervalBounds, NoneWithoutAFiniteBestOrASpareObservation) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const IntervalBounds b :
         {intervalBounds(inf, true, 20, 2), intervalBounds(nan, false, 20, 2), intervalBounds(1.0, false, 3, 3)}) {
        EXPECT_TRUE(std::isnan(b.bound95));
        EXPECT_TRUE(std::isnan(b.bound68));
    }
}

}  // namespace
}  // namespace zorvek::calibration
