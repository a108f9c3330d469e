// The model value at each observation found by bisection against the walk
// from the first searched grid index: the same SIGMA, E and listing, bit for
// bit, for observations at grid times, between them, before the searched
// grid, between the last listed and the extrapolated point, at and beyond
// the extrapolated point, on repeated times and on axes that do not grow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "results/results_fixture.hpp"
#include "support/session.hpp"

namespace {

using zorvek::testing::TempFolder;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A run on its output axis: time(k) and c(k) for k = 1 ... stepCount
// (index stepCount is overwritten by the extrapolation).
struct FitCase {
    std::string name;
    double tracer;
    std::vector<double> time, c;
};

struct FitOutcome {
    double sigma, efficiency;
    std::string listing, observationFile;
};

FitOutcome fit(const FitCase& f, const std::vector<double>& tob, bool reference) {
    TempFolder folder;
    std::ostringstream listing;
    auto z = std::make_unique<zorvek::Zorvek>();
    z->console.folder = folder.path();
    z->listing.target = {&listing, false, "ZORV-LST.txt"};
    z->header.tracerCode = f.tracer;
    const int n = static_cast<int>(f.time.size());
    z->input.stepCount = n;
    z->input.outflowMean = 3.5;
    z->runs.outputTime.reset(n);
    z->runs.cOut(1).reset(n);
    for (int k = 1; k <= n; ++k) {
        z->runs.outputTime(k) = f.time[static_cast<std::size_t>(k - 1)];
        z->runs.cOut(1)(k) = f.c[static_cast<std::size_t>(k - 1)];
    }
    const int nob = static_cast<int>(tob.size());
    z->observations.observationsPresent = 1;
    z->observations.observationCount = nob;
    z->observations.wellName = "WALK    ";
    z->observations.observedTime.reset(nob);
    z->observations.observedConcentration.reset(nob);
    for (int i = 1; i <= nob; ++i) {
        z->observations.observedTime(i) = tob[static_cast<std::size_t>(i - 1)];
        z->observations.observedConcentration(i) = 0;  // SIGMA of one observation is |Cth|
    }
    zorvek::testing::fitAndWriteRun(*z, 1, reference ? zorvek::Evaluation::Reference : zorvek::Evaluation::Fast);
    return {z->fit.sigma(1), z->fit.efficiency(1), listing.str(), folder.read("ZORV-OBS.txt")};
}

void expectSameFit(const FitCase& f, const std::vector<double>& tob, const std::string& what) {
    const FitOutcome a = fit(f, tob, false);
    const FitOutcome b = fit(f, tob, true);
    EXPECT_TRUE(sameBits(a.sigma, b.sigma) || (std::isnan(a.sigma) && std::isnan(b.sigma)))
        << what << ": SIGMA " << a.sigma << " against " << b.sigma;
    EXPECT_TRUE(sameBits(a.efficiency, b.efficiency) || (std::isnan(a.efficiency) && std::isnan(b.efficiency)))
        << what << ": E " << a.efficiency << " against " << b.efficiency;
    EXPECT_EQ(a.listing, b.listing) << what;
    EXPECT_EQ(a.observationFile, b.observationFile) << what;
}

// Listed times 1990.5, 1991.5, ... (index n is the extrapolated point) and
// values that differ at every index.
FitCase annual(int n, double tracer = 1) {
    FitCase f{"annual, " + std::to_string(n) + " points", tracer, {}, {}};
    for (int k = 1; k <= n; ++k) {
        f.time.push_back(1989.5 + k);
        f.c.push_back(10 + 3 * k + 0.125 * (k % 7));
    }
    return f;
}

// Observations around every feature of an axis: each grid time, each
// midpoint, a quarter past each, before, after, the extrapolated point and
// the midpoint towards it, and values that are no times at all.
std::vector<double> probes(const std::vector<double>& time) {
    std::vector<double> tob = {nan, inf, -inf, -1e300, 1e300};
    const std::size_t n = time.size();
    for (std::size_t k = 0; k < n; ++k) {
        tob.push_back(time[k]);
        if (k + 1 < n) {
            tob.push_back(0.5 * (time[k] + time[k + 1]));
            tob.push_back(time[k] + 0.25 * (time[k + 1] - time[k]));
        }
    }
    if (n >= 2) {
        const double step = time[n - 2] - (n >= 3 ? time[n - 3] : time[n - 2] - 1);
        tob.push_back(time[n - 2] + step);        // the extrapolated time
        tob.push_back(time[n - 2] + 0.5 * step);  // between the last listed and the extrapolated point
        tob.push_back(time[n - 2] + 3 * step);    // beyond it
        tob.push_back(time[0] - 50);              // before the grid
    }
    return tob;
}

void expectSameOnEveryProbe(const FitCase& f) {
    const std::vector<double> tob = probes(f.time);
    // Each observation alone: SIGMA is its |Cth|.
    for (double t : tob) expectSameFit(f, {t}, f.name + ", observation at " + std::to_string(t));
    // All at once, in no order of time.
    std::vector<double> shuffled;
    for (std::size_t i = 0; i < tob.size(); ++i) shuffled.push_back(tob[(i * 7) % tob.size()]);
    expectSameFit(f, shuffled, f.name + ", all observations");
}

TEST(FitWalk, BisectionAgreesWithTheWalk) {
    std::vector<FitCase> cases = {annual(12), annual(2), annual(3)};

    // Deuterium and oxygen-18: the search starts at index 97, past the lead-in.
    FitCase stable{"monthly with lead-in", 5, {}, {}};
    for (int k = 1; k <= 130; ++k) {
        stable.time.push_back(k - 1 - 96.0);
        stable.c.push_back(-10 + 0.01 * k);
    }
    cases.push_back(stable);
    // A stable-isotope grid too short to reach index 97: nothing is searched.
    FitCase shortStable{"short monthly with lead-in", 2, {}, {}};
    for (int k = 1; k <= 60; ++k) {
        shortStable.time.push_back(k - 1 - 96.0);
        shortStable.c.push_back(-60 + k);
    }
    cases.push_back(shortStable);

    // Repeated times within the grid and at its end.
    cases.push_back({"repeated times", 1, {1, 2, 2, 2, 3, 4, 4, 5, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 0}});
    cases.push_back({"repeated last times", 1, {1, 2, 3, 3, 0}, {10, 20, 30, 40, 0}});
    // A monthly grid whose times round (dt = 1/12 from 1953.25).
    FitCase monthly{"monthly, rounding times", 1, {}, {}};
    double t = 1953.25 + 1.0 / 24;
    for (int k = 1; k <= 40; ++k, t += 1.0 / 12) {
        monthly.time.push_back(t);
        monthly.c.push_back(100 / (1 + 0.1 * k));
    }
    cases.push_back(monthly);
    // Axes that do not grow are walked.
    cases.push_back({"decreasing times", 1, {5, 4, 3, 2, 1, 0}, {1, 2, 3, 4, 5, 0}});
    cases.push_back({"NaN in the times", 1, {1, 2, nan, 4, 5, 0}, {1, 2, 3, 4, 5, 0}});

    for (const FitCase& f : cases) expectSameOnEveryProbe(f);
}

}  // namespace
