// One model's calibration as stages of work on the calibration's pool of
// threads.
//
// Work. The models are calibrated side by side on one pool of threads. Each
// model's work is a chain of stages (grid; local searches and profile rows;
// interval ends), each stage a set of tasks that write only their own result
// slots; the last task of a stage to finish sets up the next. The later
// stages run first, so that the sequential root searches of one model run
// beside the grids of the others instead of after them, and no thread waits
// at a model's boundary. Every result is a function of the request alone,
// whatever the number of threads.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "calibration/calibrate.hpp"
#include "calibration/local_search.hpp"
#include "calibration/mass_check.hpp"
#include "calibration/profile_interval.hpp"
#include "calibration/shape_search.hpp"
#include "calibration/task_pool.hpp"

namespace zorvek::calibration {

constexpr int mostLocalStarts = 8;  // local optimisations from the best grid minima

// The grid of a range: `points` values from low to high, evenly spaced on a
// log scale when logarithmic, its ends exact; the one value of a fixed range.
std::vector<double> gridAxis(Range r, int points, bool logarithmic);

// What one thread reuses from one evaluation to the next: after the first
// evaluations have grown them, evaluating allocates nothing.
struct Scratch {
    Workspace space;
    ObjectiveValue value;
};
using Pool = TaskPool<Scratch>;

// Progress over the stages of the whole calibration.
class Progress {
public:
    Progress(const std::function<void(double)>& report, long long total, const std::function<bool()>& cancelled)
        : report_(report), cancelled_(cancelled), total_(total) {}
    // At the end of every batch of evaluations: a cancelled request stops here.
    void tick(long long count = 1) {
        if (cancelled_ && cancelled_()) throw Cancelled();
        const long long before = done_.fetch_add(count);
        const long long done = before + count;
        if (!report_) return;
        const long long step = std::max<long long>(1, total_ / 100);
        if (done / step == before / step) return;
        std::lock_guard<std::mutex> lock(mutex_);
        report_(std::min(1.0, static_cast<double>(done) / static_cast<double>(total_)));
    }

private:
    const std::function<void(double)>& report_;
    const std::function<bool()>& cancelled_;
    long long total_;
    std::atomic<long long> done_{0};
    std::mutex mutex_;
};

// One model's calibration, stage by stage on the pool: the grid; the local
// searches from its minima and the rows of the profile; the ends of each
// solution's intervals. The last task of a stage to finish sets up the next.
class ModelCalibration {
public:
    ModelCalibration(const FitRequest& request, const Objective& objective, FitModel model, Progress& progress,
                     std::atomic<long long>& evaluations);

    // Adds the grid's tasks; each later stage is added when the one before it ends.
    void start(Pool& pool);
    // The model's result once the pool has run.
    ModelResult finish(bool chiSquare);
    // The 95 % interval of the shape of solution s (shapeLow95, shapeHigh95).
    void shapeInterval(Solution& s, Workspace& space);
    FitModel model() const { return mr_.model; }

private:
    // Task priorities: a model's later stages first (see the head of the file).
    static constexpr int gridPriority = 0, profilePriority = 1, localPriority = 2, endPriority = 3;

    void afterGrid(Pool& pool);
    void localSearch(int s, Scratch& scratch);
    void profileRow(int i, Scratch& scratch);
    void afterSearches(Pool& pool);
    void intervalEndTask(std::size_t solution, int e, Scratch& scratch);

    // Called by every task of a stage at its end; the last one runs next.
    void finished(Pool& pool, void (ModelCalibration::*next)(Pool&)) {
        if (pending_.fetch_sub(1) == 1) (this->*next)(pool);
    }
    static std::size_t at(int i) { return static_cast<std::size_t>(i); }
    double grid(int i, int j) const { return mr_.gridObjective[at(j * nt_ + i)]; }
    bool massOk(const ModelPoint& p) const {
        // The exact convention conserves the mass by construction.
        if (request_.time == TimeConvention::Exact) return true;
        for (const TracerData& t : request_.tracers)
            if (!massConserved(p, t)) return false;
        return true;
    }

    const FitRequest& request_;
    const Objective& objective_;
    Progress& progress_;
    std::atomic<long long>& evaluations_;
    ModelResult mr_;
    bool dispersion_, tFree_, shapeFree_;
    int nt_, ns_;
    LocalSearch full_;                        // over T and the shape
    ShapeSearch shapeSearch_;                 // over the shape at one T
    std::vector<ObjectiveValue> gridValues_;  // the whole value at each grid point, as gridObjective
    std::vector<int> starts_;                 // grid indices the local searches start from
    std::vector<ProfilePoint> optima_;        // where they end
    // Per solution of mr_.solutions: the profile with the optimum in its
    // place, the optimum's position in it, and the four ends (low 95, high 95, low 68, high 68).
    struct Interval {
        std::vector<ProfileValue> sequence;
        std::size_t optimum = 0;
        std::array<double, 4> ends{};
        std::array<bool, 4> open{};
    };
    std::vector<Interval> intervals_;
    std::atomic<int> pending_{0};  // tasks of the running stage not yet finished
};

}  // namespace zorvek::calibration
