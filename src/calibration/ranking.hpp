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
// point with k free parameters. One tracer: aicc(SS, NOB, k). Several
// tracers: their SS are in different units and cannot be summed, so the
// joint chi^2 stands in for the likelihood term, chi^2 + 2k + 2k(k+1)/(n-k-1)
// with n the observations of all tracers (NaN without errors or when
// n <= k + 1).
double rankingAicc(const std::vector<TracerStatistics>& tracers, bool chiSquare, int k);

}  // namespace zorvek::calibration
