// The input file's station line, header block, layout choice and the
// refusal of headers and blocks the program cannot work with.
#include <gtest/gtest.h>

#include <istream>
#include <streambuf>
#include <string>

#include "text/errors.hpp"
#include "text/reader.hpp"
#include "input/input_file.hpp"
#include "input/input_function.hpp"
#include "input_error.hpp"
#include "read_input.hpp"
#include "support/session.hpp"

namespace zorvek {
namespace {

using testing::inputErrorOf;
using testing::Session;

InputHeader headerOf(double in, double out, double end, double step, double halfLife = 12.43, double mode = 1,
                     double code = 1) {
    InputHeader h;
    h.inputStartTime = in;
    h.outputStartTime = out;
    h.endTime = end;
    h.timeStep = step;
    h.halfLife = halfLife;
    h.inputMode = mode;
    h.tracerCode = code;
    return h;
}

// ---------------------------------------------------------------- header

TEST(InputHeaderTest, OneLineAndOneValuePerLineReadAlike) {
    const std::string oneLine = "Quelle Rosenbach\n1950 1990 2000 1 12.43 0 1 -5 250.5\n";
    const std::string spread = "Quelle Rosenbach\n1950\n1990\n\n2000,\n1\n12.43\n0\n1\n-5\n  2.505E2\n";
    for (const std::string& text : {oneLine, spread}) {
        Session s("", text);
        readInputHeader(s.z);
        const InputHeader& h = s.z.header;
        EXPECT_EQ(h.stationName, "Quelle Rosenbach    ");
        EXPECT_EQ(h.inputStartTime, 1950);
        EXPECT_EQ(h.outputStartTime, 1990);
        EXPECT_EQ(h.endTime, 2000);
        EXPECT_EQ(h.timeStep, 1);
        EXPECT_EQ(h.halfLife, 12.43);
        EXPECT_EQ(h.inputMode, 0);
        EXPECT_EQ(h.tracerCode, 1);
        EXPECT_EQ(h.plotConcentrationMin, -5);
        EXPECT_EQ(h.plotConcentrationMax, 250.5);
    }
}

TEST(InputHeaderTest, StationLineKeepsItsFirstTwentyCharacters) {
    Session s("", "Karstquelle Blautopf, Blaubeuren\n0 0 1 1 1 1 1 0 1\n");
    readInputHeader(s.z);
    EXPECT_EQ(s.z.header.stationName, "Karstquelle Blautopf");
}

TEST(InputHeaderTest, ClearsTheOutflowMean) {
    Session s("", "S\n0 0 1 1 1 1 1 0 1\n");
    s.z.input.outflowMean = 7;
    readInputHeader(s.z);
    EXPECT_EQ(s.z.input.outflowMean, 0);
}

TEST(InputHeaderTest, RestOfTheHeaderLineIsDiscarded) {
    // The tenth number on the header line is not the first data value.
    Session s("", "S\n1 1 2 1 12.43 1 1 0 100 7777\n5 6\n");
    readInputHeader(s.z);
    testing::readAndPrepare(s.z);
    EXPECT_EQ(s.z.input.inputConcentration(1), 5);
    EXPECT_EQ(s.z.input.inputConcentration(2), 6);
}

TEST(InputHeaderTest, ValueThatIsNotANumberNamesTheHeader) {
    Session s("", "S\n1950 1990 2000 x 12.43 0 1 0 100\n");
    const InputError e = inputErrorOf([&] { readInputHeader(s.z); });
    EXPECT_EQ(e.source(), "input file 'test.dat'");
    EXPECT_EQ(e.item(), "header values, value 4 of 9");
}

// ---------------------------------------------------------------- counts

struct CountCase {
    double in, out, end, step;
    int first, output, count;
};

TEST(GridCountsTest, EachQuotientIsTruncatedOnItsOwn) {
    const CountCase cases[] = {
        {1950, 1990, 2000, 1, 41, 10, 51},   // 40 + 1 + 10
        {1950, 1990.5, 2000, 1, 41, 9, 50},  // 40.5 -> 40, 9.5 -> 9
        {0, 2, 5, 0.5, 5, 6, 11},            // half steps
        {1950, 1949.5, 2000, 1, 1, 50, 51},  // -0.5 truncates toward zero, to 0
        {1, 1, 1, 1, 1, 0, 1},               // a single step
        {1, 61, 120, 1, 61, 59, 120},        // ten years of months
    };
    for (const CountCase& c : cases) {
        const InputHeader h = headerOf(c.in, c.out, c.end, c.step);
        const GridCounts g = gridCounts(h, "f");
        EXPECT_EQ(g.firstOutputIndex, c.first) << c.in << " " << c.out << " " << c.end << " " << c.step;
        EXPECT_EQ(g.outputStepCount, c.output) << c.in << " " << c.out << " " << c.end << " " << c.step;
        EXPECT_EQ(g.valueCount, c.count) << c.in << " " << c.out << " " << c.end << " " << c.step;
        EXPECT_EQ(inputValueCount(h), c.count);
    }
}

// ---------------------------------------------------------------- layouts

TEST(DataLayoutTest, StableIsotopesFirstThenInputMode) {
    struct Case {
        double code, mode;
        DataLayout layout;
    };
    const Case cases[] = {
        {5, 0, DataLayout::StableMonthly},     {5, 2, DataLayout::StableMonthly},
        {2, 0, DataLayout::StableMonthly},     {2, -1, DataLayout::StableMonthly},
        {5, 1, DataLayout::StableWeighted},    {2, 1, DataLayout::StableWeighted},
        {1, 1, DataLayout::DirectInput},       {1, 2, DataLayout::DirectInput},
        {6, 0.5, DataLayout::DirectInput},     {3, 1, DataLayout::DirectInput},
        {71, 0, DataLayout::MonthlyWithAlpha}, {1, 0, DataLayout::MonthlyWithAlpha},
        {7, 0, DataLayout::MonthlyWithAlpha},  {5.5, 0, DataLayout::MonthlyWithAlpha},
    };
    for (const Case& c : cases) {
        InputHeader h;
        h.tracerCode = c.code;
        h.inputMode = c.mode;
        EXPECT_EQ(chooseDataLayout(h), c.layout) << "code " << c.code << " mode " << c.mode;
    }
}

// ---------------------------------------------------------------- refused headers

struct RefusedHeader {
    const char* header;  // the nine values
    const char* item;    // the header value named
};

TEST(InputHeaderTest, HeadersWithoutAGridAreRefusedBeforeTheData) {
    const RefusedHeader cases[] = {
        {"1950 1990 2000 0 12.43 1 1 0 1", "header value 4 (time step)"},
        {"1950 1990 2000 -1 12.43 1 1 0 1", "header value 4 (time step)"},
        {"1950 1940 2000 1 12.43 1 1 0 1", "header value 2 (output start time)"},  // first step -9
        {"1950 1949 2000 1 12.43 1 1 0 1", "header value 2 (output start time)"},  // first step 0
        {"1990 1990 1980 1 12.43 1 1 0 1", "header value 3 (end time)"},           // -9 steps
        {"1990 1990 1989 1 12.43 1 1 0 1", "header value 3 (end time)"},           // 0 steps
        {"1950 1990 2000 1E-300 12.43 1 1 0 1", "header value 2 (output start time)"},
        {"0 0 3E9 1 12.43 1 1 0 1", "header value 3 (end time)"},
        {"0 -1E300 1E300 1 12.43 1 1 0 1", "header value 2 (output start time)"},
        {"1950 1990 2000 1 0 1 1 0 1", "header value 5 (half-life)"},       // tritium
        {"1950 1990 2000 1 0 1 3 0 1", "header value 5 (half-life)"},       // carbon-14
        {"1950 1990 2000 1 0 1 71 0 1", "header value 5 (half-life)"},      // helium/tritium
        {"1950 1990 2000 1 0 1 9 0 1", "header value 5 (half-life)"},       // generic tracer
        {"1950 1990 2000 1 -12.43 1 1 0 1", "header value 5 (half-life)"},  // would make tritium grow
        {"1950 1990 2000 1 -1E-300 1 9 0 1", "header value 5 (half-life)"},
    };
    for (const RefusedHeader& c : cases) {
        Session s("", std::string("S\n") + c.header + "\nfirst data line\n");
        const InputError e = inputErrorOf([&] { readInputHeader(s.z); });
        EXPECT_EQ(e.source(), "input file 'test.dat'") << c.header;
        EXPECT_EQ(e.item(), c.item) << c.header;
        EXPECT_FALSE(e.cause().empty()) << c.header;
        // Nothing after the header has been read.
        EXPECT_EQ(readLine(s.z.inputFile.source).value_or("<none>"), "first data line") << c.header;
    }
}

TEST(InputHeaderTest, EdgesOfTheRefusalsAreAccepted) {
    const char* accepted[] = {
        "1990 1990 1989.5 1 12.43 1 1 0 1",  // -0.5 steps truncate to 0: one step
        "1950 1949.5 2000 1 12.43 1 1 0 1",  // first step trunc(-0.5) + 1 = 1
        "1950 1990 2000 1 0 1 2 0 1",        // deuterium does not decay
        "1950 1990 2000 1 0 1 5 0 1",        // oxygen-18
        "1950 1990 2000 1 0 1 6 0 1",        // freon
        "1950 1990 2000 1 -12.43 1 5 0 1",   // the half-life of a stable isotope is not used
    };
    for (const char* header : accepted) {
        Session s("", std::string("S\n") + header + "\n");
        EXPECT_NO_THROW(readInputHeader(s.z)) << header;
    }
}

TEST(InputHeaderTest, DecayConstantUsesTheSinglePrecisionConstant) {
    struct Case {
        double code, halfLife, decay;
    };
    const Case cases[] = {
        {1, 12.43, 0.6930000185966492 / 12.43},
        {3, 5730, 0.6930000185966492 / 5730},
        {71, 12.43, 0.6930000185966492 / 12.43},
        {2, 12.43, 0},
        {5, 0, 0},
        {6, 0, 0},
        {6, 30, 0},
    };
    for (const Case& c : cases) {
        Session s("", "S\n1 1 2 1 " + std::to_string(c.halfLife) + " 1 " + std::to_string(c.code) + " 0 1\n1 2\n");
        readInputHeader(s.z);
        s.z.header.halfLife = c.halfLife;  // exactly, not as printed
        s.z.input.outflowMean = 1;
        testing::readAndPrepare(s.z);
        EXPECT_EQ(s.z.params.decayConstant, c.decay) << "code " << c.code;
    }
    // The double 0.693 would give a different constant.
    EXPECT_NE(0.6930000185966492 / 12.43, 0.693 / 12.43);
}

TEST(InputHeaderTest, OnlyUnlistedTracerCodesGetAWarning) {
    for (double code : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 71.0}) {
        InputHeader h;
        h.tracerCode = code;
        EXPECT_TRUE(isListedTracer(code));
        EXPECT_EQ(unlistedTracerWarning(h, "input file 'a.dat'"), "") << code;
    }
    for (double code : {0.0, 8.0, 99.0, -1.0, 7.5, 70.0}) {
        InputHeader h;
        h.tracerCode = code;
        h.halfLife = 12.43;
        EXPECT_FALSE(isListedTracer(code));
        EXPECT_NE(unlistedTracerWarning(h, "input file 'a.dat'").find("generic decaying tracer with half-life 12.43"),
                  std::string::npos)
            << code;
    }
}

// ---------------------------------------------------------------- refused blocks

struct RefusedBlock {
    const char* file;  // the whole input file
    const char* item;  // the block named
};

TEST(InputBlockTest, BlockLargerThanTheRestOfTheFileIsRefusedBeforeAllocating) {
    const RefusedBlock cases[] = {
        // Layout B, 51 values announced, 3 present.
        {"S\n1950 1990 2000 1 12.43 1 1 0 1\n1 2 3\n", "input function values (51 values)"},
        // Layout B, a hundred million steps in a file of a few bytes.
        {"S\n0 0 1E8 1 12.43 1 1 0 1\n1 2 3\n", "input function values (100000001 values)"},
        // Layout A, 612 monthly concentrations announced.
        {"S\n1950 1990 2000 1 12.43 0 1 0 1\n1 2 3\n", "monthly concentrations (612 values)"},
        // Layout A, twelve times the steps is beyond an int.
        {"S\n0 0 2E8 1 12.43 0 1 0 1\n1 2 3\n", "monthly concentrations (2400000012 values)"},
        // Layout C: 12 contents present, 12 precipitation amounts missing.
        {"S\n1 1 12 1 0 0 5 0 1\n1 2 3 4 5 6 7 8 9 10 11 12\n1 2\n", "monthly precipitation (12 values)"},
        // Layout D, 120 monthly values announced.
        {"S\n1 1 120 1 0 1 2 0 1\n-60 -61\n", "monthly input values (120 values)"},
        // The data section missing altogether.
        {"S\n1950 1990 2000 1 12.43 1 1 0 1", "input function values (51 values)"},
    };
    for (const RefusedBlock& c : cases) {
        Session s("", c.file);
        s.z.input.outflowMean = 1;
        readInputHeader(s.z);
        const InputError e = inputErrorOf([&] { testing::readAndPrepare(s.z); });
        EXPECT_EQ(e.source(), "input file 'test.dat'");
        EXPECT_EQ(e.item(), c.item);
        EXPECT_LE(s.z.input.inputConcentration.size(), 110) << c.item;
        EXPECT_LE(s.z.input.monthlyConcentration.size(), 12) << c.item;
        EXPECT_LE(s.z.input.monthlyPrecipitation.size(), 12) << c.item;
        EXPECT_LE(s.z.input.weightedMonthlyInput.size(), 12) << c.item;
    }
}

// An input file read like a pipe: its position cannot be told, so the rest
// of the file cannot be measured before a block is read.
class PipeBuffer : public std::streambuf {
public:
    explicit PipeBuffer(std::string text) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

private:
    std::string text_;
};

TEST(InputBlockTest, BlockFromAPipeGetsRoomOnlyForValuesThatArrive) {
    const RefusedBlock cases[] = {
        // Layout B, ten million steps announced, 3 values arrive.
        {"S\n0 0 1E7 1 12.43 1 1 0 1\n1 2 3\n", "input function values, value 4 of 10000001"},
        // Layout A, a million years announced: 12 million monthly concentrations, 2 arrive.
        {"S\n0 0 1E6 1 12.43 0 1 0 1\n1 2\n", "monthly concentrations, value 3 of 12000012"},
    };
    for (const RefusedBlock& c : cases) {
        Session s;
        PipeBuffer pipe(c.file);
        std::istream stream(&pipe);
        s.z.inputFile.source.stream = &stream;
        readInputHeader(s.z);
        const InputError e = inputErrorOf([&] { testing::readAndPrepare(s.z); });
        EXPECT_EQ(e.item(), c.item);
        EXPECT_EQ(e.cause(), "end of file");
        EXPECT_LE(s.z.input.inputConcentration.size(), 110) << c.item;
        EXPECT_LE(s.z.input.monthlyConcentration.size(), 12) << c.item;
    }
}

TEST(InputBlockTest, BlockThatFitsButEndsEarlyNamesTheMissingValue) {
    // 51 values announced; 40 of them written wide enough to pass the size check.
    std::string data;
    for (int i = 1; i <= 40; ++i) data += "  10.000";
    Session s("", "S\n1950 1990 2000 1 12.43 1 1 0 1\n" + data + "\n");
    readInputHeader(s.z);
    const InputError e = inputErrorOf([&] { testing::readAndPrepare(s.z); });
    EXPECT_EQ(e.item(), "input function values, value 41 of 51");
}

TEST(InputBlockTest, BadValueNamesBlockAndPosition) {
    // Layout A with 51 years: precipitation value 37 is not a number.
    std::string text = "S\n1950 1990 2000 1 12.43 0 1 0 1\n";
    for (int k = 1; k <= 612; ++k) text += "10.0 ";
    text += "\n";
    for (int k = 1; k <= 612; ++k) text += (k == 37 ? "7O.5 " : "70.5 ");
    text += "\n1 1 1 1 1 1 1 1 1 1 1 1\n";
    Session s("", text);
    readInputHeader(s.z);
    const InputError e = inputErrorOf([&] { testing::readAndPrepare(s.z); });
    EXPECT_EQ(e.source(), "input file 'test.dat'");
    EXPECT_EQ(e.item(), "monthly precipitation, value 37 of 612");
}

}  // namespace
}  // namespace zorvek
