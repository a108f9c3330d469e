#include "calibration/shape_search.hpp"

#include <array>
#include <limits>
#include <utility>

#include <boost/math/tools/minima.hpp>

#include "calibration/shape_point.hpp"

namespace zorvek::calibration {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

}  // namespace

double ShapeSearch::minimum(double tv, double& u, double h, Workspace& space, long long& evaluations) const {
    ObjectiveValue trial;
    if (!shapeFree) {
        objective.evaluate(pointAt(model, tv, shape.low), space, trial);
        ++evaluations;
        return trial.objective;
    }
    const double uLow = low(), uHigh = high();
    // Every value met, so that Brent's first look at a bracket end costs nothing.
    std::array<std::pair<double, double>, 64> met;
    std::size_t metCount = 0;
    double bestU = std::clamp(u, uLow, uHigh), bestValue = infinity;
    const auto f = [&](double v) {
        for (std::size_t k = 0; k < metCount; ++k)
            if (met[k].first == v) return met[k].second;
        objective.evaluate(pointAt(model, tv, shapeAt(v)), space, trial);
        ++evaluations;
        const double value = trial.objective;
        if (metCount < met.size()) met[metCount++] = {v, value};
        if (value < bestValue) {
            bestValue = value;
            bestU = v;
        }
        return value;
    };
    // 1. Bracket: b below a, then steps of doubling length on past b
    // until the objective rises again or the range ends.
    h = std::max(h, leastStep(u));
    double a = std::clamp(u, uLow, uHigh), fa = f(a);
    double b = std::min(uHigh, a + h);
    if (b == a) b = std::max(uLow, a - h);
    if (b == a) {
        u = a;
        return fa;
    }
    double fb = f(b);
    if (fb > fa) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    double c = std::clamp(b + 2 * (b - a), uLow, uHigh);
    double fc = c == b ? infinity : f(c);
    for (int steps = 0; fc < fb && steps < 60; ++steps) {
        a = b;
        fa = fb;
        b = c;
        fb = fc;
        c = std::clamp(b + 2 * (b - a), uLow, uHigh);
        fc = c == b ? infinity : f(c);  // b on the range bound: the minimum is there
    }
    // 2. Brent inside [a, c] (or [a, b] when b is the bound).
    const double end = c == b ? b : c;
    boost::uintmax_t iterations = 100;
    boost::math::tools::brent_find_minima(f, std::min(a, end), std::max(a, end), bits, iterations);
    u = bestU;
    return bestValue;
}

}  // namespace zorvek::calibration
