// Preparation of the input function: the annual infiltration weighting, the
// stable-isotope weighting with its lead-in and control information, the
// grid counts and the extra point at the end.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "text/errors.hpp"
#include "input/input_file.hpp"
#include "input/input_function.hpp"
#include "input_error.hpp"
#include "read_input.hpp"
#include "support/session.hpp"

namespace zorvek {
namespace {

using testing::inputErrorOf;
using testing::Session;

// "v v ... v\n", n times.
std::string repeated(const std::string& v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += v + " ";
    return s + "\n";
}

// Read the header and prepare, as the main routine does.
void prepare(Session& s) {
    readInputHeader(s.z);
    testing::readAndPrepare(s.z);
}

// ---------------------------------------------------------------- layout A

struct AnnualCase {
    const char* name;
    const char* concentration;  // 12 values
    const char* precipitation;  // 12 values
    const char* alpha;          // 12 values
    double expected;
};

TEST(AnnualWeightingTest, YearValueIsTheInfiltrationWeightedMean) {
    const AnnualCase cases[] = {
        // Equal precipitation and Alpha: the plain mean of 1..12.
        {"equal", "1 2 3 4 5 6 7 8 9 10 11 12", "50 50 50 50 50 50 50 50 50 50 50 50", "1 1 1 1 1 1 1 1 1 1 1 1", 6.5},
        // Only May has precipitation: May's concentration.
        {"one wet month", "1 2 3 4 5 6 7 8 9 10 11 12", "0 0 0 0 80 0 0 0 0 0 0 0", "1 1 1 1 1 1 1 1 1 1 1 1", 5},
        // Summer infiltrates twice as much: (6*.5*10*100 + 6*1*20*100) / (6*50 + 6*100) = 15000/900.
        {"seasonal Alpha", "10 10 10 10 10 10 20 20 20 20 20 20", "100 100 100 100 100 100 100 100 100 100 100 100",
         ".5 .5 .5 .5 .5 .5 1 1 1 1 1 1", 50.0 / 3.0},
        // Alpha 0 in the wet winter: the summer's concentration.
        {"dry summer counts", "3 3 3 3 3 3 8 8 8 8 8 8", "200 200 200 200 200 200 40 40 40 40 40 40",
         "0 0 0 0 0 0 .7 .7 .7 .7 .7 .7", 8},
    };
    for (const AnnualCase& c : cases) {
        Session s("", std::string("S\n1950 1950 1950 1 12.43 0 1 0 100\n") + c.concentration + "\n" + c.precipitation +
                          "\n" + c.alpha + "\n");
        prepare(s);
        const InputFunction& in = s.z.input;
        EXPECT_DOUBLE_EQ(in.inputConcentration(1), c.expected) << c.name;
        EXPECT_EQ(in.stepCount, 2) << c.name;
        EXPECT_EQ(in.inputConcentration(2), 0) << c.name;
    }
}

TEST(AnnualWeightingTest, EachYearUsesItsOwnTwelveMonths) {
    // Year 2 holds 7 in every month: 7 whatever the weights.
    Session s("",
              "S\n1950 1950 1951 1 12.43 0 1 0 100\n"
              "10 10 10 10 10 10 20 20 20 20 20 20 7 7 7 7 7 7 7 7 7 7 7 7\n" +
                  repeated("100", 24) + ".5 .5 .5 .5 .5 .5 1 1 1 1 1 1\n");
    prepare(s);
    EXPECT_DOUBLE_EQ(s.z.input.inputConcentration(1), 50.0 / 3.0);
    EXPECT_DOUBLE_EQ(s.z.input.inputConcentration(2), 7);
    EXPECT_EQ(s.z.input.alpha(1), 0.5);
    EXPECT_EQ(s.z.input.alpha(12), 1);
}

TEST(AnnualWeightingTest, FiftyOneYearsGiveFiftyTwoPointsWithAZeroExtraPoint) {
    // 1950 to 2000: the concentration of every month of year i is i.
    std::string conc;
    for (int i = 1; i <= 51; ++i) conc += repeated(std::to_string(i), 12);
    Session s("", "S\n1950 1990 2000 1 12.43 0 1 0 100\n" + conc + repeated("1", 612) + repeated("1", 12));
    prepare(s);
    const InputFunction& in = s.z.input;
    EXPECT_EQ(in.firstOutputIndex, 41);
    EXPECT_EQ(in.outputStepCount, 10);
    EXPECT_EQ(in.stepCount, 52);
    EXPECT_EQ(in.inputConcentration(1), 1);
    EXPECT_EQ(in.inputConcentration(41), 41);
    EXPECT_EQ(in.inputConcentration(51), 51);
    EXPECT_EQ(in.inputConcentration(52), 0);
    EXPECT_GE(in.inputConcentration.size(), in.stepCount + 1);
    EXPECT_EQ(in.monthlyConcentration.size(), 612);
}

struct DryYear {
    const char* header;
    const char* precipitation;
    const char* alpha;
    const char* item;
};

TEST(AnnualWeightingTest, YearWithoutInfiltrationIsRefusedByName) {
    const DryYear cases[] = {
        {"1950 1950 1952 1",
         "50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 "
         "0 0 0 0 0 0 0 0 0 0 0 0",
         "1 1 1 1 1 1 1 1 1 1 1 1", "monthly precipitation and Alpha of year 3 (1952)"},
        {"1950 1950 1952 1",
         "50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 "
         "50 50 50 50 50 50 50 50 50 50 50 50",
         "0 0 0 0 0 0 0 0 0 0 0 0", "monthly precipitation and Alpha of year 1 (1950)"},
        // Rain only where Alpha is 0 in year 2; times in half years.
        {"0 0 1 .5",
         "50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 0 0 0 0 0 0 "
         "50 50 50 50 50 50 50 50 50 50 50 50",
         "0 0 0 0 0 0 1 1 1 1 1 1", "monthly precipitation and Alpha of year 2 (0.5)"},
    };
    for (const DryYear& c : cases) {
        Session s("", std::string("S\n") + c.header + " 12.43 0 1 0 100\n" + repeated("5", 36) + c.precipitation +
                          "\n" + c.alpha + "\n");
        readInputHeader(s.z);
        const InputError e = inputErrorOf([&] { testing::readAndPrepare(s.z); });
        EXPECT_EQ(e.source(), "input file 'test.dat'");
        EXPECT_EQ(e.item(), c.item);
    }
}

// ---------------------------------------------------------------- layout B

TEST(DirectInputTest, FiftyOneValuesAndACopiedExtraPoint) {
    std::string values;
    for (int i = 1; i <= 51; ++i) values += std::to_string(10 * i) + (i % 10 == 0 ? "\n" : " ");
    Session s("", "S\n1950 1990 2000 1 12.43 1 1 0 100\n" + values + "\n");
    prepare(s);
    const InputFunction& in = s.z.input;
    EXPECT_EQ(in.firstOutputIndex, 41);
    EXPECT_EQ(in.stepCount, 52);
    EXPECT_EQ(in.inputConcentration(1), 10);
    EXPECT_EQ(in.inputConcentration(51), 510);
    EXPECT_EQ(in.inputConcentration(52), 510);
    EXPECT_GE(in.inputConcentration.size(), in.stepCount + 1);
    EXPECT_TRUE(s.screen.str().empty());
    EXPECT_TRUE(s.listing.str().empty());
}

// ---------------------------------------------------------------- layout C

// 24 months of oxygen-18 (two years), precipitation 60 mm in every month,
// Alpha 1 in January to June and 0.5 in July to December, CMEAN -10 typed.
// With N = 24 and NY = 2:
//   P = 24 * 60/24 = 60,  I = (12 * 60 + 12 * 30) / 24 = 45,
//   weighted input -10 + (C + 10) * 60 * Alpha / 45:
//     year 1: C -7 -> -6 (Jan-Jun), C -16 -> -14 (Jul-Dec)
//     year 2: C -4 -> -2 (Jan-Jun), C -22 -> -18 (Jul-Dec)
//   mean content in infiltration 6 * (-6 - 14 - 2 - 18) / 24 = -10 (= CMEAN
//   over whole years), mean content in precipitation -6 * (7 + 16 + 4 + 22) / 24
//   = -12.25, seasonal means (-6 - 2)/2 = -4 and (-14 - 18)/2 = -16.
const std::string twoYears = "Rosenbach O-18\n1 1 24 1 0 0 5 -25 0\n" + repeated("-7", 6) + repeated("-16", 6) +
                             repeated("-4", 6) + repeated("-22", 6) + repeated("60", 24) +
                             "1 1 1 1 1 1 .5 .5 .5 .5 .5 .5\n";

TEST(StableMonthlyTest, TwoYearsAreWeightedByInfiltration) {
    Session s("-10\n", twoYears);
    prepare(s);
    const InputFunction& in = s.z.input;
    EXPECT_EQ(in.outflowMean, -10);
    EXPECT_NEAR(in.meanPrecipitation, 60, 1e-12);
    EXPECT_NEAR(in.meanInfiltration, 45, 1e-12);
    EXPECT_NEAR(in.meanInfiltrationContent, -10, 1e-12);
    EXPECT_NEAR(in.meanPrecipitationContent, -12.25, 1e-12);

    const double weighted[] = {-6, -14, -2, -18};  // per half year
    for (int k = 1; k <= 24; ++k)
        EXPECT_NEAR(in.weightedMonthlyInput(k), weighted[(k - 1) / 6], 1e-12) << "month " << k;

    for (int j = 1; j <= 12; ++j) EXPECT_NEAR(in.monthlyMeanInput(j), j <= 6 ? -4 : -16, 1e-12) << "month " << j;
}

TEST(StableMonthlyTest, LeadInOfEightMeanYearsPrecedesTheRecord) {
    Session s("-10\n", twoYears);
    prepare(s);
    const InputFunction& in = s.z.input;
    EXPECT_EQ(in.firstOutputIndex, 97);
    EXPECT_EQ(in.outputStepCount, 23);
    EXPECT_EQ(in.stepCount, 121);
    ASSERT_GE(in.inputConcentration.size(), 122);
    for (int i = 1; i <= 96; ++i)
        EXPECT_NEAR(in.inputConcentration(i), (i - 1) % 12 < 6 ? -4 : -16, 1e-12) << "step " << i;
    EXPECT_NEAR(in.inputConcentration(97), -6, 1e-12);
    EXPECT_NEAR(in.inputConcentration(103), -14, 1e-12);
    EXPECT_NEAR(in.inputConcentration(109), -2, 1e-12);
    EXPECT_NEAR(in.inputConcentration(120), -18, 1e-12);
    EXPECT_EQ(in.inputConcentration(121), in.inputConcentration(120));
    EXPECT_EQ(s.z.params.decayConstant, 0);
}

TEST(StableMonthlyTest, QuestionAndControlBlockOnTheScreen) {
    Session s("-10\n", twoYears);
    prepare(s);
    const std::string m = "         ";  // 10X less the line-control column
    const std::string expected =
        "\n\n\n"
        "\n" +
        m +
        "******************************************************"
        "\n" +
        m +
        "***      CONTROL INFORMATION ABOUT INPUT DATA      ***"
        "\n" +
        m +
        "***      ************************************      ***"
        "\n" +
        m +
        "***                                                ***"
        "\n" +
        m +
        "*** mean isotope content in infiltration    -10.00 ***"
        "\n" +
        m +
        "*** mean isotope content in the outflow     -10.00 ***"
        "\n" +
        m +
        "***                                                ***"
        "\n" +
        m +
        "*** mean isotope content in precipitation   -12.25 ***"
        "\n" +
        m +
        "*** mean monthly precipitation [mm/month]     60.0 ***"
        "\n" +
        m +
        "***                                                ***"
        "\n" +
        m +
        "******************************************************"
        "\n\n\n";
    EXPECT_EQ(s.screen.str(), expected);
}

TEST(StableMonthlyTest, RememberLineAndControlBlockInTheListing) {
    Session s("-10\n", twoYears);
    prepare(s);
    const std::string m = "               ";  // 15X
    const std::string expected = "\n" + m +
                                 "*** Remember: 1 means January of first year, etc.  ***\n"
                                 "\n\n\n" +
                                 m + "******************************************************\n" + m +
                                 "***      CONTROL INFORMATION ABOUT INPUT DATA      ***\n" + m +
                                 "***      ************************************      ***\n" + m +
                                 "***                                                ***\n" + m +
                                 "*** mean isotope content in infiltration    -10.00 ***\n" + m +
                                 "*** mean isotope content in the outflow     -10.00 ***\n" + m +
                                 "***                                                ***\n" + m +
                                 "*** mean isotope content in precipitation   -12.25 ***\n" + m +
                                 "*** mean monthly precipitation [mm/month]     60.0 ***\n" + m +
                                 "***                                                ***\n" + m +
                                 "******************************************************\n"
                                 "\n\n\n";
    EXPECT_EQ(s.listing.str(), expected);
}

TEST(StableMonthlyTest, ObservedMeanOfZeroIsUsedWithoutAQuestion) {
    // Deuterium, 12 months of -10 with 50 mm and Alpha 0.8 (I = 40), an
    // observation file whose mean is exactly 0: CMEAN is not asked, and each
    // month weighs to 0 + (-10 - 0) * 50 * 0.8 / 40 = -10.
    Session s("", "S\n1 1 12 1 0 0 2 0 1\n" + repeated("-10", 12) + repeated("50", 12) + repeated(".8", 12));
    readInputHeader(s.z);
    s.z.observations.observationsPresent = 1;
    s.z.input.outflowMean = 0;
    testing::readAndPrepare(s.z);
    const InputFunction& in = s.z.input;
    EXPECT_EQ(in.outflowMean, 0);
    EXPECT_NEAR(in.meanInfiltrationContent, -10, 1e-12);
    EXPECT_EQ(in.stepCount, 109);
    for (int i = 1; i <= 109; ++i) EXPECT_NEAR(in.inputConcentration(i), -10, 1e-12) << "step " << i;
    EXPECT_EQ(s.screen.str().find("CMEAN"), std::string::npos);
    EXPECT_NE(s.listing.str().find("Remember"), std::string::npos);
}

// The weighting takes whole years: a record of 126 or 10 months is refused,
// naming what is missing or extra, before any data are read.
TEST(StableMonthlyTest, RecordOfPartYearsIsRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"1 1 126 1",
         "the monthly record covers 126 months, not a whole number of years: "
         "6 months more than 10 years, or 6 missing for 11"},
        {"1 1 10 1",
         "the monthly record covers 10 months, not a whole number of years: "
         "10 months more than 0 years, or 2 missing for 1"},
    };
    for (const auto& [header, cause] : cases) {
        Session s("-10\n", std::string("S\n") + header + " 0 0 5 0 1\n");
        readInputHeader(s.z);
        const InputError e = inputErrorOf([&] { testing::readAndPrepare(s.z); });
        EXPECT_EQ(e.item(), "header values 1 and 3 (start and end time)");
        EXPECT_EQ(e.cause(), cause);
    }
}

