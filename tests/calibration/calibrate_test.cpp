// Calibration of synthetic wells made from known parameters: recovered
// exactly without noise, inside the 95 % interval with noise, and both
// solutions of a tritium record that a young and an old water fit alike.
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/calibrate.hpp"
#include "calibration/mass_check.hpp"
#include "calibration/synthetic_well.hpp"
#include "text/errors.hpp"

namespace zorvek::calibration {
namespace {

using testing::WellShape;

const WellShape annualTritium{TracerKind::Tritium, 12.43, 1900, 1950, 2020, 1};

std::vector<double> everyThirdYear() {
    std::vector<double> t;
    for (double y = 1962.5; y <= 2019.5; y += 3) t.push_back(y);
    return t;
}

FitRequest requestFor(const TracerData& tracer, FitModel model) {
    FitRequest r;
    r.tracers = {tracer};
    r.models = {model};
    r.tGiven = true;
    r.t = {1, 200};
    r.threads = 4;
    r.time = TimeConvention::Classic;  // the wells are made by the classic run
    return r;
}

struct Truth {
    const char* name;
    ModelPoint point;
};

const Truth truths[] = {
    {"exponential-piston", {FitModel::ExponentialPiston, 18, 1.7, 0.1, 0}},
    {"dispersion", {FitModel::Dispersion, 25, 0, 0.25, 0}},
    {"piston-flow", {FitModel::PistonFlow, 9.3, 0, 0, 0}},
    {"linear-piston", {FitModel::LinearPiston, 40, 1.3, 0, 0}},
};

double shape(const ModelPoint& p) { return p.model == FitModel::Dispersion ? p.pd : p.eta; }

TEST(Calibrate, NoiselessWellIsRecoveredToItsParameters) {
    for (const Truth& truth : truths) {
        SCOPED_TRACE(truth.name);
        TracerData t = testing::makeTracer(annualTritium);
        ASSERT_TRUE(massConserved(truth.point, t));
        testing::observe(t, truth.point, everyThirdYear());
        prepareTracer(t);
        const CalibrationResult r = calibrate(requestFor(t, truth.point.model));
        ASSERT_EQ(r.models.size(), 1u);
        ASSERT_FALSE(r.models[0].solutions.empty());
        const Solution& best = r.models[0].solutions.front();
        EXPECT_NEAR(best.point.t / truth.point.t, 1, 1e-6);
        if (hasShape(truth.point.model)) {
            EXPECT_NEAR(shape(best.point) / shape(truth.point), 1, 1e-6);
        }
        EXPECT_LT(best.evaluation.tracers[0].sigma, 1e-6);
    }
}

TEST(Calibrate, NoisyWellHoldsTheTrueTInsideA95PercentInterval) {
    for (const Truth& truth : truths) {
        SCOPED_TRACE(truth.name);
        TracerData t = testing::makeTracer(annualTritium);
        testing::observe(t, truth.point, everyThirdYear(), 0.03, 7);
        t.error = {ErrorKind::Percent, 3};
        prepareTracer(t);
        const CalibrationResult r = calibrate(requestFor(t, truth.point.model));
        ASSERT_TRUE(r.chiSquare);
        bool inside = false;
        for (const Solution& s : r.models[0].solutions) {
            EXPECT_LE(s.tLow95, s.tLow68);
            EXPECT_LE(s.tLow68, s.point.t);
            EXPECT_LE(s.point.t, s.tHigh68);
            EXPECT_LE(s.tHigh68, s.tHigh95);
            inside = inside || (s.tLow95 <= truth.point.t && truth.point.t <= s.tHigh95);
        }
        std::string found;
        for (const Solution& s : r.models[0].solutions)
            found += " T=" + std::to_string(s.point.t) + " [" + std::to_string(s.tLow95) + ", " +
                     std::to_string(s.tHigh95) + "]";
        EXPECT_TRUE(inside) << found;
    }
}

// Tritium measured twice around 2015, long after the bomb peak: a young water
// (T = 8) and an old one that still carries the peak's tail give nearly the
// same concentrations, so the profile of T has two separate minima.
TEST(Calibrate, BimodalTritiumRecordReportsBothSolutions) {
    TracerData t = testing::makeTracer(annualTritium);
    const ModelPoint young{FitModel::ExponentialPiston, 8, 1, 0, 0};
    testing::observe(t, young, {2014.5, 2018.5});
    t.error = {ErrorKind::Percent, 10};
    prepareTracer(t);
    FitRequest request = requestFor(t, FitModel::ExponentialPiston);
    request.eta = {1, 1};
    const CalibrationResult r = calibrate(request);
    const std::vector<Solution>& s = r.models[0].solutions;
    ASSERT_GE(s.size(), 2u);
    EXPECT_NEAR(s[0].point.t, 8, 1e-4);
    EXPECT_GT(s[1].point.t, s[0].tHigh95);
    EXPECT_GT(s[1].tLow95, s[0].tHigh95);
    EXPECT_LE(s[1].evaluation.objective, r.models[0].bound95);
}

// Bitwise equal, NaN equal to NaN.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// The threads share out the grid, the local searches, the profile and the
// interval ends of all models at once, in an order that depends on timing:
// every number of the result must still be that of one thread. A noisy
// tritium record from the young water of the bimodal case gives each model
// several grid minima and the linear piston more than one solution.
TEST(Calibrate, ResultDoesNotDependOnTheNumberOfThreads) {
    TracerData t = testing::makeTracer(annualTritium);
    testing::observe(t, {FitModel::ExponentialPiston, 8, 1.4, 0, 0}, {1990.5, 1996.5, 2003.5, 2009.5, 2014.5, 2018.5},
                     0.05, 3);
    t.error = {ErrorKind::Percent, 5};
    prepareTracer(t);
    FitRequest request = requestFor(t, FitModel::ExponentialPiston);
    request.models = {FitModel::LinearPiston, FitModel::ExponentialPiston, FitModel::Dispersion, FitModel::PistonFlow};
    request.tPoints = 60;
    request.shapePoints = 12;
    request.threads = 1;
    const CalibrationResult one = calibrate(request);
    for (const int threads : {3, 8}) {
        SCOPED_TRACE(threads);
        request.threads = threads;
        const CalibrationResult r = calibrate(request);
        EXPECT_EQ(r.evaluations, one.evaluations);
        ASSERT_EQ(r.models.size(), one.models.size());
        for (std::size_t m = 0; m < r.models.size(); ++m) {
            const ModelResult &a = one.models[m], &b = r.models[m];
            SCOPED_TRACE(modelName(a.model));
            EXPECT_EQ(a.model, b.model);
            EXPECT_TRUE(same(a.bound95, b.bound95) && same(a.bound68, b.bound68) && same(a.aicc, b.aicc));
            EXPECT_EQ(a.gridObjective, b.gridObjective);
            ASSERT_EQ(a.profile.size(), b.profile.size());
            for (std::size_t i = 0; i < a.profile.size(); ++i) {
                const ProfilePoint &p = a.profile[i], &q = b.profile[i];
                EXPECT_TRUE(same(p.point.t, q.point.t) && same(shape(p.point), shape(q.point)) &&
                            same(p.evaluation.objective, q.evaluation.objective) && p.massOk == q.massOk)
                    << "profile point " << i;
            }
            ASSERT_EQ(a.solutions.size(), b.solutions.size());
            for (std::size_t s = 0; s < a.solutions.size(); ++s) {
                const Solution &x = a.solutions[s], &y = b.solutions[s];
                EXPECT_TRUE(same(x.point.t, y.point.t) && same(shape(x.point), shape(y.point)) &&
                            same(x.point.beta, y.point.beta) && same(x.evaluation.objective, y.evaluation.objective))
                    << "solution " << s + 1;
                EXPECT_TRUE(same(x.tLow95, y.tLow95) && same(x.tHigh95, y.tHigh95) && same(x.tLow68, y.tLow68) &&
                            same(x.tHigh68, y.tHigh68))
                    << "intervals of solution " << s + 1;
                EXPECT_EQ(x.lowOpen, y.lowOpen);
                EXPECT_EQ(x.highOpen, y.highOpen);
                EXPECT_EQ(x.onBound, y.onBound);
            }
        }
    }
}

// The profile intervals on synthetic profiles of log T with the chi^2 bounds
// of a minimum at 0: 3.84 (95 %) and 1 (68 %).
constexpr double bound95 = 3.84, bound68 = 1.0;

// A profile known at the points xs (log T) and linear between them.
struct Polyline {
    std::vector<double> xs, vs;
    double operator()(double x) const {
        std::size_t i = 0;
        while (i + 2 < xs.size() && x > xs[i + 1]) ++i;
        return vs[i] + (vs[i + 1] - vs[i]) * (x - xs[i]) / (xs[i + 1] - xs[i]);
    }
};

// The crossing of `bound` on the segment from (x0, v0) to (x1, v1).
double crossing(double x0, double v0, double x1, double v1, double bound) {
    return x0 + (x1 - x0) * (bound - v0) / (v1 - v0);
}

// Two separate minima, 4 x^2 at log T = 1 and 2 + 4 (x - 3)^2 at log T = 3:
// the second lies between the bounds, so it has a 95 % interval,
// 3 -+ sqrt(1.84 / 4), and no 68 % one; the first has 1 -+ sqrt(3.84 / 4)
// and 1 -+ sqrt(1 / 4).
TEST(ProfileInterval, ASolutionAboveThe68PercentBoundHasNo68PercentInterval) {
    const auto profile = [](double x) { return std::min(4 * (x - 1) * (x - 1), 2 + 4 * (x - 3) * (x - 3)); };
    std::vector<double> xs, vs;
    for (int i = 0; i <= 24; ++i) {
        xs.push_back(-1 + 0.25 * i);
        vs.push_back(profile(xs.back()));
    }
    const Solution second = profileInterval(xs, vs, 16, std::exp(3.0), bound95, bound68, profile);
    EXPECT_NEAR(std::log(second.tLow95), 3 - std::sqrt(0.46), 1e-8);
    EXPECT_NEAR(std::log(second.tHigh95), 3 + std::sqrt(0.46), 1e-8);
    EXPECT_TRUE(std::isnan(second.tLow68));
    EXPECT_TRUE(std::isnan(second.tHigh68));
    EXPECT_FALSE(second.lowOpen || second.highOpen);

    const Solution first = profileInterval(xs, vs, 8, std::exp(1.0), bound95, bound68, profile);
    EXPECT_NEAR(std::log(first.tLow95), 1 - std::sqrt(0.96), 1e-8);
    EXPECT_NEAR(std::log(first.tHigh95), 1 + std::sqrt(0.96), 1e-8);
    EXPECT_NEAR(std::log(first.tLow68), 0.5, 1e-8);
    EXPECT_NEAR(std::log(first.tHigh68), 1.5, 1e-8);
}

// Profiles that the grid (log T = 0, 0.5, 3) sees as one step from inside both
// bounds to outside both, but which are not monotone, or bend sharply,
// between the last two points: each end must be the first crossing of its
// bound going up from the solution at 0, so the 68 % end lies inside the 95 % one.
TEST(ProfileInterval, EachEndIsTheFirstCrossingOutwardAndThe68PercentEndLiesInside) {
    struct Case {
        const char* name;
        Polyline shape;  // the profile for log T >= 0, its first rise from knot 2 to knot 3
    };
    const Case cases[] = {
        {"rises, falls back below 1, rises again", {{0, 0.5, 1.8, 2.2, 2.3, 3}, {0, 0.5, 0.5, 6.3, 0.1, 6}}},
        {"touches 1, falls back, rises again later", {{0, 0.5, 1.6, 2.2, 2.4, 3}, {0, 0.5, 1, 0.1, 7, 9.3}}},
        {"flat, then a sharp rise", {{0, 0.5, 0.9, 2.3, 2.4, 3}, {0, 0.5, 0.7, 0.8, 4.9, 8.8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Polyline& p = c.shape;
        // Mirrored below 0, so both sides of the solution are searched alike.
        const auto profile = [&p](double x) { return p(std::fabs(x)); };
        const std::vector<double> xs{-3, -0.5, 0, 0.5, 3};
        std::vector<double> vs;
        for (double x : xs) vs.push_back(profile(x));
        // The first rise through each bound, by hand from the knots.
        std::size_t k68 = 0, k95 = 0;
        while (p.vs[k68 + 1] <= bound68) ++k68;
        while (p.vs[k95 + 1] <= bound95) ++k95;
        const double x68 = crossing(p.xs[k68], p.vs[k68], p.xs[k68 + 1], p.vs[k68 + 1], bound68);
        const double x95 = crossing(p.xs[k95], p.vs[k95], p.xs[k95 + 1], p.vs[k95 + 1], bound95);

        const Solution s = profileInterval(xs, vs, 2, 1.0, bound95, bound68, profile);
        EXPECT_NEAR(std::log(s.tHigh95), x95, 1e-8);
        EXPECT_NEAR(std::log(s.tHigh68), x68, 1e-8);
        EXPECT_NEAR(std::log(s.tLow95), -x95, 1e-8);
        EXPECT_NEAR(std::log(s.tLow68), -x68, 1e-8);
        EXPECT_TRUE(s.tLow95 <= s.tLow68 && s.tLow68 <= 1 && 1 <= s.tHigh68 && s.tHigh68 <= s.tHigh95);
    }
}

// A solution at the end of the T range: that side of both intervals is open
// and ends at the solution's T itself, never a rounding of exp(log T) below it.
TEST(ProfileInterval, AnEndAtTheSolutionIsItsTExactly) {
    double t = 0;
    for (double c = 1.1; c < 100 && t == 0; c += 0.37)
        if (std::exp(std::log(c)) < c) t = c;
    ASSERT_GT(t, 0) << "no T whose exp(log T) rounds below it";
    const double x = std::log(t);
    const auto profile = [x](double y) { return 16 * (y - x) * (y - x); };
    const std::vector<double> xs{x - 1, x - 0.5, x};
    std::vector<double> vs;
    for (double y : xs) vs.push_back(profile(y));
    const Solution s = profileInterval(xs, vs, 2, t, bound95, bound68, profile);
    EXPECT_TRUE(s.highOpen);
    EXPECT_EQ(s.tHigh95, t);
    EXPECT_EQ(s.tHigh68, t);
    EXPECT_NEAR(std::log(s.tLow95), x - std::sqrt(3.84 / 16), 1e-8);
    EXPECT_NEAR(std::log(s.tLow68), x - 0.25, 1e-8);
}

TEST(Calibrate, AiccOfHandValues) {
    // n = 10, k = 2, SS = 10: 10 ln 1 + 4 + 12/7.
    EXPECT_NEAR(aicc(10, 10, 2), 4 + 12.0 / 7, 1e-12);
    EXPECT_TRUE(std::isnan(aicc(1, 3, 2)));
}

TEST(Calibrate, RefusesRequestsThatCannotBeCalibrated) {
    TracerData t = testing::makeTracer(annualTritium);
    testing::observe(t, truths[0].point, {1990.5, 2000.5});
    prepareTracer(t);
    FitRequest inverted = requestFor(t, FitModel::PistonFlow);
    inverted.t = {50, 5};
    FitRequest beta = requestFor(t, FitModel::PistonFlow);
    beta.beta = {0, 1.5};
    FitRequest tooFew = requestFor(t, FitModel::ExponentialPiston);  // T and ETA from 2 observations
    for (const FitRequest* r : {&inverted, &beta, &tooFew}) EXPECT_THROW(checkRequest(*r), InputError);
    EXPECT_NO_THROW(checkRequest(requestFor(t, FitModel::PistonFlow)));
}

// A dispersion run narrower than a time step loses mass on the grid; a broad one keeps it.
TEST(MassCheck, NarrowDistributionsLoseMass) {
    const TracerData t = testing::makeTracer(annualTritium);
    EXPECT_FALSE(massConserved({FitModel::Dispersion, 0.5, 0, 0.003, 0}, t));
    EXPECT_TRUE(massConserved({FitModel::Dispersion, 20, 0, 0.3, 0}, t));
    // Linear piston over 2T/ETA = 2.5 steps rounds to 3 steps: 20 % too much.
    EXPECT_NEAR(massBalance({FitModel::LinearPiston, 1.25, 1, 0, 0}, t).relativeError(), 0.2, 1e-12);
    EXPECT_TRUE(massConserved({FitModel::ExponentialPiston, 0.3, 1, 0, 0}, t));
}

}  // namespace
}  // namespace zorvek::calibration
