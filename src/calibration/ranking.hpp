// The ranking of models by Akaike's information criterion with the
// small-sample correction (AICc; Hurvich and Tsai 1989, Biometrika 76,
// 297-307; Burnham and Anderson 2002, Model Selection and Multimodel
// Inference, sec. 2.4).
#pragma once

#include <vector>

#include "calibration/objective.hpp"

namespace zorvek::calibration {

// Akaike's information criterion with the small-sample correction:
// n ln(SS/n) + 2k + 2k(k+1)/(n-k-1); NaN when n <= k + 1.
double aicc(double ss, int n, int k);

// The AICc by which the models of a request are ranked, for one evaluated
// point with k free parameters. With errors given (one tracer or several)
// the likelihood term is chi^2 (-2 ln L up to a constant for Gaussian errors
// of known sigma): chi^2 + 2k + 2k(k+1)/(n-k-1) with n the observations of
// all tracers. One tracer without errors: aicc(SS, NOB, k) (sigma unknown,
// estimated). NaN when n <= k + 1, and for several tracers without errors.
// The relative error model (no stated errors, one tracer or several): its
// deviance D = n ln(Q/n) + 2 sum ln C over all tracers in place of n ln(SS/n):
// D + 2k + 2k(k+1)/(n-k-1), comparable with the constant model's AICc (the
// same constants dropped, the scale counted in neither k).
double rankingAicc(const std::vector<TracerStatistics>& tracers, bool chiSquare, int k,
                   ErrorModelKind errorModel = ErrorModelKind::Constant);

// The relative sums of all tracers of a point together.
RelativeSums relativeSums(const std::vector<TracerStatistics>& tracers);

// Goodness of fit of chi^2 with n observations and k free parameters:
// dof = n - k degrees of freedom, the reduced chi^2 = chi^2 / dof and the
// p-value P(X >= chi^2) of a chi^2 distribution with dof degrees of freedom
// (both NaN when dof <= 0 or chi^2 is not finite).
struct GoodnessOfFit {
    int dof = 0;
    double reduced = 0, pValue = 0;
};
GoodnessOfFit goodnessOfFit(double chi2, int n, int k);

}  // namespace zorvek::calibration
