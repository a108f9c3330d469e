// Whole dialogs driven through in-memory streams: the order of the questions
// on every way back of the repeat questions, the yes/no rule, the ETA and PD
// rules, refused values, blank file names and the end of the program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "control/program.hpp"
#include "support/session.hpp"

namespace {

using zorvek::testing::TempFolder;

// A short tritium record given directly (annual steps 1990-1995).
const std::string tritiumInput =
    "Test Spring\n"
    "1990 1990 1995 1 12.43 1 1 0 100\n"
    "20 18 16 14 12 10\n";

struct Outcome {
    int status;
    std::string screen, errors, listing;
};

Outcome runDialog(const std::string& typed, const std::vector<std::string>& args = {},
                  const std::string& inputName = "input.dat") {
    TempFolder folder;
    folder.write(inputName, tritiumInput);
    std::istringstream keyboard(typed);
    std::ostringstream screen, errors;
    zorvek::Console console;
    console.keyboard = {&keyboard, "the keyboard", true, 0};
    console.screen = {&screen, true, "the screen"};
    console.errors = &errors;
    console.arguments = args;
    console.folder = folder.path();
    const int status = zorvek::runSession(console);
    return {status, screen.str(), errors.str(), folder.read("ZORV-LST.txt")};
}

// The questions of a transcript in order, as short names.
std::vector<std::string> questions(const std::string& screen) {
    const std::vector<std::pair<std::string, std::string>> markers{
        {"give the name of the INPUT FILE", "input"},
        {"UNIT 10?", "unit10"},
        {"write the number \"1\" or \"0\"", "obs"},
        {"select the NUMBER", "model"},
        {"*** the model number must be", "refused"},
        {"for extra component", "extra"},
        {"give parameter ETA", "eta"},
        {"old value of ETA was = .1000E+01", "old eta 1"},
        {"old value of ETA was", "old eta"},
        {"ETA can not be equal 0", "eta=1"},
        {"ETA can not be negative", "refused"},
        {"ETA must be 1 or more", "refused"},
        {"Beta is a portion", "refused"},
        {"at least 1 run", "refused"},
        {"give dispersion parameter PD", "pd"},
        {"old value of D/vx was", "old pd"},
        {"PD can not be negative", "refused"},
        {"in the last calculations", "box"},
        {"give the number of runs", "runs"},
        {"at most 5 runs", "refused"},
        {"give the mean transit times", "T"},
        {"must be greater than 0", "refused"},
        {"new T ?", "Q1"},
        {"new PD or ETA", "Q2"},
        {"new: Beta and CBeta", "Q3"},
        {"NEW model", "Q4"},
        {"press \"ENTER\"", "end"},
    };
    std::vector<std::string> found;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);)
        for (const auto& [text, name] : markers)
            if (line.find(text) != std::string::npos) {
                found.push_back(name);
                break;
            }
    return found;
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

struct PathCase {
    std::string name;
    std::string typed;
    std::vector<std::string> expected;
    int listingHeaders;  // parameter sets written to the listing
};

// Cases are named by their way through the dialog in test listings.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class DialogPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(DialogPaths, AsksTheQuestionsOfItsWayBack) {
    const PathCase& c = GetParam();
    const Outcome o = runDialog(c.typed);
    EXPECT_EQ(0, o.status) << o.errors;
    EXPECT_EQ(c.expected, questions(o.screen));
    EXPECT_EQ(c.listingHeaders, countOf(o.listing, "O U T P U T   C O N C E N T R A T I O N"));
    EXPECT_TRUE(o.screen.ends_with("\nStop - Program terminated.\n"));
}

