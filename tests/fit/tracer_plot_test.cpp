// The tracer-against-tracer panel: samples paired by date with both errors,
// and model lines that are each tracer's model value at the panel's date.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "calibration/study.hpp"
#include "fit/apparent_ages.hpp"
#include "fit/tracer_outputs.hpp"
#include "fit/tracer_plot.hpp"

namespace zorvek::fit {
namespace {

const std::filesystem::path gases = std::filesystem::path(ZORVEK_SOURCE_DIR) / "examples" / "gases";

// The northern value of a data file's row at `year` (Bullister 2015, as shipped).
double row(const std::string& tracer, double year) {
    std::ifstream in(std::filesystem::path(ZORVEK_SOURCE_DIR) / "data" / "atmosphere" / (tracer + ".csv"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string y, v;
        std::getline(s, y, ',');
        std::getline(s, v, ',');
        if (y != "year" && std::stod(y) == year) return std::stod(v);
    }
    return NAN;
}

TEST(TracerPlotTest, PistonFlowLinesAreTheAtmosphereOfTheRechargeDate) {
    FitReport report;
    report.request = calibration::loadStudy(gases / "well.toml").request;
    // A piston flow of any T: CFC-12 and SF6 hold the atmosphere of the date less T.
    calibration::ModelResult m;
    m.model = Model::PistonFlow;
    calibration::Solution s;
    s.point.model = Model::PistonFlow;
    s.point.t = 20;
    m.solutions.push_back(s);
    report.result.models.push_back(m);
    const plots::Panel panel = tracerTracerPanel(report, 2, 3);
    ASSERT_EQ(panel.series.size(), 3u);
    // The samples: the eleven dates of G-7, both errors (3 % and 5 %).
    const plots::Series& samples = panel.series[2];
    ASSERT_EQ(samples.x.size(), 11u);
    for (std::size_t i = 0; i < samples.x.size(); ++i) {
        EXPECT_NEAR(samples.xError[i], 0.03 * samples.x[i], 1e-9 * samples.x[i]);
        EXPECT_NEAR(samples.yError[i], 0.05 * samples.y[i], 1e-9 * samples.y[i]);
    }
    // Sampled in 2003.0 (the mean of 1990.5 ... 2015.5): T = 10 a entered in 1993.0, the step [1993, 1994)
    // that holds the 1993.5 row; T = 20 a the 1983.5 row.
    EXPECT_NE(panel.title.find("2003.0"), std::string::npos) << panel.title;
    const plots::Series& marks = panel.series[1];
    int checked = 0;
    for (std::size_t i = 0; i < marks.x.size(); ++i) {
        checked += marks.pointLabels[i] == "10 a" || marks.pointLabels[i] == "20 a";
        if (marks.pointLabels[i] == "10 a") {
            EXPECT_NEAR(marks.x[i], row("CFC-12", 1993.5), 1e-9);
            EXPECT_NEAR(marks.y[i], row("SF6", 1993.5), 1e-9);
        }
        if (marks.pointLabels[i] == "20 a") {
            EXPECT_NEAR(marks.x[i], row("CFC-12", 1983.5), 1e-9);
        }
    }
    EXPECT_EQ(checked, 2);
}

TEST(TracerPlotTest, EachTracersPanelsDrawItsOwnInput) {
    FitReport report;
    report.request = calibration::loadStudy(gases / "well.toml").request;
    report.result.time = calibration::TimeConvention::Exact;
    calibration::ModelResult m;
    m.model = Model::PistonFlow;
    calibration::Solution s;
    s.point.model = Model::PistonFlow;
    s.point.t = 20;
    s.evaluation.tracers.resize(4);
    m.solutions.push_back(s);
    report.result.models.push_back(m);
    const plots::Figure figure = tracerCurvesFigure(report, "G-7");
    // tritium, helium-3, CFC-12, SF6: a row of two panels each.
    ASSERT_EQ(figure.panels.size(), 8u);
    EXPECT_EQ(figure.columns, 2);
    const auto hasPoint = [](const plots::Series& in, double x, double y) {
        for (std::size_t i = 0; i < in.x.size(); ++i)
            if (std::fabs(in.x[i] - x) < 1e-9 && std::fabs(in.y[i] - y) < 1e-9) return true;
        return false;
    };
    // CFC-12 and SF6 draw their own atmosphere (Bullister 2015 as shipped), in pptv, the curve over it.
    for (const auto& [k, tracer] : {std::pair{2, "CFC-12"}, std::pair{3, "SF6"}}) {
        SCOPED_TRACE(tracer);
        const plots::Panel& input = figure.panels[static_cast<std::size_t>(2 * k + 1)];
        EXPECT_EQ(input.title.rfind("tracer " + std::to_string(k + 1) + " input function", 0), 0u) << input.title;
        EXPECT_NE(input.yLabel.find("pptv"), std::string::npos) << input.yLabel;
        ASSERT_FALSE(input.series.empty());
        EXPECT_EQ(input.series.front().label, "input function");
        EXPECT_TRUE(hasPoint(input.series.front(), 1993.5, row(tracer, 1993.5)));
        EXPECT_GT(input.series.size(), 1u);  // the best curve drawn over the input
    }
    // Helium-3 draws the tritium record it comes from, the same as tritium's panel.
    const plots::Panel& he = figure.panels[3];
    EXPECT_EQ(he.yLabel, "tritium input [TU]");
    EXPECT_EQ(he.series.front().y, figure.panels[1].series.front().y);
}

TEST(TracerPlotTest, ApparentAgesPairTritiumAndHeliumOfTheSameDate) {
    const calibration::FitRequest request = calibration::loadStudy(gases / "well.toml").request;
    const ApparentAges ages = apparentAges(request);
    EXPECT_EQ(ages.tritiumTracer, 0u);
    EXPECT_EQ(ages.heliumTracer, 1u);
    ASSERT_EQ(ages.samples.size(), 11u);
    // helium-3 in TU already: t = 12.32 / ln 2 ln(1 + 3He/3H).
    const AgeSample& a = ages.samples.front();
    EXPECT_NEAR(a.age.age, 12.32 / std::log(2.0) * std::log(1 + a.helium / a.tritium), 1e-9);
    EXPECT_NEAR(a.heliumSigma, 0.05 * a.helium, 1e-9 * a.helium);
}

}  // namespace
}  // namespace zorvek::fit
