// The figure files: their format and size, where values land on the page,
// and the refusal of a place that cannot be written.
#include "plots/figure.hpp"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

#include "text/errors.hpp"
#include "image.hpp"
#include "plots/colour_map.hpp"
#include "plots/colours.hpp"
#include "plots/draw.hpp"
#include "plots/legend.hpp"
#include "plots/panel.hpp"

namespace zorvek::plots {
namespace {

using testing::Image;
using testing::Rgb;
using testing::scratch;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The layout the writer gives the single panel of a figure, measured with
// the same fonts on a scratch surface.
PanelLayout layoutOf(const Figure& figure) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    const std::vector<Rect> cells = panelCells(cr, figure);
    const std::vector<Margins> margins = alignedMargins(cr, figure, cells);
    const PanelLayout layout = layoutPanel(cr, figure.panels.at(0), cells.at(0), &margins.at(0));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return layout;
}

// Save the figure under name and read its PNG back.
std::unique_ptr<Image> saveAndRead(const Figure& figure, const std::string& name) {
    const auto base = scratch(name);
    saveFigure(figure, base);
    auto png = std::make_unique<Image>(base.string() + ".png");
    EXPECT_TRUE(png->ok());
    return png;
}

bool isRed(Rgb p) { return p.r > 200 && p.g < 60 && p.b < 60; }
bool isBlue(Rgb p) { return p.b > 200 && p.r < 60 && p.g < 60; }
// A dark line within a pixel of row (antialiased lines at fractional positions).
bool darkNear(const Image& png, int column, double row) {
    for (int r = static_cast<int>(row) - 1; r <= static_cast<int>(row) + 1; ++r) {
        const Rgb p = png.at(column, r);
        if (p.r < 128 && p.g < 128 && p.b < 128) return true;
    }
    return false;
}

Figure onePanel(Panel panel) {
    Figure f;
    f.title = "Test figure";
    f.widthPt = 400;
    f.heightPt = 300;
    f.panels.push_back(std::move(panel));
    return f;
}

TEST(SaveFigure, WritesAPngAtTwicePointsAndAWellFormedSvgWithTheTitles) {
    Panel p;
    p.title = "Well W-12 & dispersion model";
    p.xLabel = "time [years]";
    p.yLabel = "tritium [TU]";
    p.series.push_back(
        {"observed", SeriesStyle::Points, {1970, 1980, 1990}, {40, 20, 8}, {4, 2, 1}, {}, {}, paletteColour(0), false});
    Figure f = onePanel(p);
    f.title = "Tritium <W-12>";
    f.widthPt = 333;
    f.heightPt = 222;
    const auto base = scratch("format");
    saveFigure(f, base);

    Image png(base.string() + ".png");
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(png.width(), 666);
    EXPECT_EQ(png.height(), 444);

    const std::string svg = testing::readText(base.string() + ".svg");
    EXPECT_EQ(testing::xmlFault(svg), "");
    EXPECT_NE(svg.find("width=\"333pt\""), std::string::npos);
    EXPECT_NE(svg.find("<title>Tritium &lt;W-12&gt;</title>"), std::string::npos);
    EXPECT_NE(svg.find("Well W-12 &amp; dispersion model"), std::string::npos);
    EXPECT_NE(svg.find("tritium [TU]"), std::string::npos);
    EXPECT_NE(svg.find("legend: observed"), std::string::npos);
}

// A station name from an older file in Latin-1 ("M\xFCllheim") is not UTF-8:
// it is drawn as "Müllheim", and the rest of the figure is drawn after it.
TEST(SaveFigure, DrawsTitlesThatAreNotUtf8) {
    Panel p;
    p.title = "Station M\xFCllheim\x01";
    p.xMin = 0;
    p.xMax = 1;
    p.yMin = 0;
    p.yMax = 1;
    p.lines.push_back({false, 0.5, "", {1, 0, 0}, false});
    Figure f = onePanel(p);
    f.title = "Br\xE4unlingen, \xC3\xA9t\xE9";  // Latin-1 mixed with UTF-8
    const auto base = scratch("latin-1");
    saveFigure(f, base);
    const std::string svg = testing::readText(base.string() + ".svg");
    EXPECT_EQ(testing::xmlFault(svg), "");
    EXPECT_NE(svg.find("<title>Bräunlingen, été</title>"), std::string::npos);
    EXPECT_NE(svg.find("Station Müllheim<"), std::string::npos);
    // The line is drawn after the titles: cairo would have stopped at an invalid text.
    Image png(base.string() + ".png");
    const Rect frame = layoutOf(f).frame;
    const int column = static_cast<int>(2 * (frame.x + frame.width / 2));
    const int row = static_cast<int>(2 * (frame.y + frame.height / 2));
    bool red = false;
    for (int dy = -2; dy <= 2; ++dy) red = red || isRed(png.at(column, row + dy));
    EXPECT_TRUE(red);
}

TEST(SaveFigure, RefusesAFolderThatDoesNotExist) {
    const auto base = scratch("no-such-folder") / "figure";
    try {
        saveFigure(onePanel(Panel{}), base);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.operation(), "create");
        EXPECT_EQ(e.file(), base.string() + ".png");
    }
}