const std::vector<std::string> firstPass{"input", "obs", "model", "extra", "eta", "runs", "T"};
const std::vector<std::string> allNo{"Q1", "Q2", "Q3", "Q4", "end"};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    RepeatQuestions, DialogPaths,
    ::testing::Values(
        PathCase{"AllNo", "input.dat\n0\n0\n0 0\n1\n1\n10\nn\nn\nn\nn\n\n", join({firstPass, allNo}), 1},
        // New T: the summary box, then the run count; no new listing header.
        PathCase{"NewT", "input.dat\n0\n0\n0 0\n1\n1\n10\ny\n2\n5 20\nn\nn\nn\nn\n\n",
                 join({firstPass, {"Q1", "box", "runs", "T"}, allNo}), 1},
        // New PD or ETA: ETA again with its old value, a new header, no box.
        PathCase{"NewParameters", "input.dat\n0\n0\n0 0\n1.5\n1\n10\nn\nyes\n2\n1\n10\nn\nn\nn\nn\n\n",
                 join({firstPass, {"Q1", "Q2", "eta", "old eta", "runs", "T"}, allNo}), 2},
        // New Beta and CBeta: Beta and CBeta, then ETA.
        PathCase{"NewExtraComponent", "input.dat\n0\n0\n0 0\n1\n1\n10\nn\nn\nY\n0.5 10\n1\n1\n10\nn\nn\nn\nn\n\n",
                 join({firstPass, {"Q1", "Q2", "Q3", "extra", "eta", "old eta 1", "runs", "T"}, allNo}), 2},
        // New model: the menu, and no old value although ETA was set.
        PathCase{"NewModel", "input.dat\n0\n0\n0 0\n2\n1\n10\nn\nn\nn\ny\n3\n0 0\n2\n1\n10\nn\nn\nn\nn\n\n",
                 join({firstPass, {"Q1", "Q2", "Q3", "Q4", "model", "extra", "eta", "runs", "T"}, allNo}), 2},
        // Piston flow has no parameter: no ETA question and no question 2.
        PathCase{"PistonFlow",
                 "input.dat\n0\n2\n0 0\n1\n10\nn\nn\nn\n\n",
                 {"input", "obs", "model", "extra", "runs", "T", "Q1", "Q3", "Q4", "end"},
                 1},
        // Dispersion with PD = 0: nothing listed, straight to question 3;
        // yes there asks Beta and CBeta and then PD again.
        PathCase{
            "DispersionWithZeroPd",
            "input.dat\n0\n1\n0 0\n0\ny\n0 0\n0.1\n1\n10\nn\nn\nn\nn\n\n",
            {"input", "obs", "model", "extra", "pd", "Q3", "extra", "pd", "runs", "T", "Q1", "Q2", "Q3", "Q4", "end"},
            1},
        // ETA typed as 0 becomes 1; the next pass shows 1 as the old value.
        PathCase{"EtaZeroBecomesOne", "input.dat\n0\n3\n0 0\n0\n1\n10\nn\ny\n1\n1\n10\nn\nn\nn\nn\n\n",
                 join({{"input", "obs", "model", "extra", "eta", "eta=1", "runs", "T", "Q1", "Q2", "eta", "old eta 1",
                        "runs", "T"},
                       allNo}),
                 2},
        // Only a first character y or Y is yes: " y" and an empty line are no.
        PathCase{"BlankBeforeYIsNo", "input.dat\n0\n0\n0 0\n1\n1\n10\n y\n\nnein\nN\n\n", join({firstPass, allNo}), 1},
        // Values the models cannot compute are refused and asked again.
        PathCase{
            "RefusedValues",
            "input.dat\n0\n4\n1.5\n0\n0 0\n-1\n1\n6\n1\n0\n10\nn\nn\nn\nn\n\n",
            {"input", "obs",     "model", "refused", "model",   "refused", "model", "extra", "eta", "refused", "eta",
             "runs",  "refused", "runs",  "T",       "refused", "T",       "Q1",    "Q2",    "Q3",  "Q4",      "end"},
            1},
        PathCase{"NegativePdRefused",
                 "input.dat\n0\n1\n0 0\n-0.1\n0.1\n1\n10\nn\nn\nn\nn\n\n",
                 {"input", "obs", "model", "extra", "pd", "refused", "pd", "runs", "T", "Q1", "Q2", "Q3", "Q4", "end"},
                 1},
        // No run is refused like too many; so are a Beta outside [0, 1] and
        // 0 < ETA < 1 (a negative piston delay); ETA = 0 stays the pure model.
        PathCase{"ZeroRuns", "input.dat\n0\n0\n0 0\n1\n0\n1\n10\nn\nn\nn\nn\n\n",
                 join({{"input", "obs", "model", "extra", "eta", "runs", "refused", "runs", "T"}, allNo}), 1},
        PathCase{"BetaOutsideZeroToOneRefused",
                 "input.dat\n0\n0\n1.5 0\n-0.5 0\n1 20\n1\n1\n10\nn\nn\nn\nn\n\n",
                 {"input", "obs", "model", "extra", "refused", "extra", "refused", "extra", "eta", "runs", "T", "Q1",
                  "Q2", "Q3", "Q4", "end"},
                 1},
        PathCase{"EtaBelowOneRefused",
                 "input.dat\n0\n3\n0 0\n0.001\n0.999\n1\n1\n10\nn\nn\nn\nn\n\n",
                 {"input", "obs", "model", "extra", "eta", "refused", "eta", "refused", "eta", "runs", "T", "Q1", "Q2",
                  "Q3", "Q4", "end"},
                 1}),
    [](const auto& info) { return info.param.name; });

