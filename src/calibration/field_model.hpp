// The models of the field as a calibration asks for them: any unit of the
// model family (models/transit_distribution.hpp) as the first component,
// with its shape parameters fixed or in a range, an optional second
// component of any model with its own T and shape (a binary mixture, the
// first's share `fraction` fixed or in a range), and an optional
// unsaturated-zone lag (fixed or in a range). Calibrated in the exact time
// convention only (calibration/field_calibration.hpp).
//
// The free parameters of such a model are named coordinates of a model
// point (calibration/model_point.hpp): T, the shape of the first component,
// the lag, the fraction, T2 and the second component's shape, each with its
// range and whether it is searched on a log scale.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calibration/model_point.hpp"
#include "calibration/range.hpp"
#include "input/ttd_table.hpp"

namespace zorvek::calibration {

// One component and the ranges of its parameters.
struct ComponentRanges {
    exact::Distribution distribution = exact::Distribution::Classic;
    Model model = Model::ExponentialPiston;      // with Distribution::Classic
    Range t{0, 0};                               // the second component's T [time unit] (the first's: the request's)
    Range eta{1, 5}, pd{0.01, 2};                // classic shapes
    Range upperRatio{0, 0}, lowerRatio{0, 5};    // partial exponential
    Range alpha{0.1, 10};                        // gamma
    std::shared_ptr<const TabulatedAges> table;  // tabulated (T fixed at its mean)
    std::string tableFile;                       // where it was read, for the report
};

struct FieldModel {
    ComponentRanges first;
    std::optional<ComponentRanges> second;  // a binary mixture
    Range fraction{1, 1};                   // share of the first component (1 without a second)
    Range uzLag{0, 0};                      // unsaturated-zone travel time [time unit]
    bool delayGas = false;                  // gas tracers delayed by the lag too
};

// The model's name in files and reports: its component's, "gamma+piston-flow" for a mixture.
std::string fieldModelName(const FieldModel& model);
// A component's name: "gamma", "partial-exponential", "dispersion", ...
std::string componentName(const ComponentRanges& component);

// Whether a field model is one of the classic four and nothing more (no
// second component, no lag): calibrated as the classic models are.
bool isPlainClassic(const FieldModel& model);

// The coordinates of a model point that a field model may leave free.
enum class Parameter {
    T,
    Eta,
    Pd,
    UpperRatio,
    LowerRatio,
    Alpha,
    UzLag,
    Fraction,
    T2,
    Eta2,
    Pd2,
    Upper2,
    Lower2,
    Alpha2
};

struct FreeParameter {
    Parameter id;
    Range range;
    bool logScale;
};

// "T", "ETA", "PD", "upper_ratio", "lower_ratio", "alpha", "uz_lag",
// "fraction", "T2", then the second's shape names with a "2" (ETA2, alpha2, ...).
const char* parameterName(Parameter p);
// Whether the parameter is a time (in the input's time unit) or has no unit.
bool isTime(Parameter p);
double parameterValue(const ModelPoint& point, Parameter p);
// The value of the parameter of that name (parameterName), NaN for none.
double parameterNamed(const ModelPoint& point, const std::string& name);
void setParameter(ModelPoint& point, Parameter p, double value);

// The free parameters of a model, T (of the first component, within t)
// first, then the first component's main shape (the grid's second axis),
// then the rest. A tabulated first component has no T to fit.
std::vector<FreeParameter> freeParametersOf(const FieldModel& model, Range t);
// Index in freeParametersOf of the first component's main shape (-1: none).
int mainShapeIndex(const FieldModel& model, Range t);
// The point of the model with every parameter at the middle of its range
// (geometric middle on a log scale), T at t.
ModelPoint middlePoint(const FieldModel& model, Range t);

// The models a name asks for: one of the classic four, "partial-exponential",
// "gamma", "tabulated", or "all" (the classic four, the partial exponential
// and the gamma model), with the shape ranges of `shapes` and the lag of
// `lag`; nullopt for an unknown name.
std::optional<std::vector<FieldModel>> modelsNamed(const std::string& name, const ComponentRanges& shapes, Range lag);
// Puts each model where the calibration takes it: a plain classic one into
// `classic` (once), any other into `field`.
void sortModels(const std::vector<FieldModel>& models, std::vector<FitModel>& classic, std::vector<FieldModel>& field);

// The second component's main shape (Parameter::T2 when it has none, or no second).
Parameter secondShape(const FieldModel& model);
// The mean age of the water of a point: its saturated zone's mean transit
// time (f T1 + (1 - f) T2 for a mixture) plus the unsaturated-zone lag.
double meanAge(const ModelPoint& point);

// Refuses a model that cannot be calibrated (InputError naming the key at
// source): inverted or non-finite ranges, values outside the model's domain,
// a fraction outside [0, 1], a negative lag, a tabulated model without a table.
void checkFieldModel(const FieldModel& model, const std::string& source);

}  // namespace zorvek::calibration
