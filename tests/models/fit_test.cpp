// The fit as a pure function: a hand-made series, no stream, no program.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "models/fit.hpp"

namespace zorvek {
namespace {

// The line c = 2 t on the times 0, 1, 2 and the extended point (3, 6).
RunSeries line(int firstMatchedIndex = 1) {
    RunSeries s;
    s.firstMatchedIndex = firstMatchedIndex;
    s.fitTime.reset(4);
    s.fitConcentration.reset(4);
    for (int k = 1; k <= 4; ++k) {
        s.fitTime(k) = k - 1.0;
        s.fitConcentration(k) = 2.0 * (k - 1);
    }
    return s;
}

TEST(FitRun, SigmaAndEfficiencyOfAHandMadeSeries) {
    // Cth at 0.5, 2 and 2.75: 1, 4, 5.5; Cob 2, 3, 5.5 give residuals 1, -1, 0.
    // SS = 2, SIGMA = sqrt(2) / 3; with CMEAN = 4, SM = 9 + 0 + 2.25 = 11.25
    // and E = 1 - 2 / 11.25 = 37/45.
    const Observations obs{{0.5, 2, 2.75}, {2, 3, 5.5}, 4};
    for (Evaluation how : {Evaluation::Fast, Evaluation::Reference}) {
        const FitResult fit = fitRun(line(), obs, how);
        EXPECT_DOUBLE_EQ(fit.sigma, std::sqrt(2.0) / 3);
        EXPECT_DOUBLE_EQ(fit.efficiency, 37.0 / 45);
        EXPECT_EQ(fit.modelValue, (std::vector<double>{1, 4, 5.5}));
        EXPECT_EQ(fit.residual, (std::vector<double>{1, -1, 0}));
    }
}

TEST(FitRun, OutsideTheWalkTheExtendedValueStands) {
    const RunSeries s = line();
    EXPECT_EQ(modelValueAt(s, 3), 6);   // the extended point itself
    EXPECT_EQ(modelValueAt(s, 10), 6);  // after it
    EXPECT_EQ(modelValueAt(s, -1), 6);  // before the first time
    // A lead-in: indices before firstMatchedIndex are never matched.
    EXPECT_EQ(modelValueAt(line(3), 0.5), 6);
    EXPECT_EQ(modelValueAt(line(3), 2.5), 5);
}

TEST(FitRun, StatisticsWithoutADivisorAreUndefined) {
    // No observation: no SIGMA; every model value at CMEAN: no spread, no E.
    const FitResult none = fitRun(line(), Observations{{}, {}, 4});
    EXPECT_TRUE(std::isnan(none.sigma));
    EXPECT_TRUE(std::isnan(none.efficiency));
    const FitResult flat = fitRun(line(), Observations{{2}, {5}, 4});
    EXPECT_DOUBLE_EQ(flat.sigma, 1);
    EXPECT_TRUE(std::isnan(flat.efficiency));
}

TEST(FitRun, ObservationsOutsideThePeriodAreLeftOut) {
    // Period 0.5 to 2 on the line c = 2 t. Used: 0.5 (Cth 1, Cob 2) and 2
    // (Cth 4, Cob 3): SS = 2, NOB = 2, SIGMA = sqrt(2) / 2; CMEAN = 4 gives
    // SM = 9 + 0 = 9 and E = 1 - 2/9 = 7/9. Left out: 0.25 (before) and 2.5
    // (after, which the extended point would give 5).
    RunSeries s = line();
    s.periodStart = 0.5;
    s.periodEnd = 2;
    const Observations obs{{0.25, 0.5, 2, 2.5}, {100, 2, 3, -100}, 4};
    for (Evaluation how : {Evaluation::Fast, Evaluation::Reference}) {
        const FitResult fit = fitRun(s, obs, how);
        EXPECT_EQ(fit.usedCount, 2);
        EXPECT_EQ(fit.used, (std::vector<bool>{false, true, true, false}));
        EXPECT_DOUBLE_EQ(fit.sigma, std::sqrt(2.0) / 2);
        EXPECT_DOUBLE_EQ(fit.efficiency, 7.0 / 9);
        // Model values of the left-out ones are still given.
        EXPECT_EQ(fit.modelValue, (std::vector<double>{0.5, 1, 4, 5}));
    }
}

TEST(FitRun, WithNoObservationInThePeriodTheStatisticsAreUndefined) {
    RunSeries s = line();
    s.periodStart = 0.5;
    s.periodEnd = 2;
    const FitResult fit = fitRun(s, Observations{{-10, 0.4999, 2.0001, 300}, {1, 2, 3, 4}, 2.5});
    EXPECT_EQ(fit.usedCount, 0);
    EXPECT_TRUE(std::isnan(fit.sigma));
    EXPECT_TRUE(std::isnan(fit.efficiency));
}

}  // namespace
}  // namespace zorvek
