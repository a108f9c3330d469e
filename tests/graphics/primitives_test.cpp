// Pixel, line and spline primitives, the plot frame and the axis labels.
#include "graphics/primitives.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "graphics/pixels.hpp"

namespace zorvek {
namespace {

using testing::litPixels;
using testing::Pixel;
using PixelSet = std::set<Pixel>;

TEST(PutPixel, KeepsTheLowFourBitsOfTheColourAndReplacesTheOldColour) {
    ScreenSurface s;
    s.putPixel(10, 20, 0x1C);
    EXPECT_EQ(s.pixel(10, 20), 12);
    s.putPixel(10, 20, 3);
    EXPECT_EQ(s.pixel(10, 20), 3);
}

TEST(PutPixel, DropsPixelsOutsideTheScreen) {
    ScreenSurface s;
    for (Pixel p : {Pixel{-1, 0}, Pixel{0, -1}, Pixel{640, 0}, Pixel{0, 480}, Pixel{-32768, 32767}, Pixel{100000, 5}})
        s.putPixel(p.first, p.second, 15);
    EXPECT_TRUE(litPixels(s).empty());
    s.putPixel(639, 479, 15);
    EXPECT_EQ(litPixels(s), (PixelSet{{639, 479}}));
}

struct LineCase {
    int x1, y1, x2, y2;
    PixelSet expected;
};

TEST(DrawLine, SetsThePixelsOfTheErrorSumAndNeverTheEndPixel) {
    const std::vector<LineCase> cases = {
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},  // minor step once the error sum reaches 4
        {0, 0, 3, 3, {{0, 1}, {1, 2}, {2, 3}}},          // diagonal: the step comes before the pixel
        {5, 5, 5, 5, {}},                                // length 0
        {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 1}, {1, 0}}},  // right to left, upwards
        {0, 0, 1, 4, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},  // steep
        {7, 2, 3, 2, {{7, 2}, {6, 2}, {5, 2}, {4, 2}}},  // horizontal, leftwards
        {-2, 0, 2, 0, {{0, 0}, {1, 0}}},                 // starts off the screen
        {638, 479, 642, 479, {{638, 479}, {639, 479}}},  // runs off the screen
    };
    for (const LineCase& c : cases) {
        ScreenSurface s;
        drawLine(s, c.x1, c.y1, c.x2, c.y2, 7);
        EXPECT_EQ(litPixels(s), c.expected)
            << "line (" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << ")";
    }
}

TEST(DrawLine, AChainSetsEveryJointOnceAndLeavesTheFinalEndPoint) {
    ScreenSurface s;
    drawLine(s, 10, 10, 13, 10, 4);
    drawLine(s, 13, 10, 13, 12, 4);
    EXPECT_EQ(litPixels(s), (PixelSet{{10, 10}, {11, 10}, {12, 10}, {13, 10}, {13, 11}}));
}

