// saveint.tmp: the two CR LF lines and the single-character token reader.
#include "graphics/exchange_file.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "text/errors.hpp"
#include "support/session.hpp"

namespace zorvek {
namespace {

using testing::Session;

void setSettings(Zorvek& z, int present, int steps, int first, int runs, int observations, double tracer) {
    z.observations.observationsPresent = present;
    z.input.stepCount = steps;
    z.input.firstOutputIndex = first;
    z.runs.runCount = runs;
    z.observations.observationCount = observations;
    z.header.tracerCode = tracer;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST(PlotExchangeFile, WritesTheTwoLinesOfTheExample) {
    Session s;
    setSettings(s.z, 1, 52, 2, 3, 12, 1);
    writePlotExchangeFile(s.z);
    const std::string expected = blanks(11) + "1" + blanks(10) + "52" + blanks(11) + "2" + blanks(11) + "3" +
                                 blanks(10) + "12\r\n" + blanks(8) + "1.000000000000000\r\n";
    EXPECT_EQ(s.folder.read("saveint.tmp"), expected);
}

TEST(PlotExchangeFile, WritesZeroAndNegativeCountsInTheirFields) {
    Session s;
    setSettings(s.z, 0, 1501, 1, 0, 0, 3);
    s.z.runs.runCount = -2;
    writePlotExchangeFile(s.z);
    const std::string expected = blanks(11) + "0" + blanks(8) + "1501" + blanks(11) + "1" + blanks(10) + "-2" +
                                 blanks(11) + "0\r\n" + blanks(8) + "3.000000000000000\r\n";
    EXPECT_EQ(s.folder.read("saveint.tmp"), expected);
}

TEST(PlotExchangeFile, ReplacesAnOldFile) {
    Session s;
    s.folder.write("saveint.tmp", std::string(500, 'x'));
    setSettings(s.z, 0, 10, 2, 1, 0, 1);
    writePlotExchangeFile(s.z);
    EXPECT_EQ(s.folder.read("saveint.tmp").size(), 60u + 2u + 25u + 2u);
}

TEST(PlotExchangeFile, AFileThatCannotBeCreatedIsAFileError) {
    Session s;
    s.z.console.folder = s.folder.path() / "no such folder";
    EXPECT_THROW(writePlotExchangeFile(s.z), FileError);
}

struct TracerFieldCase {
    double value;
    std::string field;  // the 24 columns of F24.15
};

TEST(TracerCodeField, FixedPointWithSixteenSignificantDigitsOrExponentForm) {
    const std::vector<TracerFieldCase> cases = {
        {1, blanks(7) + "1.000000000000000"},
        {71, blanks(6) + "71.000000000000000"},  // the 17th digit is written as 0
        {2.7, blanks(7) + "2.700000000000000"},
        {12.3, blanks(6) + "12.300000000000000"},  // 12.300000000000000710... cut at 16 digits
        {9999999.5, " 9999999.500000000000000"},
        {0.5, blanks(2) + "5.000000000000000E-001"},  // below 1: exponent form
        {0, blanks(2) + "0.000000000000000E+000"},
        {-1, " -1.000000000000000E+000"},
        {1e7, blanks(2) + "1.000000000000000E+007"},  // from 10^7 up: exponent form
        {1.5e-300, blanks(2) + "1.500000000000000E-300"},
    };
    for (const TracerFieldCase& c : cases) {
        EXPECT_EQ(formatTracerCodeField(c.value), c.field) << c.value;
        EXPECT_EQ(formatTracerCodeField(c.value).size(), 24u) << c.value;
    }
}

TEST(TokenValue, ConvertsLikeAtoi) {
    struct Case {
        std::string token;
        int value;
    };
    const std::vector<Case> cases = {
        {"12\r\n", 12},
        {"960\r\n", 960},
        {"1.000000000000000\r\n", 1},
        {"71.000000000000000\r\n", 71},
        {"2.700000000000000", 2},
        {"5.000000000000000E-001", 5},
        {"-2", -2},
        {"+7", 7},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"\r\n5", 5},
        {"\t 8x", 8},
        {"40000", 40000},
        {"2147483647", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(tokenValue(c.token), c.value) << "'" << c.token << "'";
}

TEST(PlotExchangeFile, ReadsBackTheSettingsAndDeletesTheFile) {
    struct Case {
        int present, steps, first, runs, observations;
        double tracer;
        int tracerWhole;
    };
    const std::vector<Case> cases = {
        {1, 52, 2, 3, 12, 1, 1},    {1, 52, 2, 3, 960, 2.7, 2},  // 960 comes back through the CR LF of line 1
        {0, 1501, 1, 0, 0, 71, 71}, {2, 40000, 1, 5, 3, 5, 5},   // stepCount beyond 16 bits
        {1, 100, 10, 1, 0, 0.5, 5},                              // written as 5.000000000000000E-001
    };
    for (const Case& c : cases) {
        Session s;
        setSettings(s.z, c.present, c.steps, c.first, c.runs, c.observations, c.tracer);
        writePlotExchangeFile(s.z);
        const PlotSettings p = readPlotExchangeFile(s.z);
        EXPECT_EQ(p.observationsPresent, c.present);
        EXPECT_EQ(p.stepCount, c.steps);
        EXPECT_EQ(p.firstOutputIndex, c.first);
        EXPECT_EQ(p.runCount, c.runs);
        EXPECT_EQ(p.observationCount, c.observations);
        EXPECT_EQ(p.tracerCode, c.tracerWhole) << c.tracer;
        EXPECT_FALSE(s.folder.exists("saveint.tmp"));
    }
}

TEST(PlotExchangeFile, TokensAreSeparatedByBlanksOnlyAndMissingOnesAreZero) {
    Session s;
    // The line end joins "4" and "5" into one token: "4\r\n5" converts to 4.
    s.folder.write("saveint.tmp", "  1   2 3 4\r\n5 6\r\n");
    PlotSettings p = readPlotExchangeFile(s.z);
    EXPECT_EQ(p.observationsPresent, 1);
    EXPECT_EQ(p.stepCount, 2);
    EXPECT_EQ(p.firstOutputIndex, 3);
    EXPECT_EQ(p.runCount, 4);
    EXPECT_EQ(p.observationCount, 6);
    EXPECT_EQ(p.tracerCode, 0);
    EXPECT_FALSE(s.folder.exists("saveint.tmp"));

    s.folder.write("saveint.tmp", " 7  8");
    p = readPlotExchangeFile(s.z);
    EXPECT_EQ(p.observationsPresent, 7);
    EXPECT_EQ(p.stepCount, 8);
    EXPECT_EQ(p.firstOutputIndex, 0);
    EXPECT_EQ(p.tracerCode, 0);
}

TEST(PlotExchangeFile, AMissingFileGivesZeros) {
    Session s;
    const PlotSettings p = readPlotExchangeFile(s.z);
    EXPECT_EQ(p.runCount, 0);
    EXPECT_EQ(p.stepCount, 0);
    EXPECT_EQ(p.observationCount, 0);
}

}  // namespace
}  // namespace zorvek
