// The independent convolution of the coverage wells against the program's
// exact response, and the coverage of the 95 % interval of T on a small
// count of those wells (the full figure: bench/coverage.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "calibration/coverage_well.hpp"
#include "calibration/model_point.hpp"
#include "models/exact_response.hpp"

namespace zorvek::calibration {
namespace {

// Forward values at fractional observation times: the program's exact
// response and the independent closed forms agree to 2e-4 (relative).
TEST(Coverage, TheIndependentWellsAgreeWithTheExactResponse) {
    const TracerData tracer = testing::makeTracer(testing::coverageShape);
    testing::StepRecord record{tracer.header.inputStartTime, tracer.header.timeStep, {}, tracer.header.halfLife};
    for (int k = 1; k < tracer.input.stepCount; ++k) record.values.push_back(tracer.input.inputConcentration(k));
    struct Case {
        const char* name;
        testing::Truth truth;
        ModelPoint point;
    };
    const Case cases[] = {
        {"exponential", {testing::TruthModel::ExponentialPiston, 18, 1}, {FitModel::ExponentialPiston, 18, 1, 0.1, 0}},
        {"exponential-piston",
         {testing::TruthModel::ExponentialPiston, 27.3, 2.2},
         {FitModel::ExponentialPiston, 27.3, 2.2, 0.1, 0}},
        {"piston-flow", {testing::TruthModel::PistonFlow, 13.4, 1}, {FitModel::PistonFlow, 13.4, 1, 0.1, 0}},
        {"dispersion PD 0.05", {testing::TruthModel::Dispersion, 12, 0.05}, {FitModel::Dispersion, 12, 1, 0.05, 0}},
        {"dispersion PD 0.4", {testing::TruthModel::Dispersion, 33, 0.4}, {FitModel::Dispersion, 33, 1, 0.4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exact::Response r(exact::stepInputOf(tracer.header, tracer.input), exact::TracerKind::Decaying,
                          tracer.header.halfLife);
        r.setModel(exactShape(c.point));
        for (const double t : {1958.37, 1963.81, 1971.5, 1990.02, 2011.66, 2019.93}) {
            const double expected = testing::outflow(record, c.truth, t);
            EXPECT_NEAR(r.at(t).value, expected, 2e-4 * std::fabs(expected) + 1e-12) << "t = " << t;
        }
    }
}

// The share of 60 wells per case whose 95 % region of T holds the truth
// (5 % proportional noise, shape free). The goals are 92 % with the errors
// stated and 90 % with the relative error model. A binomial count of 60 at
// exactly those coverages falls below 48 (stated) or below 46 (relative)
// with probability 0.08 % and 0.07 %, so a run of the test fails falsely
// well under once in a thousand seeds; a coverage of 80 % fails it with
// probability 0.42 (stated) and 0.21 (relative), one of 70 % with 0.94 and 0.84.
TEST(Coverage, TheIntervalOfTHoldsTheTruthAsOftenAsItShould) {
    constexpr int wells = 60;
    for (const FitModel model : {FitModel::ExponentialPiston, FitModel::Dispersion}) {
        SCOPED_TRACE(modelName(model));
        std::vector<testing::CoverageOutcome> outcomes(wells);
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int k = 0; k < 4; ++k)
            pool.emplace_back([&] {
                for (int i = next++; i < wells; i = next++)
                    outcomes[static_cast<std::size_t>(i)] = testing::coverageWell(model, i, 20270103);
            });
        for (std::thread& t : pool) t.join();
        int stated = 0, relative = 0;
        for (const testing::CoverageOutcome& o : outcomes) {
            stated += o.stated;
            relative += o.relative;
        }
        EXPECT_GE(stated, 48) << stated << " of " << wells;
        EXPECT_GE(relative, 46) << relative << " of " << wells;
    }
}

}  // namespace
}  // namespace zorvek::calibration
