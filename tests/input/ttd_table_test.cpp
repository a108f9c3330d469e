// The tabulated transit-time distribution: normalised, its mean, and the
// refusals naming file, line and column.
#include "input/ttd_table.hpp"

#include <gtest/gtest.h>

#include <string>

#include "input_error.hpp"

namespace zorvek {
namespace {

using testing::inputErrorOf;

TabulatedAges read(const std::string& text) { return readTabulatedAges(text, "distribution file 'ttd.csv'"); }

TEST(TabulatedAgesTest, DensityIsNormalisedAndItsMeanIsThatOfTheLinearPieces) {
    // A triangle on [0, 20] peaking at 10 (height 3 before normalising:
    // mass 30): density 0.1 at 10, mean 10. Then a triangle falling from 2
    // at 0 to 0 at 10 (mass 10, mean 10/3).
    const TabulatedAges t = read("age,density\n0,0\n10,3\n20,0\n");
    ASSERT_EQ(t.age.size(), 3u);
    EXPECT_NEAR(t.right[0], 0.1, 1e-15);
    EXPECT_NEAR(t.left[1], 0.1, 1e-15);
    EXPECT_NEAR(t.mean, 10, 1e-13);
    const TabulatedAges d = read("Age (a), Density [1/a]\n\n0,2\n10,0\n");
    EXPECT_NEAR(d.left[0], 0.2, 1e-15);
    EXPECT_NEAR(d.mean, 10.0 / 3, 1e-13);
}

TEST(TabulatedAgesTest, CumulativeGivesAConstantDensityPerInterval) {
    // 25 % in [0, 10], 75 % in [10, 40] (percent): densities 0.025 and 0.025,
    // mean 0.25 * 5 + 0.75 * 25 = 20.
    const TabulatedAges t = read("age_years,cumulative\n0,0\n10,25\n40,100\n");
    EXPECT_EQ(t.form, TabulatedAges::Form::Cumulative);
    EXPECT_NEAR(t.left[0], 0.025, 1e-15);
    EXPECT_NEAR(t.right[1], 0.025, 1e-15);
    EXPECT_NEAR(t.mean, 20, 1e-13);
}

TEST(TabulatedAgesTest, RefusesWhatIsNotADistribution) {
    struct Case {
        const char *name, *text, *item, *cause;
    };
    const Case cases[] = {
        {"empty", "", "line 1 (CSV header)", "the file is empty"},
        {"three columns", "age,density,x\n", "line 1 (CSV header)", "expected two columns"},
        {"no age", "time,density\n0,1\n", "line 1 (CSV header), column 1", "expected 'age'"},
        {"other value", "age,weight\n0,1\n", "line 1 (CSV header), column 2", "expected 'density' or 'cumulative'"},
        {"not a number", "age,density\n0,1\n5,x\n", "line 3, column 2 (density)", "not a number: 'x'"},
        {"infinite", "age,density\n0,1\ninf,1\n", "line 3, column 1 (age)", "not a number"},
        {"empty field", "age,density\n0,\n", "line 2, column 2 (density)", "the field is empty"},
        {"fields", "age,density\n0,1,2\n", "line 2", "expected 2 fields"},
        {"negative age", "age,density\n-1,1\n5,1\n", "line 2, column 1 (age)", "an age must not be negative"},
        {"ages fall", "age,density\n0,1\n5,1\n5,2\n", "line 4, column 1 (age)", "the ages must increase"},
        {"negative density", "age,density\n0,1\n5,-0.1\n", "line 3, column 2 (density)",
         "a density must not be negative"},
        {"cumulative falls", "age,cumulative\n0,0\n5,0.5\n9,0.4\n", "line 4, column 2 (cumulative)",
         "the cumulative must not decrease"},
        {"cumulative start", "age,cumulative\n0,0.1\n5,1\n", "line 2, column 2 (cumulative)",
         "the cumulative must start at 0"},
        {"one age", "age,density\n0,1\n", "the table", "at least two ages"},
        {"no mass", "age,density\n0,0\n5,0\n", "the table", "the distribution holds no mass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InputError e = inputErrorOf([&] { read(c.text); });
        EXPECT_EQ(e.source(), "distribution file 'ttd.csv'");
        EXPECT_EQ(e.item(), c.item);
        EXPECT_EQ(e.cause().rfind(c.cause, 0), 0u) << e.cause();
    }
}

TEST(TabulatedAgesTest, RefusesMoreRowsThanItHolds) {
    std::string text = "age,density\n";
    for (std::size_t i = 0; i <= maxTabulatedAges; ++i) text += std::to_string(i) + ",1\n";
    const InputError e = inputErrorOf([&] { read(text); });
    EXPECT_EQ(e.item(), "line " + std::to_string(maxTabulatedAges + 2));
}

}  // namespace
}  // namespace zorvek
