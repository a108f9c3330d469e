// The time axes of a run, each formula once: the accumulated model grid and
// its drift from the exact grid, the middles of the steps and the listed
// (output) times, the alignment of a delayed series at one listed time, the
// end point that continues a series, and the matching of an observation
// time with the series. The classic run (output_concentration, time_axis,
// run_series, fit), its direct loops (reference_run) and the calibration's
// sparse run take them from here; they are inline, so that every caller
// forms the same operations in the same order.
#pragma once

#include <vector>

#include "state/state.hpp"

namespace zorvek {

// The start s0 = modelTime(j) - t0 - t_p of output step j's intervals, and
// its drift d_j = s0 - (j - 1) dt from the exact grid.
inline double gridStart(double modelTime, double t0, double tp) { return modelTime - t0 - tp; }
inline double gridDrift(double start, int j, double dt) { return start - (j - 1) * dt; }

// The grid time of step j formed directly rather than accumulated (the
// linear-piston model's).
inline double directGridTime(int j, double dt, double t0, double tp) { return j * dt + t0 + tp - dt; }

// What a grid time adds to become the time of its computed value: the middle
// of the model step, dt/2, or for the monthly stable isotopes the step itself
// counted from the end of the eight-year lead-in, -96 (x - 96 and x + (-96)
// round alike).
inline double midShift(bool stableIsotope, double dt) {
    return stableIsotope ? -static_cast<double>(leadInSteps) : dt / 2;
}

// The straight line through (x0, c0) and (x1, c1) at x.
inline double linearBetween(double x, double x0, double c0, double x1, double c1) {
    return c0 + (c1 - c0) * (x - x0) / (x1 - x0);
}

// The value of a series given at the middles mid(1..n) at the listed time x,
// `below` the number of middles below x, into `to`: the value at a middle
// met exactly, else the interpolation between the two middles around x;
// `to` is left as it is (the caller's 0) where neither applies (before the
// first delayed arrival, or past the grid). value(j) and value(j + 1) may
// be read in either order: a value does not depend on when it is formed.
template <class Mid, class Value>
inline void alignAt(double x, int below, int n, Mid&& mid, Value&& value, double& to) {
    if (below < n && mid(below + 1) == x) {
        to = value(below + 1);
    } else if (below >= 1 && below < n) {
        to = linearBetween(x, mid(below), value(below), mid(below + 1), value(below + 1));
    }
}

// The point m + 1 that continues a series f(1..m) by one point for the fit:
// along the slope of the last two points (m >= 2), the single point repeated
// (m = 1), else `otherwise`.
template <class Series>
inline double extendedEnd(int m, Series&& f, double otherwise) {
    if (m >= 2) return 2 * f(m) - f(m - 1);
    if (m == 1) return f(1);
    return otherwise;
}

// The model value at observation time tob on the extended series
// time(k0..m + 1), value(k0..m + 1), q the first index of k0 ... m + 1 whose
// time is not below tob (m + 2 if none): the value at a time met exactly
// (q <= m), else the interpolation between q - 1 and q, else `beyond` (the
// extended point's value).
template <class Time, class Value>
inline double matchedValue(int q, int k0, int m, double tob, Time&& time, Value&& value, double beyond) {
    const double tq = q <= m + 1 ? time(q) : 0.0;
    if (q <= m && tq == tob) return value(q);
    if (q > k0 && q <= m + 1 && tq > tob) {
        const double ca = value(q - 1);
        const double cb = value(q);
        return linearBetween(tob, time(q - 1), ca, tq, cb);
    }
    return beyond;
}

// The accumulated time grid x(1) = first, x(j) = x(j - 1) + step (each sum
// rounded), j = 1 ... n, with any x(j) in O(1) and to the same bits as the
// loop. Where x and the step are positive and x stays in one binade
// [2^e, 2^(e + 1)), every sum rounds to a multiple of u = ulp(x), so each
// step adds the same r = step rounded to a multiple of u (no tie can arise
// unless step / u ends in exactly one half, which is left to the loop): x(j)
// = x(i) + (j - i) r exactly, both operations exact. The grid is kept as such
// pieces; the step across a binade boundary is summed as the loop sums it. A
// grid of too many pieces, or one that leaves this range, is held as the
// loop's values.
class AccumulatedAxis {
public:
    void form(double first, double step, int n);
    // The loop's values themselves (values[j], j = 1 ... n).
    void assign(const std::vector<double>& values, int n);

    // Whether x(j) = first + (j - 1) r for all j (one piece), and that r.
    bool straight() const { return values_.empty() && pieces_.size() == 1; }
    double first() const { return pieces_.front().x; }
    double increment() const { return pieces_.front().r; }

    double operator()(int j) const {
        if (!values_.empty()) return values_[static_cast<std::size_t>(j)];
        std::size_t s = 0;
        while (s + 1 < pieces_.size() && pieces_[s + 1].from <= j) ++s;
        const Piece& p = pieces_[s];
        return p.x + (j - p.from) * p.r;
    }

private:
    struct Piece {
        int from;  // x(from) = x, then r per step
        double x, r;
    };
    std::vector<Piece> pieces_;
    std::vector<double> values_;  // all values, when not in pieces
};

}  // namespace zorvek