TEST(StableMonthlyTest, TenYearsOfMonthsGiveTwoHundredSeventeenPoints) {
    // 120 months from time 1, listed from month 61; the last month deviates.
    // I = 120 terms of 50/120 (about 50), so month 120 weighs to about
    // -10 + 6 * 50 / 50 = -4 and December's seasonal mean to about
    // (9 * -10 - 4) / 10 = -9.4; every other month stays at CMEAN.
    Session s("",
              "S\n1 61 120 1 0 0 5 0 1\n" + repeated("-10", 119) + "-4\n" + repeated("50", 120) + repeated("1", 12));
    readInputHeader(s.z);
    s.z.observations.observationsPresent = 1;
    s.z.input.outflowMean = -10;
    testing::readAndPrepare(s.z);
    const InputFunction& in = s.z.input;
    EXPECT_EQ(in.firstOutputIndex, 157);
    EXPECT_EQ(in.outputStepCount, 59);
    EXPECT_EQ(in.stepCount, 217);
    ASSERT_GE(in.inputConcentration.size(), 218);
    EXPECT_EQ(in.inputConcentration(1), -10);
    EXPECT_NEAR(in.inputConcentration(12), -9.4, 1e-12);
    EXPECT_NEAR(in.inputConcentration(96), -9.4, 1e-12);
    EXPECT_EQ(in.inputConcentration(97), -10);
    EXPECT_EQ(in.inputConcentration(215), -10);
    EXPECT_NEAR(in.inputConcentration(216), -4, 1e-12);
    EXPECT_EQ(in.inputConcentration(217), in.inputConcentration(216));
}

