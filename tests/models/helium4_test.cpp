// The helium-4 accumulation rate against a hand calculation.
#include <gtest/gtest.h>

#include "models/helium4.hpp"

namespace zorvek {
namespace {

TEST(Helium4Test, AccumulationRateOfTheSolids) {
    // 3 ppm U, 10 ppm Th: 1.19e-13 x 3 + 2.88e-14 x 10 = 6.45e-13 cm3 STP per g of solids per year;
    // times 2.65 g/cm3 x (1 - 0.25) / 0.25 = 7.95 g of solids per cm3 of water: 5.12775e-12 cm3 STP/g/a.
    HeliumSolids s;
    s.uranium = 3;
    s.thorium = 10;
    s.porosity = 0.25;
    s.density = 2.65;
    EXPECT_NEAR(heliumAccumulationRate(s), 5.12775e-12, 1e-20);
    // Half released, and a flux from below of 1e-12 added.
    s.release = 0.5;
    s.externalFlux = 1e-12;
    EXPECT_NEAR(heliumAccumulationRate(s), 5.12775e-12 / 2 + 1e-12, 1e-20);
}

}  // namespace
}  // namespace zorvek
