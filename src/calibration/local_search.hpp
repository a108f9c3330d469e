// The local search of the calibration (NLopt's Nelder-Mead).
#pragma once

#include <functional>
#include <vector>

#include "calibration/calibrate.hpp"

namespace zorvek::calibration {

// NLopt's Nelder-Mead over x within [lo, hi] from the first simplex `step`,
// to the relative tolerances xtol and ftol or maxEvaluations; the error NLopt
// throws on round-off or a stalled simplex is passed over (the caller keeps
// the best point it met).
void nelderMead(std::vector<double>& x, const std::vector<double>& lo, const std::vector<double>& hi,
                const std::vector<double>& step, double xtol, double ftol, int maxEvaluations,
                const std::function<double(const std::vector<double>&)>& f);

// A bounded local minimisation by Nelder-Mead in (log T, ETA or log PD) over
// the free ones; the best point met is kept whatever NLopt reports.
struct LocalSearch {
    const Objective& objective;
    FitModel model;
    Range t, shape;
    bool tFree, shapeFree;
    bool logShape;
    double xtol = 1e-10;
    int maxEvaluations = 2000;
    // First simplex step, as a share of each parameter's range.
    double stepShare = 1.0 / 20;

    // From start, whose objective value is known.
    ProfilePoint run(const ModelPoint& start, const ObjectiveValue& atStart, Workspace& space,
                     long long& evaluations) const;
};

}  // namespace zorvek::calibration
