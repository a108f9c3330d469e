// The weighting-function table ZORV-WFU.txt and the shared table.
#include "models/model_table.hpp"
#include "results/weighting_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/session.hpp"

namespace zorvek {
namespace {

using testing::Session;

void setUp(Zorvek& z, double model, double eta, double pd, double t) {
    z.params.model = *modelFromNumber(model);
    z.params.eta = eta;
    z.params.pd = pd;
    z.runs.runCount = 1;
    z.runs.tValues(1) = t;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Write the table for one model and return the file's lines.
std::vector<std::string> table(Session& s, double model, double eta, double pd, double t) {
    setUp(s.z, model, eta, pd, t);
    EXPECT_TRUE(weightingTableAvailable(s.z));
    writeWeightingTable(s.z);
    return lines(s.folder.read("ZORV-WFU.txt"));
}

// Each line: a blank, t/T in F7.4, a blank, g in E13.6 (no digit before the
// point). The blank and field of g = 0:
const std::string zero = "   .000000E+00";

struct LineCase {
    int k;
    std::string line;
};

struct TableCase {
    const char* name;
    double model, eta, pd, t;
    std::vector<LineCase> expected;
};

TEST(WriteWeightingTable, LinesOfTheModelsAtTheirCharacteristicPoints) {
    const TableCase cases[] = {
        // A spike of 10000 at t = T stands for the delta function.
        {"piston flow",
         2,
         0,
         0,
         7.3,
         {{1, "   .0000" + zero}, {50, "   .9800" + zero}, {51, "  1.0000   .100000E+05"}, {52, "  1.0200" + zero}}},
        // g = exp(-t/T)/T: 0.1 at 0, 0.1 exp(-1) = .0367879 at T, 0.1 exp(-4) = .00183156 at 4T.
        {"exponential, T = 10",
         0,
         1,
         0,
         10,
         {{1, "   .0000   .100000E+00"}, {51, "  1.0000   .367879E-01"}, {201, "  4.0000   .183156E-02"}}},
        // ETA below 1 is tabulated as the pure exponential model.
        {"exponential-piston, ETA 0.5", 0, 0.5, 0, 10, {{1, "   .0000   .100000E+00"}, {51, "  1.0000   .367879E-01"}}},
        // ETA = 2: 0 before t/T = 1/2, ETA/T = .2 there, (2/T) exp(1 - 2u) after:
        // .2 exp(-1) = .0735759 at u = 1, .2 exp(-7) = .000182376 at u = 4.
        {"exponential-piston, ETA 2",
         0,
         2,
         0,
         10,
         {{1, "   .0000" + zero},
          {25, "   .4800" + zero},
          {26, "   .5000   .200000E+00"},
          {51, "  1.0000   .735759E-01"},
          {201, "  4.0000   .182376E-03"}}},
        // 1/(2T) = .1 up to t/T = 2, then 0.
        {"linear, T = 5",
         3,
         1,
         0,
         5,
         {{1, "   .0000   .100000E+00"},
          {100, "  1.9800   .100000E+00"},
          {101, "  2.0000   .100000E+00"},
          {102, "  2.0200" + zero},
          {201, "  4.0000" + zero}}},
        // ETA/(2T) = .2 on .75 <= u <= 1.25 (the grid points .76 ... 1.24).
        {"linear-piston, ETA 4",
         3,
         4,
         0,
         10,
         {{1, "   .0000" + zero},
          {38, "   .7400" + zero},
          {39, "   .7600   .200000E+00"},
          {63, "  1.2400   .200000E+00"},
          {64, "  1.2600" + zero}}},
        // E = (1 - u)^2 / (4 PD u): 0 at u = 1, g = 1/(T sqrt(1.25664)) = .0892061;
        // at u = 1/2, E = 1.25 and g = exp(-1.25) / (5 sqrt(.62832)) = .0722889; g(0) stays 0.
        {"dispersion, PD = 0.1",
         1,
         0,
         0.1,
         10,
         {{1, "   .0000" + zero}, {26, "   .5000   .722889E-01"}, {51, "  1.0000   .892061E-01"}}},
    };
    for (const auto& c : cases) {
        Session s;
        const auto file = table(s, c.model, c.eta, c.pd, c.t);
        ASSERT_EQ(file.size(), 201u) << c.name;
        for (const auto& l : c.expected) {
            EXPECT_EQ(file[static_cast<std::size_t>(l.k - 1)], l.line) << c.name << " line " << l.k;
        }
    }
}

TEST(WriteWeightingTable, PistonFlowHasNothingButTheSpike) {
    Session s;
    const auto file = table(s, 2, 0, 0, 10);
    ASSERT_EQ(file.size(), 201u);
    for (int k = 1; k <= 201; ++k) {
        if (k == 51) continue;
        EXPECT_EQ(file[static_cast<std::size_t>(k - 1)].substr(8), zero) << "line " << k;
    }
}

TEST(WriteWeightingTable, FillsTheSharedTable) {
    Session s;
    table(s, 0, 1, 0, 10);
    // u = 0, 0.02, ... 4 and g = exp(-u)/T.
    for (int k = 1; k <= 201; ++k) {
        EXPECT_NEAR(s.z.table.u(k), (k - 1) * 0.02, 1e-14) << k;
        EXPECT_NEAR(s.z.table.g(k), std::exp(-(k - 1) * 0.02) / 10, 1e-15) << k;
    }
}

TEST(WriteWeightingTable, DispersionExponentIsBoundedTo500) {
    // PD = 0.001 at u = 0.02: E = 0.98^2 / (0.004 * 0.02) = 12005, held at
    // 500, so g = exp(-500) / (T u sqrt(12.5664 PD u)), tiny but not 0.
    Session s;
    table(s, 1, 0, 0.001, 10);
    const double expected = std::exp(-500.0) / (10 * 0.02 * std::sqrt(12.5664 * 0.001 * 0.02));
    EXPECT_NEAR(s.z.table.g(2) / expected, 1.0, 1e-6);
}

TEST(WriteWeightingTable, ReplacesAnEarlierFile) {
    Session s;
    s.folder.write("ZORV-WFU.txt", std::string(10000, 'x') + "\n");
    const auto file = table(s, 0, 1, 0, 10);
    ASSERT_EQ(file.size(), 201u);
    EXPECT_EQ(file[0], "   .0000   .100000E+00");
}

// ------------------------------------------------------------ availability

TEST(WeightingTableAvailable, NeedsARunWithPositiveTAndPositivePdForTheDispersionForm) {
    struct AvailableCase {
        const char* name;
        int runCount;
        double t, model, pd;
        bool available;
    };
    const AvailableCase cases[] = {
        {"no calculation yet", 0, 10, 0, 0, false},
        {"exponential", 1, 10, 0, 0, true},
        {"T = 0", 1, 0, 0, 0, false},
        {"negative T", 1, -5, 3, 0, false},
        {"piston flow", 1, 10, 2, 0, true},
        {"linear-piston", 1, 10, 3, 0, true},
        {"dispersion with PD = 0", 1, 10, 1, 0, false},
        {"dispersion with negative PD", 1, 10, 1, -0.1, false},
        {"dispersion", 1, 10, 1, 0.1, true},
    };
    for (const auto& c : cases) {
        Session s;
        setUp(s.z, c.model, 1, c.pd, c.t);
        s.z.runs.runCount = c.runCount;
        EXPECT_EQ(weightingTableAvailable(s.z), c.available) << c.name;
    }
}

TEST(WeightingTableAvailable, UsesTheLastRun) {
    Session s;
    setUp(s.z, 0, 1, 0, 10);
    s.z.runs.runCount = 3;
    s.z.runs.tValues(2) = 5;
    s.z.runs.tValues(3) = 0;
    EXPECT_FALSE(weightingTableAvailable(s.z));
    s.z.runs.tValues(3) = 4;
    EXPECT_TRUE(weightingTableAvailable(s.z));
    writeWeightingTable(s.z);
    // g(0) = 1/T of run 3.
    EXPECT_EQ(s.z.table.g(1), 0.25);
}

}  // namespace
}  // namespace zorvek