TEST(Trunc16, CutsTowardZeroAndHoldsTheSixteenBitRange) {
    struct Case {
        double value;
        int expected;
    };
    const std::vector<Case> cases = {
        {3.7, 3},
        {-3.7, -3},
        {-0.5, 0},
        {499.99999, 499},
        {32767.9, 32767},
        {-32768.9, -32768},
        {1e9, 32767},
        {-1e9, -32768},
        {std::numeric_limits<double>::infinity(), 32767},
        {-std::numeric_limits<double>::infinity(), -32768},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(trunc16(c.value), c.expected) << c.value;
}

TEST(PlotWindow, TheSinglePrecisionScaleFactorPutsTheEndOfARangeOnColumn500) {
    // 35 / (35 x 0.0025) is just below 400 in 64-bit arithmetic, but with the
    // factor 0.0024999999441206455 the quotient is 400.0000089.
    PlotWindow w{0, 35, 0, 35};
    computeScales(w);
    EXPECT_EQ(w.xScale, 35 * 0.0024999999441206455);
    const double end = scaledValue(35, w.xMin, w.xScale);
    EXPECT_GT(end, 400.0);
    EXPECT_LT(end, 400.00001);
    EXPECT_EQ(pixelColumn(end), 500);
    EXPECT_EQ(pixelRow(end), 28);  // trunc(429 - 400.0000089)
    EXPECT_EQ(pixelColumn(scaledValue(0, w.xMin, w.xScale)), 100);
    EXPECT_EQ(pixelRow(scaledValue(0, w.yMin, w.yScale)), 429);
}

TEST(PlotWindow, AZeroScaleHasNoScaledValues) {
    EXPECT_TRUE(std::isnan(scaledValue(5, 5, 0)));
    EXPECT_TRUE(std::isnan(scaledValue(7, 5, 0)));
}

// All points on pixel row 0 (scaled value 429), so that only the columns vary.
std::vector<double> onRowZero(std::size_t count) { return std::vector<double>(count, 429.0); }

PixelSet columnsOnRowZero(int first, int last) {
    PixelSet set;
    for (int x = first; x <= last; ++x) set.insert({x, 0});
    return set;
}

TEST(DrawSpline, TwoPointsDrawNothing) {
    ScreenSurface s;
    const std::vector<double> xs{0, 40};
    drawSpline(s, 500, 9, 2, xs, onRowZero(2));
    EXPECT_TRUE(litPixels(s).empty());
}

TEST(DrawSpline, ThreePointsDrawOneSegmentFromTheFirstToTheMiddlePoint) {
    // Pixel columns 100, 140, 180. The first point is replaced by the second
    // and the last by two copies of the second: the one segment has all four
    // control points at column 140, and the curve starts with a line from
    // column 100 to the first curve point, 140 (the weights at t = 0 are the
    // float values of 1/6, 2/3 and 1/6, which sum to a little more than 1).
    ScreenSurface s;
    const std::vector<double> xs{0, 40, 80};
    drawSpline(s, 500, 9, 3, xs, onRowZero(3));
    const PixelSet lit = litPixels(s);
    const PixelSet line = columnsOnRowZero(100, 139);
    const PixelSet withEnd = columnsOnRowZero(100, 140);
    EXPECT_TRUE(lit == line || lit == withEnd) << lit.size() << " pixels";
    EXPECT_EQ(s.pixel(100, 0), 9);
}

TEST(DrawSpline, FourPointsRunFromTheFirstPointToTheThirdAndDropTheLast) {
    // Columns 100, 160, 220, 400: the first curve point is (5 x 160 + 220) / 6
    // = 170, the curve ends within a pixel of 220, and column 400 is never reached.
    ScreenSurface s;
    const std::vector<double> xs{0, 60, 120, 300};
    drawSpline(s, 500, 11, 4, xs, onRowZero(4));
    const PixelSet lit = litPixels(s);
    ASSERT_FALSE(lit.empty());
    const int last = lit.rbegin()->first;
    EXPECT_GE(last, 218);
    EXPECT_LE(last, 220);
    EXPECT_EQ(lit, columnsOnRowZero(100, last));
}

TEST(DrawSpline, StartsWithAStraightLineFromTheFirstPoint) {
    // From (100, 429) to the first curve point (170, 0): the line of drawLine.
    ScreenSurface curve, line;
    const std::vector<double> xs{0, 60, 120, 300};
    std::vector<double> ys = onRowZero(4);
    ys[0] = 0;
    drawSpline(curve, 500, 10, 4, xs, ys);
    drawLine(line, 100, 429, 170, 0, 10);
    for (const Pixel& p : litPixels(line)) EXPECT_EQ(curve.pixel(p.first, p.second), 10) << p.first << ", " << p.second;
    EXPECT_EQ(curve.pixel(170, 0), 10);  // the next line of the curve starts there
}

// The curve as the plotting code on the PC drew it, point by point: the
// weights of each t formed anew (32-bit floats from extended precision), the
// pixel of each curve point cut from the 64-bit sum, and a line to it
// wherever it differs from the pixel before.
void literalSpline(ScreenSurface& s, int steps, int colour, const std::vector<double>& xs,
                   const std::vector<double>& ys) {
    const std::size_t n = xs.size();
    std::vector<int> px(n + 1), py(n + 1);
    for (std::size_t k = 0; k < n; ++k) {
        px[k] = pixelColumn(xs[k]);
        py[k] = pixelRow(ys[k]);
    }
    int previousX = px[0], previousY = py[0];
    px[0] = px[1];
    py[0] = py[1];
    px[n - 1] = px[n] = px[n - 2];
    py[n - 1] = py[n] = py[n - 2];
    const float sixth = 1.0f / 6.0f;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        float t = 0;
        while (t <= 1) {
            const long double tl = t;
            const long double t2 = tl * tl, t3 = t2 * tl;
            const double b0 = static_cast<float>(0.5L * (tl - 1) * tl - sixth * t3 + 1.0 / 6.0);
            const double b1 = static_cast<float>((0.5L * tl - 1) * t2 + 2.0 / 3.0);
            const double b2 = static_cast<float>(0.5L * ((1 - tl) * tl + 1) * tl + 1.0 / 6.0);
            const double b3 = static_cast<float>(sixth * t3);
            const int x = trunc16(px[i + 2] * b3 + px[i + 1] * b2 + px[i] * b1 + px[i - 1] * b0);
            const int y = trunc16(py[i + 2] * b3 + py[i + 1] * b2 + py[i] * b1 + py[i - 1] * b0);
            if (x != previousX || y != previousY) {
                drawLine(s, previousX, previousY, x, y, colour);
                previousX = x;
                previousY = y;
            }
            t = static_cast<float>(t + 1.0L / steps);
        }
    }
}

