#include "plots/axis.hpp"

#include <algorithm>
#include <cmath>

namespace zorvek::plots {

bool Axis::accepts(double v) const { return std::isfinite(v) && (!logarithmic || v > 0); }

double Axis::map(double v) const {
    const double t =
        logarithmic ? (std::log10(v) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) : (v - lo) / (hi - lo);
    return from + t * (to - from);
}

void Extent::add(double v, bool logarithmic) {
    if (!std::isfinite(v) || (logarithmic && !(v > 0))) return;
    if (empty) {
        lo = hi = v;
        empty = false;
    } else {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

std::vector<double> cellEdges(const std::vector<double>& g, bool logarithmic) {
    std::vector<double> edges;
    if (g.size() < 2) return edges;
    std::vector<double> u(g);
    if (logarithmic)
        for (double& v : u) v = std::log10(v);
    edges.push_back(u[0] - (u[1] - u[0]) / 2);
    for (std::size_t i = 1; i < u.size(); ++i) edges.push_back((u[i - 1] + u[i]) / 2);
    edges.push_back(u.back() + (u.back() - u[u.size() - 2]) / 2);
    if (logarithmic)
        for (double& v : edges) v = std::pow(10.0, v);
    return edges;
}

namespace {

bool drawableMap(const ColourMap& map) {
    return map.x.size() >= 2 && map.y.size() >= 2 && map.z.size() == map.x.size() * map.y.size();
}

}  // namespace

Extent xExtent(const Panel& panel) {
    Extent e;
    const bool log = panel.logX;
    for (const Series& s : panel.series) {
        for (double v : s.x) e.add(v, log);
        if (s.style == SeriesStyle::Intervals) {
            for (double v : s.xLow) e.add(v, log);
            for (double v : s.xHigh) e.add(v, log);
        }
    }
    for (const ReferenceLine& line : panel.lines)
        if (line.vertical) e.add(line.value, log);
    if (!panel.maps.empty() && drawableMap(panel.maps.front()))
        for (double v : cellEdges(panel.maps.front().x, log)) e.add(v, log);
    return e;
}

Extent yExtent(const Panel& panel) {
    Extent e;
    const bool log = panel.logY;
    if (!panel.yCategories.empty()) {
        e.add(-0.5, false);
        e.add(static_cast<double>(panel.yCategories.size()) - 0.5, false);
        return e;
    }
    for (const Series& s : panel.series) {
        for (std::size_t i = 0; i < s.y.size(); ++i) {
            e.add(s.y[i], log);
            if (s.style == SeriesStyle::Points && i < s.yError.size() && std::isfinite(s.yError[i])) {
                e.add(s.y[i] + s.yError[i], log);
                e.add(s.y[i] - s.yError[i], log);
            }
        }
        if (s.style == SeriesStyle::Step && !log && !s.y.empty()) {
            e.add(0, log);
            e.zeroFloor = true;
        }
    }
    for (const ReferenceLine& line : panel.lines)
        if (!line.vertical) e.add(line.value, log);
    if (!panel.maps.empty() && drawableMap(panel.maps.front()))
        for (double v : cellEdges(panel.maps.front().y, log)) e.add(v, log);
    return e;
}

namespace {

// A range around a single value: a decade (log) or 10 % (1 around zero).
void widen(double& lo, double& hi, bool log) {
    if (log) {
        lo /= std::sqrt(10.0);
        hi = lo * 10;
    } else {
        const double half = lo == 0 ? 1 : std::abs(lo) * 0.1;
        hi = lo + half;
        lo -= half;
    }
}

}  // namespace

void chooseRange(Axis& axis, const Extent& extent, double fixedMin, double fixedMax, bool pad) {
    const bool log = axis.logarithmic;
    double lo = extent.empty ? (log ? 1 : 0) : extent.lo;
    double hi = extent.empty ? (log ? 10 : 1) : extent.hi;
    if (lo == hi) {
        widen(lo, hi, log);
    } else if (pad) {
        if (log) {
            const double margin = 0.04 * std::log10(hi / lo);
            lo /= std::pow(10.0, margin);
            hi *= std::pow(10.0, margin);
        } else {
            const double margin = 0.04 * (hi - lo);
            lo = lo == 0 && extent.zeroFloor ? 0 : lo - margin;
            hi += margin;
        }
    }
    if (std::isfinite(fixedMin) && (!log || fixedMin > 0)) lo = fixedMin;
    if (std::isfinite(fixedMax) && (!log || fixedMax > 0)) hi = fixedMax;
    if (lo == hi) widen(lo, hi, log);
    if (!(hi > lo)) hi = log ? lo * 10 : lo + 1;
    // Values near the end of the doubles: no margin, and a range that can be spanned.
    if (!std::isfinite(log ? std::log10(hi / lo) : hi - lo)) {
        lo = log ? 1 : 0;
        hi = log ? 10 : 1;
    }
    axis.lo = lo;
    axis.hi = hi;
}

}  // namespace zorvek::plots
