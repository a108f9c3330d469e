// The accumulated time grid in pieces against the loop that accumulates it.
#include "models/output_axis.hpp"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

// The grid formed in pieces against the loop that accumulates it: the same
// bits at every index, in one binade, across binade boundaries, from 0 up,
// below 0, with steps below half a unit in the last place, steps much
// longer than the first time, and a step whose sums fall on ties.
TEST(AccumulatedAxis, EveryTimeIsTheAccumulatedSum) {
    struct Case {
        const char* name;
        double first, step;
        int n;
    };
    const Case cases[] = {
        {"monthly, one binade", 1900 + 20.0 / 3, 1.0 / 12, 1501},
        {"monthly across 1024", 1000.3, 1.0 / 12, 1501},
        {"monthly from 0", 0, 1.0 / 12, 4000},
        {"decades from 1e-3", 1e-3, 10, 200},
        {"tenths from -50", -50, 0.1, 1000},
        {"below half an ulp", 1e6, 1e-12, 100},
        {"ties", 1 + 0x1p-52, 3 * 0x1p-53, 100},
        {"exact halves", 1.25, 0.5, 5000},
        {"five years from 1e-300", 1e-300, 5, 300},
        {"one point", 1950.5, 0.25, 1},
    };
    for (const Case& c : cases) {
        AccumulatedAxis axis;
        axis.form(c.first, c.step, c.n);
        double x = c.first;
        for (int j = 1; j <= c.n; ++j) {
            if (j > 1) x = x + c.step;
            ASSERT_EQ(axis(j), x) << c.name << " j=" << j;
        }
    }
    // A calendar grid is one piece: every time in two operations.
    AccumulatedAxis calendar;
    calendar.form(1900 + 20.0 / 3, 1.0 / 12, 1501);
    EXPECT_TRUE(calendar.straight());
}

}  // namespace
}  // namespace zorvek
