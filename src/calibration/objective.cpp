#include "calibration/objective.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "models/fit.hpp"

namespace zorvek::calibration {

Objective::Objective(const std::vector<TracerData>& tracers, bool chiSquare, BetaRange beta)
    : tracers_(&tracers), chiSquare_(chiSquare), shareLags_(tracers.size() > 1), beta_(beta) {
    for (const TracerData& t : tracers) {
        shareLags_ = shareLags_ && t.header.timeStep == tracers.front().header.timeStep &&
                     t.decayConstant == tracers.front().decayConstant;
        // Looked at once here rather than at every evaluation.
        finiteInput_.push_back(SparseRun::finiteInput(t) ? 1 : 0);
    }
}

int Objective::observationCount() const {
    int n = 0;
    for (const TracerData& t : *tracers_) n += static_cast<int>(t.used.size());
    return n;
}

TracerStatistics tracerStatistics(const TracerData& tracer, const std::vector<double>& cth,
                                  const std::vector<unsigned char>& inPeriod) {
    // Sums in the order of the observation file, as the classic fit adds them.
    TracerStatistics s;
    FitSums sums;
    for (std::size_t i = 0; i < tracer.used.size(); ++i) {
        if (!inPeriod.empty() && !inPeriod[i]) continue;
        const double cob = tracer.observations[static_cast<std::size_t>(tracer.used[i])].value;
        const double c = cth[i];
        sums.add(c, cob, tracer.cMean);
        const double z = (cob - c) / tracer.sigma[i];
        s.chi2 = s.chi2 + z * z;
    }
    s.nob = sums.count;
    s.ss = sums.ss;
    s.sm = sums.sm;
    s.sigma = sums.sigma();
    s.me = sums.efficiency();
    return s;
}

void Objective::evaluate(const ModelPoint& point, Workspace& work, ObjectiveValue& result) const {
    const std::vector<TracerData>& tracers = *tracers_;
    const std::size_t count = tracers.size();
    work.runs.resize(count);
    work.atZero.resize(count);
    work.atOne.resize(count);
    work.values.resize(count);
    result.tracers.resize(count);

    // 1. The sparse run of each tracer; tracers on one grid step and decay
    // constant take their dispersion weights from one pass over the nodes.
    work.lags.reset(shareLags_);
    for (std::size_t t = 0; t < count; ++t) work.runs[t].prepare(tracers[t], point, &work.lags, finiteInput_[t] != 0);

    // 2. Beta: fixed, or the minimum of the objective, a quadratic in Beta
    // since every model value is linear in it, clamped to its range.
    double beta = beta_.low;
    if (!beta_.fixed()) {
        double num = 0, den = 0;
        for (std::size_t t = 0; t < count; ++t) {
            const TracerData& tracer = tracers[t];
            work.runs[t].modelValues(0.0, work.atZero[t]);
            work.runs[t].modelValues(1.0, work.atOne[t]);
            const std::vector<unsigned char>& inside = work.runs[t].inPeriod();
            for (std::size_t i = 0; i < tracer.used.size(); ++i) {
                if (!inside[i]) continue;
                const double cob = tracer.observations[static_cast<std::size_t>(tracer.used[i])].value;
                const double w = chiSquare_ ? 1 / (tracer.sigma[i] * tracer.sigma[i]) : 1.0;
                const double a = work.atZero[t][i] - cob;
                const double b = work.atOne[t][i] - work.atZero[t][i];
                num += w * a * b;
                den += w * b * b;
            }
        }
        beta = den > 0 && std::isfinite(num) ? -num / den : beta_.low;
        if (!(beta >= beta_.low)) beta = beta_.low;
        if (!(beta <= beta_.high)) beta = beta_.high;
    }

    // 3. The statistics at that Beta, formed as the classic session forms them.
    double objective = 0;
    for (std::size_t t = 0; t < count; ++t) {
        work.runs[t].modelValues(beta, work.values[t]);
        result.tracers[t] = tracerStatistics(tracers[t], work.values[t], work.runs[t].inPeriod());
        objective += chiSquare_ ? result.tracers[t].chi2 : result.tracers[t].ss;
    }
    result.beta = beta;
    result.objective = std::isfinite(objective) ? objective : std::numeric_limits<double>::infinity();
}

}  // namespace zorvek::calibration
