// Calibration of a model of the field (calibration/field_model.hpp) in the
// exact time convention.
//
// A grid over log T and the first component's main shape (ETA, PD, alpha,
// a free partial-exponential ratio) with every further parameter at the
// middle of its range; at each T of the grid the profile, the objective
// minimised over every other free parameter (the other ratio, the lag, the
// fraction, T2 and the second's shape) by a bounded Nelder-Mead search
// (NLopt) from the row's best grid minima, then once more from the optima
// of its neighbouring rows, so that the profile of the first component's T
// is a true minimum and not a slice of the grid; a search over every free
// parameter, T included, from each local minimum of the profile; the
// solutions as the separate stretches of the profile inside the 95 % bound;
// the intervals of T by the rule of the classic models (profileInterval),
// each value of the profile between the rows minimised afresh; AICc with the
// number of free parameters (Beta counted when free). A tabulated first
// component has its T fixed at the table's mean: its profile is one point.
#pragma once

#include <atomic>

#include "calibration/calibrate.hpp"
#include "calibration/model_calibration.hpp"

namespace zorvek::calibration {

// Evaluations expected, in the units of Progress: grid points and profile rows.
long long fieldWork(const FitRequest& request, const FieldModel& model);

ModelResult calibrateField(const FitRequest& request, const Objective& objective, const FieldModel& model,
                           Progress& progress, std::atomic<long long>& evaluations);

}  // namespace zorvek::calibration
