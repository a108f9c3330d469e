#include "calibration/local_search.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include <nlopt.hpp>

#include "calibration/shape_point.hpp"

namespace zorvek::calibration {

void nelderMead(std::vector<double>& x, const std::vector<double>& lo, const std::vector<double>& hi,
                const std::vector<double>& step, double xtol, double ftol, int maxEvaluations,
                const std::function<double(const std::vector<double>&)>& f) {
    using Function = std::function<double(const std::vector<double>&)>;
    nlopt::opt opt(nlopt::LN_NELDERMEAD, static_cast<unsigned>(x.size()));
    opt.set_lower_bounds(lo);
    opt.set_upper_bounds(hi);
    opt.set_initial_step(step);
    opt.set_xtol_rel(xtol);
    opt.set_ftol_rel(ftol);
    opt.set_maxeval(maxEvaluations);
    opt.set_min_objective([](const std::vector<double>& v, std::vector<double>&,
                             void* data) { return (*static_cast<const Function*>(data))(v); },
                          const_cast<Function*>(&f));
    double value = 0;
    try {
        opt.optimize(x, value);
    } catch (const std::exception&) {
        // Round-off or a stalled simplex: the caller's best point stands.
    }
}

ProfilePoint LocalSearch::run(const ModelPoint& start, const ObjectiveValue& atStart, Workspace& space,
                              long long& evaluations) const {
    std::vector<double> x, lo, hi, step;
    const double logTStep = (std::log(t.high) - std::log(t.low)) * stepShare * (20.0 / 50);
    if (tFree) {
        x.push_back(std::log(start.t));
        lo.push_back(std::log(t.low));
        hi.push_back(std::log(t.high));
        step.push_back(logTStep);
    }
    if (shapeFree) {
        const double s = shapeOf(start);
        x.push_back(logShape ? std::log(s) : s);
        lo.push_back(logShape ? std::log(shape.low) : shape.low);
        hi.push_back(logShape ? std::log(shape.high) : shape.high);
        step.push_back((hi.back() - lo.back()) * stepShare);
    }
    ProfilePoint best;
    best.point = start;
    best.evaluation = atStart;
    if (x.empty()) return best;

    const auto toPoint = [&](const std::vector<double>& v) {
        double tv = start.t, sv = shapeOf(start);
        std::size_t i = 0;
        if (tFree) tv = std::clamp(std::exp(v[i++]), t.low, t.high);
        if (shapeFree) sv = logShape ? std::clamp(std::exp(v[i]), shape.low, shape.high) : v[i];
        return pointAt(model, tv, sv);
    };
    ObjectiveValue trial;
    auto f = [&](const std::vector<double>& v) {
        const ModelPoint p = toPoint(v);
        objective.evaluate(p, space, trial);
        ++evaluations;
        if (trial.objective < best.evaluation.objective) {
            best.point = p;
            best.evaluation = trial;
        }
        return trial.objective;
    };
    nelderMead(x, lo, hi, step, xtol, xtol * 1e-3, maxEvaluations, f);
    return best;
}

}  // namespace zorvek::calibration
