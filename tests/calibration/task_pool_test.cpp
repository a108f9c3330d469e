// The pool the calibration runs its stages on: order by priority, tasks that
// add tasks, every task run once on any number of threads, and a failing
// task's exception reaching the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "calibration/task_pool.hpp"

namespace zorvek::calibration {
namespace {

// A thread's own state; only its address matters here.
struct Counter {
    int unused = 0;
};

// One thread: the highest priority first, in the order added among equals,
// and a task added while running takes its place in that order.
TEST(TaskPool, OneThreadRunsByPriorityThenInTheOrderAdded) {
    TaskPool<Counter> pool;
    std::vector<int> order;
    const auto note = [&order](int id) { return [&order, id](Counter&) { order.push_back(id); }; };
    pool.add(0, note(1));
    pool.add(1, [&](Counter&) {
        order.push_back(2);
        pool.add(2, note(3));  // above everything queued: next
        pool.add(0, note(4));  // after the queued 0s
    });
    pool.add(0, note(5));
    pool.add(1, note(6));
    pool.run(1);
    EXPECT_EQ(order, (std::vector<int>{2, 3, 6, 1, 5, 4}));
}

// Many threads: each of 500 tasks adds two more, whose children add none;
// all 1500 run exactly once, on no more states than threads.
TEST(TaskPool, EveryTaskAndEveryTaskItAddsRunsOnce) {
    for (const int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        TaskPool<Counter> pool;
        std::vector<std::atomic<int>> runs(1500);
        std::mutex mutex;
        std::set<const Counter*> states;
        const auto ran = [&](std::size_t id, Counter& c) {
            ++runs[id];
            std::lock_guard<std::mutex> lock(mutex);
            states.insert(&c);
        };
        for (int i = 0; i < 500; ++i)
            pool.add(i % 3, [&, i](Counter& c) {
                ran(static_cast<std::size_t>(i), c);
                for (const int child : {500 + 2 * i, 501 + 2 * i})
                    pool.add(child % 4, [&, child](Counter& d) { ran(static_cast<std::size_t>(child), d); });
            });
        pool.run(threads);
        for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
        EXPECT_LE(states.size(), static_cast<std::size_t>(threads));
    }
}

// A task that throws: the tasks not yet started are dropped, the running
// ones finish, and run() throws the first exception.
TEST(TaskPool, FirstExceptionReachesTheCaller) {
    TaskPool<Counter> pool;
    std::atomic<int> after{0};
    pool.add(1, [](Counter&) { throw std::runtime_error("first"); });
    for (int i = 0; i < 10; ++i) pool.add(0, [&](Counter&) { ++after; });
    try {
        pool.run(1);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_EQ(after.load(), 0);
}

}  // namespace
}  // namespace zorvek::calibration
