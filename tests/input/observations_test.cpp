// The observation question, the observation file's column rules, the mean
// outflow content and the refusal of counts the file cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "text/errors.hpp"
#include "input/observations.hpp"
#include "input_error.hpp"
#include "support/session.hpp"

namespace zorvek {
namespace {

using testing::inputErrorOf;
using testing::Session;

const std::string question =
    "\n"
    "\n    write the number \"1\" or \"0\":"
    "\n       1 - when the file with observations exists"
    "\n       0 - when the file with observations does not exist";
const std::string filePrompt = "\n\n    give the name of the FILE with OBSERVATIONS";

TEST(ObservationFileTest, AnswerZeroReadsNoFile) {
    Session s("0\n");
    readObservationFile(s.z);
    EXPECT_EQ(s.z.observations.observationsPresent, 0);
    EXPECT_EQ(s.z.observations.observationCount, 0);
    EXPECT_EQ(s.z.input.outflowMean, 0);
    EXPECT_EQ(s.screen.str(), question);
}

TEST(ObservationFileTest, ThreeObservationsAndTheirMean) {
    Session s("1\nobs.dat\n");
    s.folder.write("obs.dat", "  3SPRING-1 measured 1975-1990\n1975 10\n1980.5, 20.0\n  1990  3E1  extra\n");
    readObservationFile(s.z);
    const ObservationSet& o = s.z.observations;
    EXPECT_EQ(o.observationsPresent, 1);
    EXPECT_EQ(o.observationCount, 3);
    EXPECT_EQ(o.wellName, "SPRING-1");
    EXPECT_EQ(o.observedTime(1), 1975);
    EXPECT_EQ(o.observedTime(2), 1980.5);
    EXPECT_EQ(o.observedTime(3), 1990);
    EXPECT_EQ(o.observedConcentration(1), 10);
    EXPECT_EQ(o.observedConcentration(2), 20);
    EXPECT_EQ(o.observedConcentration(3), 30);
    EXPECT_EQ(s.z.input.outflowMean, 20);
    EXPECT_EQ(s.screen.str(), question + filePrompt);
}

TEST(ObservationFileTest, WellNameAlwaysStartsInColumnFour) {
    struct Case {
        const char* line1;
        int count;
        const char* well;
    };
    const Case cases[] = {
        {"  1KARSTSPR", 1, "KARSTSPR"},
        {"  1 KARSTSPR", 1, " KARSTSP"},  // the blank is the first character, the R is lost
        {"  1AB", 1, "AB      "},
        {"  1", 1, "        "},
        {" 1 KARSTSPR", 1, "KARSTSPR"},  // count field " 1 "
        {"1  W", 1, "W       "},         // count field "1  "
    };
    for (const Case& c : cases) {
        Session s("1\nobs.dat\n");
        s.folder.write("obs.dat", std::string(c.line1) + "\n2000 5\n");
        readObservationFile(s.z);
        EXPECT_EQ(s.z.observations.observationCount, c.count) << c.line1;
        EXPECT_EQ(s.z.observations.wellName, c.well) << c.line1;
    }
}

TEST(ObservationFileTest, EachObservationIsABlockOfItsOwn) {
    // Two pairs on a line: the second is skipped. One number on a line: the
    // concentration comes from the next line.
    Session s("1\nobs.dat\n");
    s.folder.write("obs.dat", "  3W\n1 10 2 20\n3 30 4 40\n5\n\n50\n\n");
    readObservationFile(s.z);
    const ObservationSet& o = s.z.observations;
    ASSERT_EQ(o.observationCount, 3);
    EXPECT_EQ(o.observedTime(1), 1);
    EXPECT_EQ(o.observedConcentration(1), 10);
    EXPECT_EQ(o.observedTime(2), 3);
    EXPECT_EQ(o.observedConcentration(2), 30);
    EXPECT_EQ(o.observedTime(3), 5);
    EXPECT_EQ(o.observedConcentration(3), 50);
    EXPECT_EQ(s.z.input.outflowMean, 30);
}

TEST(ObservationFileTest, AnyNonZeroAnswerReadsTheFile) {
    for (const char* answer : {"2", "-1"}) {
        Session s(std::string(answer) + "\nobs.dat\n");
        s.folder.write("obs.dat", "  2W\n1 -60\n2 -62\n");
        readObservationFile(s.z);
        EXPECT_EQ(s.z.observations.observationsPresent, std::stoi(answer));
        EXPECT_EQ(s.z.observations.observationCount, 2);
        EXPECT_EQ(s.z.input.outflowMean, -61);
    }
}

TEST(ObservationFileTest, NoObservationsAnnouncedIsAccepted) {
    for (const char* line1 : {"  0W", " -2W"}) {
        Session s("1\nobs.dat\n");
        s.folder.write("obs.dat", std::string(line1) + "\n");
        readObservationFile(s.z);
        EXPECT_EQ(s.z.observations.observationsPresent, 1);
        EXPECT_EQ(s.z.observations.observationCount, std::stoi(std::string(line1).substr(0, 3)));
        EXPECT_EQ(s.z.observations.observedTime.size(), 0);
        EXPECT_EQ(s.z.input.outflowMean, 0);
    }
}

// Lines of observations beyond the count are refused, not dropped; a count
// of four digits (1500 read as 150 from columns 1-3) is named as the cause.
TEST(ObservationFileTest, MoreObservationsThanTheCountAreRefused) {
    std::string thousandFiveHundred = "1500WELL\n";
    for (int i = 1; i <= 1500; ++i) thousandFiveHundred += std::to_string(1980 + i) + " 1.5\n";
    const std::pair<std::string, std::string> cases[] = {
        {"  2W\n1 10\n2 20\n3 30\n", "the file holds 1 more line(s) of observations than the count"},
        {"  0W\n1 10\n", "the file holds 1 more line(s) of observations than the count"},
        {thousandFiveHundred,
         "the file holds 1350 more line(s) of observations than the count (column 4 is a "
         "digit: the count must stand in columns 1-3, at most 999)"},
    };
    for (const auto& [file, cause] : cases) {
        Session s("1\nobs.dat\n");
        s.folder.write("obs.dat", file);
        const InputError e = inputErrorOf([&] { readObservationFile(s.z); });
        EXPECT_EQ(e.source(), "observation file 'obs.dat'");
        EXPECT_EQ(e.cause(), cause);
    }
}

TEST(ObservationFileTest, TheWholeTypedLineIsTheName) {
    // Longer than 20 characters and followed by blanks.
    Session s("1\nobservations-of-the-spring.dat   \n");
    s.folder.write("observations-of-the-spring.dat", "  1W\n1985 12.5\n");
    readObservationFile(s.z);
    EXPECT_EQ(s.z.observations.observedConcentration(1), 12.5);
}

TEST(ObservationFileTest, BlankNameTakesACommandLineWordOrAsksForUnitThirteen) {
    {
        Session s("1\n\n");
        s.z.console.arguments = {"obs.dat"};
        s.folder.write("obs.dat", "  1W\n1985 7\n");
        readObservationFile(s.z);
        EXPECT_EQ(s.z.observations.observedConcentration(1), 7);
    }
    {
        Session s("1\n   \nobs.dat\n");
        s.folder.write("obs.dat", "  1W\n1985 8\n");
        readObservationFile(s.z);
        EXPECT_EQ(s.z.observations.observedConcentration(1), 8);
        EXPECT_NE(s.screen.str().find("UNIT 13? "), std::string::npos);
    }
}

TEST(ObservationFileTest, MissingFileIsAnOpenErrorAndIsNotCreated) {
    Session s("1\nnone.dat\n");
    EXPECT_THROW(readObservationFile(s.z), FileError);
    EXPECT_FALSE(s.folder.exists("none.dat"));
}

TEST(ObservationFileTest, FaultyFilesNameTheObservation) {
    struct Case {
        const char* file;
        const char* itemStart;  // the value named
    };
    const Case cases[] = {
        {"  2W\n1975 abc\n1980 2\n", "observation 1 of 2"},
        {"  5W\n1975.000 10.000\n1976.000 12.000\n", "observation 3 of 5"},  // ends early
        {"  2W\n1975 10\n1980\n", "observation 2 of 2"},
    };
    for (const Case& c : cases) {
        Session s("1\nobs.dat\n");
        s.folder.write("obs.dat", c.file);
        const InputError e = inputErrorOf([&] { readObservationFile(s.z); });
        EXPECT_EQ(e.source(), "observation file 'obs.dat'") << c.file;
        EXPECT_EQ(e.item().rfind(c.itemStart, 0), 0u) << e.item();
    }
}

TEST(ObservationFileTest, CountLargerThanTheFileCanHoldIsRefusedBeforeAllocating) {
    for (const char* file : {"999W\n1975 10\n", "100W\n1 2 3 4 5 6 7 8 9 10\n", "  4W"}) {
        Session s("1\nobs.dat\n");
        s.folder.write("obs.dat", file);
        const InputError e = inputErrorOf([&] { readObservationFile(s.z); });
        EXPECT_EQ(e.source(), "observation file 'obs.dat'");
        EXPECT_EQ(e.item().rfind("line 1", 0), 0u) << e.item();
        EXPECT_EQ(s.z.observations.observedTime.size(), 0) << file;
        EXPECT_EQ(s.z.observations.observedConcentration.size(), 0) << file;
    }
}

TEST(ObservationFileTest, AnswerThatIsNotAnIntegerEndsTheRun) {
    Session s("yes\n");
    EXPECT_THROW(readObservationFile(s.z), InputError);
}

}  // namespace
}  // namespace zorvek
