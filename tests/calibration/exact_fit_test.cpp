// Fits in the exact time convention against wells made here by an
// independent convolution: the closed form of the exponential-piston and
// piston-flow models for a step input, decayed within each step, evaluated
// at fractional observation times.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "calibration/calibrate.hpp"
#include "calibration/fit_input.hpp"
#include "calibration/independent_well.hpp"
#include "calibration/synthetic_well.hpp"
#include "text/errors.hpp"

namespace zorvek::calibration {
namespace {

const testing::WellShape annualTritium{TracerKind::Tritium, 12.43, 1900, 1950, 2020, 1};

// The outflow at time t of a step input (value k over [t0 + (k - 1) dt, t0 + k dt)),
// from the integral of g(tau) e^(-lambda tau) over each step's window
// (independent_well.hpp): exponential piston, piston flow.
double closedForm(const TracerData& tracer, const ModelPoint& p, double t, bool decayed = true) {
    testing::StepRecord record{
        tracer.header.inputStartTime, tracer.header.timeStep, {}, decayed ? tracer.header.halfLife : 0.0};
    for (int k = 1; k < tracer.input.stepCount; ++k) record.values.push_back(tracer.input.inputConcentration(k));
    const testing::Truth truth{
        p.model == FitModel::PistonFlow ? testing::TruthModel::PistonFlow : testing::TruthModel::ExponentialPiston, p.t,
        p.eta};
    return testing::outflow(record, truth, t);
}

TracerData exactWell(const ModelPoint& truth) {
    TracerData t = testing::makeTracer(annualTritium);
    for (double y = 1963.3; y < 2019.9; y += 2.7) t.observations.push_back({y, closedForm(t, truth, y), 0});
    for (const Observation& o : t.observations) t.cMean += o.value / static_cast<double>(t.observations.size());
    prepareTracer(t);
    return t;
}

FitRequest requestFor(const TracerData& t, FitModel model, TimeConvention time) {
    FitRequest r;
    r.tracers = {t};
    r.models = {model};
    r.tGiven = true;
    r.t = {1, 200};
    r.threads = 4;
    r.time = time;
    return r;
}

struct Case {
    const char* name;
    ModelPoint truth;
    Range eta;
};

TEST(ExactFit, NoiselessExactWellsGiveTheirTToTwoPerMille) {
    const Case cases[] = {
        {"exponential", {FitModel::ExponentialPiston, 12, 1, 0.1, 0}, {1, 1}},
        {"exponential-piston", {FitModel::ExponentialPiston, 18, 1.7, 0.1, 0}, {1, 5}},
        {"piston-flow", {FitModel::PistonFlow, 9.3, 1, 0.1, 0}, {1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TracerData t = exactWell(c.truth);
        ASSERT_GE(t.used.size(), 15u);
        FitRequest request = requestFor(t, c.truth.model, TimeConvention::Exact);
        request.eta = c.eta;
        const CalibrationResult r = calibrate(request);
        EXPECT_EQ(r.time, TimeConvention::Exact);
        ASSERT_FALSE(r.models[0].solutions.empty());
        const Solution& best = r.models[0].solutions.front();
        EXPECT_NEAR(best.point.t / c.truth.t, 1, 2e-3);
        if (c.truth.model == FitModel::ExponentialPiston && !c.eta.fixed()) {
            EXPECT_NEAR(best.point.eta / c.truth.eta, 1, 1e-2);
        }
        EXPECT_LT(best.evaluation.tracers[0].sigma, 1e-2);
        // The classic session's statistics at the same parameters come beside.
        ASSERT_EQ(best.classic.size(), 1u);
        EXPECT_TRUE(std::isfinite(best.classic[0].sigma));
    }
}

// The same exponential well fitted against the classic labels: the value
// listed at a step's middle is the response at its end, half a step late,
// so T comes out older (here by about a quarter of a year).
TEST(ExactFit, TheClassicConventionIsBiasedOnAnExactWell) {
    const ModelPoint truth{FitModel::ExponentialPiston, 12, 1, 0.1, 0};
    const TracerData t = exactWell(truth);
    FitRequest request = requestFor(t, truth.model, TimeConvention::Classic);
    request.eta = {1, 1};
    const CalibrationResult r = calibrate(request);
    ASSERT_FALSE(r.models[0].solutions.empty());
    const Solution& best = r.models[0].solutions.front();
    EXPECT_GT(best.point.t - truth.t, 0.15);  // 0.29 a on this well
    EXPECT_TRUE(best.classic.empty());
}

TEST(ExactFit, EtaBelowOneIsRefused) {
    const TracerData t = exactWell({FitModel::ExponentialPiston, 12, 1, 0.1, 0});
    FitRequest request = requestFor(t, FitModel::ExponentialPiston, TimeConvention::Exact);
    request.eta = {0.5, 5};
    EXPECT_THROW(checkRequest(request), InputError);
    request.eta = {1, 5};
    EXPECT_NO_THROW(checkRequest(request));
}

// One sampling date, tritium and its daughter helium-3 (the tritium decayed
// on the way, (undecayed - decayed) / 4.01), with stated errors: two
// observations fit T and ETA (0 degrees of freedom), which without errors
// would be refused.
TEST(ExactFit, ASingleDateOfTwoTracersWithErrorsGivesAPointEstimate) {
    const ModelPoint truth{FitModel::ExponentialPiston, 20, 1.5, 0.1, 0};
    const double date = 2015.3;
    TracerData tritium = testing::makeTracer(annualTritium);
    TracerData helium = testing::makeTracer({TracerKind::Helium, 12.43, 1900, 1950, 2020, 1});
    const double h3 = closedForm(tritium, truth, date);
    const double he = (closedForm(helium, truth, date, false) - closedForm(helium, truth, date)) / 4.01;
    for (auto [t, value] : {std::pair{&tritium, h3}, std::pair{&helium, he}}) {
        t->observations = {{date, value, 0}};
        t->cMean = value;
        t->error = {ErrorKind::Percent, 2};
        prepareTracer(*t);
    }
    FitRequest request = requestFor(tritium, FitModel::ExponentialPiston, TimeConvention::Exact);
    request.tracers.push_back(helium);
    EXPECT_NO_THROW(checkRequest(request));
    const CalibrationResult r = calibrate(request);
    ASSERT_FALSE(r.models[0].solutions.empty());
    EXPECT_LT(r.models[0].solutions.front().evaluation.objective, 1e-6);
    bool inside = false;
    for (const Solution& s : r.models[0].solutions) inside = inside || (s.tLow95 <= truth.t && truth.t <= s.tHigh95);
    EXPECT_TRUE(inside);
    const GoodnessOfFit g = goodnessOfFit(r.models[0].solutions.front().evaluation.objective, 2, 2);
    EXPECT_EQ(g.dof, 0);
    EXPECT_TRUE(std::isnan(g.pValue));
    // Without errors the same two observations are refused.
    for (TracerData& t : request.tracers) t.error = {};
    EXPECT_THROW(checkRequest(request), InputError);
}

// The share of the exponential model's water older than the record at time
// t is e^(-(t - t0)/T); the objective reports the largest, at the earliest
// observation. A steady pre-record (the first value held before the record)
// adds that water's decayed tracer: at constant input Cin the outflow is
// Cin/(1 + lambda T) whatever the record's length.
TEST(ExactFit, TheShareOlderThanTheRecordAndTheSteadyPreRecord) {
    const ModelPoint em{FitModel::ExponentialPiston, 30, 1, 0.1, 0};
    TracerData t = testing::makeTracer(annualTritium, [](double) { return 10.0; });
    for (const double y : {1961.5, 1980.25, 2010.75})
        t.observations.push_back({y, 10 / (1 + std::numbers::ln2 / 12.43 * 30), 0});
    t.cMean = 5;
    prepareTracer(t);
    const std::vector<TracerData> tracers{t};
    Workspace space;
    ObjectiveValue value;
    const Objective zero(tracers, false, BetaRange{0, 0}, TimeConvention::Exact);
    zero.evaluate(em, space, value);
    EXPECT_NEAR(value.olderShare, std::exp(-(1961.5 - 1900) / 30), 1e-12);
    // The tracer-free water before 1900 lowers each value by
    // Cin (1/T)/(1/T + lambda) e^(-(1/T + lambda)(t - t0)).
    const double k0 = 1 / 30.0, k = k0 + std::numbers::ln2 / 12.43;
    double ss = 0;
    for (const double y : {1961.5, 1980.25, 2010.75}) ss += std::pow(10 * k0 / k * std::exp(-k * (y - 1900)), 2);
    EXPECT_NEAR(value.objective, ss, 1e-9 * ss);
    Workspace steadySpace;
    const Objective steady(tracers, false, BetaRange{0, 0}, TimeConvention::Exact, {exact::PreRecordKind::Steady, 0});
    steady.evaluate(em, steadySpace, value);
    EXPECT_LT(value.objective, 1e-18);
}

// The ends of the 95 % interval of PD lie where the objective minimised
// over T (a brute-force scan of 4001 values of log T over the 95 % interval
// of T) reaches the 95 % bound, on the annual example's dispersion fit.
TEST(ExactFit, TheShapeIntervalEndsAreWhereItsProfileCrossesTheBound) {
    const std::string folder = std::string(ZORVEK_SOURCE_DIR) + "/examples/tritium-annual/";
    TracerData t = loadTracer(folder + "input.dat", folder + "observations.dat", std::nullopt);
    prepareTracer(t);
    FitRequest request = requestFor(t, FitModel::Dispersion, TimeConvention::Exact);
    request.tGiven = false;
    const CalibrationResult r = calibrate(request);
    ASSERT_FALSE(r.models[0].solutions.empty());
    const Solution& s = r.models[0].solutions.front();
    ASSERT_LT(s.shapeLow95, s.point.pd);
    ASSERT_GT(s.shapeHigh95, s.point.pd);
    const Objective objective(request.tracers, false, BetaRange{0, 0}, TimeConvention::Exact);
    Workspace space;
    ObjectiveValue value;
    const auto profile = [&](double pd) {
        double best = std::numeric_limits<double>::infinity();
        for (int k = 0; k <= 4000; ++k) {
            const double tv = s.tLow95 * std::pow(s.tHigh95 / s.tLow95, k / 4000.0);
            objective.evaluate({FitModel::Dispersion, tv, 1, pd, 0}, space, value);
            best = std::min(best, value.objective);
        }
        return best;
    };
    const double bound = r.models[0].bound95;
    for (const double end : {s.shapeLow95, s.shapeHigh95}) {
        SCOPED_TRACE(end);
        EXPECT_NEAR(profile(end) / bound, 1, 1e-3);
        EXPECT_LT(profile(end + 0.02 * (s.point.pd - end)), bound);
        EXPECT_GT(profile(end - 0.02 * (s.point.pd - end)), bound);
    }
}

// The profile of T is the objective minimised over the shape: at every
// profile T of the annual example's exponential-piston fit it equals the
// least objective of a brute-force scan of fixed ETA (2001 values over the
// range, then 2001 more around the best of them), in both conventions. The
// objective has kinks where the piston delay carries an observation's entry
// time across a step boundary (the step input), and local minima at them.
TEST(ExactFit, TheProfileIsTheMinimumOfADenseScanOfEta) {
    const std::string folder = std::string(ZORVEK_SOURCE_DIR) + "/examples/tritium-annual/";
    TracerData t = loadTracer(folder + "input.dat", folder + "observations.dat", std::nullopt);
    prepareTracer(t);
    for (const TimeConvention time : {TimeConvention::Exact, TimeConvention::Classic}) {
        SCOPED_TRACE(timeConventionName(time));
        FitRequest request = requestFor(t, FitModel::ExponentialPiston, time);
        request.tGiven = false;
        const CalibrationResult r = calibrate(request);
        const Objective objective(request.tracers, false, BetaRange{0, 0}, time);
        Workspace space;
        ObjectiveValue value;
        const auto at = [&](double tv, double eta) {
            objective.evaluate({FitModel::ExponentialPiston, tv, eta, 0.1, 0}, space, value);
            return value.objective;
        };
        const std::vector<ProfilePoint>& profile = r.models[0].profile;
        for (std::size_t i = 0; i < profile.size(); i += 3) {
            const ProfilePoint& p = profile[i];
            if (!p.massOk) continue;
            const double tv = p.point.t;
            double best = at(tv, 1), bestEta = 1;
            for (int k = 1; k <= 2000; ++k) {
                const double eta = 1 + 4.0 * k / 2000;
                if (const double v = at(tv, eta); v < best) best = v, bestEta = eta;
            }
            const double centre = bestEta;
            for (int k = -1000; k <= 1000; ++k) {
                const double eta = std::clamp(centre + 0.002 * k / 1000, 1.0, 5.0);
                if (const double v = at(tv, eta); v < best) best = v;
            }
            EXPECT_NEAR(p.evaluation.objective / best, 1, 1e-6)
                << "T = " << tv << ", ETA " << p.point.eta << " against " << centre;
        }
    }
}

}  // namespace
}  // namespace zorvek::calibration
