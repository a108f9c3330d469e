// The staging of one model's calibration: its ranges and grid, the grid's
// tasks, the local searches from the grid's minima, and the result once the
// pool has run.
#include "calibration/model_calibration.hpp"

#include <cmath>
#include <limits>

#include <boost/math/tools/minima.hpp>

#include "calibration/shape_point.hpp"

namespace zorvek::calibration {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double undefined = std::numeric_limits<double>::quiet_NaN();

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Grid points per task: enough to make handing out tasks cheap, few enough
// that the threads finish a grid together.
constexpr int gridChunk = 16;

// The ranges and the grid of a model.
ModelResult modelSetUp(const FitRequest& request, FitModel model) {
    ModelResult mr;
    mr.model = model;
    mr.freeParameters = freeParameters(request, model);
    mr.t = tRange(request);
    const bool dispersion = model == FitModel::Dispersion;
    const bool shaped = hasShape(model);
    mr.shape = shaped ? (dispersion ? request.pd : request.eta) : Range{0, 0};
    mr.tGrid = gridAxis(mr.t, request.tPoints, true);
    mr.shapeGrid = shaped ? gridAxis(mr.shape, request.shapePoints, dispersion) : std::vector<double>{0.0};
    return mr;
}

}  // namespace

std::vector<double> gridAxis(Range r, int points, bool logarithmic) {
    if (r.fixed() || points < 2) return {r.low};
    std::vector<double> v(at(points));
    for (int i = 0; i < points; ++i) {
        const double f = static_cast<double>(i) / (points - 1);
        v[at(i)] = logarithmic ? std::exp(std::log(r.low) + f * (std::log(r.high) - std::log(r.low)))
                               : r.low + f * (r.high - r.low);
    }
    v.front() = r.low;
    v.back() = r.high;
    return v;
}

ModelCalibration::ModelCalibration(const FitRequest& request, const Objective& objective, FitModel model,
                                   Progress& progress, std::atomic<long long>& evaluations)
    : request_(request),
      objective_(objective),
      progress_(progress),
      evaluations_(evaluations),
      mr_(modelSetUp(request, model)),
      dispersion_(model == FitModel::Dispersion),
      tFree_(!mr_.t.fixed()),
      shapeFree_(hasShape(model) && !mr_.shape.fixed()),
      nt_(static_cast<int>(mr_.tGrid.size())),
      ns_(static_cast<int>(mr_.shapeGrid.size())),
      full_{objective, model, mr_.t, mr_.shape, tFree_, shapeFree_, dispersion_},
      shapeSearch_{objective, model, mr_.shape, shapeFree_, dispersion_} {}

// 1. Global stage: every point of the grid.
void ModelCalibration::start(Pool& pool) {
    const int count = nt_ * ns_;
    mr_.gridObjective.assign(at(count), infinity);
    gridValues_.resize(at(count));
    pending_ = (count + gridChunk - 1) / gridChunk;
    for (int from = 0; from < count; from += gridChunk) {
        const int to = std::min(count, from + gridChunk);
        pool.add(gridPriority, [this, from, to, &pool](Scratch& scratch) {
            for (int index = from; index < to; ++index) {
                const int i = index % nt_, j = index / nt_;
                ObjectiveValue& value = gridValues_[at(index)];
                objective_.evaluate(pointAt(mr_.model, mr_.tGrid[at(i)], mr_.shapeGrid[at(j)]), scratch.space, value);
                mr_.gridObjective[at(index)] = value.objective;
            }
            evaluations_ += to - from;
            progress_.tick(to - from);
            finished(pool, &ModelCalibration::afterGrid);
        });
    }
}

// 2. Local stage from the best local minima of the grid, and the profile of
// T, both from the grid alone.
void ModelCalibration::afterGrid(Pool& pool) {
    for (int j = 0; j < ns_; ++j)
        for (int i = 0; i < nt_; ++i) {
            const double v = grid(i, j);
            if (!std::isfinite(v)) continue;
            bool minimum = true;
            for (int dj = -1; dj <= 1 && minimum; ++dj)
                for (int di = -1; di <= 1 && minimum; ++di) {
                    const int a = i + di, b = j + dj;
                    if ((di == 0 && dj == 0) || a < 0 || b < 0 || a >= nt_ || b >= ns_) continue;
                    const double w = grid(a, b);
                    // Ties go to the first point in grid order.
                    if (w < v || (w == v && b * nt_ + a < j * nt_ + i)) minimum = false;
                }
            if (minimum) starts_.push_back(j * nt_ + i);
        }
    std::sort(starts_.begin(), starts_.end(),
              [&](int a, int b) { return mr_.gridObjective[at(a)] < mr_.gridObjective[at(b)]; });
    if (starts_.size() > at(mostLocalStarts)) starts_.resize(at(mostLocalStarts));
    optima_.resize(starts_.size());
    mr_.profile.resize(at(nt_));
    pending_ = static_cast<int>(starts_.size()) + nt_;
    for (int s = 0; s < static_cast<int>(starts_.size()); ++s)
        pool.add(localPriority, [this, s, &pool](Scratch& scratch) {
            localSearch(s, scratch);
            progress_.tick();
            finished(pool, &ModelCalibration::afterSearches);
        });
    for (int i = 0; i < nt_; ++i)
        pool.add(profilePriority, [this, i, &pool](Scratch& scratch) {
            profileRow(i, scratch);
            progress_.tick();
            finished(pool, &ModelCalibration::afterSearches);
        });
}

