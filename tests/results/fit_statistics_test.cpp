// The model value at each observation time, SIGMA and E, the fit block in
// the listing and ZORV-OBS.txt.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "results/fit_statistics.hpp"
#include "results/results_fixture.hpp"
#include "support/session.hpp"

namespace zorvek {
namespace {

using testing::blanks;
using testing::fitAndWriteRun;
using testing::linesOf;
using testing::Session;

struct Observation {
    double time;
    double concentration;
};

void setObservations(Zorvek& z, const std::vector<Observation>& list, double mean) {
    ObservationSet& o = z.observations;
    o.observationsPresent = 1;
    o.observationCount = static_cast<int>(list.size());
    o.wellName = "WELL-7A ";
    o.observedTime.reset(o.observationCount);
    o.observedConcentration.reset(o.observationCount);
    for (int i = 1; i <= o.observationCount; ++i) {
        o.observedTime(i) = list[static_cast<std::size_t>(i - 1)].time;
        o.observedConcentration(i) = list[static_cast<std::size_t>(i - 1)].concentration;
    }
    z.input.outflowMean = mean;
}

// Annual tritium series listed at 1990.5, 1991.5, ..., 2000.5 (indices 1..11)
// with the value 2k at index k. Index 12, the point beyond the table, holds
// values left over from before (999) until the fit extrapolates into it.
void setAnnualSeries(Zorvek& z) {
    z.header.tracerCode = TracerKind::Tritium;
    z.input.firstOutputIndex = 1;
    z.input.outputStepCount = 10;
    z.input.stepCount = 12;
    z.runs.outputTime.reset(12);
    z.runs.cOut(1).reset(12);
    for (int k = 1; k <= 11; ++k) {
        z.runs.outputTime(k) = 1989.5 + k;
        z.runs.cOut(1)(k) = 2.0 * k;
    }
    z.runs.outputTime(12) = 999;
    z.runs.cOut(1)(12) = 999;
}

const std::string fitStars = blanks(16) + std::string(53, '*');

TEST(FitStatisticsTest, ModelValueIsInterpolatedOnTheListedTimes) {
    // With Cob = 0 and one observation, SIGMA = |Cth|: the matched model value.
    struct Case {
        double tob;
        double cth;
    };
    const Case cases[] = {
        {1993.5, 8},                  // on a listed time: that value
        {1994.0, 9},                  // halfway: the mean of the neighbours
        {1994.25, 9.5}, {1990.5, 2},  // the first listed time
        {2000.5, 22},                 // the last listed time
        {2001.0, 23},                 // between the last listed time and the extrapolated 2001.5 (value 24)
        {2001.5, 24},                 // the extrapolated point itself
        {2003.0, 24},                 // after it: the extrapolated value, not a further extrapolation
        {1940.0, 24},                 // before the first listed time: the extrapolated value as well
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Tob " + std::to_string(c.tob));
        Session s;
        setAnnualSeries(s.z);
        setObservations(s.z, {{c.tob, 0}}, 0);
        fitAndWriteRun(s.z);
        EXPECT_EQ(s.z.fit.sigma(1), c.cth);
    }
}

TEST(FitStatisticsTest, PointBeyondTheTableIsExtrapolatedFromTheLastTwo) {
    Session s;
    setAnnualSeries(s.z);
    setObservations(s.z, {{1995.5, 12}}, 12);
    fitAndWriteRun(s.z);
    const RunSeries& series = s.z.runs.series(1);
    EXPECT_EQ(series.fitTime(12), 2001.5);
    EXPECT_EQ(series.fitConcentration(12), 24);
    EXPECT_EQ(series.fitConcentration(11), 22);
    // The extension lives in the fit's own arrays: the reported series keeps its last point.
    EXPECT_EQ(series.outputTime(12), 999);
    EXPECT_EQ(series.concentration(12), 999);
}

TEST(FitStatisticsTest, StableIsotopesNeverMatchTheLeadIn) {
    // Grid indices 1..96 are the lead-in (times 4..99), 97..99 the record
    // (times 100..102, values 50, 60, 70); the point beyond is 103 with 80.
    // An observation at 50.0 lies on the lead-in time of index 47 (value 47).
    struct Case {
        double tracerCode;
        double tob;
        double cth;
    };
    const Case cases[] = {
        {TracerKind::Deuterium, 50.0, 80},  {TracerKind::Oxygen18, 50.0, 80},
        {TracerKind::Tritium, 50.0, 47},  // other tracers search from the first index
        {TracerKind::Deuterium, 101.5, 65}, {TracerKind::Oxygen18, 100.0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tracer " + std::to_string(c.tracerCode) + ", Tob " + std::to_string(c.tob));
        Session s;
        s.z.header.tracerCode = c.tracerCode;
        s.z.input.firstOutputIndex = 97;
        s.z.input.outputStepCount = 2;
        s.z.input.stepCount = 100;
        s.z.runs.outputTime.reset(100);
        s.z.runs.cOut(1).reset(100);
        for (int k = 1; k <= 99; ++k) {
            s.z.runs.outputTime(k) = k + 3.0;
            s.z.runs.cOut(1)(k) = k <= 96 ? k : 50.0 + 10 * (k - 97);
        }
        setObservations(s.z, {{c.tob, 0}}, 0);
        fitAndWriteRun(s.z);
        EXPECT_EQ(s.z.fit.sigma(1), c.cth);
    }
}

TEST(FitStatisticsTest, ThreeObservationsGiveSigmaEfficiencyAndResiduals) {
    // Cth = 4, 5, 9; Cob = 3, 5, 10; CMEAN = 6.
    // SS = 1 + 0 + 1 = 2; SM = (6-4)^2 + (6-5)^2 + (6-9)^2 = 14.
    // SIGMA = sqrt(2)/3 = 0.4714...; E = 1 - 2/14 = 6/7 = 0.8571...
    Session s;
    setAnnualSeries(s.z);
    setObservations(s.z, {{1991.5, 3}, {1992.0, 5}, {1994.0, 10}}, 6);
    s.folder.write("ZORV-OBS.txt", "an older file\nwith other\nobservations\nand more lines\nthan now\n\n\n");
    writeObservationHeader(s.z);
    fitAndWriteRun(s.z);

    EXPECT_NEAR(s.z.fit.sigma(1), 0.47140452079103168, 1e-15);
    EXPECT_NEAR(s.z.fit.efficiency(1), 0.85714285714285714, 1e-15);
    EXPECT_EQ(s.listing.str(),
              blanks(25) + "***********************************\n" +                                          //
                  blanks(25) + "*  OBSERVATION WELL NO. WELL-7A   *\n" +                                      //
                  fitStars + "\n" +                                                                           //
                  blanks(16) + "* *  NOB =  3  ME =    .857      SIGMA =    .471  * *\n" + fitStars + "\n" +  //
                  blanks(16) + "I=  1  Tob= 1991.5 Cob= .3000E+01  Cob-Cth=-.1000E+01\n" + blanks(16) +
                  "I=  2  Tob= 1992.0 Cob= .5000E+01  Cob-Cth= .0000E+00\n" + blanks(16) +
                  "I=  3  Tob= 1994.0 Cob= .1000E+02  Cob-Cth= .1000E+01\n" + fitStars + "\n");
    EXPECT_EQ(s.folder.read("ZORV-OBS.txt"),
              "  1991.50       3.00\n"
              "  1992.00       5.00\n"
              "  1994.00      10.00\n"
              "\n"
              "     COUT MEAN =  6.00\n");
}

TEST(FitStatisticsTest, ObservationsLeftOutByTheFitAreNotListedButStayInTheFile) {
    Session s;
    setObservations(s.z, {{1800, 7}, {1991.5, 3}, {2200, 8}}, 6);
    const Observations obs = observationsOf(s.z.observations, s.z.input);
    FitResult fit;
    fit.sigma = 1;
    fit.efficiency = 0.5;
    fit.residual = {1, -1, 2};
    fit.used = {false, true, false};
    fit.usedCount = 1;
    writeFitBlock(s.z, obs, fit);
    writeObservationFile(s.z, obs);
    EXPECT_EQ(s.listing.str(),
              fitStars + "\n" +                                                             //
                  blanks(16) + "* *  NOB =  1  ME =    .500      SIGMA =   1.000  * *\n" +  //
                  fitStars + "\n" +                                                         //
                  blanks(16) + "I=  2  Tob= 1991.5 Cob= .3000E+01  Cob-Cth=-.1000E+01\n" + fitStars + "\n");
    EXPECT_EQ(s.folder.read("ZORV-OBS.txt"),
              "  1800.00       7.00\n"
              "  1991.50       3.00\n"
              "  2200.00       8.00\n"
              "\n"
              "     COUT MEAN =  6.00\n");
}

TEST(FitStatisticsTest, OneObservationAtTheMeanGivesZeroEfficiency) {
    // CMEAN = Cob, so SM = SS and E = 0; SIGMA = |Cth - Cob| with Cth = 8.
    struct Case {
        double cob;
        const char* line;
    };
    const Case cases[] = {
        {5, "* *  NOB =  1  ME =    .000      SIGMA =   3.000  * *"},
        {11, "* *  NOB =  1  ME =    .000      SIGMA =   3.000  * *"},
        {6.5, "* *  NOB =  1  ME =    .000      SIGMA =   1.500  * *"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Cob " + std::to_string(c.cob));
        Session s;
        setAnnualSeries(s.z);
        setObservations(s.z, {{1993.5, c.cob}}, c.cob);
        fitAndWriteRun(s.z);
        EXPECT_EQ(s.z.fit.efficiency(1), 0);
        EXPECT_EQ(s.z.fit.sigma(1), std::fabs(8 - c.cob));
        EXPECT_EQ(linesOf(s.listing.str()).at(1), blanks(16) + c.line);
    }
}

TEST(FitStatisticsTest, ModelThroughEveryObservationFitsPerfectly) {
    Session s;
    setAnnualSeries(s.z);
    setObservations(s.z, {{1991.5, 4}, {1993.5, 8}}, 6);
    fitAndWriteRun(s.z);
    EXPECT_EQ(s.z.fit.sigma(1), 0);
    EXPECT_EQ(s.z.fit.efficiency(1), 1);
    EXPECT_EQ(linesOf(s.listing.str()).at(1), blanks(16) + "* *  NOB =  2  ME =   1.000      SIGMA =    .000  * *");
}

TEST(FitStatisticsTest, NoObservationsLeaveBothStatisticsUndefined) {
    for (int nob : {0, -1}) {
        SCOPED_TRACE("NOB " + std::to_string(nob));
        Session s;
        setAnnualSeries(s.z);
        setObservations(s.z, {}, 6);
        s.z.observations.observationCount = nob;
        fitAndWriteRun(s.z);
        EXPECT_TRUE(std::isnan(s.z.fit.sigma(1)));
        EXPECT_TRUE(std::isnan(s.z.fit.efficiency(1)));
        const std::string nobText = nob == 0 ? "  0" : " -1";
        EXPECT_EQ(s.listing.str(), fitStars + "\n" +  //
                                       blanks(16) + "* *  NOB =" + nobText +
                                       "  ME =********      SIGMA =********  * *\n" +  //
                                       fitStars + "\n" + fitStars + "\n");
        EXPECT_EQ(s.folder.read("ZORV-OBS.txt"), "\n     COUT MEAN =  6.00\n");
    }
}

TEST(FitStatisticsTest, ModelValuesAllAtTheMeanLeaveEfficiencyUndefined) {
    // Every matched model value is 6 = CMEAN: SM = 0. SS = 1 + 1, SIGMA = sqrt(2)/2.
    Session s;
    setAnnualSeries(s.z);
    for (int k = 1; k <= 11; ++k) s.z.runs.cOut(1)(k) = 6;
    setObservations(s.z, {{1991.5, 5}, {1992.5, 7}}, 6);
    fitAndWriteRun(s.z);
    EXPECT_TRUE(std::isnan(s.z.fit.efficiency(1)));
    EXPECT_NEAR(s.z.fit.sigma(1), 0.70710678118654752, 1e-15);
    EXPECT_EQ(linesOf(s.listing.str()).at(1), blanks(16) + "* *  NOB =  2  ME =********      SIGMA =    .707  * *");
}

TEST(FitStatisticsTest, SingleTablePointIsContinuedWithoutSlope) {
    // stepCount 2: one listed point (1990.5, value 7); the point beyond repeats it.
    // The arrays hold only that point; the series of the grid's two points makes room for the point beyond.
    Session s;
    s.z.header.tracerCode = TracerKind::Tritium;
    s.z.input.firstOutputIndex = 1;
    s.z.input.outputStepCount = 0;
    s.z.input.stepCount = 2;
    s.z.runs.outputTime.reset(1);
    s.z.runs.cOut(1).reset(1);
    s.z.runs.outputTime(1) = 1990.5;
    s.z.runs.cOut(1)(1) = 7;
    setObservations(s.z, {{1990.5, 4}, {1995.0, 5}, {1980.0, 6}}, 5);
    fitAndWriteRun(s.z);
    const RunSeries& series = s.z.runs.series(1);
    ASSERT_GE(series.fitTime.size(), 2);
    ASSERT_GE(series.fitConcentration.size(), 2);
    EXPECT_EQ(series.fitTime(2), 1990.5);
    EXPECT_EQ(series.fitConcentration(2), 7);
    // Cth = 7 for all three: SS = 9 + 4 + 1 = 14, SIGMA = sqrt(14)/3; SM = 3 * 4 = 12.
    EXPECT_NEAR(s.z.fit.sigma(1), 1.2472191289246471, 1e-15);
    EXPECT_NEAR(s.z.fit.efficiency(1), -1.0 / 6, 1e-15);
}

TEST(FitStatisticsTest, EachRunKeepsItsOwnStatistics) {
    Session s;
    setAnnualSeries(s.z);
    s.z.runs.cOut(2).reset(12);
    for (int k = 1; k <= 11; ++k) s.z.runs.cOut(2)(k) = 2.0 * k + 1;
    setObservations(s.z, {{1991.5, 4}, {1993.5, 9}}, 6.5);
    s.z.fit.sigma(3) = 0.25;
    s.z.fit.efficiency(3) = 0.75;

    fitAndWriteRun(s.z);
    const std::string afterFirst = s.folder.read("ZORV-OBS.txt");
    fitAndWriteRun(s.z, 2);

    // Run 1: Cth = 4, 8; SS = 0 + 1; SM = 2.5^2 + 1.5^2 = 8.5.
    EXPECT_EQ(s.z.fit.sigma(1), 0.5);
    EXPECT_NEAR(s.z.fit.efficiency(1), 0.88235294117647059, 1e-15);  // 15/17
    // Run 2: Cth = 5, 9; SS = 1 + 0; SM = 1.5^2 + 2.5^2 = 8.5.
    EXPECT_EQ(s.z.fit.sigma(2), 0.5);
    EXPECT_NEAR(s.z.fit.efficiency(2), 0.88235294117647059, 1e-15);
    EXPECT_EQ(s.z.fit.sigma(3), 0.25);
    EXPECT_EQ(s.z.fit.efficiency(3), 0.75);
    // Two fit blocks in the listing, and the same observation file after both.
    int summaries = 0;
    for (const std::string& line : linesOf(s.listing.str()))
        if (line.rfind(blanks(16) + "* *  NOB =", 0) == 0) ++summaries;
    EXPECT_EQ(summaries, 2);
    EXPECT_EQ(s.folder.read("ZORV-OBS.txt"), afterFirst);
    EXPECT_EQ(afterFirst, "  1991.50       4.00\n  1993.50       9.00\n\n     COUT MEAN =  6.50\n");
}

}  // namespace
}  // namespace zorvek
