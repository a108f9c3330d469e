// Whole sessions computed once with the fast path and once with the direct
// pair loops and plain scans: the screen, the listing and every result file
// must be the same byte for byte. The sessions are the example sessions
// (examples/*/ with answers.txt) and a few generated records on grids whose
// accumulated times round at every step, with observations before, inside
// and after the listed period.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "control/program.hpp"
#include "support/session.hpp"

namespace fs = std::filesystem;

namespace {

using zorvek::testing::TempFolder;

const fs::path examplesDir = fs::path(ZORVEK_SOURCE_DIR) / "examples";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    int status = -1;
    std::string screen, errors;
    std::map<std::string, std::string> files;  // every file the folder holds at the end
};

// One session in a fresh folder holding `files`, with `answers` typed.
Outcome runIn(const std::map<std::string, std::string>& files, const std::string& answers, bool reference,
              int threads = 0) {
    TempFolder folder;
    for (const auto& [name, content] : files) folder.write(name, content);
    std::istringstream keyboard(answers);
    std::ostringstream screen, errors;
    Outcome outcome;
    {
        auto z = std::make_unique<zorvek::Zorvek>();
        z->console.keyboard = {&keyboard, "the keyboard", true, 0};
        z->console.screen = {&screen, true, "the screen"};
        z->console.errors = &errors;
        z->console.interactive = false;
        z->console.folder = folder.path();
        z->program.calculationThreads = threads;
        try {
            outcome.status =
                zorvek::runProgram(*z, reference ? zorvek::Evaluation::Reference : zorvek::Evaluation::Fast);
        } catch (const std::exception& e) {
            errors << "zorvek: " << e.what() << '\n';
            outcome.status = 2;
        }
    }  // every file closed
    outcome.screen = screen.str();
    outcome.errors = errors.str();
    for (const auto& entry : fs::directory_iterator(folder.path()))
        outcome.files[entry.path().filename().string()] = readFile(entry.path());
    return outcome;
}

void expectSameSession(const std::map<std::string, std::string>& files, const std::string& answers,
                       const std::string& what) {
    const Outcome fast = runIn(files, answers, false);
    const Outcome reference = runIn(files, answers, true);
    // The session must have run to its normal end and written its results.
    EXPECT_EQ(reference.status, 0) << what << "\n" << reference.errors;
    ASSERT_TRUE(reference.files.count("ZORV-LST.txt")) << what;
    EXPECT_GT(reference.files.at("ZORV-LST.txt").size(), 1000u) << what;
    EXPECT_TRUE(reference.files.count("ZORV-FIT.txt")) << what;

    EXPECT_EQ(fast.status, reference.status) << what;
    EXPECT_EQ(fast.errors, reference.errors) << what;
    EXPECT_TRUE(fast.screen == reference.screen) << what << ": the screens differ";
    std::vector<std::string> fastNames, referenceNames;
    for (const auto& [name, content] : fast.files) fastNames.push_back(name);
    for (const auto& [name, content] : reference.files) referenceNames.push_back(name);
    EXPECT_EQ(fastNames, referenceNames) << what;
    for (const auto& [name, content] : reference.files) {
        const auto f = fast.files.find(name);
        if (f == fast.files.end()) continue;
        EXPECT_TRUE(f->second == content) << what << ": " << name << " differs";
    }
}

TEST(SessionEquivalence, ExampleSessions) {
    int sessions = 0;
    for (const auto& entry : fs::directory_iterator(examplesDir)) {
        const fs::path answers = entry.path() / "answers.txt";
        if (!fs::exists(answers)) continue;
        std::map<std::string, std::string> files;
        for (const auto& file : fs::directory_iterator(entry.path()))
            if (file.path().filename() != "answers.txt") files[file.path().filename().string()] = readFile(file.path());
        expectSameSession(files, readFile(answers), entry.path().filename().string());
        ++sessions;
    }
    EXPECT_GE(sessions, 4);
}

// A record given step by step (input mode 1): a few units, a peak, a decline.
std::string generatedInput(const std::string& header, int n) {
    std::ostringstream s;
    s << "Generated Spring\n" << header << "\n";
    s.precision(6);
    for (int i = 1; i <= n; ++i) {
        const double x = (i - 0.2 * n) / (0.05 * n + 1);
        s << 4 + 800 * std::exp(-x * x) + 30 * std::exp(-std::fabs(x) / 3) + 2 * std::sin(0.5 * i)
          << (i % 10 == 0 ? "\n" : " ");
    }
    s << "\n";
    return s.str();
}