// A horizontal reference line lands on the pixel row the axis mapping gives:
// the fraction of the way up the frame that its value is along the axis
// (linear, or in log10 on a log axis).
TEST(SaveFigure, PutsAReferenceLineOnTheRowOfItsValue) {
    struct Case {
        bool logarithmic;
        double lo, hi, value, fractionUp;
    };
    const Case cases[] = {
        {false, 0, 10, 2.5, 0.25},
        {false, -5, 5, 0, 0.5},
        {true, 1, 1000, 10, 1.0 / 3},
        {true, 1, 1000, 100, 2.0 / 3},
    };
    for (const Case& c : cases) {
        Panel p;
        p.logY = c.logarithmic;
        p.xMin = 0;
        p.xMax = 1;
        p.yMin = c.lo;
        p.yMax = c.hi;
        p.lines.push_back({false, c.value, "", {1, 0, 0}, false});
        const Figure f = onePanel(p);
        const auto image = saveAndRead(f, "reference-line");
        const Image& png = *image;
        const Rect frame = layoutOf(f).frame;
        const int column = static_cast<int>(2 * (frame.x + 0.3 * frame.width));
        // The frame is drawn where the layout says...
        EXPECT_TRUE(darkNear(png, column, 2 * frame.y));
        EXPECT_TRUE(darkNear(png, column, 2 * frame.bottom()));
        // ...and the line at its value, within a pixel.
        const double expected = 2 * (frame.bottom() - c.fractionUp * frame.height);
        int first = -1, last = -1;
        for (int row = 0; row < png.height(); ++row) {
            if (!isRed(png.at(column, row))) continue;
            if (first < 0) first = row;
            last = row;
        }
        ASSERT_GE(first, 0) << "value " << c.value;
        EXPECT_NEAR((first + last + 1) / 2.0, expected, 1.0) << "value " << c.value;
    }
}

// y = 1 at x = 0, 1, 2, 3, 4 with y(2) not a number: the line stops at x = 1
// and starts again at x = 3; nothing is drawn in between.
TEST(SaveFigure, BreaksALineAtANonFiniteValue) {
    for (bool broken : {true, false}) {
        Panel p;
        p.xMin = 0;
        p.xMax = 4;
        p.yMin = 0;
        p.yMax = 2;
        p.series.push_back(
            {"", SeriesStyle::Line, {0, 1, 2, 3, 4}, {1, 1, broken ? nan : 1, 1, 1}, {}, {}, {}, {0, 0, 1}, false});
        const Figure f = onePanel(p);
        const auto image = saveAndRead(f, "broken-line");
        const Image& png = *image;
        const PanelLayout l = layoutOf(f);
        const int row = static_cast<int>(2 * (l.frame.bottom() - 0.5 * l.frame.height));
        const auto blueAt = [&](double x) {
            const int column = static_cast<int>(2 * (l.frame.x + x / 4 * l.frame.width));
            for (int dy = -2; dy <= 2; ++dy)
                if (isBlue(png.at(column, row + dy))) return true;
            return false;
        };
        EXPECT_TRUE(blueAt(0.5));
        EXPECT_TRUE(blueAt(3.5));
        for (double x : {1.2, 1.6, 2.0, 2.4, 2.8}) EXPECT_EQ(blueAt(x), !broken) << "x = " << x;
    }
}

