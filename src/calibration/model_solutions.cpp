// The later stages of one model's calibration: the profile of T from the
// grid, the solutions in it with the bounds of their intervals, and the ends
// of the intervals.
#include "calibration/model_calibration.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "calibration/shape_point.hpp"

namespace zorvek::calibration {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); }

}  // namespace

// 3. Profile of T at grid T i: the best shape of the grid, moved to the
// vertex of the parabola through it and its two neighbours when that is
// better still, then to the minimum of Brent's search from there. Shapes are tried from the best; the first whose weights
// carry the model's mass stands for the profile (the best one, marked, when
// none does).
void ModelCalibration::profileRow(int i, Scratch& scratch) {
    const auto coordinate = [&](double v) { return dispersion_ ? std::log(v) : v; };
    std::vector<int> order(at(ns_));
    for (int j = 0; j < ns_; ++j) order[at(j)] = j;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return grid(i, a) < grid(i, b); });
    long long count = 0;
    ProfilePoint first;
    bool haveFirst = false;
    for (int best : order) {
        if (!std::isfinite(grid(i, best))) break;
        ProfilePoint p;
        p.point = pointAt(mr_.model, mr_.tGrid[at(i)], mr_.shapeGrid[at(best)]);
        // After the best shape, only trusted ones are worth looking at.
        bool massKnown = false;
        if (haveFirst) {
            if (!massOk(p.point)) continue;
            p.massOk = massKnown = true;
        }
        p.evaluation = gridValues_[at(best * nt_ + i)];
        if (shapeFree_ && best > 0 && best < ns_ - 1) {
            const double u0 = coordinate(mr_.shapeGrid[at(best - 1)]), u1 = coordinate(mr_.shapeGrid[at(best)]),
                         u2 = coordinate(mr_.shapeGrid[at(best + 1)]);
            const double y0 = grid(i, best - 1), y1 = grid(i, best), y2 = grid(i, best + 1);
            const double num = (u1 - u0) * (u1 - u0) * (y1 - y2) - (u1 - u2) * (u1 - u2) * (y1 - y0);
            const double den = (u1 - u0) * (y1 - y2) - (u1 - u2) * (y1 - y0);
            if (den != 0 && std::isfinite(num / den)) {
                const double u = std::clamp(u1 - 0.5 * num / den, u0, u2);
                ProfilePoint q;
                q.point = pointAt(mr_.model, mr_.tGrid[at(i)], dispersion_ ? std::exp(u) : u);
                objective_.evaluate(q.point, scratch.space, q.evaluation);
                ++count;
                if (q.evaluation.objective < p.evaluation.objective && massOk(q.point)) {
                    p = std::move(q);
                    p.massOk = massKnown = true;
                }
            }
        }
        // The true minimum over the shape at this T: Brent's search from the
        // best grid shape, a grid step wide (the grid alone misses optima
        // between its points, e.g. ETA just above 1). The linear-piston
        // objective is a staircase in ETA, where the parabola above stands.
        if (shapeFree_ && mr_.model != FitModel::LinearPiston && ns_ > 1 && !haveFirst) {
            // From each of the row's three best local minima of the grid (the
            // step input gives the objective kinks and minima at them).
            const double h = (shapeSearch_.high() - shapeSearch_.low()) / (ns_ - 1);
            double u = coordinate(shapeOf(p.point)), value = infinity;
            int seeds = 0;
            for (int j : order) {
                if (seeds == 3 || !std::isfinite(grid(i, j))) break;
                if ((j > 0 && grid(i, j - 1) < grid(i, j)) || (j + 1 < ns_ && grid(i, j + 1) < grid(i, j))) continue;
                ++seeds;
                double uj = j == best ? u : coordinate(mr_.shapeGrid[at(j)]);
                double step = h;
                if (mr_.model == FitModel::ExponentialPiston) {
                    // Its delay puts kinks a fraction of a grid step apart:
                    // the start is the best of 20 points across the two cells.
                    double bestU = uj, bestV = infinity;
                    for (int k = -10; k <= 10; ++k) {
                        const double v = std::clamp(coordinate(mr_.shapeGrid[at(j)]) + h * k / 10, shapeSearch_.low(),
                                                    shapeSearch_.high());
                        objective_.evaluate(pointAt(mr_.model, mr_.tGrid[at(i)], shapeSearch_.shapeAt(v)),
                                            scratch.space, scratch.value);
                        ++count;
                        if (scratch.value.objective < bestV) bestV = scratch.value.objective, bestU = v;
                    }
                    uj = bestU;
                    step = h / 10;
                }
                const double vj = shapeSearch_.minimum(mr_.tGrid[at(i)], uj, step, scratch.space, count);
                if (vj < value) value = vj, u = uj;
            }
            if (value < p.evaluation.objective) {
                ProfilePoint q;
                q.point = pointAt(mr_.model, mr_.tGrid[at(i)], shapeSearch_.shapeAt(u));
                objective_.evaluate(q.point, scratch.space, q.evaluation);
                ++count;
                if (q.evaluation.objective < p.evaluation.objective && massOk(q.point)) {
                    p = std::move(q);
                    p.massOk = massKnown = true;
                }
            }
        }
        p.point.beta = p.evaluation.beta;
        if (!massKnown) p.massOk = massOk(p.point);
        if (!haveFirst) {
            first = p;
            haveFirst = true;
        }
        if (p.massOk) {
            first = std::move(p);
            break;
        }
    }
    if (!haveFirst) {
        first.point = pointAt(mr_.model, mr_.tGrid[at(i)], mr_.shapeGrid[0]);
        first.evaluation = gridValues_[at(i)];
        first.massOk = massOk(first.point);
    }
    mr_.profile[at(i)] = std::move(first);
    evaluations_ += count;
}

