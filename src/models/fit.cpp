#include "models/fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "models/output_axis.hpp"

namespace zorvek {

namespace {

constexpr double undefined = std::numeric_limits<double>::quiet_NaN();

// The walk over k0 ... m: exact at a grid time, linear between two grid
// times; beyond the walk the extended value `beyond`.
double modelValueByWalk(const Array1<double>& time, const Array1<double>& c, int k0, int m, double tob, double beyond) {
    for (int k = k0; k <= m; ++k) {
        if (time(k) == tob) return c(k);
        if (time(k + 1) <= tob) continue;
        if (time(k) >= tob) continue;
        return linearBetween(tob, time(k), c(k), time(k + 1), c(k + 1));
    }
    return beyond;
}

// Whether time(first..last) never decreases (and holds no NaN, which compares false).
bool nonDecreasing(const Array1<double>& time, int first, int last) {
    for (int k = first; k < last; ++k)
        if (!(time(k) <= time(k + 1))) return false;
    return true;
}

// The same value as modelValueByWalk, found by bisection, for a time axis that
// does not decrease over k0 ... m + 1 (k0 <= m) and a tob that is a number.
// Let q be the first index of k0 ... m + 1 whose time is not below tob. The
// walk passes over every k < q - 1 (time(k + 1) < tob). At k = q - 1 (if
// q > k0) it interpolates when time(q) > tob, and passes over it when
// time(q) = tob; then the equality at q takes the grid value, if q is still
// part of the walk (q <= m). When q = k0 and time(k0) > tob, every k of the
// walk has time(k) > tob and is passed over; when no time reaches tob, every
// k has time(k + 1) < tob. In those cases, and when time(m + 1) = tob, the
// walk ends without a match and the value is `beyond`. Equal times change
// nothing of this: q is the first of them, as the walk finds it.
double modelValueBySearch(const Array1<double>& time, const Array1<double>& c, int k0, int m, double tob,
                          double beyond) {
    const double* t = time.data();  // t[k - 1] is time(k)
    const int q = static_cast<int>(std::lower_bound(t + (k0 - 1), t + (m + 1), tob) - t) + 1;
    return matchedValue(
        q, k0, m, tob, [&time](int k) { return time(k); }, [&c](int k) { return c(k); }, beyond);
}

// What every model value of one series shares: the walk's range, the value
// beyond it and whether the axis allows the bisection.
struct Matching {
    int k0 = 1;
    int m = 0;
    double beyond = undefined;
    bool bisect = false;
};

Matching matchingOf(const RunSeries& s, Evaluation how) {
    Matching w;
    w.m = s.fitConcentration.size() - 1;
    w.k0 = s.firstMatchedIndex;
    w.beyond = w.m + 1 >= 1 ? s.fitConcentration(w.m + 1) : undefined;
    // The output times grow with the index, so the walk can be replaced by a bisection.
    w.bisect = how == Evaluation::Fast && w.k0 <= w.m && nonDecreasing(s.fitTime, w.k0, w.m + 1);
    return w;
}

double valueAt(const RunSeries& s, const Matching& w, double tob) {
    return w.bisect && !std::isnan(tob) ? modelValueBySearch(s.fitTime, s.fitConcentration, w.k0, w.m, tob, w.beyond)
                                        : modelValueByWalk(s.fitTime, s.fitConcentration, w.k0, w.m, tob, w.beyond);
}

}  // namespace

double FitSums::sigma() const { return count > 0 ? std::sqrt(ss) / count : undefined; }

double FitSums::efficiency() const { return sm != 0 ? 1 - ss / sm : undefined; }

Observations observationsOf(const ObservationSet& obs, const InputFunction& input) {
    Observations o;
    o.outflowMean = input.outflowMean;
    for (int i = 1; i <= obs.observationCount; ++i) {
        o.time.push_back(obs.observedTime(i));
        o.concentration.push_back(obs.observedConcentration(i));
    }
    return o;
}

double modelValueAt(const RunSeries& series, double tob, Evaluation how) {
    return valueAt(series, matchingOf(series, how), tob);
}

FitResult fitRun(const RunSeries& series, const Observations& obs, Evaluation how) {
    const Matching w = matchingOf(series, how);
    const int nob = static_cast<int>(obs.time.size());
    const double cMean = obs.outflowMean;
    FitResult fit;

    // Sum the squared residuals and the squared deviations from CMEAN over
    // the observations within the period.
    FitSums sums;
    for (int i = 0; i < nob; ++i) {
        const double tob = obs.time[static_cast<std::size_t>(i)];
        const double cob = obs.concentration[static_cast<std::size_t>(i)];
        const double cth = valueAt(series, w, tob);
        const bool inPeriod = tob >= series.periodStart && tob <= series.periodEnd;
        if (inPeriod) sums.add(cth, cob, cMean);
        fit.modelValue.push_back(cth);
        fit.residual.push_back(cob - cth);
        fit.used.push_back(inPeriod);
    }

    fit.usedCount = sums.count;
    fit.sigma = sums.sigma();
    fit.efficiency = sums.efficiency();
    return fit;
}

}  // namespace zorvek
