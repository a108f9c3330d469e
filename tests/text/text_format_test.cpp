#include "text/text_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace zorvek {
namespace {

struct RoundTripCase {
    double value;
    const char* expected;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ShortestGeneralTextThatReadsBack) {
    EXPECT_EQ(formatRoundTrip(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTrip,
    ::testing::Values(RoundTripCase{0.1, "0.1"},  // six digits are the least: "0.100000" shortened by %g
                      RoundTripCase{1990.5, "1990.5"}, RoundTripCase{-2.5, "-2.5"}, RoundTripCase{0.0, "0"},
                      RoundTripCase{-0.0, "-0"}, RoundTripCase{1.0 / 3, "0.3333333333333333"},  // 16 digits read back
                      RoundTripCase{0.1 + 0.2, "0.30000000000000004"},                          // only 17 do
                      RoundTripCase{1e-7, "1e-07"},                                             // %g's exponent form
                      RoundTripCase{123456789.0, "123456789"},  // nine digits, no exponent
                      RoundTripCase{1234567.0, "1234567"}, RoundTripCase{1e21, "1e+21"},
                      RoundTripCase{std::numeric_limits<double>::denorm_min(),
                                    "4.94066e-324"},  // 4.9406564584124654e-324
                      RoundTripCase{std::numeric_limits<double>::infinity(), "inf"},
                      RoundTripCase{-std::numeric_limits<double>::infinity(), "-inf"},
                      RoundTripCase{std::numeric_limits<double>::quiet_NaN(), "nan"}));

// printf and scanf as an independent check: "%.Ng" for N = 6, 7, ... until
// the text reads back, else "%.17g".
std::string printfRoundTrip(double v) {
    char buffer[40];
    for (int digits = 6; digits < 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
        double back = 0;
        if (std::sscanf(buffer, "%lf", &back) == 1 && back == v) return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

TEST(RoundTrip, AgreesWithPrintfOnManyValues) {
    std::mt19937_64 random(1223);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::uniform_int_distribution<int> decade(-30, 30), shortDigits(1, 9);
    for (int i = 0; i < 200000; ++i) {
        double v = 0;
        switch (i % 3) {
            case 0: {  // any finite bit pattern
                do {
                    const std::uint64_t bits = random();
                    std::memcpy(&v, &bits, sizeof v);
                } while (!std::isfinite(v));
                break;
            }
            case 1:  // data-like values
                v = uniform(random) * std::pow(10.0, decade(random));
                break;
            default: {  // a short decimal, or a step or two beside it
                const double scale = std::pow(10.0, shortDigits(random));
                v = std::round(uniform(random) * scale) / scale * std::pow(10.0, decade(random) / 5);
                for (int step = static_cast<int>(random() % 5) - 2; step != 0; step += step < 0 ? 1 : -1)
                    v = std::nextafter(v, step < 0 ? -HUGE_VAL : HUGE_VAL);
            }
        }
        ASSERT_EQ(formatRoundTrip(v), printfRoundTrip(v)) << v;
    }
}

}  // namespace
}  // namespace zorvek
