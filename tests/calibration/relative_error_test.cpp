// The relative error model (sigma = s * model value, one unknown scale):
// its deviance, interval bound and AICc on hand-worked cases, Beta solved
// against a dense scan, the refusal with stated errors, the residual-trend
// rule, and fits of wells made by the independent convolution
// (independent_well.hpp): T recovered from noiseless data, the scale
// estimated from noisy data.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "calibration/calibrate.hpp"
#include "calibration/independent_well.hpp"
#include "calibration/profile_interval.hpp"
#include "calibration/synthetic_well.hpp"
#include "text/errors.hpp"

namespace zorvek::calibration {
namespace {

const testing::WellShape annualTritium{TracerKind::Tritium, 12.32, 1900, 1950, 2020, 1};

// A well of the independent convolution at `times`, noise proportional to the value.
TracerData independentWell(const testing::Truth& truth, const std::vector<double>& times, double noise,
                           std::uint64_t seed = 1) {
    TracerData t = testing::makeTracer(annualTritium);
    testing::StepRecord record{t.header.inputStartTime, t.header.timeStep, {}, t.header.halfLife};
    for (int k = 1; k < t.input.stepCount; ++k) record.values.push_back(t.input.inputConcentration(k));
    std::mt19937_64 rng(seed);
    for (const testing::Sample& s : testing::sampleWell(record, truth, times, noise, rng))
        t.observations.push_back({s.time, s.value, 0});
    for (const Observation& o : t.observations) t.cMean += o.value / static_cast<double>(t.observations.size());
    prepareTracer(t);
    return t;
}

std::vector<double> fractionalTimes(int n) {
    std::vector<double> t;
    for (int j = 0; j < n; ++j) t.push_back(1963.3 + 56.0 * j / (n - 1));
    return t;
}

// Constant input Cin held before the record too (steady pre-record): the
// exponential model's outflow is Cin / (1 + lambda T) at every time, so the
// deviance of three observations a, b, c is 3 ln(Q/3) + 6 ln C with
// Q = sum ((Cob - C)/C)^2.
TEST(RelativeError, TheDevianceOfAClosedFormWell) {
    TracerData t = testing::makeTracer(annualTritium, [](double) { return 10.0; });
    const double c = 10 / (1 + std::numbers::ln2 / 12.32 * 30);
    const double obs[] = {1.1 * c, 0.95 * c, c};
    for (int i = 0; i < 3; ++i) t.observations.push_back({1970.25 + 15 * i, obs[i], 0});
    t.cMean = c;
    prepareTracer(t);
    const std::vector<TracerData> tracers{t};
    const Objective relative(tracers, false, BetaRange{0, 0}, TimeConvention::Exact, {exact::PreRecordKind::Steady, 0},
                             ErrorModelKind::Relative);
    Workspace space;
    ObjectiveValue value;
    relative.evaluate({FitModel::ExponentialPiston, 30, 1, 0.1, 0}, space, value);
    const double q = 0.1 * 0.1 + 0.05 * 0.05;
    EXPECT_NEAR(value.objective, 3 * std::log(q / 3) + 6 * std::log(c), 1e-9);
    EXPECT_NEAR(value.tracers[0].relative.q, q, 1e-12);
    EXPECT_EQ(value.tracers[0].relative.n, 3);
    // The scale with k = 1: sqrt(Q / 2).
    EXPECT_NEAR(relativeScale(value.tracers[0].relative, 1), std::sqrt(q / 2), 1e-12);
    // The constant model's objective at the same point stays SS.
    const Objective constant(tracers, false, BetaRange{0, 0}, TimeConvention::Exact, {exact::PreRecordKind::Steady, 0});
    constant.evaluate({FitModel::ExponentialPiston, 30, 1, 0.1, 0}, space, value);
    EXPECT_NEAR(value.objective, c * c * q, 1e-9);
}

TEST(RelativeError, AModelValueThatIsNotPositiveHasNoDeviance) {
    RelativeSums s;
    s.add(1, 2);
    s.add(1, 0);
    EXPECT_EQ(relativeDeviance(s), std::numeric_limits<double>::infinity());
    EXPECT_EQ(relativeDeviance(RelativeSums{}), std::numeric_limits<double>::infinity());
    // A perfect fit has a finite (very low) deviance, not -inf.
    RelativeSums perfect;
    perfect.add(3, 3);
    EXPECT_TRUE(std::isfinite(relativeDeviance(perfect)));
}

// The bound: the least deviance + n ln(1 + F(1, n-k; level)/(n-k)), the SS
// rule's ratio on n ln SS. F(1, 8; 0.95) = 5.3177 (Fisher's table), so with
// n = 10, k = 2 the 95 % increment is 10 ln(1 + 5.3177/8) = 5.0965.
TEST(RelativeError, TheIntervalBoundIsTheIncrementOfTheSSRule) {
    const IntervalBounds b = intervalBounds(-40, false, 10, 2, ErrorModelKind::Relative);
    EXPECT_NEAR(b.bound95 - (-40), 10 * std::log(1 + 5.3177 / 8), 2e-4);
    // The same increment as SS <= SSmin (1 + F/(n-k)) in n ln SS.
    const IntervalBounds ss = intervalBounds(2.5, false, 10, 2);
    EXPECT_NEAR(b.bound95 + 40, 10 * std::log(ss.bound95 / 2.5), 1e-12);
    EXPECT_NEAR(b.bound68 + 40, 10 * std::log(ss.bound68 / 2.5), 1e-12);
    EXPECT_TRUE(std::isnan(intervalBounds(-40, false, 2, 2, ErrorModelKind::Relative).bound95));
}

// AICc = n ln(Q/n) + 2 sum ln C + 2k + 2k(k+1)/(n-k-1): n = 12, k = 2, Q = 0.03,
// sum ln C = 30 gives 12 ln(0.0025) + 60 + 4 + 12/9.
TEST(RelativeError, AiccOfTheRelativeModel) {
    TracerStatistics st;
    st.nob = 12;
    st.ss = 7;
    st.relative.q = 0.03;
    st.relative.logModel = 30;
    st.relative.n = 12;
    const double expected = 12 * std::log(0.0025) + 60 + 4 + 12.0 / 9;
    EXPECT_NEAR(rankingAicc({st}, false, 2, ErrorModelKind::Relative), expected, 1e-9);
    // Two tracers share the scale: their sums add.
    TracerStatistics half = st;
    half.relative = {0.015, 15, 6, true};
    EXPECT_NEAR(rankingAicc({half, half}, false, 2, ErrorModelKind::Relative), expected, 1e-9);
    EXPECT_NEAR(rankingAicc({st}, false, 2), 12 * std::log(7.0 / 12) + 4 + 12.0 / 9, 1e-9);
    st.relative.n = 3;
    EXPECT_TRUE(std::isnan(rankingAicc({st}, false, 2, ErrorModelKind::Relative)));
}

// Free Beta under the relative model is the least deviance over Beta: no
// point of a scan of 2001 fixed values does better.
TEST(RelativeError, FreeBetaIsTheLeastDevianceOverBeta) {
    // A well with 30 % of an extra component of 3 TU mixed in.
    TracerData t = independentWell({testing::TruthModel::ExponentialPiston, 25, 1.5}, fractionalTimes(15), 0.05);
    t.cBeta = 3;
    for (Observation& o : t.observations) o.value = 0.7 * o.value + 0.3 * t.cBeta;
    const std::vector<TracerData> tracers{t};
    const ModelPoint p{FitModel::ExponentialPiston, 25, 1.5, 0.1, 0};
    Workspace space;
    ObjectiveValue value;
    const Objective free(tracers, false, BetaRange{0, 1}, TimeConvention::Exact, {}, ErrorModelKind::Relative);
    free.evaluate(p, space, value);
    const double solved = value.objective, beta = value.beta;
    double best = std::numeric_limits<double>::infinity(), bestBeta = 0;
    for (int k = 0; k <= 2000; ++k) {
        const double b = k / 2000.0;
        const Objective fixed(tracers, false, BetaRange{b, b}, TimeConvention::Exact, {}, ErrorModelKind::Relative);
        fixed.evaluate(p, space, value);
        if (value.objective < best) best = value.objective, bestBeta = b;
    }
    EXPECT_LE(solved, best + 1e-9);
    EXPECT_NEAR(beta, bestBeta, 1e-3);
    EXPECT_NEAR(beta, 0.3, 0.05);  // an interior minimum near the portion mixed in
}

TEST(RelativeError, RefusedWithStatedErrorsAndUnknownWords) {
    TracerData t = independentWell({testing::TruthModel::ExponentialPiston, 20, 1.5}, fractionalTimes(12), 0);
    FitRequest request;
    request.models = {FitModel::ExponentialPiston};
    request.errorModel = ErrorModelKind::Relative;
    request.tracers = {t};
    EXPECT_NO_THROW(checkRequest(request));
    for (const ErrorModel e : {ErrorModel{ErrorKind::Percent, 5}, ErrorModel{ErrorKind::Absolute, 1}}) {
        request.tracers.front().error = e;
        prepareTracer(request.tracers.front());
        EXPECT_THROW(checkRequest(request), InputError);
    }
    EXPECT_EQ(parseErrorModel("s", "k", "relative"), ErrorModelKind::Relative);
    EXPECT_EQ(parseErrorModel("s", "k", "constant"), ErrorModelKind::Constant);
    EXPECT_THROW(parseErrorModel("s", "k", "proportional"), InputError);
}

// The ranges the models allow, refused in every interface through
// checkRequest: ETA below 1, Beta outside [0, 1], PD not positive.
TEST(RelativeError, RangesTheModelsDoNotAllowAreRefused) {
    const TracerData t = independentWell({testing::TruthModel::ExponentialPiston, 20, 1.5}, fractionalTimes(12), 0);
    struct Case {
        const char* name;
        Range eta, pd;
        BetaRange beta;
    };
    const Case cases[] = {
        {"ETA below 1", {0.5, 5}, {0.01, 2}, {0, 0}},    {"PD zero", {1, 5}, {0, 2}, {0, 0}},
        {"PD negative", {1, 5}, {-1, 2}, {0, 0}},        {"Beta below 0", {1, 5}, {0.01, 2}, {-0.1, 0.5}},
        {"Beta above 1", {1, 5}, {0.01, 2}, {0.5, 1.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FitRequest request;
        request.tracers = {t};
        request.models = {FitModel::ExponentialPiston, FitModel::Dispersion};
        request.eta = c.eta;
        request.pd = c.pd;
        request.beta = c.beta;
        EXPECT_THROW(checkRequest(request), InputError);
    }
}

// Spearman's rho by hand: model values 1..5 with |residuals| of ranks
// 2 1 4 3 5 give sum d^2 = 4 and rho = 1 - 6 * 4 / (5 * 24) = 0.8; with
// t = 0.8 sqrt(3 / 0.36) = 2.309 on 3 degrees of freedom the one-sided p is
// 0.052 (t(3; 0.95) = 2.353). Ties take their mean rank.
TEST(RelativeError, TheResidualTrendIsSpearmansRho) {
    const std::vector<double> model{1, 2, 3, 4, 5};
    const std::vector<double> observed{1 + 0.2, 2 - 0.1, 3 + 0.4, 4 - 0.3, 5 + 0.5};
    const ResidualTrend t = residualTrend(model, observed);
    EXPECT_NEAR(t.rho, 0.8, 1e-12);
    EXPECT_NEAR(t.pValue, 0.052, 1e-3);
    EXPECT_FALSE(suggestsRelative(t));  // too few observations
    // Ties: |r| = {1, 1, 2} against 1, 2, 3: ranks 1.5 1.5 3, rho = 0.866.
    EXPECT_NEAR(residualTrend({1, 2, 3}, {2, 3, 5}).rho, std::sqrt(3.0) / 2, 1e-12);
    // Twelve observations with |residual| = 5 % of the value: suggested;
    // with a constant-size alternating residual: not.
    std::vector<double> m, proportional, constant;
    for (int i = 1; i <= 12; ++i) {
        m.push_back(10.0 * i);
        proportional.push_back(10.0 * i * (i % 2 ? 1.05 : 0.95));
        constant.push_back(10.0 * i + (i % 2 ? 1 : -1) * (1 + 0.01 * ((i * 7) % 5)));
    }
    EXPECT_TRUE(suggestsRelative(residualTrend(m, proportional)));
    EXPECT_FALSE(suggestsRelative(residualTrend(m, constant)));
}

// Noiseless wells of the independent convolution: T to 0.2 % with the shape
// free, for both error models and stated errors.
TEST(RelativeError, NoiselessIndependentWellsGiveTheirT) {
    struct Case {
        const char* name;
        testing::Truth truth;
        FitModel model;
    };
    const Case cases[] = {
        {"exponential-piston", {testing::TruthModel::ExponentialPiston, 22, 1.6}, FitModel::ExponentialPiston},
        {"dispersion", {testing::TruthModel::Dispersion, 17, 0.2}, FitModel::Dispersion},
    };
    for (const Case& c : cases)
        for (const ErrorModelKind e : {ErrorModelKind::Constant, ErrorModelKind::Relative}) {
            SCOPED_TRACE(std::string(c.name) + " " + errorModelName(e));
            FitRequest request;
            request.tracers = {independentWell(c.truth, fractionalTimes(20), 0)};
            request.models = {c.model};
            request.errorModel = e;
            request.threads = 4;
            const CalibrationResult r = calibrate(request);
            ASSERT_FALSE(r.models[0].solutions.empty());
            const Solution& best = r.models[0].solutions.front();
            EXPECT_NEAR(best.point.t / c.truth.t, 1, 2e-3);
            const double shape = c.model == FitModel::Dispersion ? best.point.pd : best.point.eta;
            EXPECT_NEAR(shape / c.truth.shape, 1, 2e-2);
        }
}

// 5 % proportional noise on 40 observations: the scale estimate s satisfies
// s^2 (n - p) / 0.05^2 ~ chi^2(n - p) (p = 2); its 99.9 % range for 38
// degrees of freedom, 16.2 to 70.7, bounds s to 3.26 %-6.82 %.
TEST(RelativeError, TheScaleOfProportionalNoiseIsEstimated) {
    FitRequest request;
    request.tracers = {independentWell({testing::TruthModel::Dispersion, 25, 0.3}, fractionalTimes(40), 0.05, 7)};
    request.models = {FitModel::Dispersion};
    request.errorModel = ErrorModelKind::Relative;
    request.threads = 4;
    const CalibrationResult r = calibrate(request);
    ASSERT_FALSE(r.models[0].solutions.empty());
    EXPECT_EQ(r.errorModel, ErrorModelKind::Relative);
    const Solution& best = r.models[0].solutions.front();
    const double s = relativeScale(best.evaluation.tracers[0].relative, r.models[0].freeParameters);
    EXPECT_GT(s, 0.0326);
    EXPECT_LT(s, 0.0682);
    EXPECT_TRUE(std::isfinite(r.models[0].aicc));
    EXPECT_LE(best.tLow95, best.point.t);
    EXPECT_GE(best.tHigh95, best.point.t);
}

}  // namespace
}  // namespace zorvek::calibration