TEST(StableMonthlyTest, NoMeanInfiltrationIsRefused) {
    struct Case {
        const char* header;
        int months;
        const char* precipitation;
        const char* alpha;
        const char* item;
    };
    const Case cases[] = {
        {"1 1 12 1", 12, "50", "0", "monthly precipitation and Alpha of months 1 to 12"},
        {"1 1 24 1", 24, "0", "1", "monthly precipitation and Alpha of months 1 to 24"},
    };
    for (const Case& c : cases) {
        Session s("", std::string("S\n") + c.header + " 0 0 5 0 1\n" + repeated("-10", c.months) +
                          repeated(c.precipitation, c.months) + repeated(c.alpha, 12));
        readInputHeader(s.z);
        s.z.observations.observationsPresent = 1;
        s.z.input.outflowMean = -9;
        const InputError e = inputErrorOf([&] { testing::readAndPrepare(s.z); });
        EXPECT_EQ(e.source(), "input file 'test.dat'");
        EXPECT_EQ(e.item(), c.item);
    }
}

TEST(StableMonthlyTest, AnswerThatIsNotANumberEndsTheRun) {
    Session s("minus ten\n", twoYears);
    readInputHeader(s.z);
    EXPECT_THROW(testing::readAndPrepare(s.z), InputError);
}

