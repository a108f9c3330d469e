// The local search of the calibration (NLopt's Nelder-Mead).
#pragma once

#include "calibration/calibrate.hpp"

namespace zorvek::calibration {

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