void ModelCalibration::localSearch(int s, Scratch& scratch) {
    const int index = starts_[at(s)];
    long long count = 0;
    const ModelPoint start = pointAt(mr_.model, mr_.tGrid[at(index % nt_)], mr_.shapeGrid[at(index / nt_)]);
    ProfilePoint& optimum = optima_[at(s)];
    optimum = full_.run(start, gridValues_[at(index)], scratch.space, count);
    optimum.massOk = massOk(optimum.point);
    evaluations_ += count;
}

void ModelCalibration::shapeInterval(Solution& sol, Workspace& space) {
    // The profile of the shape at its grid points: the objective minimised
    // over log T inside the solution's 95 % interval of T (Brent).
    long long count = 0;
    ObjectiveValue value;
    const double a = std::log(sol.tLow95), b = std::log(sol.tHigh95);
    const auto profileAt = [&](double shape) {
        const auto f = [&](double x) {
            objective_.evaluate(pointAt(mr_.model, std::exp(x), shape), space, value);
            ++count;
            return value.objective;
        };
        if (!(b > a)) return f(a);
        boost::uintmax_t iterations = 60;
        return boost::math::tools::brent_find_minima(f, a, b, 20, iterations).second;
    };
    const double s0 = shapeSearch_.coordinate(shapeOf(sol.point));
    std::vector<std::pair<double, double>> below, above;  // (coordinate, profile), outward from the solution
    for (int j = ns_ - 1; j >= 0; --j) {
        const double u = shapeSearch_.coordinate(mr_.shapeGrid[at(j)]);
        if (u < s0) below.emplace_back(u, profileAt(mr_.shapeGrid[at(j)]));
    }
    for (int j = 0; j < ns_; ++j) {
        const double u = shapeSearch_.coordinate(mr_.shapeGrid[at(j)]);
        if (u > s0) above.emplace_back(u, profileAt(mr_.shapeGrid[at(j)]));
    }
    const double bound = mr_.bound95;
    const auto end = [&](const std::vector<std::pair<double, double>>& side, double rangeEnd) {
        double u = s0;
        for (const auto& [uj, vj] : side) {
            if (vj > bound) {
                // The crossing between the last point inside and the first
                // outside, by bisection on the profile itself.
                double inside = u, outside = uj;
                for (int k = 0; k < 30 && std::fabs(outside - inside) > 1e-6 * (std::fabs(inside) + 1); ++k) {
                    const double mid = 0.5 * (inside + outside);
                    (profileAt(shapeSearch_.shapeAt(mid)) <= bound ? inside : outside) = mid;
                }
                return shapeSearch_.shapeAt(0.5 * (inside + outside));
            }
            u = uj;
        }
        return rangeEnd;
    };
    sol.shapeLow95 = end(below, mr_.shape.low);
    sol.shapeHigh95 = end(above, mr_.shape.high);
    evaluations_ += count;
}

ModelResult ModelCalibration::finish(bool chiSquare) {
    for (std::size_t s = 0; s < mr_.solutions.size(); ++s) {
        Solution& sol = mr_.solutions[s];
        if (std::isfinite(mr_.bound95)) {
            const Interval& interval = intervals_[s];
            sol.tLow95 = interval.ends[0];
            sol.tHigh95 = interval.ends[1];
            sol.tLow68 = interval.ends[2];
            sol.tHigh68 = interval.ends[3];
            sol.lowOpen = interval.open[0];
            sol.highOpen = interval.open[1];
            nestEnds(sol);
        } else {
            sol.tLow95 = sol.tHigh95 = sol.tLow68 = sol.tHigh68 = undefined;
        }
    }
    if (shapeFree_ && std::isfinite(mr_.bound95)) {
        Workspace space;
        for (Solution& sol : mr_.solutions) shapeInterval(sol, space);
    }
    std::stable_sort(mr_.solutions.begin(), mr_.solutions.end(), [](const Solution& a, const Solution& b) {
        return a.evaluation.objective < b.evaluation.objective;
    });
    for (std::size_t r = 0; r < mr_.solutions.size(); ++r) mr_.solutions[r].rank = static_cast<int>(r + 1);

    // 6. AICc of the best solution.
    mr_.aicc = mr_.solutions.empty() ? undefined
                                     : rankingAicc(mr_.solutions.front().evaluation.tracers, chiSquare,
                                                   mr_.freeParameters, objective_.errorModel());
    return std::move(mr_);
}

}  // namespace zorvek::calibration
