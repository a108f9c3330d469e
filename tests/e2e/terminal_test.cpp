// Sessions at a pseudo-terminal: what a person meets who types the answers.
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/session.hpp"
#include "support/terminal.hpp"

namespace fs = std::filesystem;
using zorvek::testing::TempFolder;
using zorvek::testing::TerminalSession;

namespace {

const fs::path example = fs::path(ZORVEK_SOURCE_DIR) / "examples" / "tritium-annual";

void copyExample(const TempFolder& folder) {
    for (const char* name : {"input.dat", "observations.dat"}) fs::copy_file(example / name, folder.path() / name);
}

constexpr const char* plotNotice = "press a key to continue";
constexpr const char* runCountQuestion = "give the number of runs";
constexpr const char* newTQuestion = "do you need calculation for a new T ? (y/n)";
constexpr const char* interruptedLine = "interrupted: ZORV-LST.txt holds the calculations up to the last one finished";

// What the program shows, then what is typed ("" types nothing; " " is a
// key for a plot); false with the output so far when something is not shown.
using Steps = std::vector<std::pair<std::string, std::string>>;
::testing::AssertionResult play(TerminalSession& t, const Steps& steps) {
    for (const auto& [shown, typed] : steps) {
        if (!t.waitFor(shown)) return ::testing::AssertionFailure() << "waiting for: " << shown << "\n" << t.output();
        if (typed == " ")
            t.send(typed);
        else if (!typed.empty())
            t.type(typed);
    }
    return ::testing::AssertionSuccess();
}

// The tritium example with its observations, the exponential model, no
// extra component, one run of 12 years, up to the first repeat question.
const Steps firstCalculation{
    {"give the name of the INPUT FILE", "input.dat"},
    {"0 - when the file with observations does not exist", "1"},
    {"give the name of the FILE with OBSERVATIONS", "observations.dat"},
    {"to be applied", "0"},
    {"concentration \"Cbeta\"", "0 0"},
    {"give parameter ETA", "1"},
    {runCountQuestion, "1"},
    {"give the mean transit times of water T", "12"},
    {plotNotice, " "},
};

// The listing of a session typed without a mistake, through a pipe.
std::string listingThroughPipe(const std::string& answers) {
    TempFolder clean;
    copyExample(clean);
    clean.write("answers", answers);
    const std::string command = "cd '" + clean.path().string() + "' && '" ZORVEK_BINARY "' <answers >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "session through a pipe failed";
    return clean.read("ZORV-LST.txt");
}

// Ctrl-C and SIGTERM at a question after a finished calculation: the listing
// holds that calculation whole, no exchange file is left, one line, 128 + signal.
class InterruptAtQuestion : public ::testing::TestWithParam<int> {};

TEST_P(InterruptAtQuestion, KeepsTheFinishedCalculations) {
    const int signalNumber = GetParam();
    TempFolder folder;
    copyExample(folder);
    TerminalSession t(folder.path(), ZORVEK_BINARY);
    ASSERT_TRUE(play(t, firstCalculation));
    // A second calculation with a new T, then the signal at the next question.
    ASSERT_TRUE(play(t, {{newTQuestion, "y"},
                         {runCountQuestion, "1"},
                         {"give the mean transit times of water T", "25"},
                         {plotNotice, " "},
                         {newTQuestion, ""}}));
    t.signal(signalNumber);
    EXPECT_EQ(128 + signalNumber, t.finish());
    EXPECT_EQ(1, t.count(interruptedLine)) << t.output();

    // Both calculations whole: the listing of the same session ended with "n" to every question.
    const std::string listing = folder.read("ZORV-LST.txt");
    EXPECT_NE(std::string::npos, listing.find("TURNOVER TIME T =   25.0"));
    EXPECT_EQ(listingThroughPipe("input.dat\n1\nobservations.dat\n0\n0 0\n1\n1\n12\ny\n1\n25\nn\nn\nn\nn\n\n"),
              listing);
    EXPECT_FALSE(folder.exists("saveint.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptAtQuestion, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

// Ctrl-C while a plot waits for its key ends the wait; the terminal is in
// line mode again and the session ends as at a question.
TEST(Terminal, InterruptDuringThePlotWait) {
    TempFolder folder;
    copyExample(folder);
    TerminalSession t(folder.path(), ZORVEK_BINARY);
    Steps untilThePlot(firstCalculation.begin(), firstCalculation.end() - 1);
    untilThePlot[1].second = "0";
    untilThePlot.erase(untilThePlot.begin() + 2);
    untilThePlot.push_back({plotNotice, ""});
    ASSERT_TRUE(play(t, untilThePlot));
    t.signal(SIGINT);
    EXPECT_EQ(130, t.finish());
    EXPECT_EQ(1, t.count(interruptedLine)) << t.output();
    EXPECT_NE(std::string::npos, folder.read("ZORV-LST.txt").find("TURNOVER TIME T =   12.0"));
}

// Ctrl-C during a long calculation (its progress line is up): the runs still
// to come are not computed (those under way, each on its thread, end first),
// and the listing holds no part of the calculation.
TEST(Terminal, InterruptDuringALongCalculation) {
    TempFolder folder;
    // Freon (no decay) with T of 1e5 steps and more: every lag is formed
    // pair by pair, seconds per run on any build.
    std::string input = "Long record\n1 1 20000 1 12.43 1 6 0 100\n";
    for (int i = 0; i < 2000; ++i) input += "10 10 10 10 10 10 10 10 10 10\n";
    folder.write("long.dat", input + "10\n");
    TerminalSession t(folder.path(), ZORVEK_BINARY);
    ASSERT_TRUE(play(t, {{"give the name of the INPUT FILE", "long.dat"},
                         {"0 - when the file with observations does not exist", "0"},
                         {"to be applied", "0"},
                         {"concentration \"Cbeta\"", "0 0"},
                         {"give parameter ETA", "1"},
                         {runCountQuestion, "3"},
                         {"give the mean transit times of water T", "100000 200000 300000"},
                         {"run 1 of 3", ""}}));
    t.signal(SIGINT);
    EXPECT_EQ(130, t.finish(60));
    EXPECT_EQ(1, t.count(interruptedLine)) << t.output();
    EXPECT_EQ(std::string::npos, folder.read("ZORV-LST.txt").find("TURNOVER"));
}

// Typing errors at a terminal: one line naming the problem and the same
// question again; the session then goes on as if the right answer had been
// typed the first time.
TEST(Terminal, TyposAreAskedAgain) {
    TempFolder folder;
    copyExample(folder);
    TerminalSession t(folder.path(), ZORVEK_BINARY);
    ASSERT_TRUE(play(t, {
                            {"give the name of the INPUT FILE", "inptu.dat"},
                            {"cannot open file 'inptu.dat'", ""},
                            {"give the name of the INPUT FILE", "input.dat"},
                            {"0 - when the file with observations does not exist", "yes"},
                            {"not a number: 'yes'", ""},
                            {"0 - when the file with observations does not exist", "1"},
                            {"give the name of the FILE with OBSERVATIONS", "observation.dat"},
                            {"cannot open file 'observation.dat'", ""},
                            {"give the name of the FILE with OBSERVATIONS", "observations.dat"},
                            {"to be applied", "0"},
                            {"concentration \"Cbeta\"", "0"},
                            {"too few numbers on the line, 2 needed", ""},
                            {"concentration \"Cbeta\"", "1.5 0"},
                            {"Beta is a portion: it must lie between 0 and 1", ""},
                            {"concentration \"Cbeta\"", "0 0"},
                            {"give parameter ETA", "0.5"},
                            {"ETA must be 1 or more", ""},
                            {"give parameter ETA", "1"},
                            {runCountQuestion, "0"},
                            {"at least 1 run must be computed", ""},
                            {runCountQuestion, "three"},
                            {"not a number: 'three'", ""},
                            {runCountQuestion, "1"},
                            {"give the mean transit times of water T", "12a"},
                            {"not a number: '12a'", ""},
                            {"give the mean transit times of water T", "12"},
                            {plotNotice, " "},
                            {"(y/n)", "n"},
                            {"(y/n)", "n"},
                            {"(y/n)", "n"},
                            {"(y/n)", "n"},
                            {plotNotice, " "},
                        }));
    ASSERT_TRUE(t.waitFor("press \"ENTER\" to finish the program"));
    t.type("");
    EXPECT_EQ(0, t.finish()) << t.output();

    // The same listing as the session typed without a mistake.
    EXPECT_EQ(listingThroughPipe("input.dat\n1\nobservations.dat\n0\n0 0\n1\n1\n12\nn\nn\nn\nn\n\n"),
              folder.read("ZORV-LST.txt"));
}

// --help and --version answer and end before any file is opened: the
// listing of an earlier session stays as it was.
TEST(Terminal, HelpAndVersionTouchNoFile) {
    for (const char* word : {"--help", "-h", "--version"}) {
        TempFolder folder;
        folder.write("ZORV-LST.txt", "an earlier session's listing\n");
        TerminalSession t(folder.path(), ZORVEK_BINARY, {word});
        EXPECT_EQ(0, t.finish()) << word;
        EXPECT_EQ("an earlier session's listing\n", folder.read("ZORV-LST.txt")) << word;
        if (std::string(word) == "--version")
            EXPECT_NE(std::string::npos, t.output().find("zorvek 1.0.0")) << t.output();
        else
            EXPECT_NE(std::string::npos, t.output().find("usage: zorvek")) << t.output();
    }
}

}  // namespace
