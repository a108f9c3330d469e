// The figures of a calibration as a reader uses them: what the legend says,
// a range that keeps the observations in view, the input drawn, the units of
// the axes, the masked runs and the contour of a map, and the marks of the
// corner plot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "calibration/sparse_run.hpp"
#include "fit/outputs.hpp"
#include "fit/posterior_output.hpp"
#include "fit/run.hpp"
#include "support/session.hpp"

namespace zorvek::fit {
namespace {

using calibration::FitModel;

const std::string examples = std::string(ZORVEK_SOURCE_DIR) + "/examples/";

// A calibration of one tracer as zorvek-fit makes it, with each model's best curve.
FitReport calibrated(const std::string& input, const std::string& observations, std::vector<FitModel> models) {
    FitReport r;
    r.options.input = examples + input;
    r.options.observations = examples + observations;
    r.options.models = std::move(models);
    r.options.threads = 2;
    r.options.time = calibration::TimeConvention::Classic;  // the classic runs' mass check is drawn
    r.request = buildRequest(r.options, r.leftOut);
    r.result = calibration::calibrate(r.request);
    for (const calibration::ModelResult& m : r.result.models) {
        r.bestCurves.emplace_back();
        if (!m.solutions.empty())
            r.bestCurves.back() = calibration::classicSeries(r.request.tracers.front(), m.solutions.front().point);
    }
    return r;
}

const plots::Series* seriesLabelled(const plots::Panel& panel, const std::string& start) {
    for (const plots::Series& s : panel.series)
        if (s.label.rfind(start, 0) == 0) return &s;
    return nullptr;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The annual tritium example: the piston-flow and exponential curves run far
// above the observations around the bomb peak.
TEST(FitFigures, CurvesNameEachModelsParametersAndKeepTheObservationsInView) {
    const FitReport r = calibrated("tritium-annual/input.dat", "tritium-annual/observations.dat",
                                   {FitModel::ExponentialPiston, FitModel::Dispersion, FitModel::PistonFlow});
    const plots::Panel panel = curvesPanel(r);
    EXPECT_EQ(panel.xLabel, "time [years]");
    EXPECT_EQ(panel.yLabel, "tritium [TU]");
    double highestCurve = -HUGE_VAL;
    for (const calibration::ModelResult& m : r.result.models) {
        ASSERT_FALSE(m.solutions.empty());
        const calibration::ModelPoint& best = m.solutions.front().point;
        const plots::Series* s = seriesLabelled(panel, std::string(calibration::modelName(m.model)) + ": ");
        ASSERT_NE(s, nullptr) << calibration::modelName(m.model);
        char t[40];
        std::snprintf(t, sizeof t, "T = %.3g years", best.t);
        EXPECT_NE(s->label.find(t), std::string::npos) << s->label;
        EXPECT_EQ(s->label.find("PD = ") != std::string::npos, m.model == FitModel::Dispersion) << s->label;
        EXPECT_EQ(s->label.find("ETA = ") != std::string::npos, m.model == FitModel::ExponentialPiston) << s->label;
        for (double y : s->y) highestCurve = std::max(highestCurve, y);
    }
    const plots::Series* observed = seriesLabelled(panel, "observed");
    ASSERT_NE(observed, nullptr);
    ASSERT_EQ(observed->y.size(), r.request.tracers.front().used.size());
    for (double y : observed->y) {
        EXPECT_GE(y, panel.yMin);
        EXPECT_LE(y, panel.yMax);
    }
    // The observations fill the range instead of a peak three times their height.
    const double highestObserved = *std::max_element(observed->y.begin(), observed->y.end());
    EXPECT_LT(panel.yMax, 1.5 * highestObserved);
    EXPECT_GT(highestCurve, 1.5 * panel.yMax);
}

TEST(FitFigures, TheInputIsDrawnOverTheWholeRecordInItsOwnUnit) {
    const FitReport tritium =
        calibrated("tritium-annual/input.dat", "tritium-annual/observations.dat", {FitModel::ExponentialPiston});
    const plots::Panel in = inputPanel(tritium);
    const plots::Series* input = seriesLabelled(in, "input function");
    ASSERT_NE(input, nullptr);
    const InputFunction& f = tritium.request.tracers.front().input;
    ASSERT_EQ(input->y.size(), static_cast<std::size_t>(f.stepCount));
    for (int k = 1; k <= f.stepCount; ++k) EXPECT_EQ(input->y[k - 1], f.inputConcentration(k));
    // The bomb-peak record spans orders of magnitude: a log axis, with the curves over it.
    const auto [lo, hi] = std::minmax_element(input->y.begin(), input->y.end());
    ASSERT_GT(*hi, 20 * *lo);
    EXPECT_TRUE(in.logY);
    EXPECT_EQ(in.yLabel, "tritium [TU]");
    EXPECT_GT(in.series.size(), 1u);

    // Helium-3 comes from a tritium input: that axis is tritium's, without the helium curves.
    const FitReport helium =
        calibrated("multi-tracer/helium.dat", "multi-tracer/w12-helium.csv", {FitModel::Dispersion});
    const plots::Panel heliumInput = inputPanel(helium);
    EXPECT_EQ(heliumInput.yLabel, "tritium input [TU]");
    EXPECT_EQ(heliumInput.series.size(), 1u);
    EXPECT_EQ(curvesPanel(helium).yLabel, "tritiogenic helium-3 [10⁻¹⁴ cm³ STP/g]");
}

// The units of the classic listing: [ccm STP / g water] * E+14 and [ccmSTP/(gwater*TU)]*E+14.
TEST(FitFigures, AxesCarryTheTracersUnits) {
    const struct {
        double code;
        const char* label;
        const char* squared;
    } cases[] = {
        {TracerKind::Tritium, "tritium [TU]", "TU²"},
        {TracerKind::Carbon14, "carbon-14 [pmC]", "pmC²"},
        {TracerKind::Oxygen18, "oxygen-18 [per mil]", "(per mil)²"},
        {TracerKind::Helium, "tritiogenic helium-3 [10⁻¹⁴ cm³ STP/g]", "(10⁻¹⁴ cm³ STP/g)²"},
        {TracerKind::HeliumTritium, "helium-3/tritium ratio [10⁻¹⁴ cm³ STP/(g·TU)]", "(10⁻¹⁴ cm³ STP/(g·TU))²"},
    };
    for (const auto& c : cases) {
        InputHeader h;
        h.tracerCode = c.code;
        EXPECT_EQ(concentrationLabel(h), c.label);
        EXPECT_EQ(squaredUnit(tracerUnit(c.code)), c.squared);
    }
}

// The linear-piston model on yearly steps: most of its grid loses mass (a
// uniform distribution whose span is not whole steps). The map says so, with
// the objective's unit and the 95 % contour; the dispersion map of the same
// well loses none and shows no mask in its legend.
TEST(FitFigures, MapsMaskTheRunsThatLoseMassAndDrawThe95PercentContour) {
    testing::TempFolder folder;
    const FitReport r = calibrated("tritium-annual/input.dat", "tritium-annual/observations.dat",
                                   {FitModel::LinearPiston, FitModel::Dispersion});
    ASSERT_GT(r.result.models[0].untrustedProfilePoints, 0);
    ASSERT_EQ(r.result.models[1].untrustedProfilePoints, 0);
    writeFigures(r, folder.path());
    const std::string linear = readText(folder.path() / "fit-map-linear-piston.svg");
    const std::string dispersion = readText(folder.path() / "fit-map-dispersion.svg");
    for (const std::string* svg : {&linear, &dispersion}) {
        EXPECT_NE(svg->find("SS [TU²]"), std::string::npos);
        EXPECT_NE(svg->find("SS at the 95 % bound of the T interval"), std::string::npos);
    }
    EXPECT_NE(linear.find("weights lose or gain mass: excluded"), std::string::npos);
    EXPECT_EQ(dispersion.find("weights lose or gain mass"), std::string::npos);
    // The curves figure: the observations panel and the input panel, named.
    const std::string curves = readText(folder.path() / "fit-curves.svg");
    EXPECT_NE(curves.find("observations and the best curve of each model"), std::string::npos);
    EXPECT_NE(curves.find("input function and the best curves over the whole record (log scale)"), std::string::npos);
    EXPECT_NE(curves.find("linear-piston: T = "), std::string::npos);
}

// A best fit on the upper bound of ETA, all samples below it: the axis
// reaches the bound and the best fit, the bound is marked, and the diagonal
// names the median and the 95 % interval.
TEST(FitFigures, CornerPlotKeepsABestFitOnABoundInViewAndMarksTheIntervals) {
    calibration::PosteriorResult p;
    p.model = FitModel::ExponentialPiston;
    p.parameters = {{"T", "years", 1, 50, true}, {"ETA", "-", 1, 5, false}};
    for (int i = 0; i < 1000; ++i) {
        p.samples.push_back(10 + 2 * std::sin(i * 0.37));
        p.samples.push_back(2 + 2 * (i % 100) / 100.0);  // 2 to 3.98
    }
    p.summary.resize(2);
    p.summary[0].median = 10.1, p.summary[0].low95 = 8.2, p.summary[0].high95 = 11.9;
    p.summary[1].median = 3.0, p.summary[1].low95 = 2.05, p.summary[1].high95 = 3.95;
    calibration::ModelResult m;
    m.model = FitModel::ExponentialPiston;
    calibration::Solution best;
    best.point.t = 10;
    best.point.eta = 5;
    m.solutions.push_back(best);

    const plots::Figure f = cornerFigure(p, m, "W-7");
    EXPECT_NE(f.title.find("W-7"), std::string::npos);
    ASSERT_EQ(f.panels.size(), 4u);
    const plots::Panel& eta = f.panels[3];  // the diagonal of ETA
    EXPECT_GT(eta.xMax, 5);                 // the best fit and the bound inside the frame
    EXPECT_EQ(eta.title, "ETA: median 3, 95 % 2.05 to 3.95");
    const auto hasLine = [](const plots::Panel& panel, double value, bool dashed) {
        return std::any_of(panel.lines.begin(), panel.lines.end(), [&](const plots::ReferenceLine& l) {
            return l.vertical && l.value == value && l.dashed == dashed;
        });
    };
    EXPECT_TRUE(hasLine(eta, 3.0, false));  // median
    EXPECT_TRUE(hasLine(eta, 2.05, true));  // 95 % interval
    EXPECT_TRUE(hasLine(eta, 3.95, true));
    EXPECT_TRUE(hasLine(eta, 5.0, false));  // prior bound
    EXPECT_TRUE(hasLine(eta, 5.0, true));   // best fit
    // The upper bound of T (50) is far from the samples: not drawn, the axis not stretched to it.
    EXPECT_LT(f.panels[0].xMax, 20);
    // The key in the spare cell names the prior bound.
    ASSERT_TRUE(f.panels[1].legendOnly);
    EXPECT_NE(std::find_if(f.panels[1].series.begin(), f.panels[1].series.end(),
                           [](const plots::Series& s) { return s.label == "prior bound"; }),
              f.panels[1].series.end());
}

}  // namespace
}  // namespace zorvek::fit
