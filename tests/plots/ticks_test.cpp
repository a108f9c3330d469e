// Tick values and labels against cases worked by hand.
#include "plots/ticks.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plots/figure.hpp"

namespace zorvek::plots {
namespace {

struct TickCase {
    const char* name;
    double lo, hi;
    bool logarithmic;
    int target;
    std::vector<double> expected;
};

// Linear: the 1, 2 or 5 step whose count is nearest the target (the coarser
// on a tie), values on whole multiples of the step. Logarithmic: decades, or
// with their 2 and 5 multiples when that is nearer the target; every k-th
// decade over many decades; the 3 multiples (or all up to 8) too when 1, 2
// and 5 give fewer than four ticks; plain round values within a decade.
const TickCase tickCases[] = {
    {"unit range in fifths", 0, 1, false, 6, {0, 0.2, 0.4, 0.6, 0.8, 1}},
    {"percent", 0, 100, false, 6, {0, 20, 40, 60, 80, 100}},
    {"years by decade", 1960, 2020, false, 6, {1960, 1970, 1980, 1990, 2000, 2010, 2020}},
    {"through zero", -3, 7, false, 6, {-2, 0, 2, 4, 6}},
    {"ends between ticks", 0.5, 9.5, false, 5, {2, 4, 6, 8}},
    {"small values", 0.013, 0.047, false, 6, {0.015, 0.02, 0.025, 0.03, 0.035, 0.04, 0.045}},
    {"reversed ends", 1, 0, false, 6, {0, 0.2, 0.4, 0.6, 0.8, 1}},
    {"one value", 3, 3, false, 6, {3}},
    {"three decades", 1, 1000, true, 6, {1, 10, 100, 1000}},
    {"two decades with multiples", 1, 100, true, 6, {1, 2, 5, 10, 20, 50, 100}},
    {"transit times 1 to 300 years", 1, 300, true, 6, {1, 2, 5, 10, 20, 50, 100, 200}},
    {"below one", 0.01, 1, true, 6, {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1}},
    {"twelve decades, every second", 1e-3, 1e9, true, 6, {1e-2, 1, 1e2, 1e4, 1e6, 1e8}},
    {"within a decade", 15, 30, true, 6, {15, 20, 25, 30}},
    {"a decade and a bit: the 3 multiples too", 2.5, 45, true, 6, {3, 5, 10, 20, 30}},
    {"two decades keep 1, 2, 5", 2.5, 450, true, 6, {5, 10, 20, 50, 100, 200}},
    {"five to thirty: up to the 8 multiples", 5.2, 31, true, 6, {6, 8, 10, 20, 30}},
    {"few ticks wanted over 1 to 50: still the lower decade", 0.99, 50.5, true, 4, {1, 2, 5, 10, 20, 50}},
    {"log through zero", 0, 10, true, 6, {}},
    {"not finite", std::numeric_limits<double>::quiet_NaN(), 1, false, 6, {}},
    {"wider than a double", -1e308, 1e308, false, 6, {}},
};

class TickValues : public ::testing::TestWithParam<TickCase> {};

TEST_P(TickValues, MatchesTheHandWorkedTicks) {
    const TickCase& c = GetParam();
    const std::vector<double> ticks = tickValues(c.lo, c.hi, c.logarithmic, c.target);
    ASSERT_EQ(ticks.size(), c.expected.size());
    // The decimal value itself, not k times an inexact step (0.30000000000000004).
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], c.expected[i]) << "tick " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, TickValues, ::testing::ValuesIn(tickCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

struct LabelCase {
    std::vector<double> ticks;
    bool logarithmic;
    std::vector<std::string> expected;
};

TEST(TickLabels, ReadLikeAHandDrawnAxis) {
    const LabelCase cases[] = {
        {{0, 0.5, 1, 1.5}, false, {"0.0", "0.5", "1.0", "1.5"}},
        {{1960, 1980, 2000}, false, {"1960", "1980", "2000"}},
        {{-2, 0, 2}, false, {"−2", "0", "2"}},
        {{0.01, 0.1, 1, 10}, true, {"0.01", "0.1", "1", "10"}},
        {{0.5, 1, 2, 5}, true, {"0.5", "1", "2", "5"}},
        {{1e-6, 1e-5}, true, {"10⁻⁶", "10⁻⁵"}},
        {{2e-5, 4e-5}, false, {"2×10⁻⁵", "4×10⁻⁵"}},
        {{1e6, 2e6}, false, {"10⁶", "2×10⁶"}},
    };
    for (const LabelCase& c : cases) EXPECT_EQ(tickLabels(c.ticks, c.logarithmic), c.expected);
}

TEST(LogMinorTicks, FillTheDecadesBetweenTheEnds) {
    EXPECT_EQ(logMinorTicks(5, 30), (std::vector<double>{5, 6, 7, 8, 9, 20, 30}));
    EXPECT_TRUE(logMinorTicks(0, 10).empty());
}

}  // namespace
}  // namespace zorvek::plots