TEST(Dialog, ScreenStartsWithEightEmptyLinesAndTheBanner) {
    const Outcome o = runDialog("input.dat\n0\n0\n0 0\n1\n1\n10\nn\nn\nn\nn\n\n");
    const std::string expectedStart = std::string(8, '\n') + "\n" + std::string(14, ' ') + std::string(54, '*');
    EXPECT_EQ(expectedStart, o.screen.substr(0, expectedStart.size()));
    EXPECT_EQ(0u, o.listing.find(std::string(8, '\n') + std::string(15, ' ') + std::string(54, '*') + "\n"));
    // The prompt leaves the cursor at its end: the answer is typed after it.
    EXPECT_NE(std::string::npos, o.screen.find("\n\n\n\n    give the name of the INPUT FILE :\n"));
}

TEST(Dialog, RunCountShownInItsOneColumnField) {
    const Outcome o = runDialog("input.dat\n0\n0\n0 0\n1\n3\n5\n10 20\nn\nn\nn\nn\n\n");
    EXPECT_NE(std::string::npos, o.screen.find("give the mean transit times of water T ( 3 number(s) )"));
    EXPECT_EQ(0, o.status);
}

TEST(Dialog, QuestionThreeShowsTheCurrentBetaAndCBeta) {
    const Outcome o = runDialog("input.dat\n0\n0\n0.25 12.5\n1\n1\n10\nn\nn\nn\nn\n\n");
    EXPECT_NE(std::string::npos, o.screen.find("\n    do you need calculation for a new: Beta and CBeta ?(y/n)\n"
                                               "    old values: Beta =   .250 CBeta =  .1250E+02"));
}

TEST(Dialog, ClosingScreenListsTheFilesAndEndsNormallyAtEndOfInput) {
    // No line is typed at the final ENTER: the end of input counts as ENTER.
    const Outcome o = runDialog("input.dat\n0\n0\n0 0\n1\n1\n10\nn\nn\nn\nn\n");
    EXPECT_EQ(0, o.status) << o.errors;
    EXPECT_NE(std::string::npos, o.screen.find("***      ZORV-OBS.txt - observations               ***"));
    EXPECT_TRUE(
        o.screen.ends_with("* * *     press \"ENTER\" to finish the program    * * *"
                           "\nStop - Program terminated.\n"));
    EXPECT_TRUE(o.errors.empty());
}

