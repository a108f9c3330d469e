#include "control/progress_line.hpp"

#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace zorvek {
namespace {

TEST(ProgressLineText, DurationsAsTheLineShowsThem) {
    EXPECT_EQ(durationText(0.4), "under 1 s");
    EXPECT_EQ(durationText(12.4), "12 s");
    EXPECT_EQ(durationText(59.6), "1 min 00 s");
    EXPECT_EQ(durationText(185), "3 min 05 s");
    EXPECT_EQ(durationText(2 * 3600 + 10 * 60 + 20), "2 h 10 min");
}

TEST(ProgressLineText, TimeLeftFollowsThePaceSoFar) {
    // A quarter done in 20 s: three quarters take 60 s more.
    const std::vector<RunPace> one{{2, 100000, 0.25, 20}};
    EXPECT_EQ(progressText(one, 3), "zorvek: run 2 of 3 (T = 1e+05): 25 %, about 1 min 00 s left");
    const std::vector<RunPace> nearlyDone{{1, 5, 0.9, 4}};
    EXPECT_EQ(progressText(nearlyDone, 1), "zorvek: run 1 of 1 (T = 5): 90 %, under 1 s left");
    // Two runs under way at once; one whose pace is not known yet.
    const std::vector<RunPace> two{{1, 5, 0.5, 3}, {2, 12.5, 0, 2.5}};
    EXPECT_EQ(progressText(two, 2),
              "zorvek: run 1 of 2 (T = 5): 50 %, about 3 s left; run 2 of 2 (T = 12.5): computing for 3 s");
}

TEST(LongRunNotice, OnlyRunsExpectedToTakeLongAreAnnounced) {
    std::ostringstream errors;
    Console console;
    console.errors = &errors;
    const std::vector<double> tValues{5, 1e5, 5e4};
    const std::vector<double> expected{0.01, 72, 2.0};  // 2 s itself is not long
    writeLongRunNotices(console, tValues, expected);
    EXPECT_EQ(errors.str(), "zorvek: warning: run 2 of 3 (T = 1e+05) is expected to take about 1 min 12 s\n");
}

TEST(ProgressLineText, NothingIsDrawnWhenScripted) {
    // A calculation that is never finished: were a line drawn, it would be
    // after half a second; a scripted session never starts the watcher.
    std::ostringstream errors;
    Console console;
    console.errors = &errors;
    console.interactive = false;
    console.errorsAtTerminal = true;
    std::vector<RunProgress> progress(1);
    progress[0].begin(100);
    { const ProgressLine line(console, progress, {1e5}); }
    EXPECT_EQ(errors.str(), "");
}

}  // namespace
}  // namespace zorvek
