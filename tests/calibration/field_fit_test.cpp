// The models of the field recovered from synthetic wells made without
// src/models (tests/calibration/field_well.hpp): the gamma and partial
// exponential models, a binary mixture with piston-flow old water, an
// unsaturated-zone lag; and the requests the calibration refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calibration/calibrate.hpp"
#include "calibration/distribution_curve.hpp"
#include "calibration/field_well.hpp"
#include "calibration/synthetic_well.hpp"
#include "text/errors.hpp"

namespace zorvek::calibration {
namespace {

const testing::WellShape annualTritium{TracerKind::Tritium, 12.43, 1900, 1950, 2020, 1};

std::vector<double> sampleTimes() {
    std::vector<double> times;
    for (double y = 1960.4; y < 2019.9; y += 1.3) times.push_back(y);
    return times;
}

FitRequest requestFor(const TracerData& t, const FieldModel& model) {
    FitRequest r;
    r.tracers = {t};
    r.fieldModels = {model};
    r.tGiven = true;
    r.t = {1, 200};
    r.threads = 4;
    r.tPoints = 100;
    r.shapePoints = 20;
    return r;
}

FieldModel modelOf(exact::Distribution d, Model m = Model::ExponentialPiston) {
    FieldModel f;
    f.first.distribution = d;
    f.first.model = m;
    return f;
}

const Solution& best(const CalibrationResult& r) {
    EXPECT_EQ(r.models.size(), 1u);
    EXPECT_FALSE(r.models.front().solutions.empty());
    return r.models.front().solutions.front();
}

TracerData wellOf(const std::function<double(const TracerData&, double)>& model) {
    TracerData t = testing::makeTracer(annualTritium);
    testing::observeField(t, sampleTimes(), [&](double y) { return model(t, y); });
    prepareTracer(t);
    return t;
}

const double lambda = testing::decayConstant(12.43);

TEST(FieldFit, GammaRecoversTAndAlpha) {
    const double t = 25, alpha = 2.5;
    const TracerData tracer = wellOf([&](const TracerData& d, double y) {
        return testing::saturated(d, lambda, y, testing::gammaDensity(t, alpha), {});
    });
    const CalibrationResult r = calibrate(requestFor(tracer, modelOf(exact::Distribution::Gamma)));
    const Solution& s = best(r);
    EXPECT_EQ(resultName(r.models[0]), "gamma");
    EXPECT_EQ(r.models[0].freeParameters, 2);
    EXPECT_NEAR(s.point.t / t, 1, 3e-3);
    EXPECT_NEAR(s.point.alpha / alpha, 1, 1e-2);
    EXPECT_LE(s.tLow95, s.point.t);
    EXPECT_GE(s.tHigh95, s.point.t);
}

TEST(FieldFit, PartialExponentialRecoversTWithTheRatiosFixedAndTheLowerRatioFree) {
    const testing::PartialExponential pem{20, 0.5, 1.2};
    const double t = pem.mean();
    const TracerData tracer = wellOf([&](const TracerData& d, double y) {
        return testing::saturated(d, lambda, y, pem.density(), {pem.tau1(), pem.tau2()});
    });
    struct Case {
        const char* name;
        Range lower;
    } cases[] = {{"both fixed", {1.2, 1.2}}, {"lower free", {0, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldModel m = modelOf(exact::Distribution::PartialExponential);
        m.first.upperRatio = {0.5, 0.5};
        m.first.lowerRatio = c.lower;
        const CalibrationResult r = calibrate(requestFor(tracer, m));
        const Solution& s = best(r);
        EXPECT_NEAR(s.point.t / t, 1, 3e-3);
        EXPECT_NEAR(s.point.lowerRatio, 1.2, 2e-2);
    }
}

TEST(FieldFit, ABinaryMixtureWithPistonFlowOldWaterRecoversBothAgesAndTheFraction) {
    const double t1 = 8, eta = 1.5, t2 = 60, f = 0.7;
    const TracerData tracer = wellOf([&](const TracerData& d, double y) {
        return f * testing::saturated(d, lambda, y, testing::exponentialPistonDensity(t1, eta), {t1 * (1 - 1 / eta)}) +
               testing::saturated(
                   d, lambda, y, [](double) { return 0.0; }, {}, 1 - f, t2);
    });
    FieldModel m = modelOf(exact::Distribution::Classic, Model::ExponentialPiston);
    m.first.eta = {1, 3};
    ComponentRanges old;
    old.model = Model::PistonFlow;
    old.t = {20, 200};
    m.second = old;
    m.fraction = {0, 1};
    const CalibrationResult r = calibrate(requestFor(tracer, m));
    const Solution& s = best(r);
    EXPECT_EQ(resultName(r.models[0]), "exponential-piston+piston-flow");
    EXPECT_EQ(r.models[0].freeParameters, 4);
    EXPECT_NEAR(s.point.t / t1, 1, 1e-2);
    EXPECT_NEAR(s.point.eta / eta, 1, 1e-2);
    ASSERT_TRUE(s.point.second.has_value());
    EXPECT_NEAR(s.point.second->meanTransitTime / t2, 1, 1e-2);
    EXPECT_NEAR(s.point.fraction, f, 5e-3);
    EXPECT_NEAR(meanAge(s.point), f * t1 + (1 - f) * t2, 0.5);
    // The mixture's distribution: both shares, the old water's mass all in one bin.
    const DistributionCurve curve = distributionCurve(s.point);
    ASSERT_EQ(curve.components.size(), 2u);
    double mass[2] = {0, 0};
    for (std::size_t i = 0; i + 1 < curve.age.size(); ++i) {
        const double width = std::sqrt(curve.age[i + 1] / curve.age[i]);  // bin ends around the centre
        for (int k = 0; k < 2; ++k)
            mass[k] += curve.components[static_cast<std::size_t>(k)][i] * curve.age[i] * (width - 1 / width);
    }
    EXPECT_NEAR(mass[0], s.point.fraction, 2e-2);
    EXPECT_NEAR(mass[1], 1 - s.point.fraction, 2e-2);
}

TEST(FieldFit, AnUnsaturatedZoneLagDelaysAndDecaysTheTritium) {
    const double t = 12, eta = 1.3, lag = 4;
    const TracerData tracer = wellOf([&](const TracerData& d, double y) {
        return std::exp(-lambda * lag) *
               testing::saturated(d, lambda, y - lag, testing::exponentialPistonDensity(t, eta), {t * (1 - 1 / eta)});
    });
    FieldModel m = modelOf(exact::Distribution::Classic, Model::ExponentialPiston);
    m.first.eta = {eta, eta};
    m.uzLag = {0, 10};
    const CalibrationResult r = calibrate(requestFor(tracer, m));
    const Solution& s = best(r);
    EXPECT_NEAR(s.point.t / t, 1, 1e-2);
    EXPECT_NEAR(s.point.uzLag, lag, 5e-2);
    EXPECT_NEAR(meanAge(s.point), t + lag, 0.1);
}

TEST(FieldFit, RequestsThatCannotBeCalibratedAreRefusedByName) {
    const TracerData tracer = wellOf([&](const TracerData& d, double y) {
        return testing::saturated(d, lambda, y, testing::gammaDensity(10, 1), {});
    });
    struct Case {
        const char* name;
        std::function<void(FitRequest&)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"classic time", [](FitRequest& r) { r.time = TimeConvention::Classic; }, "--time classic"},
        {"alpha not positive",
         [](FitRequest& r) {
             r.fieldModels[0].first.alpha = {0, 3};
         },
         "--alpha"},
        {"negative lag",
         [](FitRequest& r) {
             r.fieldModels[0].uzLag = {-1, 2};
         },
         "--uz-lag"},
        {"fraction above 1",
         [](FitRequest& r) {
             ComponentRanges old;
             old.model = Model::PistonFlow;
             old.t = {20, 200};
             r.fieldModels[0].second = old;
             r.fieldModels[0].fraction = {0, 1.5};
         },
         "--fraction"},
        {"tabulated without a table",
         [](FitRequest& r) { r.fieldModels[0].first.distribution = exact::Distribution::Tabulated; }, "--distribution"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FitRequest r = requestFor(tracer, modelOf(exact::Distribution::Gamma));
        c.change(r);
        try {
            calibrate(r);
            ADD_FAILURE() << "accepted";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace zorvek::calibration