TEST(Dialog, BlankInputFileNameTakesTheCommandLineWord) {
    const Outcome o = runDialog("   \n0\n0\n0 0\n1\n1\n10\nn\nn\nn\nn\n\n", {"spring.dat"}, "spring.dat");
    EXPECT_EQ(0, o.status) << o.errors;
    EXPECT_EQ(std::string::npos, o.screen.find("UNIT 10?"));
}

TEST(Dialog, BlankInputFileNameWithoutWordsAsksForUnit10) {
    const Outcome o = runDialog("\n\ninput.dat\n0\n0\n0 0\n1\n1\n10\nn\nn\nn\nn\n\n");
    EXPECT_EQ(0, o.status) << o.errors;
    // Asked twice: the blank answer to the request is asked again.
    EXPECT_EQ(2, countOf(o.screen, "\nFile name missing or blank - please enter file name\nUNIT 10? "));
}

TEST(Dialog, MissingInputFileIsAnOpenErrorWithStatus2) {
    const Outcome o = runDialog("nothere.dat\n");
    EXPECT_EQ(2, o.status);
    EXPECT_NE(std::string::npos, o.errors.find("nothere.dat"));
    // What came before the error stays on the screen and in the listing.
    EXPECT_NE(std::string::npos, o.screen.find("give the name of the INPUT FILE :"));
    EXPECT_NE(std::string::npos, o.listing.find("Z O R V E K"));
}

TEST(Dialog, LettersWhereANumberIsExpectedEndTheProgram) {
    const Outcome o = runDialog("input.dat\n0\nabc\n");
    EXPECT_EQ(2, o.status);
    EXPECT_NE(std::string::npos, o.errors.find("model number"));
    EXPECT_NE(std::string::npos, o.errors.find("abc"));
    EXPECT_TRUE(o.screen.ends_with("3. -  COMBINED LINEAR-PISTON-FLOW or LINEAR MODEL"));
}

TEST(Dialog, EndOfInputBeforeTheLastQuestionIsAnError) {
    const Outcome o = runDialog("input.dat\n0\n0\n0 0\n1\n1\n10\nn\n");
    EXPECT_EQ(2, o.status);
    EXPECT_NE(std::string::npos, o.errors.find("end of input"));
}

}  // namespace

namespace {

// A monthly oxygen-18 record of 24 months with precipitation and Alpha (layout C).
const std::string oxygenMonthly = "Test Spring O-18\n1 1 24 1 0 0 5 -20 0\n" + [] {
    std::string s;
    for (int k = 0; k < 24; ++k) s += k % 2 == 0 ? "-8 " : "-12 ";
    s += "\n";
    for (int k = 0; k < 24; ++k) s += "50 ";
    return s + "\n1 1 1 1 1 1 1 1 1 1 1 1\n";
}();

TEST(Dialog, OutflowMeanIsAskedAfterTheObservationQuestionAndBeforeTheControlBlock) {
    TempFolder folder;
    folder.write("o18.dat", oxygenMonthly);
    zorvek::testing::MemorySession s("o18.dat\n0\n-10\n0\n0 0\n1\n1\n12\nn\nn\nn\nn\n\n", "", folder.path(),
                                     "input file 'o18.dat'");
    EXPECT_EQ(zorvek::runProgram(s.z), 0);
    const std::string screen = s.screen.str();
    const auto observations = screen.find("when the file with observations exists");
    const auto question = screen.find("give mean isotope content in the outflow (CMEAN)");
    const auto control = screen.find("CONTROL INFORMATION ABOUT INPUT DATA");
    const auto menu = screen.find("select the NUMBER");
    ASSERT_NE(question, std::string::npos);
    EXPECT_LT(observations, question);
    EXPECT_LT(question, control);
    EXPECT_LT(control, menu);
    // Alternating -8 and -12 at equal infiltration: CMEAN -10 is the typed one.
    EXPECT_NE(screen.find("mean isotope content in the outflow     -10.00"), std::string::npos);
}

}  // namespace