// ---------------------------------------------------------------- layout D

TEST(StableWeightedTest, LeadInIsTheOverallMeanAndNothingIsAsked) {
    // Mean of 1, 2, 3, 6 is 3.
    Session s("", "S\n1 1 4 1 0 1 2 0 1\n1 2\n3 6\n");
    prepare(s);
    const InputFunction& in = s.z.input;
    EXPECT_EQ(in.firstOutputIndex, 97);
    EXPECT_EQ(in.stepCount, 101);
    ASSERT_GE(in.inputConcentration.size(), 102);
    for (int i = 1; i <= 96; ++i) EXPECT_EQ(in.inputConcentration(i), 3) << "step " << i;
    EXPECT_EQ(in.inputConcentration(97), 1);
    EXPECT_EQ(in.inputConcentration(98), 2);
    EXPECT_EQ(in.inputConcentration(99), 3);
    EXPECT_EQ(in.inputConcentration(100), 6);
    EXPECT_EQ(in.inputConcentration(101), 6);
    for (int j = 1; j <= 12; ++j) EXPECT_EQ(in.monthlyMeanInput(j), 3);
    EXPECT_EQ(in.outflowMean, 0);
    EXPECT_TRUE(s.screen.str().empty());
    EXPECT_TRUE(s.listing.str().empty());
}

}  // namespace
}  // namespace zorvek
