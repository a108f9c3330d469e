// How far the computation of one run has come, for a progress line that
// another thread draws while the run is computed.
//
// The computing thread alone writes: it sets the total work of the run
// before it starts and adds what it has done as it goes, in units of its
// own (products of the lag sums, pairs of the exact path). A reader sees the
// fraction done; the values are only ever read for display.
#pragma once

#include <atomic>

namespace zorvek {

class RunProgress {
public:
    // A run of totalUnits starts; nothing of it is done yet.
    void begin(double totalUnits) {
        done_.store(0, std::memory_order_relaxed);
        total_.store(totalUnits, std::memory_order_relaxed);
        finished_.store(false, std::memory_order_release);
    }
    void advance(double units) {
        done_.store(done_.load(std::memory_order_relaxed) + units, std::memory_order_relaxed);
    }
    void finish() { finished_.store(true, std::memory_order_release); }

    bool started() const { return total_.load(std::memory_order_relaxed) > 0; }
    double done() const { return done_.load(std::memory_order_relaxed); }
    double total() const { return total_.load(std::memory_order_relaxed); }
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Fraction done, 0 to 1.
    double fraction() const {
        if (finished()) return 1;
        const double total = total_.load(std::memory_order_relaxed);
        if (!(total > 0)) return 0;
        const double f = done_.load(std::memory_order_relaxed) / total;
        return f < 0 ? 0 : (f > 1 ? 1 : f);
    }

private:
    std::atomic<double> done_{0};
    std::atomic<double> total_{0};
    std::atomic<bool> finished_{false};
};

}  // namespace zorvek