// Scatter dots are drawn as a picture pasted over the frame: a dot lands on
// its point, not shifted by the picture's own origin.
TEST(SaveFigure, PutsAScatterDotOnItsPoint) {
    Panel p;
    p.xMin = 0;
    p.xMax = 10;
    p.yMin = 0;
    p.yMax = 10;
    p.series.push_back({"", SeriesStyle::Scatter, {3}, {8}, {}, {}, {}, {0, 0, 1}, false});
    const Figure f = onePanel(p);
    const auto image = saveAndRead(f, "scatter");
    const Rect frame = layoutOf(f).frame;
    const double cx = 2 * (frame.x + 0.3 * frame.width), cy = 2 * (frame.bottom() - 0.8 * frame.height);
    const Rgb centre = image->at(static_cast<int>(cx), static_cast<int>(cy));
    EXPECT_GT(centre.b, 200);
    EXPECT_LT(centre.r, 80);
    // A dot of radius 0.9 pt: 4 px away (2 pt) the page is white again.
    for (const auto& [dx, dy] : {std::pair{4, 0}, {-4, 0}, {0, 4}, {0, -4}}) {
        const Rgb off = image->at(static_cast<int>(cx) + dx, static_cast<int>(cy) + dy);
        EXPECT_GT(off.r, 200) << dx << ", " << dy;
    }
}

// z on a 2 x 2 grid, z(i, j) at (x[i], y[j]): the smallest value (lower left)
// has the first colour of the scale, the largest (upper right) the last, and
// a cell without a value stays white. On a log scale 10 lies halfway between
// 1 and 100; 0 cannot be shown and stays blank.
TEST(SaveFigure, ColoursTheCellsOfAMapByTheirValues) {
    struct Case {
        std::vector<double> z;
        bool logZ;
        Colour lowerLeft, lowerRight, upperLeft, upperRight;
    };
    const Colour white{1, 1, 1};
    const Case cases[] = {
        {{0, nan, 1, 3}, false, colourScale(0), white, colourScale(1.0 / 3), colourScale(1)},
        {{1, 0, 10, 100}, true, colourScale(0), white, colourScale(0.5), colourScale(1)},
    };
    for (const Case& c : cases) {
        Panel p;
        p.maps.push_back({{1, 2}, {10, 20}, c.z, "SS", c.logZ, {}, "", {}, ""});
        const Figure f = onePanel(p);
        const auto image = saveAndRead(f, "colour-map");
        const Rect frame = layoutOf(f).frame;
        const auto near = [&](double fx, double fy, Colour expected) {
            const Rgb p = image->at(static_cast<int>(2 * (frame.x + fx * frame.width)),
                                    static_cast<int>(2 * (frame.bottom() - fy * frame.height)));
            return std::abs(p.r - 255 * expected.r) < 3 && std::abs(p.g - 255 * expected.g) < 3 &&
                   std::abs(p.b - 255 * expected.b) < 3;
        };
        EXPECT_TRUE(near(0.25, 0.25, c.lowerLeft)) << "log " << c.logZ;
        EXPECT_TRUE(near(0.75, 0.25, c.lowerRight)) << "log " << c.logZ;
        EXPECT_TRUE(near(0.25, 0.75, c.upperLeft)) << "log " << c.logZ;
        EXPECT_TRUE(near(0.75, 0.75, c.upperRight)) << "log " << c.logZ;
    }
}

// A masked cell is grey and hatched whatever its value, and its value does
// not stretch the colour scale: the scale runs over 0 to 3, not to 1000.
TEST(SaveFigure, MasksCellsAndKeepsTheirValuesOutOfTheScale) {
    Panel p;
    p.maps.push_back({{1, 2},
                      {10, 20},
                      {0, 1000, 1, 3},
                      "SS [TU²]",
                      false,
                      {false, true, false, false},
                      "weights lose mass",
                      {},
                      ""});
    const Figure f = onePanel(p);
    const auto image = saveAndRead(f, "masked-map");
    const Rect frame = layoutOf(f).frame;
    const auto colourAt = [&](double fx, double fy) {
        return image->at(static_cast<int>(2 * (frame.x + fx * frame.width)),
                         static_cast<int>(2 * (frame.bottom() - fy * frame.height)));
    };
    const auto close = [](Rgb p, Colour c) {
        return std::abs(p.r - 255 * c.r) < 3 && std::abs(p.g - 255 * c.g) < 3 && std::abs(p.b - 255 * c.b) < 3;
    };
    EXPECT_TRUE(close(colourAt(0.75, 0.75), colourScale(1)));
    EXPECT_TRUE(close(colourAt(0.25, 0.75), colourScale(1.0 / 3)));
    // The masked cell, lower right: only the grey ground and its darker hatching.
    int ground = 0, hatching = 0, other = 0;
    for (double fx = 0.55; fx < 0.95; fx += 0.01)
        for (double fy = 0.05; fy < 0.45; fy += 0.05) {
            const Rgb c = colourAt(fx, fy);
            const bool grey = std::abs(c.r - c.g) < 3 && std::abs(c.g - c.b) < 3;
            if (grey && close(c, maskColour))
                ++ground;
            else if (grey && c.r < 255 * maskColour.r)
                ++hatching;
            else
                ++other;
        }
    EXPECT_GT(ground, 0);
    EXPECT_GT(hatching, 0);
    EXPECT_EQ(other, 0);
    EXPECT_NE(testing::readText(scratch("masked-map").string() + ".svg").find("legend: weights lose mass"),
              std::string::npos);
}

