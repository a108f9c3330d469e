// The example input files read as the data they describe.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "input/input_file.hpp"
#include "input/input_function.hpp"
#include "input/observations.hpp"
#include "read_input.hpp"
#include "support/session.hpp"

namespace zorvek {
namespace {

using testing::Session;

// Reads the example inputs through the program's own input steps and spot-checks the resulting
// data. A Session receives the answers to the observation dialog and the text of input.dat;
// readExample then adds observations.dat to its folder and runs header, observations and
// preparation in that order. The example files are opened in binary mode, so their line ends
// arrive unchanged.
std::string exampleFile(const std::string& example, const std::string& name) {
    std::ifstream in(std::string(ZORVEK_SOURCE_DIR) + "/examples/" + example + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Header, observation dialog and preparation, as at the start of a run.
void readExample(Session& s, const std::string& example) {
    // Done even where the dialog is answered with 0. If an example has no such file, exampleFile
    // returns an empty text.
    s.folder.write("observations.dat", exampleFile(example, "observations.dat"));
    readInputHeader(s.z);
    // Must come before the preparation, since the mean outflow content can be taken from the
    // observations.
    readObservationFile(s.z);
    testing::readAndPrepare(s.z);
}

TEST(ExampleInputTest, TritiumAnnual) {
    Session s("1\nobservations.dat\n", exampleFile("tritium-annual", "input.dat"));
    readExample(s, "tritium-annual");
    // The name keeps its trailing blanks: 16 characters filled up to 20.
    EXPECT_EQ(s.z.header.stationName, "Lindenhof spring    ");
    // Index 1 is 1950, so 1963 is index 14 and 2000 is index 51; step 52 lies one past the data.
    EXPECT_EQ(s.z.input.firstOutputIndex, 11);  // 1960
    EXPECT_EQ(s.z.input.stepCount, 52);
    EXPECT_EQ(s.z.input.inputConcentration(14), 3000);  // 1963
    EXPECT_EQ(s.z.input.inputConcentration(52), 10);    // copy of 2000
    EXPECT_EQ(s.z.observations.observationCount, 8);
    EXPECT_EQ(s.z.observations.wellName, "Q-LINDEN");
    EXPECT_EQ(s.z.observations.observedTime(1), 1975.5);
    EXPECT_EQ(s.z.observations.observedTime(8), 2000.5);
}

TEST(ExampleInputTest, TritiumMonthlyWeighsToTheAnnualRecord) {
    Session s("0\n", exampleFile("tritium-monthly", "input.dat"));
    readExample(s, "tritium-monthly");
    EXPECT_EQ(s.z.input.stepCount, 52);
    // 51 years of 12 months.
    EXPECT_EQ(s.z.input.monthlyConcentration.size(), 612);
    EXPECT_EQ(s.z.input.alpha(1), 0.8);
    EXPECT_EQ(s.z.input.alpha(7), 0.2);
    // The weighted monthly values match the annual ones only approximately, hence the tolerance of
    // 5 percent.
    EXPECT_NEAR(s.z.input.inputConcentration(14), 3000, 150);  // 1963
    EXPECT_NEAR(s.z.input.inputConcentration(51), 10, 1);      // 2000
    // No months belong to step 52, and it stays 0 here, whereas the annual example has a copy of
    // 2000 there.
    EXPECT_EQ(s.z.input.inputConcentration(52), 0);
}

TEST(ExampleInputTest, OxygenEighteenTakesCmeanFromTheObservations) {
    Session s("1\nobservations.dat\n", exampleFile("oxygen18-monthly", "input.dat"));
    readExample(s, "oxygen18-monthly");
    EXPECT_EQ(s.z.input.firstOutputIndex, 97);
    EXPECT_EQ(s.z.input.stepCount, 217);
    EXPECT_EQ(s.z.observations.observationCount, 11);
    // Well names are filled with blanks to eight characters.
    EXPECT_EQ(s.z.observations.wellName, "Q-HANG  ");
    // The mean of the 11 observed values, about -10.486.
    EXPECT_NEAR(s.z.input.outflowMean, -115.35 / 11, 1e-9);
    // With the mean known, the question for it must not appear on the screen.
    EXPECT_EQ(s.screen.str().find("give mean isotope content"), std::string::npos);
    EXPECT_NE(s.listing.str().find("CONTROL INFORMATION ABOUT INPUT DATA"), std::string::npos);
}

TEST(ExampleInputTest, CarbonFourteen) {
    Session s("0\n", exampleFile("carbon14", "input.dat"));
    readExample(s, "carbon14");
    // Index 1 is 1900 in this example.
    EXPECT_EQ(s.z.input.firstOutputIndex, 51);  // 1950
    EXPECT_EQ(s.z.input.stepCount, 102);
    EXPECT_EQ(s.z.input.inputConcentration(1), 100);
    EXPECT_EQ(s.z.input.inputConcentration(65), 190);  // 1964
    EXPECT_EQ(s.z.input.inputConcentration(101), 105);
    // The numerator is 0.693 rounded to single precision. The comparison is exact, so a double
    // 0.693 in the calculation would fail it.
    EXPECT_EQ(s.z.params.decayConstant, 0.6930000185966492 / 5730);
}

}  // namespace
}  // namespace zorvek
