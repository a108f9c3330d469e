// The Holten wells (Visser et al. 2013, Water Resour. Res. 49, 7778-7796,
// doi:10.1002/2013WR014012): tritium, tritiogenic helium-3, krypton-85 and
// argon-39 of one sample per well (20 April 2010), fitted with the
// dispersion model and the exponential model as the paper does, against the
// paper's fits as the peer tool PyAges lists them
// (examples/natural/holten/doc/calibration_results.txt: DM_tau, DM_PD,
// EM_tau; the samples from doc/sampling_data.txt, CC BY 4.0). The studies are
// examples/holten/well-*.toml.
//
// What may differ, and why the test asks what it asks: the paper's tritium
// input is the monthly Holten record, here its annual means; its krypton-85
// input the weekly Freiburg record, here the means of its whole years; the
// published values are rounded (T to 0.5 a or 0.1 a, PD to 0.01). So the
// published T and PD must lie inside ZORVEK's 95 % intervals, and T within
// 0.5 a of the published one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "calibration/calibrate.hpp"
#include "calibration/study.hpp"

namespace zorvek::calibration {
namespace {

const std::filesystem::path folder = std::filesystem::path(ZORVEK_SOURCE_DIR) / "examples" / "holten";

Solution bestOf(Study& s) {
    s.request.threads = 2;
    const CalibrationResult result = calibrate(s.request);
    EXPECT_EQ(result.models.size(), 1u);
    return result.models.at(0).solutions.at(0);
}

struct Published {
    const char* well;
    double dmT, dmPD, emT;
};
constexpr Published published[] = {
    {"67-19", 12.0, 0.06, 7.7},
    {"72-22", 14.0, 0.13, 9.8},
    {"73-29", 12.5, 0.11, 8.3},
};

TEST(HoltenTest, TheDispersionModelFitsOfThePaperAreReproduced) {
    for (const Published& p : published) {
        SCOPED_TRACE(p.well);
        Study s = loadStudy(folder / ("well-" + std::string(p.well) + ".toml"));
        ASSERT_EQ(s.request.tracers.size(), 4u);
        const Solution best = bestOf(s);
        EXPECT_LE(best.tLow95, p.dmT);
        EXPECT_GE(best.tHigh95, p.dmT);
        EXPECT_NEAR(best.point.t, p.dmT, 0.5);
        EXPECT_LE(best.shapeLow95, p.dmPD);
        EXPECT_GE(best.shapeHigh95, p.dmPD);
        // The paper's dispersion fits of these wells pass (chi^2 0.9, 0.4, 0.2 over 2 degrees of freedom).
        EXPECT_LT(best.evaluation.objective, 6.0);
    }
}

TEST(HoltenTest, TheExponentialModelFitsOfThePaperAreReproducedAndFail) {
    for (const Published& p : published) {
        SCOPED_TRACE(p.well);
        Study s = loadStudy(folder / ("well-" + std::string(p.well) + ".toml"));
        // The same study with the exponential model: the exponential-piston model with eta = 1.
        s.request.models = {FitModel::ExponentialPiston};
        s.request.eta = Range{1, 1};
        const Solution best = bestOf(s);
        EXPECT_LE(best.tLow95, p.emT);
        EXPECT_GE(best.tHigh95, p.emT);
        EXPECT_NEAR(best.point.t, p.emT, 0.5);
        // The paper rejects it (chi^2 141 to 205 over 3 degrees of freedom): so does ZORVEK.
        EXPECT_GT(best.evaluation.objective, 50.0);
    }
}

}  // namespace
}  // namespace zorvek::calibration