TEST(DrawSpline, SetsThePixelsOfTheLiteralPointByPointCurve) {
    // Curves of the kinds the plots meet: long flat stretches (whose points
    // step between two rows, the weights summing to 1 only within their
    // rounding), slow and steep slopes, single spikes, points on exact
    // pixel boundaries, both directions, and points far off the screen.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> unit(0, 1);
    struct CurveCase {
        const char* what;
        int count, steps;
        double slope, noise, spike;
    };
    const std::vector<CurveCase> cases = {
        {"flat", 300, 500, 0, 0, 0},
        {"slow rise", 900, 500, 0.3, 0, 0},
        {"noisy", 400, 500, 0, 3, 0},
        {"steep with spikes", 200, 500, 2, 0.5, 300},
        {"dense, few steps", 1500, 7, 0.05, 0.2, 0},
        {"off the screen", 120, 500, 40, 5, 5000},
    };
    for (const CurveCase& c : cases) {
        std::vector<double> xs, ys;
        double y = 200;
        for (int k = 0; k < c.count; ++k) {
            xs.push_back(400.0 * k / (c.count - 1) + (c.spike > 0 && k % 37 == 0 ? -c.spike : 0));
            y += c.slope * (k < c.count / 2 ? 1 : -1) + c.noise * (unit(random) - 0.5);
            const bool spike = c.spike > 0 && k % 23 == 11;
            ys.push_back(k % 50 == 7 ? std::floor(y) : y + (spike ? c.spike * (unit(random) - 0.3) : 0));
        }
        for (const std::size_t m : {std::size_t{3}, std::size_t{4}, std::size_t{5}, std::size_t{8}, xs.size()}) {
            const std::vector<double> x(xs.begin(), xs.begin() + static_cast<long>(m));
            const std::vector<double> yy(ys.begin(), ys.begin() + static_cast<long>(m));
            ScreenSurface fast, literal;
            drawSpline(fast, c.steps, 12, static_cast<int>(m), x, yy);
            literalSpline(literal, c.steps, 12, x, yy);
            EXPECT_EQ(fast.pixels(), literal.pixels()) << c.what << ", " << m << " points";
        }
    }
}

TEST(DrawPlotFrame, DrawsTheAxesAndTicksInWhite) {
    ScreenSurface s;
    drawPlotFrame(s);
    const PixelSet lit = litPixels(s);
    for (const Pixel& p : lit) ASSERT_EQ(s.pixel(p.first, p.second), 15);

    struct Probe {
        int x, y;
        bool set;
    };
    const std::vector<Probe> probes = {
        {99, 0, true},     {99, 428, true},   {99, 429, true},  // vertical axis, its end set by the horizontal one
        {588, 429, true},  {589, 429, false}, {98, 429, true},  // horizontal axis ends at 588; large tick at 98
        {119, 425, true},  {119, 424, false}, {109, 428, false}, {499, 425, true}, {519, 425, false}, {199, 438, true},
        {199, 439, false}, {219, 430, false}, {499, 438, true},  {102, 409, true}, {103, 409, false}, {102, 29, true},
        {102, 19, false},  {89, 329, true},   {88, 329, false},  {89, 339, false}, {89, 29, true},    {89, 28, false},
    };
    for (const Probe& p : probes) EXPECT_EQ(lit.count({p.x, p.y}) == 1, p.set) << "(" << p.x << ", " << p.y << ")";

    // 429 (vertical axis) + 490 (horizontal) + 20 x 4 (small ticks below the
    // axis, the one at 99 lies on the vertical axis) + 5 x 9 (large ticks
    // below row 429) + 20 x 3 (small ticks right of the axis) + 5 x 10.
    EXPECT_EQ(lit.size(), 1154u);
}

TEST(DrawAxisLabels, PrintsTheTenValuesAtTheirCells) {
    ScreenSurface s;
    PlotWindow w{0, 4, 0, 1};
    computeScales(w);
    drawAxisLabels(s, w);
    EXPECT_EQ(s.cellText(1, 0, 5), "1.00 ");
    EXPECT_EQ(s.cellText(8, 0, 5), "0.75 ");
    EXPECT_EQ(s.cellText(14, 0, 5), "0.50 ");
    EXPECT_EQ(s.cellText(20, 0, 5), "0.25 ");
    EXPECT_EQ(s.cellText(27, 0, 5), "0.00 ");
    EXPECT_EQ(s.cellText(28, 7, 6), " 0.00 ");
    EXPECT_EQ(s.cellText(28, 23, 5), "1.00 ");
    EXPECT_EQ(s.cellText(28, 35, 5), "2.00 ");
    EXPECT_EQ(s.cellText(28, 48, 5), "3.00 ");
    EXPECT_EQ(s.cellText(28, 61, 5), "4.00 ");
}

TEST(DrawAxisLabels, LongLabelsRunOnAndTheQuarterPointsArePrintedLast) {
    // Each time label has 17 characters and runs into the next one: the
    // labels printed later cover the earlier ones, and the 0.75 label, printed
    // after the end of the range, covers the start of it.
    ScreenSurface s;
    PlotWindow w{1e13, 1e13 + 4, 0, 1};
    computeScales(w);
    drawAxisLabels(s, w);
    EXPECT_EQ(s.cellText(28, 8, 70), std::string("10000000000000.") + "100000000000" + "1000000000000" +
                                         "10000000000003.00" + "0000000004.00");
}

}  // namespace
}  // namespace zorvek
