// Posterior sampling on synthetic wells made from known parameters.
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/calibrate.hpp"
#include "calibration/posterior.hpp"
#include "calibration/synthetic_well.hpp"

namespace zorvek::calibration {
namespace {

using testing::WellShape;

// A well sampled for tritium and for its daughter helium-3 from 1970 to
// 2019, every `every` years, with Gaussian noise of relative size `noise`
// and that noise as the stated error of each observation.
FitRequest twoTracerWell(const ModelPoint& truth, double noise, int every) {
    FitRequest request;
    request.time = TimeConvention::Classic;  // the wells are made by the classic run
    std::vector<double> times;
    for (int year = 1970; year < 2020; year += every) times.push_back(year + 0.5);
    unsigned seed = 11;
    for (const double code : {TracerKind::Tritium, TracerKind::Helium}) {
        TracerData t = testing::makeTracer(WellShape{code, 12.43, 1900, 1950, 2020, 1});
        testing::observe(t, truth, times, noise, seed++);
        t.error = {ErrorKind::PerObservation, 0};
        prepareTracer(t);
        request.tracers.push_back(std::move(t));
    }
    request.models = {truth.model};
    request.tGiven = true;
    request.t = {1, 200};
    request.pd = {0.01, 2};
    request.eta = {1, 5};
    request.threads = 4;
    request.tPoints = 120;
    request.shapePoints = 30;
    return request;
}

PosteriorOptions options(long long samples) {
    PosteriorOptions o;
    o.seed = 2013;
    o.threads = 4;
    o.samples = samples;
    return o;
}

TEST(Posterior, NinetyFivePercentIntervalsContainTheTrueParameters) {
    struct Case {
        ModelPoint truth;
        double noise;
    };
    const Case cases[] = {
        {{FitModel::Dispersion, 15.0, 1, 0.3, 0}, 0.05},
        {{FitModel::ExponentialPiston, 25.0, 1.6, 0.1, 0}, 0.05},
    };
    for (const Case& c : cases) {
        const FitRequest request = twoTracerWell(c.truth, c.noise, 3);
        const CalibrationResult fit = calibrate(request);
        ASSERT_FALSE(fit.models.front().solutions.empty());
        const PosteriorResult post = samplePosterior(request, fit, fit.models.front(), options(20000));
        ASSERT_EQ(post.dimension(), 2);
        EXPECT_TRUE(post.converged);
        EXPECT_GE(post.sampleCount(), 20000u);
        const double shape = c.truth.model == FitModel::Dispersion ? c.truth.pd : c.truth.eta;
        const double truth[] = {c.truth.t, shape};
        for (int p = 0; p < 2; ++p) {
            const auto& s = post.summary[p];
            EXPECT_LT(s.low95, truth[p]) << modelName(c.truth.model) << " " << post.parameters[p].name;
            EXPECT_GT(s.high95, truth[p]) << modelName(c.truth.model) << " " << post.parameters[p].name;
            EXPECT_LE(s.low95, s.low68);
            EXPECT_LE(s.low68, s.median);
            EXPECT_LE(s.median, s.high68);
            EXPECT_LE(s.high68, s.high95);
            EXPECT_LT(post.rhat[p], 1.05);
        }
        EXPECT_GT(post.acceptanceFraction, 0.1);
        for (const double v : post.samples) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(Posterior, AgreesWithTheProfileIntervalWhereThePosteriorIsNearlyGaussian) {
    // Fifty observations with 10 % errors: the likelihood of log T is close
    // to Gaussian, where the profile bound chi^2_min + 3.84 and the central
    // 95 % of the marginal posterior under a prior flat in log T give the
    // same interval. What separates them is the Monte Carlo error of the
    // 2.5 % and 97.5 % quantiles (about 0.06 posterior standard deviations
    // with some thousand effective samples, under 2 % of the width), the
    // interpolation of the profile between grid points (a fine grid here:
    // some ten points across the interval) and what is left of non-Gaussian
    // shape; 10 % of the width holds them.
    const ModelPoint truth{FitModel::Dispersion, 12.0, 1, 0.2, 0};
    FitRequest request = twoTracerWell(truth, 0.10, 2);
    request.t = {6, 24};
    request.tPoints = 600;
    const CalibrationResult fit = calibrate(request);
    const ModelResult& model = fit.models.front();
    ASSERT_EQ(model.solutions.size(), 1u);
    const Solution& best = model.solutions.front();
    const PosteriorResult post = samplePosterior(request, fit, model, options(40000));
    const auto& t = post.summary[0];
    const double width = std::log(best.tHigh95) - std::log(best.tLow95);
    EXPECT_NEAR(std::log(t.low95), std::log(best.tLow95), 0.1 * width);
    EXPECT_NEAR(std::log(t.high95), std::log(best.tHigh95), 0.1 * width);
    const double width68 = std::log(best.tHigh68) - std::log(best.tLow68);
    EXPECT_NEAR(std::log(t.low68), std::log(best.tLow68), 0.1 * width68);
    EXPECT_NEAR(std::log(t.high68), std::log(best.tHigh68), 0.1 * width68);
}

TEST(Posterior, SameSeedSameSamplesForAnyThreadCount) {
    const ModelPoint truth{FitModel::Dispersion, 15.0, 1, 0.3, 0};
    FitRequest request = twoTracerWell(truth, 0.05, 5);
    request.beta = {0, 0.5};
    const CalibrationResult fit = calibrate(request);
    auto run = [&](int threads) {
        PosteriorOptions o = options(2000);
        o.threads = threads;
        o.ensembles = 2;
        o.maxSteps = 200;
        return samplePosterior(request, fit, fit.models.front(), o);
    };
    const PosteriorResult one = run(1), many = run(5);
    ASSERT_EQ(one.dimension(), 3);  // T, PD, Beta
    EXPECT_EQ(one.parameters[2].name, "Beta");
    EXPECT_EQ(one.samples, many.samples);
    for (std::size_t i = 2; i < one.samples.size(); i += 3) {
        ASSERT_GE(one.samples[i], 0.0);
        ASSERT_LE(one.samples[i], 0.5);
    }
}

}  // namespace
}  // namespace zorvek::calibration