// 4. The minimum over trusted points, the bounds of the intervals, and the
// solutions: one per separate stretch of the profile inside the 95 % bound,
// at the best optimum found inside it; then the ends of their intervals.
void ModelCalibration::afterSearches(Pool& pool) {
    for (const ProfilePoint& p : mr_.profile) {
        if (p.massOk) continue;
        if (mr_.untrustedProfilePoints == 0) mr_.untrustedBelow = mr_.untrustedAbove = p.point.t;
        ++mr_.untrustedProfilePoints;
        mr_.untrustedBelow = std::min(mr_.untrustedBelow, p.point.t);
        mr_.untrustedAbove = std::max(mr_.untrustedAbove, p.point.t);
    }

    double best = infinity;
    for (const ProfilePoint& p : optima_)
        if (p.massOk) best = std::min(best, p.evaluation.objective);
    for (const ProfilePoint& p : mr_.profile)
        if (p.massOk) best = std::min(best, p.evaluation.objective);
    const int n = objective_.observationCount();
    const int k = mr_.freeParameters;
    const IntervalBounds bounds = intervalBounds(best, objective_.chiSquare(), n, k, objective_.errorModel());
    mr_.bound95 = bounds.bound95;
    mr_.bound68 = bounds.bound68;

    // The profile as a sequence; the shape of a grid point is known to half a grid step.
    const double shapeSpread =
        shapeFree_ && ns_ > 1 ? 0.5 * (shapeSearch_.high() - shapeSearch_.low()) / (ns_ - 1) : 0.0;
    std::vector<ProfileValue> values;
    for (const ProfilePoint& q : mr_.profile)
        values.push_back({std::log(q.point.t), q.massOk ? q.evaluation.objective : infinity,
                          shapeSearch_.coordinate(shapeOf(q.point)), shapeSpread});
    const double bound = std::isfinite(mr_.bound95) ? mr_.bound95 : best;
    std::vector<std::pair<int, int>> stretches;
    for (int i = 0; i < nt_; ++i) {
        if (!(values[at(i)].value <= bound)) continue;
        int e = i;
        while (e + 1 < nt_ && values[at(e + 1)].value <= bound) ++e;
        stretches.emplace_back(i, e);
        i = e;
    }
    if (stretches.empty()) {
        // The optimum lies between grid points of T: the stretch of its neighbours.
        for (const ProfilePoint& q : optima_)
            if (q.massOk && q.evaluation.objective == best) {
                const auto it = std::lower_bound(mr_.tGrid.begin(), mr_.tGrid.end(), q.point.t);
                const int i = std::clamp(static_cast<int>(it - mr_.tGrid.begin()), 0, nt_ - 1);
                stretches.emplace_back(i, i);
                break;
            }
    }
    const Range t = mr_.t;
    for (const auto& [from, to] : stretches) {
        const double lowT = from > 0 ? mr_.tGrid[at(from - 1)] : t.low;
        const double highT = to + 1 < nt_ ? mr_.tGrid[at(to + 1)] : t.high;
        int bestProfile = from;
        for (int i = from; i <= to; ++i)
            if (values[at(i)].value < values[at(bestProfile)].value) bestProfile = i;
        ProfilePoint chosen = mr_.profile[at(bestProfile)];
        bool found = chosen.massOk;
        for (const ProfilePoint& q : optima_)
            if (q.massOk && q.point.t > lowT && q.point.t < highT &&
                (!found || q.evaluation.objective < chosen.evaluation.objective)) {
                chosen = q;
                found = true;
            }
        if (!found) continue;
        Solution s;
        s.point = chosen.point;
        s.point.beta = chosen.evaluation.beta;
        s.evaluation = chosen.evaluation;
        s.onBound = (tFree_ && (near(s.point.t, t.low) || near(s.point.t, t.high))) ||
                    (shapeFree_ && (near(shapeOf(s.point), mr_.shape.low) || near(shapeOf(s.point), mr_.shape.high))) ||
                    (!request_.beta.fixed() &&
                     (near(s.point.beta, request_.beta.low) || near(s.point.beta, request_.beta.high)));
        // The profile with the optimum in its place.
        Interval interval;
        interval.sequence = values;
        const ProfileValue opt{std::log(s.point.t), s.evaluation.objective, shapeSearch_.coordinate(shapeOf(s.point)),
                               0};
        const auto pos = std::lower_bound(interval.sequence.begin(), interval.sequence.end(), opt.logT,
                                          [](const ProfileValue& a, double x) { return a.logT < x; });
        interval.optimum = static_cast<std::size_t>(pos - interval.sequence.begin());
        interval.sequence.insert(pos, opt);
        mr_.solutions.push_back(std::move(s));
        intervals_.push_back(std::move(interval));
    }

    // 5. The ends of each solution's intervals, a task for each side.
    // Nothing follows them but finish(), after the pool has run.
    if (!std::isfinite(mr_.bound95)) return;
    for (std::size_t s = 0; s < intervals_.size(); ++s)
        for (int e = 0; e < 2; ++e)
            pool.add(endPriority, [this, s, e](Scratch& scratch) { intervalEndTask(s, e, scratch); });
}