// z = x on three columns: the contour of 0.5 runs straight up at x = 0.5,
// halfway between the first two columns; a masked point leaves its squares out.
TEST(Contour, RunsWhereTheGridValuesCrossTheLevel) {
    ColourMap map{{0, 1, 2}, {0, 1}, {0, 1, 2, 0, 1, 2}, "", false, {}, "", {}, ""};
    Axis x, y;
    x.lo = 0, x.hi = 2, x.from = 100, x.to = 300;  // 100 pt a unit
    y.lo = 0, y.hi = 1, y.from = 200, y.to = 100;
    const auto segments = contourSegments(map, 0.5, x, y);
    ASSERT_EQ(segments.size(), 1u);
    ASSERT_EQ(segments[0].size(), 2u);
    for (const Point& pt : segments[0]) EXPECT_DOUBLE_EQ(pt.x, 150);
    EXPECT_DOUBLE_EQ(std::min(segments[0][0].y, segments[0][1].y), 100);
    EXPECT_DOUBLE_EQ(std::max(segments[0][0].y, segments[0][1].y), 200);
    // On a log colour scale the crossing is linear in log z: 1 to 100, level 10, halfway.
    ColourMap logMap{{0, 1}, {0, 1}, {1, 100, 1, 100}, "", true, {}, "", {}, ""};
    const auto logSegments = contourSegments(logMap, 10, x, y);
    ASSERT_EQ(logSegments.size(), 1u);
    EXPECT_DOUBLE_EQ(logSegments[0][0].x, 150);
    map.masked = {false, true, false, false, false, false};
    EXPECT_TRUE(contourSegments(map, 0.5, x, y).empty());
    EXPECT_TRUE(contourSegments(map, 1.5, x, y).empty());
    EXPECT_TRUE(contourSegments(map, 5, x, y).empty());  // no value reaches the level
}

// The legend takes the first free place (top right, top left, bottom right,
// bottom left, top centre, bottom centre) and reports when there is none.
TEST(Legend, GoesToAPlaceWithoutData) {
    const Rect frame{0, 0, 200, 100};
    const LegendSize size{50, 30};
    Point corner;
    EXPECT_TRUE(freeCorner(frame, size, {{20, 80}}, corner));
    EXPECT_EQ(corner.x, 144);  // top right: 200 - 6 - 50
    EXPECT_EQ(corner.y, 6);
    EXPECT_TRUE(freeCorner(frame, size, {{180, 20}, {20, 80}}, corner));
    EXPECT_EQ(corner.x, 6);  // top left
    EXPECT_EQ(corner.y, 6);
    std::vector<Point> corners{{180, 20}, {20, 20}, {180, 80}, {20, 80}};
    EXPECT_TRUE(freeCorner(frame, size, corners, corner));
    EXPECT_EQ(corner.x, 75);  // top centre: (200 - 50) / 2
    EXPECT_EQ(corner.y, 6);
    std::vector<Point> everywhere = corners;
    everywhere.insert(everywhere.end(), {{100, 20}, {100, 80}, {20, 81}});
    EXPECT_FALSE(freeCorner(frame, size, everywhere, corner));
    EXPECT_EQ(corner.x, 144);  // the first of the least covered
    EXPECT_EQ(corner.y, 6);
}

}  // namespace
}  // namespace zorvek::plots
