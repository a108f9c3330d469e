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
            found += " T=" + std::to_string(s.point.t) + " [" + std::to_string(s.tLow95) + ", " + std::to_string(s.tHigh95) + "]";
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