// The 95 % and 68 % ends of one side of one interval: e = 0 the low side, 1
// the high side. Each step of the root search minimises the shape at its T from the
// shape interpolated between the bracket's points, a small move away.
//
// The linear-piston model rounds its span 2T/ETA to whole time steps, so its
// objective is a staircase in ETA on the scale of ETA over the span's steps,
// often steeper than the grid shows; a parabolic search stalls on the step
// nearest its start. There each step of the root search runs a simplex with
// a wide first step from the shape the previous one found (from the
// optimum's), which looks past the nearest steps.
void ModelCalibration::intervalEndTask(std::size_t solution, int e, Scratch& scratch) {
    Interval& interval = intervals_[solution];
    long long count = 0;
    const auto smooth = [&](double x, const ProfileValue& a, const ProfileValue& b) {
        const double w = (x - a.logT) / (b.logT - a.logT);
        double u = a.shape + w * (b.shape - a.shape);
        const double step = std::max(std::fabs(b.shape - a.shape), (1 - w) * a.spread + w * b.spread);
        const double value = shapeSearch_.minimum(std::exp(x), u, step, scratch.space, count);
        return ProfileValue{x, value, u, 0};
    };
    double shape = shapeOf(mr_.solutions[solution].point);
    const auto staircase = [&](double x, const ProfileValue&, const ProfileValue&) {
        const double tv = std::exp(x);
        LocalSearch search{objective_, mr_.model, Range{tv, tv}, mr_.shape, false, shapeFree_, dispersion_};
        // The profile is flat in the shape at its best: 1e-6 in it is 1e-12 in the objective.
        search.xtol = 1e-6;
        search.maxEvaluations = 100;
        const ModelPoint start = pointAt(mr_.model, tv, shape);
        objective_.evaluate(start, scratch.space, scratch.value);
        ++count;
        const ProfilePoint best = search.run(start, scratch.value, scratch.space, count);
        shape = shapeOf(best.point);
        return ProfileValue{x, best.evaluation.objective, shapeSearch_.coordinate(shape), 0};
    };
    const Walk walk = walkFrom(interval.sequence, interval.optimum, e == 0 ? -1 : +1);
    const std::array<IntervalEnd, 2> ends = mr_.model == FitModel::LinearPiston
                                                ? sideEnds(walk, mr_.bound95, mr_.bound68, staircase)
                                                : sideEnds(walk, mr_.bound95, mr_.bound68, smooth);
    for (int level = 0; level < 2; ++level) {
        interval.ends[at(2 * level + e)] = std::exp(ends[at(level)].logT);
        interval.open[at(2 * level + e)] = ends[at(level)].open;
    }
    evaluations_ += count;
}

}  // namespace zorvek::calibration
