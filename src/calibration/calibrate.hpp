// Calibration of lumped-parameter models against a well's observations: a
// global grid over log T and the shape parameter, local optimisation from
// every grid minimum, the profile of T, confidence intervals from the
// profile, and every separate profile minimum inside the bound reported as a
// solution of its own. A pure function of its request.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration/field_model.hpp"
#include "calibration/model_point.hpp"
#include "calibration/objective.hpp"
#include "calibration/ranking.hpp"
#include "calibration/tracer_data.hpp"

namespace zorvek::calibration {

struct FitRequest {
    std::vector<TracerData> tracers;  // one per tracer; the command line gives one
    std::vector<FitModel> models;
    // The models of the field (calibration/field_model.hpp), after the
    // classic ones; exact time convention only.
    std::vector<FieldModel> fieldModels;
    bool tGiven = false;  // false: T from one time step to the record length
    Range t;
    Range eta{1, 5};
    Range pd{0.01, 2};
    BetaRange beta{0, 0};
    TimeConvention time = TimeConvention::Exact;  // which model value an observation is compared with
    exact::PreRecord preRecord;                   // exact convention: the water older than the record
    // Without stated errors: SS, or sigma proportional to the model value
    // (calibration/error_model.hpp). Refused together with stated errors.
    ErrorModelKind errorModel = ErrorModelKind::Constant;
    int tPoints = 200;     // grid points of log T
    int shapePoints = 40;  // grid points of ETA (linear) or PD (log)
    int threads = 1;
    // Called now and then with the share of the work done (0..1), from any
    // thread but never from two at once; may be empty.
    std::function<void(double)> progress;
    // Asked between batches of evaluations, from any thread; when it returns
    // true the calibration stops and throws Cancelled. May be empty.
    std::function<bool()> cancelled;
};

// A calibration or a posterior stopped because its `cancelled` returned true.
struct Cancelled : std::runtime_error {
    Cancelled() : std::runtime_error("the calculation was cancelled") {}
};

struct ProfilePoint {
    ModelPoint point;           // T of the grid, the other parameters at their best
    ObjectiveValue evaluation;  // objective and statistics there
    bool massOk = true;         // the discrete weights carry the model's mass
};

struct Solution {
    int rank = 0;  // 1 = best of the model
    ModelPoint point;
    ObjectiveValue evaluation;
    double tLow95 = 0, tHigh95 = 0;  // profile interval of T
    double tLow68 = 0, tHigh68 = 0;
    bool lowOpen = false, highOpen = false;  // the 95 % interval reaches the end of the T range
    bool onBound = false;                    // a parameter of the optimum is at its range bound
    // 95 % interval of the shape parameter (ETA or PD) from its profile, the
    // objective minimised over T inside the 95 % interval of T; NaN for a
    // model without a free shape. Each end is the profile's crossing of the
    // 95 % bound, bracketed by the shape grid and found by bisection; at the
    // range bound when the region reaches it.
    double shapeLow95 = std::numeric_limits<double>::quiet_NaN(),
           shapeHigh95 = std::numeric_limits<double>::quiet_NaN();
    // Exact convention: the classic session's statistics at the same
    // parameters (what its answers file reproduces), per tracer.
    std::vector<TracerStatistics> classic;
};

struct ModelResult {
    FitModel model = FitModel::ExponentialPiston;
    int freeParameters = 0;  // k
    Range t, shape;          // ranges searched (shape: ETA or PD)
    std::vector<ProfilePoint> profile;
    std::vector<Solution> solutions;  // by rank
    double bound95 = 0, bound68 = 0;  // objective bounds of the intervals (NaN: none)
    double aicc = 0;                  // of the best solution (NaN: too few observations)
    // The objective over the grid, z[j * tGrid.size() + i] at (tGrid[i], shapeGrid[j]).
    std::vector<double> tGrid, shapeGrid, gridObjective;
    int untrustedProfilePoints = 0;                 // profile points whose weights lose or gain mass
    double untrustedBelow = 0, untrustedAbove = 0;  // T range they fall in (0 when none)
    // A model of the field: what was asked for and its free parameters
    // (T first, then the grid's shape); null for the classic four.
    std::shared_ptr<const FieldModel> field;
    std::vector<FreeParameter> parameters;
};

// The model's name in files and reports: "dispersion", "gamma", "gamma+piston-flow", ...
std::string resultName(const ModelResult& model);
// Whether the result is one of the classic four (no field model).
inline bool isClassic(const ModelResult& model) { return !model.field; }

struct CalibrationResult {
    bool chiSquare = false;
    ErrorModelKind errorModel = ErrorModelKind::Constant;  // without stated errors
    TimeConvention time = TimeConvention::Exact;
    int observations = 0;  // n: observations used, all tracers
    std::vector<ModelResult> models;
    long long evaluations = 0;  // objective evaluations made
};

// Refuses a request that cannot be calibrated (InputError naming the item):
// an inverted or non-positive range, ETA below 1, a Beta range outside
// [0, 1], fewer observations than free parameters + 1 (with errors given:
// fewer than the free parameters), the relative error model with stated errors.
void checkRequest(const FitRequest& request);

// Free parameters of a model under the request's ranges.
int freeParameters(const FitRequest& request, FitModel model);

// The T range of the request: as given, or one time step to the record length.
Range tRange(const FitRequest& request);

CalibrationResult calibrate(const FitRequest& request);

// Puts a solution's interval ends in order around its T against the
// round-off of going through log T: tLow95 <= tLow68 <= T <= tHigh68 <=
// tHigh95 (an absent 68 % interval stays NaN).
void nestEnds(Solution& s);

// The profile intervals of T around one solution, by the rule calibrate()
// uses: each end is the first crossing of its bound going outward from the
// solution along the profile, the 68 % ends searched inside the 95 % ones;
// no 68 % interval (NaN ends) when the solution lies above its bound. The
// profile is known at the points (logT ascending, value; +inf where the
// point is not trusted), the solution at position `optimum` with T = t, and
// profile(x) gives it anywhere at log T = x. Fills T, the ends and the open
// flags of the result.
Solution profileInterval(const std::vector<double>& logT, const std::vector<double>& value, std::size_t optimum,
                         double t, double bound95, double bound68, const std::function<double(double)>& profile);

}  // namespace zorvek::calibration
