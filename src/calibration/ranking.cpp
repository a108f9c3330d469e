#include "calibration/ranking.hpp"

#include <cmath>
#include <limits>

#include <boost/math/distributions/chi_squared.hpp>

namespace zorvek::calibration {

namespace {

constexpr double undefined = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double aicc(double ss, int n, int k) {
    if (n - k - 1 <= 0 || !(ss > 0)) return undefined;
    return n * std::log(ss / n) + 2.0 * k + 2.0 * k * (k + 1) / (n - k - 1);
}

GoodnessOfFit goodnessOfFit(double chi2, int n, int k) {
    GoodnessOfFit g;
    g.dof = n - k;
    if (g.dof <= 0 || !std::isfinite(chi2) || chi2 < 0) {
        g.reduced = g.pValue = undefined;
        return g;
    }
    g.reduced = chi2 / g.dof;
    g.pValue = boost::math::cdf(boost::math::complement(boost::math::chi_squared(g.dof), chi2));
    return g;
}

RelativeSums relativeSums(const std::vector<TracerStatistics>& tracers) {
    RelativeSums all;
    for (const TracerStatistics& st : tracers) all += st.relative;
    return all;
}

double rankingAicc(const std::vector<TracerStatistics>& tracers, bool chiSquare, int k, ErrorModelKind errorModel) {
    if (!chiSquare && errorModel == ErrorModelKind::Relative) {
        const RelativeSums all = relativeSums(tracers);
        const double d = relativeDeviance(all);
        if (all.n - k - 1 <= 0 || !std::isfinite(d)) return undefined;
        return d + 2.0 * k + 2.0 * k * (k + 1) / (all.n - k - 1);
    }
    if (tracers.size() == 1 && !chiSquare) return aicc(tracers.front().ss, tracers.front().nob, k);
    int n = 0;
    double chi2 = 0;
    for (const TracerStatistics& st : tracers) {
        n += st.nob;
        chi2 += st.chi2;
    }
    if (!chiSquare || n - k - 1 <= 0) return undefined;
    return chi2 + 2.0 * k + 2.0 * k * (k + 1) / (n - k - 1);
}

}  // namespace zorvek::calibration
