// The output folder of a run: one run at a time, written whole, the
// program's own files of an earlier run removed and nothing else; a stop
// signal passed in ends the run with 128 + the signal and the folder as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <set>
#include <sstream>

#include "fit/output_folder.hpp"
#include "fit/fit_program.hpp"
#include "support/session.hpp"
#include "text/errors.hpp"

namespace zorvek::fit {
namespace {

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        names.insert(std::filesystem::relative(e.path(), folder).generic_string());
    return names;
}

TEST(OutputFolder, OwnNamesAreTheProgramsFilesOnly) {
    for (const char* own :
         {"fit-summary.csv", "fit-report.txt", "fit-profile-dispersion.csv", "fit-map-piston-flow.svg",
          "answers-linear-piston-12.txt", "posterior-exponential-piston.csv", "posterior-corner-dispersion.png",
          "tracer-3/fit-curves-dispersion.csv", "tracer-1/answers-dispersion-1.txt", "fit-curves-tracers.png"})
        EXPECT_TRUE(isOwnOutputName(own)) << own;
    for (const char* other : {"notes.txt", "fit-summary.csv.bak", "answers-gamma-1.txt", "answers-dispersion-x.txt",
                              "answers-dispersion-.txt", "fit-profile-.csv", "tracer-x/fit-summary.csv",
                              "data/fit-summary.csv", "posterior-dispersion.txt", "well.txt", "fit-error.txt"})
        EXPECT_FALSE(isOwnOutputName(other)) << other;
}

TEST(OutputFolder, CommitReplacesTheEarlierRunAndLeavesOtherFiles) {
    testing::TempFolder temp;
    const auto folder = temp.path() / "out";
    std::filesystem::create_directories(folder / "tracer-2");
    for (const char* name : {"fit-summary.csv", "answers-piston-flow-1.txt", "posterior-dispersion.csv", "notes.txt",
                             "tracer-2/answers-dispersion-1.txt"})
        std::ofstream(folder / name) << "old\n";
    {
        OutputFolder output(folder);
        std::ofstream(output.staging() / "fit-summary.csv") << "new\n";
        std::filesystem::create_directories(output.staging() / "tracer-1");
        std::ofstream(output.staging() / "tracer-1" / "fit-curves-dispersion.csv") << "new\n";
        // While the run holds the folder, a second run is refused.
        EXPECT_THROW(OutputFolder second(folder), FileError);
        const std::vector<std::string> removed = output.commit();
        EXPECT_EQ(removed, (std::vector<std::string>{"answers-piston-flow-1.txt", "posterior-dispersion.csv",
                                                     "tracer-2/answers-dispersion-1.txt"}));
    }
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"fit-summary.csv", "notes.txt", "tracer-1",
                                                      "tracer-1/fit-curves-dispersion.csv"}));
    std::ifstream in(folder / "fit-summary.csv");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "new");
    // The lock went with the run.
    EXPECT_NO_THROW(OutputFolder again(folder));
}

TEST(OutputFolder, ARunThatDoesNotCommitLeavesTheFolderAsItWas) {
    testing::TempFolder temp;
    const auto folder = temp.path() / "out";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "fit-summary.csv") << "old\n";
    {
        OutputFolder output(folder);
        std::ofstream(output.staging() / "fit-summary.csv") << "half";
        std::ofstream(output.staging() / "fit-report.txt") << "half";
    }
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"fit-summary.csv"});
    // A folder made for a run that wrote nothing is not left behind.
    { OutputFolder output(temp.path() / "new"); }
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "new"));
}

TEST(OutputFolder, AStopSignalEndsTheRunAtABatchWithTheFolderAsItWas) {
    testing::TempFolder temp;
    const auto folder = temp.path() / "out";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "fit-summary.csv") << "old\n";
    const std::string examples = std::string(ZORVEK_SOURCE_DIR) + "/examples/tritium-annual/";
    const std::vector<std::string> arguments{
        "--input", examples + "input.dat", "--observations", examples + "observations.dat",
        "--out",   folder.string(),        "--quiet"};
    // The signal comes after a few batches of the calibration.
    std::atomic<int> looks{0};
    const StopSignal stop = [&looks] { return ++looks > 5 ? SIGTERM : 0; };
    std::ostringstream out, err;
    EXPECT_EQ(runProgram(arguments, out, err, false, stop), 128 + SIGTERM);
    const std::string message = err.str();
    EXPECT_NE(message.find("interrupted by SIGTERM"), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"fit-summary.csv"});
    // Without a signal the same run ends normally.
    std::ostringstream out2, err2;
    EXPECT_EQ(runProgram(arguments, out2, err2, false, [] { return 0; }), 0) << err2.str();
    EXPECT_TRUE(std::filesystem::exists(folder / "fit-report.txt"));
}

}  // namespace
}  // namespace zorvek::fit
