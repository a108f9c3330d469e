// The run's tables in the listing (blocks of five, the input row, the mixing
// of the extra component) and the two curve files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "models/run_series.hpp"
#include "results/run_tables.hpp"
#include "results/results_fixture.hpp"
#include "support/session.hpp"

namespace zorvek {
namespace {

using testing::blanks;
using testing::linesOf;
using testing::Session;
using testing::setAnnualRun;
using testing::tabulateRun;

const std::string turnoverLines =
    "\n" + blanks(25) + "***** TURNOVER TIME T =   10.0     *****\n" + blanks(45) + "************\n";
const std::string betaZeroLines = "\n" + blanks(15) + "*****   Beta =  .000      CBeta =     .0000        *****\n\n";

// The lines of the listing that begin with a row's name after its margin.
std::vector<std::string> rowsNamed(const std::string& listing, const std::string& start) {
    std::vector<std::string> rows;
    for (const std::string& line : linesOf(listing))
        if (line.rfind(start, 0) == 0) rows.push_back(line);
    return rows;
}

// How many values follow the row's name.
int valuesInRow(const std::string& row) {
    std::istringstream in(row.substr(18));
    int count = 0;
    for (std::string word; in >> word;) ++count;
    return count;
}

TEST(RunTablesTest, OneListedPointGivesOneValuePerRow) {
    Session s;
    setAnnualRun(s.z, 1, 1);
    tabulateRun(s.z, 1);
    EXPECT_EQ(s.listing.str(), turnoverLines +                                //
                                   "\n" + blanks(14) + "TIME     1990.5\n" +  //
                                   blanks(13) + "C INP    .1000E+02\n" +      //
                                   blanks(13) + "C OUT    .1000E+01\n" +      //
                                   betaZeroLines);
}

TEST(RunTablesTest, TwelveListedPointsGiveBlocksOfFiveFiveAndTwo) {
    Session s;
    setAnnualRun(s.z, 1, 12);
    tabulateRun(s.z, 1);
    EXPECT_EQ(s.listing.str(),
              turnoverLines +  //
                  "\n" + blanks(14) + "TIME     1990.5    1991.5    1992.5    1993.5    1994.5\n" + blanks(13) +
                  "C INP    .1000E+02 .2000E+02 .3000E+02 .4000E+02 .5000E+02\n" + blanks(13) +
                  "C OUT    .1000E+01 .2000E+01 .3000E+01 .4000E+01 .5000E+01\n" + "\n" + blanks(14) +
                  "TIME     1995.5    1996.5    1997.5    1998.5    1999.5\n" + blanks(13) +
                  "C INP    .6000E+02 .7000E+02 .8000E+02 .9000E+02 .1000E+03\n" + blanks(13) +
                  "C OUT    .6000E+01 .7000E+01 .8000E+01 .9000E+01 .1000E+02\n" + "\n" + blanks(14) +
                  "TIME     2000.5    2001.5\n" +                  //
                  blanks(13) + "C INP    .1100E+03 .1200E+03\n" +  //
                  blanks(13) + "C OUT    .1100E+02 .1200E+02\n" +  //
                  betaZeroLines);
}

TEST(RunTablesTest, BlocksHoldFiveIndicesAndTheLastTheRest) {
    struct Case {
        int first;
        int listed;
        std::vector<int> perBlock;
        const char* firstTimeRow;  // the start of the first TIME row
    };
    const Case cases[] = {
        {1, 12, {5, 5, 2}, "TIME     1990.5"},
        {1, 10, {5, 5}, "TIME     1990.5"},
        {1, 5, {5}, "TIME     1990.5"},
        {1, 6, {5, 1}, "TIME     1990.5"},
        {1, 1, {1}, "TIME     1990.5"},
        {4, 7, {5, 2}, "TIME     1993.5"},  // listing starts at the first listed index
        {1, 0, {}, nullptr},                // no listed point: no block at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("first " + std::to_string(c.first) + ", listed " + std::to_string(c.listed));
        Session s;
        setAnnualRun(s.z, c.first, c.listed);
        tabulateRun(s.z, 1);
        const std::string text = s.listing.str();
        const auto times = rowsNamed(text, blanks(14) + "TIME");
        const auto inputs = rowsNamed(text, blanks(13) + "C INP");
        const auto outputs = rowsNamed(text, blanks(13) + "C OUT");
        ASSERT_EQ(times.size(), c.perBlock.size());
        ASSERT_EQ(inputs.size(), c.perBlock.size());
        ASSERT_EQ(outputs.size(), c.perBlock.size());
        for (std::size_t b = 0; b < c.perBlock.size(); ++b) {
            EXPECT_EQ(valuesInRow(times[b]), c.perBlock[b]);
            EXPECT_EQ(valuesInRow(inputs[b]), c.perBlock[b]);
            EXPECT_EQ(valuesInRow(outputs[b]), c.perBlock[b]);
        }
        if (c.firstTimeRow) {
            EXPECT_EQ(times[0].substr(14, 15), c.firstTimeRow);
        }
        // The Beta line closes the run's section in every case.
        EXPECT_TRUE(text.ends_with(betaZeroLines));
    }
}

TEST(RunTablesTest, InputRowOnlyForModelsWithoutDelay) {
    struct Case {
        const char* name;
        Model model;
        double eta;
        double t;
        double delay;  // of the model grid: t_p, or T for piston flow
        bool inputRow;
    };
    const Case cases[] = {
        {"exponential", Model::ExponentialPiston, 1, 10, 0, true},
        {"exponential-piston ETA 0.5", Model::ExponentialPiston, 0.5, 10, 0, true},
        {"dispersion", Model::Dispersion, 0, 10, 0, true},
        {"linear", Model::LinearPiston, 1, 10, 0, true},
        {"exponential-piston ETA 2", Model::ExponentialPiston, 2, 10, 5, false},
        {"linear-piston ETA 1.25", Model::LinearPiston, 1.25, 10, 2, false},
        {"piston flow", Model::PistonFlow, 0, 3, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        setAnnualRun(s.z, 1, 6);
        s.z.params.model = c.model;
        s.z.params.eta = c.eta;
        s.z.params.meanTransitTime = c.t;
        s.z.params.pistonDelay = c.model == Model::PistonFlow ? 0 : c.delay;
        for (int j = 1; j <= s.z.input.stepCount; ++j) s.z.runs.modelTime(j) = 1990.0 + c.delay + (j - 1);
        tabulateRun(s.z, 1);
        const std::string text = s.listing.str();
        EXPECT_EQ(rowsNamed(text, blanks(13) + "C INP").size(), c.inputRow ? 2u : 0u);
        EXPECT_EQ(rowsNamed(text, blanks(13) + "C OUT").size(), 2u);
        // Every model is reported at the middles of the input steps.
        const auto times = rowsNamed(text, blanks(14) + "TIME");
        ASSERT_EQ(times.size(), 2u);
        EXPECT_EQ(times[0], blanks(14) + "TIME     1990.5    1991.5    1992.5    1993.5    1994.5");
        EXPECT_EQ(times[1], blanks(14) + "TIME     1995.5");
    }
}

TEST(RunTablesTest, DelayedSeriesIsAlignedBeforeItIsListed) {
    // Exponential-piston model, ETA = 2, T = 10: t_p = 5, so output k takes the
    // value computed at step k - 5, and the first five outputs are 0.
    Session s;
    setAnnualRun(s.z, 1, 12);
    s.z.params.eta = 2;
    s.z.params.pistonDelay = 5;
    for (int j = 1; j <= s.z.input.stepCount; ++j) s.z.runs.modelTime(j) = 1995.0 + (j - 1);
    tabulateRun(s.z, 1);
    const auto outputs = rowsNamed(s.listing.str(), blanks(13) + "C OUT");
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0], blanks(13) + "C OUT    .0000E+00 .0000E+00 .0000E+00 .0000E+00 .0000E+00");
    EXPECT_EQ(outputs[1], blanks(13) + "C OUT    .1000E+01 .2000E+01 .3000E+01 .4000E+01 .5000E+01");
    EXPECT_EQ(outputs[2], blanks(13) + "C OUT    .6000E+01 .7000E+01");
    const RunSeries& series = s.z.runs.series(1);
    EXPECT_TRUE(series.aligned);
    EXPECT_EQ(series.outputTime(1), 1990.5);
    EXPECT_EQ(series.outputTime(12), 2001.5);
    // The extra point at the end is aligned too (midTime(8) = 2002.5).
    EXPECT_EQ(series.concentration(13), 8);
    // The run as computed stays on its own grid.
    EXPECT_EQ(s.z.runs.cOut(1)(13), 13);
}

TEST(RunTablesTest, ExtraComponentIsMixedIntoTheListedPeriodOnly) {
    // Listed indices 3..6; model values 3..6 become (value + 10) / 2.
    Session s;
    setAnnualRun(s.z, 3, 4);
    s.z.params.beta = 0.5;
    s.z.params.cBeta = 10;
    tabulateRun(s.z, 1);
    EXPECT_EQ(s.listing.str(),
              turnoverLines +  //
                  "\n" + blanks(14) + "TIME     1992.5    1993.5    1994.5    1995.5\n" + blanks(13) +
                  "C INP    .3000E+02 .4000E+02 .5000E+02 .6000E+02\n" + blanks(13) +
                  "C OUT    .6500E+01 .7000E+01 .7500E+01 .8000E+01\n" +  //
                  "\n" + blanks(15) + "*****   Beta =  .500      CBeta =   10.0000        *****\n\n");
    const Array1<double>& c = s.z.runs.series(1).concentration;
    EXPECT_EQ(c(1), 1);  // before the listed period: unmixed
    EXPECT_EQ(c(2), 2);
    EXPECT_EQ(c(3), 6.5);
    EXPECT_EQ(c(6), 8);
    EXPECT_EQ(c(7), 7);  // the extra point at the end: unmixed

    writeCurveFiles(s.z, 1);
    EXPECT_EQ(s.folder.read("ZORV-FIT.txt"),
              " 1992.50      6.500\n"
              " 1993.50      7.000\n"
              " 1994.50      7.500\n"
              " 1995.50      8.000\n");
}

TEST(RunTablesTest, MixingBlendsPortionsOfModelAndExtraComponent) {
    struct Case {
        double beta;
        double cBeta;
        double mixed;  // of the model value 4
    };
    const Case cases[] = {
        {0, 10, 4},    // no extra component: unchanged
        {0.5, 10, 7},  // half and half
        {0.25, 8, 5},  // 0.75 * 4 + 0.25 * 8
        {1, 3, 3},     // extra component alone
        {0.5, -2, 1},  // a negative content (a delta value) mixes the same way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Beta " + std::to_string(c.beta) + ", CBeta " + std::to_string(c.cBeta));
        ModelParameters p;
        p.beta = c.beta;
        p.cBeta = c.cBeta;
        Array1<double> series(6);
        for (int j = 1; j <= 6; ++j) series(j) = 4;
        mixExtraComponent(p, series, 2, 5);
        EXPECT_EQ(series(1), 4);
        for (int j = 2; j <= 5; ++j) EXPECT_EQ(series(j), c.mixed) << "index " << j;
        EXPECT_EQ(series(6), 4);
    }
}

TEST(CurveFilesTest, BothFilesAreRewrittenWithTheListedPoints) {
    Session s;
    setAnnualRun(s.z, 2, 3);
    s.folder.write("ZORV-FIT.txt", "an older curve\nwith more lines\nthan the new one\nhas\nat all\n");
    s.folder.write("ZORV-INP.txt", "an older input function, much longer than nineteen characters\n");
    tabulateRun(s.z, 1);
    writeCurveFiles(s.z, 1);
    EXPECT_EQ(s.folder.read("ZORV-INP.txt"),
              " 1991.50     20.000\n"
              " 1992.50     30.000\n"
              " 1993.50     40.000\n");
    EXPECT_EQ(s.folder.read("ZORV-FIT.txt"),
              " 1991.50      2.000\n"
              " 1992.50      3.000\n"
              " 1993.50      4.000\n");
}

TEST(CurveFilesTest, StableIsotopeTimesCountFromTheEndOfTheLeadIn) {
    // Deuterium, monthly steps from 100: grid index i is listed at 100 + (i - 1) - 96,
    // whole months without a half step; the 96 lead-in months are not listed.
    Session s;
    setAnnualRun(s.z, 97, 3);
    s.z.header.inputStartTime = 100;
    s.z.header.tracerCode = TracerKind::Deuterium;
    for (int j = 1; j <= s.z.input.stepCount; ++j) s.z.runs.modelTime(j) = 100.0 + (j - 1);
    tabulateRun(s.z, 1);
    writeCurveFiles(s.z, 1);
    const auto times = rowsNamed(s.listing.str(), blanks(14) + "TIME");
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times[0], blanks(14) + "TIME      100.0     101.0     102.0");
    EXPECT_EQ(s.folder.read("ZORV-INP.txt"),
              "  100.00    970.000\n"
              "  101.00    980.000\n"
              "  102.00    990.000\n");
    EXPECT_EQ(s.folder.read("ZORV-FIT.txt"),
              "  100.00     97.000\n"
              "  101.00     98.000\n"
              "  102.00     99.000\n");
}

