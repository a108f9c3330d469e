// The progress a run reports while it is computed: the work announced at its
// start is exactly the work counted as done by its end, and following it
// changes nothing of the result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "models/output_concentration.hpp"
#include "models/run_progress.hpp"

namespace zorvek {
namespace {

// Holds the inputs of a single run so that it can be computed repeatedly from the same state, with
// or without a progress object. The first test compares two such runs for each model and checks
// the work counters of the followed one; the second drives the counters by hand, without a run.
struct OneRun {
    InputHeader header;
    InputFunction input;
    ModelParameters params;

    OneRun(Model model, double eta, double pd, double code, double dt, int n) {
        header.inputStartTime = 1953.25;
        header.timeStep = dt;
        header.tracerCode = code;
        params.model = model;
        params.eta = eta;
        params.pd = pd;
        // Oxygen-18 is stable and gets no decay; the other tracers share the rate 0.693/12.43 =
        // 0.0558 per year.
        params.decayConstant = code == TracerKind::Oxygen18 ? 0 : 0.6930000185966492 / 12.43;
        input.stepCount = n;
        input.inputConcentration.reset(n);
        // The input swings between 5 and 15, so a value taken from the wrong step would show in
        // the output.
        for (int i = 1; i <= n; ++i) input.inputConcentration(i) = 10 + 5 * std::sin(0.3 * i);
    }

    RunSet run(double meanTransitTime, RunProgress* progress) const {
        RunSet runs;
        runs.runCount = 1;
        runs.tValues(1) = meanTransitTime;
        // Working on a copy keeps the setup unchanged, so the followed and the plain run start
        // from equal parameters.
        ModelParameters p = params;
        computeRun(header, input, p, runs, 1, Evaluation::Fast, progress);
        return runs;
    }
};

TEST(RunProgressTest, AnnouncedWorkIsTheWorkDoneAndTheResultIsUnchanged) {
    struct Case {
        const char* name;
        Model model;
        double eta, pd, code, dt, meanTransitTime;
    };
    const Case cases[] = {
        {"exponential, exact grid", Model::ExponentialPiston, 1, 0, TracerKind::Tritium, 1, 12},
        {"exponential, drifting grid", Model::ExponentialPiston, 1, 0, TracerKind::Tritium, 1.0 / 12, 12},
        // T of many thousand steps: the lags are formed pair by pair.
        {"exponential, pair lags", Model::ExponentialPiston, 1, 0, TracerKind::Oxygen18, 1, 1e5},
        {"exponential-piston, ratio", Model::ExponentialPiston, 1.5, 0, TracerKind::HeliumTritium, 1.0 / 12, 3},
        {"dispersion", Model::Dispersion, 0, 0.1, TracerKind::Helium, 1.0 / 12, 12},
        {"linear-piston", Model::LinearPiston, 1.5, 0, TracerKind::Tritium, 1, 40},
    };
    for (const Case& c : cases) {
        const OneRun setup(c.model, c.eta, c.pd, c.code, c.dt, 300);
        RunProgress progress;
        const RunSet followed = setup.run(c.meanTransitTime, &progress);
        const RunSet plain = setup.run(c.meanTransitTime, nullptr);
        EXPECT_TRUE(progress.finished()) << c.name;
        // Without this, a run that announced and counted nothing would pass the next check as 0 ==
        // 0.
        EXPECT_GT(progress.total(), 0) << c.name;
        EXPECT_EQ(progress.done(), progress.total()) << c.name;
        // Comparing bytes is stricter than ==: it also tells 0.0 from -0.0. The bound matches the
        // 300 steps given to the setup.
        for (int j = 1; j <= 300; ++j)
            EXPECT_EQ(std::memcmp(&followed.cOut(1)(j), &plain.cOut(1)(j), sizeof(double)), 0) << c.name << " " << j;
    }
}

TEST(RunProgressTest, FractionIsClampedAndWholeOnceFinished) {
    RunProgress p;
    EXPECT_FALSE(p.started());
    // Nothing is announced yet, so the fraction is 0 rather than 0/0.
    EXPECT_EQ(p.fraction(), 0);
    p.begin(200);
    p.advance(50);
    EXPECT_DOUBLE_EQ(p.fraction(), 0.25);
    // Now 550 of 200 units are done, which would be 2.75 unclamped.
    p.advance(500);
    EXPECT_EQ(p.fraction(), 1);
    // A new begin must drop the 550 units counted so far, or the fraction would stay at 1.
    p.begin(10);
    EXPECT_EQ(p.fraction(), 0);
    // None of the 10 units was advanced, so finish alone brings the fraction to 1.
    p.finish();
    EXPECT_EQ(p.fraction(), 1);
}

}  // namespace
}  // namespace zorvek
