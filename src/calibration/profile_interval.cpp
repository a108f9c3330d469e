// Intervals. With errors known, the profile likelihood bound chi^2 <=
// chi^2_min + Delta, Delta the chi-squared quantile of one degree of freedom
// (3.84 for 95 %, 1.00 for 68.3 %). Without, the nonlinear-regression bound
// SS <= SS_min (1 + F(1, n - p; 1 - alpha) / (n - p)) (Bates and Watts 1988,
// Nonlinear Regression Analysis and Its Applications, sec. 6.1.2; Seber and
// Wild 1989, sec. 5.9.1), with F the Fisher quantile.
#include "calibration/profile_interval.hpp"

#include <algorithm>
#include <cmath>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>

namespace zorvek::calibration {

namespace {

constexpr double level95 = 0.95;
constexpr double level68 = 0.682689492137086;  // one standard deviation

// The first crossing of the bound going outward along the walk: the first
// pair of neighbouring points with the inner one inside (<= bound) and the
// outer one outside brackets it, and the crossing is refined inside that
// bracket only, on the profile itself (`profileAt(x, a, b)`, the objective
// minimised over the other parameters at log T = x between the bracket's
// points a and b), by the Illinois variant of regula falsi (Dowell and
// Jarratt 1971, BIT 11, 168-174): the profile is far from linear over a grid
// step where the interval is narrow. Regula falsi keeps a bracket, so the end
// never leaves the first one. No interval when the walk starts outside (a
// solution of rank 2 or more may lie above a tighter bound). Every profile
// point evaluated, the end itself included, is appended to `seen`.
// The ends are placed to this distance in log T.
constexpr double endTolerance = 1e-9;

IntervalEnd firstCrossing(const Walk& w, double bound, const ProfileAt& profileAt, Walk& seen) {
    if (!(w.front().value <= bound)) return {};
    std::size_t i = 0;
    while (i + 1 < w.size() && w[i + 1].value <= bound) ++i;
    if (i + 1 == w.size()) return {w[i].logT, true};
    const ProfileValue& inside = w[i];
    const ProfileValue& outside = w[i + 1];
    // A point left out by the mass check ends the interval where the trusted points end.
    if (!std::isfinite(outside.value)) return {inside.logT, false};
    ProfileValue a = inside, b = outside;
    double fa = a.value - bound, fb = b.value - bound;
    double x = a.logT - fa * (b.logT - a.logT) / (fb - fa);
    int side = 0;
    for (int iteration = 0; iteration < 12 && std::fabs(b.logT - a.logT) > endTolerance; ++iteration) {
        const ProfileValue px = profileAt(x, a, b);
        const double fx = px.value - bound;
        // An untrusted point inside the bracket: the interval ends at the last trusted one.
        if (!std::isfinite(fx)) return {a.logT, false};
        seen.push_back(px);
        if (fx <= 0) {
            a = px;
            fa = fx;
            if (side == -1) fb /= 2;
            side = -1;
        } else {
            b = px;
            fb = fx;
            if (side == 1) fa /= 2;
            side = 1;
        }
        x = a.logT - fa * (b.logT - a.logT) / (fb - fa);
    }
    if (x != a.logT && x != b.logT) seen.push_back(profileAt(x, a, b));
    return {x, false};
}

}  // namespace

IntervalBounds intervalBounds(double best, bool chiSquare, int n, int k, ErrorModelKind errorModel) {
    IntervalBounds b;
    if (!std::isfinite(best)) return b;
    if (!chiSquare && errorModel == ErrorModelKind::Relative) {
        b.bound95 = best + relativeIntervalIncrement(n, k, level95);
        b.bound68 = best + relativeIntervalIncrement(n, k, level68);
    } else if (chiSquare) {
        b.bound95 = best + boost::math::quantile(boost::math::chi_squared(1.0), level95);
        b.bound68 = best + boost::math::quantile(boost::math::chi_squared(1.0), level68);
    } else if (n - k > 0) {
        const boost::math::fisher_f f(1.0, static_cast<double>(n - k));
        b.bound95 = best * (1 + boost::math::quantile(f, level95) / (n - k));
        b.bound68 = best * (1 + boost::math::quantile(f, level68) / (n - k));
    }
    return b;
}

std::array<IntervalEnd, 2> sideEnds(const Walk& w, double bound95, double bound68, const ProfileAt& profileAt) {
    Walk seen;
    const IntervalEnd end95 = firstCrossing(w, bound95, profileAt, seen);
    if (std::isnan(end95.logT)) return {end95, end95};
    const double from = w.front().logT, reach = std::fabs(end95.logT - from);
    const auto distance = [from](const ProfileValue& v) { return std::fabs(v.logT - from); };
    Walk known{w.front()};
    for (std::size_t i = 1; i < w.size() && distance(w[i]) <= reach; ++i) known.push_back(w[i]);
    for (const ProfileValue& v : seen)
        if (distance(v) <= reach) known.push_back(v);
    std::stable_sort(known.begin() + 1, known.end(),
                     [&](const ProfileValue& a, const ProfileValue& b) { return distance(a) < distance(b); });
    Walk unused;
    IntervalEnd end68 = firstCrossing(known, bound68, profileAt, unused);
    // Inside the 68 % bound up to the 95 % end: the two ends meet there.
    if (end68.open) end68.open = end95.open;
    return {end95, end68};
}

Walk walkFrom(const std::vector<ProfileValue>& s, std::size_t p, int dir) {
    Walk w;
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(p); i >= 0 && i < static_cast<std::ptrdiff_t>(s.size());
         i += dir)
        w.push_back(s[static_cast<std::size_t>(i)]);
    return w;
}

void nestEnds(Solution& s) {
    const double t = s.point.t;
    // std::min/max keep their first argument when the second is NaN.
    s.tLow68 = std::min(s.tLow68, t);
    s.tHigh68 = std::max(s.tHigh68, t);
    s.tLow95 = std::min(std::min(s.tLow95, t), s.tLow68);
    s.tHigh95 = std::max(std::max(s.tHigh95, t), s.tHigh68);
}

Solution profileInterval(const std::vector<double>& logT, const std::vector<double>& value, std::size_t optimum,
                         double t, double bound95, double bound68, const std::function<double(double)>& profile) {
    std::vector<ProfileValue> s;
    for (std::size_t i = 0; i < logT.size(); ++i) s.push_back({logT[i], value[i]});
    const auto profileAt = [&](double x, const ProfileValue&, const ProfileValue&) {
        return ProfileValue{x, profile(x)};
    };
    const std::array<IntervalEnd, 2> low = sideEnds(walkFrom(s, optimum, -1), bound95, bound68, profileAt);
    const std::array<IntervalEnd, 2> high = sideEnds(walkFrom(s, optimum, +1), bound95, bound68, profileAt);
    Solution sol;
    sol.point.t = t;
    sol.tLow95 = std::exp(low[0].logT);
    sol.tHigh95 = std::exp(high[0].logT);
    sol.tLow68 = std::exp(low[1].logT);
    sol.tHigh68 = std::exp(high[1].logT);
    sol.lowOpen = low[0].open;
    sol.highOpen = high[0].open;
    nestEnds(sol);
    return sol;
}

}  // namespace zorvek::calibration
