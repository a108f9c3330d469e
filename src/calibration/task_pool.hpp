// A pool of threads that runs tasks by priority: the highest first, and among
// equal priorities in the order they were added. A running task may add
// further tasks, so a computation made of stages (each stage's last task
// adding the next stage's) keeps every thread busy across the stages of
// several independent computations at once.
//
// Each thread owns a State that its tasks reuse from one task to the next
// (work arrays grown once). The order in which tasks run depends on the
// threads; a task that writes only its own result slots makes the result
// independent of it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvek::calibration {

template <class State>
class TaskPool {
public:
    using Task = std::function<void(State&)>;

    // Thread-safe; ignored once a task has failed.
    void add(int priority, Task task) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (failure_) return;
            queue_.push_back(Entry{priority, sequence_++, std::move(task)});
            std::push_heap(queue_.begin(), queue_.end(), later);
        }
        changed_.notify_one();
    }

    // Runs every task added so far and every task they add, on `threads`
    // threads (the calling one among them), and returns when none is left.
    // The first exception a task throws drops the tasks not yet started and
    // is rethrown here once the running ones have finished.
    void run(int threads) {
        const auto worker = [this] {
            State state;
            std::unique_lock<std::mutex> lock(mutex_);
            for (;;) {
                changed_.wait(lock, [this] { return !queue_.empty() || running_ == 0; });
                if (queue_.empty()) break;  // nothing queued and nothing running that could add more
                std::pop_heap(queue_.begin(), queue_.end(), later);
                Task task = std::move(queue_.back().task);
                queue_.pop_back();
                ++running_;
                lock.unlock();
                std::exception_ptr failed;
                try {
                    task(state);
                } catch (...) {
                    failed = std::current_exception();
                }
                lock.lock();
                --running_;
                if (failed && !failure_) {
                    failure_ = failed;
                    queue_.clear();
                }
                if (running_ == 0 && queue_.empty()) changed_.notify_all();
            }
            changed_.notify_all();
        };
        std::vector<std::thread> helpers;
        for (int t = 1; t < threads; ++t) helpers.emplace_back(worker);
        worker();
        for (std::thread& t : helpers) t.join();
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    struct Entry {
        int priority;
        long long sequence;
        Task task;
    };
    // Heap order: the top is the highest priority, the earliest added among equals.
    static bool later(const Entry& a, const Entry& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.sequence > b.sequence;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> queue_;
    long long sequence_ = 0;
    int running_ = 0;
    std::exception_ptr failure_;
};

}  // namespace zorvek::calibration
