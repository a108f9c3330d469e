#include "control/progress_line.hpp"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "input/block_limits.hpp"
#include "text/warnings.hpp"

namespace zorvek {

namespace {

// When a line may first be drawn, how long a calculation must be expected to
// take for one, and how often it is looked at.
constexpr double firstLook = 0.5;
constexpr double longCalculation = longCalculationSeconds;
constexpr auto lookInterval = std::chrono::milliseconds(100);
// A run's pace is trusted once this share of it is done.
constexpr double knownShare = 1e-4;

}  // namespace

std::string durationText(double seconds) {
    if (!(seconds >= 1)) return "under 1 s";
    const long long s = std::llround(seconds);
    char text[48];
    if (s < 60)
        std::snprintf(text, sizeof text, "%lld s", s);
    else if (s < 3600)
        std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, (s % 3600) / 60);
    return text;
}

std::string progressText(std::span<const RunPace> running, int runCount) {
    std::string text = "zorvek:";
    bool firstRun = true;
    for (const RunPace& r : running) {
        text += firstRun ? " " : "; ";
        firstRun = false;
        text += "run " + std::to_string(r.run) + " of " + std::to_string(runCount) +
                " (T = " + numberText(r.meanTransitTime) + "): ";
        if (r.fraction >= knownShare) {
            const double left = r.elapsed * (1 - r.fraction) / r.fraction;
            text += std::to_string(static_cast<int>(r.fraction * 100)) + " %, " + (left >= 1 ? "about " : "") +
                    durationText(left) + " left";
        } else {
            text += "computing for " + durationText(r.elapsed);
        }
    }
    return text;
}

std::string longRunNotice(int run, int runCount, double meanTransitTime, double expectedSeconds) {
    return "run " + std::to_string(run) + " of " + std::to_string(runCount) + " (T = " + numberText(meanTransitTime) +
           ") is expected to take about " + durationText(expectedSeconds);
}

void writeLongRunNotices(const Console& console, std::span<const double> tValues,
                         std::span<const double> expectedSeconds) {
    const int runCount = static_cast<int>(tValues.size());
    for (std::size_t k = 0; k < tValues.size() && k < expectedSeconds.size(); ++k)
        if (expectedSeconds[k] > longCalculationSeconds)
            writeWarning(console, longRunNotice(static_cast<int>(k + 1), runCount, tValues[k], expectedSeconds[k]));
}

ProgressLine::ProgressLine(const Console& console, std::span<const RunProgress> progress, std::vector<double> tValues)
    : errors_(console.interactive && console.errorsAtTerminal ? console.errors : nullptr),
      progress_(progress),
      tValues_(std::move(tValues)),
      runStart_(tValues_.size()),
      seen_(tValues_.size(), false) {
    if (errors_ != nullptr) thread_ = std::thread([this] { watch(); });
}

ProgressLine::~ProgressLine() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (drawnLength_ > 0) *errors_ << '\r' << std::string(drawnLength_, ' ') << '\r' << std::flush;
}

std::vector<RunPace> ProgressLine::running() const {
    std::vector<RunPace> list;
    const auto now = Clock::now();
    for (std::size_t k = 0; k < tValues_.size() && k < progress_.size(); ++k) {
        if (!seen_[k] || progress_[k].finished()) continue;
        list.push_back({static_cast<int>(k + 1), tValues_[k], progress_[k].fraction(),
                        std::chrono::duration<double>(now - runStart_[k]).count()});
    }
    return list;
}

double ProgressLine::expectedTotal(double elapsed) const {
    // The runs under way at their pace; runs not begun, like the last one under way.
    double left = 0;
    double lastRunTime = -1;
    int notBegun = 0;
    for (std::size_t k = 0; k < tValues_.size() && k < progress_.size(); ++k) {
        if (!seen_[k]) {
            ++notBegun;
            continue;
        }
        if (progress_[k].finished()) continue;
        const double f = progress_[k].fraction();
        if (f < knownShare) return elapsed >= longCalculation ? elapsed : -1;
        const double runElapsed = std::chrono::duration<double>(Clock::now() - runStart_[k]).count();
        lastRunTime = runElapsed / f;
        left += runElapsed * (1 - f) / f;
    }
    if (notBegun > 0 && lastRunTime > 0) left += notBegun * lastRunTime;
    return elapsed + left;
}

void ProgressLine::draw(const std::string& text) {
    std::string line = "\r" + text;
    if (text.size() < drawnLength_) line += std::string(drawnLength_ - text.size(), ' ');
    drawnLength_ = std::max(drawnLength_, text.size());
    *errors_ << line << std::flush;
}

void ProgressLine::watch() {
    bool drawing = false;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, lookInterval, [this] { return stop_; })) {
        // Note when each run starts, as it is first seen under way.
        for (std::size_t k = 0; k < seen_.size() && k < progress_.size(); ++k)
            if (!seen_[k] && (progress_[k].started() || progress_[k].finished())) {
                seen_[k] = true;
                runStart_[k] = Clock::now();
            }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        if (!drawing && elapsed >= firstLook && expectedTotal(elapsed) > longCalculation) drawing = true;
        if (!drawing) continue;
        const std::vector<RunPace> list = running();
        if (!list.empty()) draw(progressText(list, static_cast<int>(tValues_.size())));
    }
}

}  // namespace zorvek