// All four models in one session: exponential-piston, dispersion,
// linear-piston, piston flow, two mean transit times each, then the end.
const std::string everyModel =
    "input.dat\n1\nobservations.dat\n"
    "0\n0 0\n1.5\n2\n10 25\nn\nn\nn\ny\n"
    "1\n0.2 5\n0.1\n2\n10 25\nn\nn\nn\ny\n"
    "3\n0 0\n1.5\n2\n10 25\nn\nn\nn\ny\n"
    "2\n0 0\n2\n10 25.3\nn\nn\nn\n\n";

TEST(SessionEquivalence, GeneratedRecordsOnRoundingGrids) {
    struct Record {
        const char* name;
        std::string header;
        int values;  // trunc((out - start)/dt) + 1 + trunc((end - out)/dt)
        std::string observations;
    };
    const Record records[] = {
        {"tritium, steps of 0.3 from 1953.25", "1953.25 1963.25 2003.05 0.3 12.43 1 1 0 300", 33 + 1 + 132,
         "  6Q-TEST   generated\n1940 50\n1965.0 120.5\n1970.35 80\n1980.123 60\n1999.99 20\n2010 10\n"},
        {"helium/tritium, monthly from 1950", "1950 1960 1985 0.083333333333333 12.43 1 71 0 3", 120 + 1 + 300,
         "  4Q-TEST   generated\n1962.5 0.4\n1970.0417 0.8\n1984.99 1.2\n1990 1.5\n"},
        {"helium, steps of 0.3 from 1950", "1950 1955 1990 0.3 12.43 1 7 0 100", 16 + 1 + 116,
         "  3Q-TEST   generated\n1960.15 5\n1975.35 20\n1989.95 30\n"},
    };
    for (const Record& r : records) {
        // A few values more than the grid takes: the reader ignores the rest.
        const std::map<std::string, std::string> files = {{"input.dat", generatedInput(r.header, r.values + 5)},
                                                          {"observations.dat", r.observations}};
        expectSameSession(files, everyModel, r.name);
    }
}

// The runs of a calculation computed on several threads: the same session,
// byte for byte, as on one thread. Five runs of every model, so that the
// threads share the runs unevenly (two threads) or take one each.
TEST(SessionEquivalence, RunsOnSeveralThreadsGiveTheSessionOfOneThread) {
    const std::string fiveRuns =
        "input.dat\n1\nobservations.dat\n"
        "0\n0 0\n1.5\n5\n3 10 25 40 60\nn\nn\nn\ny\n"
        "1\n0.2 5\n0.1\n5\n3 10 25 40 60\nn\nn\nn\ny\n"
        "3\n0 0\n1.5\n5\n3 10 25 40 60\nn\nn\nn\ny\n"
        "2\n0 0\n5\n3 10 25 40 60.3\nn\nn\nn\n\n";
    const std::map<std::string, std::string> files = {
        {"input.dat", generatedInput("1950 1960 1985 0.083333333333333 12.43 1 71 0 3", 421 + 5)},
        {"observations.dat", "  4Q-TEST   generated\n1962.5 0.4\n1970.0417 0.8\n1984.99 1.2\n1990 1.5\n"}};
    const Outcome single = runIn(files, fiveRuns, false, 1);
    EXPECT_EQ(single.status, 0) << single.errors;
    ASSERT_TRUE(single.files.count("ZORV-LST.txt"));
    for (int threads : {2, 5}) {
        const Outcome threaded = runIn(files, fiveRuns, false, threads);
        EXPECT_EQ(threaded.status, single.status) << threads;
        EXPECT_EQ(threaded.errors, single.errors) << threads;
        EXPECT_TRUE(threaded.screen == single.screen) << threads << " threads: the screens differ";
        EXPECT_EQ(threaded.files.size(), single.files.size()) << threads;
        for (const auto& [name, content] : single.files) {
            const auto f = threaded.files.find(name);
            EXPECT_TRUE(f != threaded.files.end() && f->second == content)
                << threads << " threads: " << name << " differs";
        }
    }
}

}  // namespace