TEST(CurveFilesTest, TimeTooWideForItsColumnIsAsterisks) {
    Session s;
    setAnnualRun(s.z, 1, 3);
    for (int j = 1; j <= s.z.input.stepCount; ++j) s.z.runs.modelTime(j) = 99998.0 + (j - 1);
    tabulateRun(s.z, 1);
    writeCurveFiles(s.z, 1);
    EXPECT_EQ(s.folder.read("ZORV-INP.txt"),
              "99998.50     10.000\n"
              "99999.50     20.000\n"
              "********     30.000\n");
}

TEST(CurveFilesTest, NoListedPointLeavesBothFilesEmpty) {
    Session s;
    setAnnualRun(s.z, 1, 0);
    s.folder.write("ZORV-FIT.txt", "old\n");
    tabulateRun(s.z, 1);
    writeCurveFiles(s.z, 1);
    EXPECT_TRUE(s.folder.exists("ZORV-INP.txt"));
    EXPECT_EQ(s.folder.read("ZORV-INP.txt"), "");
    EXPECT_EQ(s.folder.read("ZORV-FIT.txt"), "");
}

TEST(CurveFilesTest, TwoRunsLeaveTheSecondCurve) {
    Session s;
    setAnnualRun(s.z, 1, 2);
    s.z.runs.runCount = 2;
    s.z.runs.tValues(2) = 20;
    s.z.runs.cOut(2).reset(s.z.input.stepCount);
    for (int j = 1; j <= s.z.input.stepCount; ++j) s.z.runs.cOut(2)(j) = 100.0 + j;
    for (int r = 1; r <= 2; ++r) {
        tabulateRun(s.z, r);
        writeCurveFiles(s.z, r);
    }
    const auto headers = rowsNamed(s.listing.str(), blanks(25) + "***** TURNOVER");
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0], blanks(25) + "***** TURNOVER TIME T =   10.0     *****");
    EXPECT_EQ(headers[1], blanks(25) + "***** TURNOVER TIME T =   20.0     *****");
    EXPECT_EQ(s.folder.read("ZORV-FIT.txt"),
              " 1990.50    101.000\n"
              " 1991.50    102.000\n");
    EXPECT_EQ(s.folder.read("ZORV-INP.txt"),
              " 1990.50     10.000\n"
              " 1991.50     20.000\n");
    // The first run's column is not touched by the second.
    EXPECT_EQ(s.z.runs.series(1).concentration(2), 2);
}

}  // namespace
}  // namespace zorvek
