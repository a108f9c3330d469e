// The progress line of a long calculation, on standard error at a terminal.
//
// While the runs of a calculation are computed, a thread of its own looks at
// their RunProgress every tenth of a second. Once the calculation has run for
// half a second and is expected to take more than 2 s in all, it draws one
// line, redrawn in place, with each run's share done and the time it has
// left, estimated from the pace so far; the line is cleared when the
// calculation ends. Nothing is drawn when the session is scripted (standard
// input not a terminal) or standard error is not a terminal, so the
// screen, the listing and the files are the same either way.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "models/run_progress.hpp"
#include "text/streams.hpp"

namespace zorvek {

// What the line shows of one run.
struct RunPace {
    int run = 0;                 // 1 ... runCount
    double meanTransitTime = 0;  // T of the run [time unit]
    double fraction = 0;         // share done, 0 to 1 (0: not known yet)
    double elapsed = 0;          // seconds since the run started
};

// The line's text for the runs under way (started, not finished) of a
// calculation of runCount runs: "zorvek: run 2 of 3 (T = 100000): 45 %,
// about 1 min 20 s left"; several runs under way are separated by "; ".
std::string progressText(std::span<const RunPace> running, int runCount);

// A duration as the line shows it: "under 1 s", "12 s", "3 min 05 s", "2 h 10 min".
std::string durationText(double seconds);

// Runs expected to take long (the exact pair path of a T that spans many
// thousand steps) are announced before the calculation: one warning line
// each on standard error, with the expected time. expectedSeconds[r - 1]
// belongs to run r with mean transit time tValues[r - 1]; a run expected to
// take longCalculationSeconds or less gets none.
inline constexpr double longCalculationSeconds = 2.0;
std::string longRunNotice(int run, int runCount, double meanTransitTime, double expectedSeconds);
void writeLongRunNotices(const Console& console, std::span<const double> tValues,
                         std::span<const double> expectedSeconds);

class ProgressLine {
public:
    // progress(r - 1) belongs to run r with mean transit time tValues[r - 1].
    ProgressLine(const Console& console, std::span<const RunProgress> progress, std::vector<double> tValues);
    // Stops the watching thread and clears the line if one was drawn.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    void watch();
    // Seconds the calculation is expected to take in all, from the pace so
    // far; negative while nothing can be said.
    double expectedTotal(double elapsed) const;
    std::vector<RunPace> running() const;
    void draw(const std::string& text);

    std::ostream* errors_;
    std::span<const RunProgress> progress_;
    std::vector<double> tValues_;
    using Clock = std::chrono::steady_clock;
    Clock::time_point start_ = Clock::now();
    std::vector<Clock::time_point> runStart_;  // when each run was first seen started
    std::vector<bool> seen_;
    std::size_t drawnLength_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace zorvek
