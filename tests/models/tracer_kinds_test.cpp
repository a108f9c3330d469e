// The table of tracer kinds: each half-life as its named source gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "models/tracer_kinds.hpp"

namespace zorvek {
namespace {

TEST(TracerKindsTest, HalfLivesAreThoseOfTheirSources) {
    const struct {
        const char* name;
        double halfLife;  // years
        const char* source;
    } cases[] = {
        // 4500 +- 8 d = 12.32 +- 0.02 a.
        {"tritium", 12.32, "Lucas & Unterweger 2000"},
        // NuDat 3: 10.739 (14) y.
        {"krypton-85", 10.739, "ENSDF/NuDat 3 (NNDC)"},
        // 269 +- 3 a.
        {"argon-39", 269.0, "Stoenner, Schaeffer & Katcoff 1965"},
        // NuDat 3: 2.29e5 (11) y.
        {"krypton-81", 229000.0, "ENSDF/NuDat 3 (NNDC)"},
        // The Cambridge half-life, 5730 +- 40 a.
        {"carbon-14", 5730.0, "Godwin 1962 (Cambridge half-life)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TracerSpec* kind = findTracerKind(c.name);
        ASSERT_NE(kind, nullptr);
        ASSERT_TRUE(kind->halfLife.has_value());
        EXPECT_EQ(*kind->halfLife, c.halfLife);
        EXPECT_EQ(kind->halfLifeSource, c.source);
    }
}

TEST(TracerKindsTest, StableTracersHaveNoHalfLife) {
    for (const char* name : {"helium-3", "CFC-11", "CFC-12", "CFC-113", "SF6", "helium-4"}) {
        SCOPED_TRACE(name);
        const TracerSpec* kind = findTracerKind(name);
        ASSERT_NE(kind, nullptr);
        EXPECT_FALSE(kind->halfLife.has_value());
    }
    EXPECT_EQ(findTracerKind("CFC12"), nullptr);
}

TEST(TracerKindsTest, LibbyMeanLifeIsTheOneOfConventionalRadiocarbonAges) {
    // Stuiver & Polach (1977): a conventional age is -8033 ln F14C, 8033 a
    // being the mean life of the Libby half-life 5568 a.
    EXPECT_NEAR(libbyHalfLife / std::log(2.0), 8033.0, 0.5);
}

}  // namespace
}  // namespace zorvek
