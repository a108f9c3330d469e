// The tritium/helium-3 apparent age against samples worked by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "models/apparent_age.hpp"

namespace zorvek {
namespace {

TEST(ApparentAgeTest, HandWorkedSamples) {
    // 3H = 10 TU, 3He = 10 TU: half the initial tritium is left, so the age is one half-life.
    EXPECT_NEAR(tritiumHeliumAge(10, 0, 10, 0, 12.32).age, 12.32, 1e-12);
    // 3H = 5 TU, 3He = 15 TU, sigma 0.5 and 1 TU, T1/2 = 12.32 a:
    //   t = 12.32 / 0.6931472 ln(1 + 15/5) = 17.77400 x 1.386294 = 24.64 a (two half-lives);
    //   sigma_t = 17.77400 sqrt((1/20)^2 + (15 x 0.5 / (5 x 20))^2) = 17.77400 x 0.0901388 = 1.602127 a;
    //   3H0 = 20 TU, sigma sqrt(0.25 + 1) = 1.118034 TU.
    const ApparentAge a = tritiumHeliumAge(5, 0.5, 15, 1, 12.32);
    EXPECT_NEAR(a.age, 24.64, 1e-12);
    EXPECT_NEAR(a.ageSigma, 1.602127, 1e-6);
    EXPECT_NEAR(a.initialTritium, 20, 1e-12);
    EXPECT_NEAR(a.initialTritiumSigma, 1.118034, 1e-6);
    // No helium: age 0, its error from the helium's alone (1/lambda x sigma_He / 3H).
    const ApparentAge zero = tritiumHeliumAge(8, 0.4, 0, 0.2, 12.32);
    EXPECT_EQ(zero.age, 0);
    EXPECT_NEAR(zero.ageSigma, 12.32 / std::log(2.0) * 0.2 / 8, 1e-12);
}

TEST(ApparentAgeTest, UndefinedWithoutTritium) {
    EXPECT_TRUE(std::isnan(tritiumHeliumAge(0, 0.1, 5, 0.5, 12.32).age));
    EXPECT_TRUE(std::isnan(tritiumHeliumAge(2, 0.1, -3, 0.5, 12.32).ageSigma));
    EXPECT_EQ(tritiumHeliumAge(0, 0.3, 5, 0.4, 12.32).initialTritium, 5);
}

}  // namespace
}  // namespace zorvek
