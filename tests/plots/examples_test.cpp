// Every kind of figure of the calibration tool, and panels with awkward data,
// drawn into both files without failing.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "example_figures.hpp"
#include "image.hpp"
#include "plots/figure.hpp"

namespace zorvek::plots {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::filesystem::path scratchDir() {
    const auto dir = testing::scratch("examples");
    std::filesystem::create_directories(dir);
    return dir;
}

void expectBothFiles(const Figure& figure, const std::filesystem::path& base) {
    saveFigure(figure, base);
    testing::Image png(base.string() + ".png");
    ASSERT_TRUE(png.ok()) << base;
    EXPECT_EQ(png.width(), 2 * figure.widthPt);
    EXPECT_EQ(png.height(), 2 * figure.heightPt);
    EXPECT_EQ(testing::xmlFault(testing::readText(base.string() + ".svg")), "") << base;
}

TEST(ExampleFigures, AllFiveKindsAreWritten) {
    for (const auto& [name, figure] : examples::allFigures()) expectBothFiles(figure, scratchDir() / name);
}

// Data a caller may well pass: nothing, nothing finite, the ends of the
// doubles, one point, values a
// log axis cannot show, series whose vectors disagree in length, a map whose
// grid does not match its values, equal limits, titles longer than their room.
TEST(ExampleFigures, AwkwardDataAreSkippedNotFatal) {
    std::vector<Panel> panels(9);
    panels[0].title = "a panel title far longer than the panel it stands over";
    panels[1].series.push_back({"all NaN", SeriesStyle::Line, {nan, nan}, {nan, inf}, {}, {}, {}, {}, false});
    panels[1].series.push_back({"", SeriesStyle::Points, {-1e308, 1e308}, {1e308, -1e308}, {}, {}, {}, {}, false});
    panels[2].series.push_back({"one point", SeriesStyle::Points, {1}, {2}, {0.5}, {}, {}, {}, false});
    panels[3].logX = panels[3].logY = true;
    panels[3].series.push_back({"", SeriesStyle::Line, {-1, 0, 1, 10}, {0, -5, 3, 30}, {}, {}, {}, {}, false});
    panels[3].lines.push_back({true, -2, "not on a log axis"});
    panels[4].series.push_back({"", SeriesStyle::Step, {0, 1}, {1, 2, 3}, {}, {}, {}, {}, false});
    panels[4].series.push_back({"", SeriesStyle::Points, {0, 1, 2}, {1}, {1, 1, 1, 1}, {}, {}, {}, false});
    panels[4].series.push_back({"", SeriesStyle::Intervals, {0, 1}, {0, 1}, {}, {0}, {}, {}, false});
    panels[5].maps.push_back({{1, 2, 3}, {1, 2}, {1, 2, 3}, "mismatched", false, {}, "", {}, ""});
    panels[6].maps.push_back(
        {{1, 2}, {1, 2}, {nan, nan, -1, 0}, "nothing positive", true, {true}, "short mask", {0.5}, "contour"});
    panels[7].xMin = panels[7].xMax = 3;
    panels[7].series.push_back({"", SeriesStyle::Scatter, {3, 3}, {1, 1}, {}, {}, {}, {}, false});
    panels[8].yCategories = {"only well"};
    panels[8].logX = true;
    panels[8].series.push_back({"", SeriesStyle::Intervals, {5}, {0}, {}, {2}, {9}, {}, false});
    Figure f;
    f.title = "awkward data, and a figure title so long that it cannot fit across the figure at its usual size";
    f.columns = 3;
    f.panels = panels;
    expectBothFiles(f, scratchDir() / "awkward");
    expectBothFiles(Figure{}, scratchDir() / "no-panels");
}

// A survey writes the figures of its wells from several threads at once, and
// zorvek-fit its figures: each gets the same files as when drawn alone,
// whatever was drawn before it or beside it (the SVG's own ids included).
TEST(ExampleFigures, SeveralThreadsDrawTheSameFiles) {
    const Figure figure = examples::profileFigure();
    const auto alone = scratchDir() / "alone";
    saveFigure(figure, alone);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { saveFigure(figure, scratchDir() / ("thread-" + std::to_string(t))); });
    for (std::thread& t : threads) t.join();
    for (const char* type : {".png", ".svg"}) {
        const std::string expected = testing::readText(alone.string() + type);
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(testing::readText(scratchDir() / ("thread-" + std::to_string(t) + type)), expected) << t << type;
    }
}

}  // namespace
}  // namespace zorvek::plots
