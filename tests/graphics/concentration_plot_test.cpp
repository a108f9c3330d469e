// The concentration plot, drawn from a small hand-built calculation.
//
// The calculation: grid points 1 to 6, of which 2 to 5 form the output
// period, at the times 2000, 2001, 2002 and 2004 (points 1 and 6 lie outside
// it). With the time range 2000 to 2004 the scale factor is 4 x 0.0025
// (single precision), so the times fall on the pixel columns 100, 200, 300
// and 500. With the concentration range 0 to 20, a concentration c lies at
// row trunc(429 - c / (20 x 0.0025)): 2 -> 388, 4 -> 348, 6 -> 308,
// 8 -> 268, 10 -> 228, 20 -> 28, 0 -> 429; with the range 0 to 10:
// 2.5 -> 328, 5 -> 228, 7.5 -> 128.
#include "graphics/concentration_plot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "graphics/exchange_file.hpp"
#include "graphics/pixels.hpp"
#include "graphics/classic_plots.hpp"
#include "graphics/png_reader.hpp"
#include "support/session.hpp"

namespace zorvek {
namespace {

using testing::Pixel;
using testing::pixelsOfColour;
using testing::Session;
using PixelSet = std::set<Pixel>;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// A calculation with the grid above and the given concentrations of the
// output period (grid points 2 to 5) for each run; points 1 and 6 get
// values far outside the ranges, which must not widen them.
void buildCalculation(Zorvek& z, const std::vector<std::vector<double>>& periodValues, double tracer,
                      double headerMin = 0, double headerMax = 10) {
    z.header.tracerCode = tracer;
    z.header.plotConcentrationMin = headerMin;
    z.header.plotConcentrationMax = headerMax;
    z.input.firstOutputIndex = 2;
    z.input.stepCount = 6;
    z.runs.outputTime.reset(6);
    const double times[] = {1990, 2000, 2001, 2002, 2004, 2030};
    for (int j = 1; j <= 6; ++j) z.runs.outputTime(j) = times[j - 1];
    z.runs.runCount = static_cast<int>(periodValues.size());
    for (int r = 1; r <= z.runs.runCount; ++r) {
        Array1<double>& c = z.runs.series(r).concentration;
        c.reset(6);
        c(1) = 99;
        c(6) = -50;
        for (int j = 2; j <= 5; ++j)
            c(j) = periodValues[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(j - 2)];
        z.runs.tValues(r) = 10.0 * r + 0.25;
        z.fit.sigma(r) = r / 8.0;
    }
}

void addObservations(Zorvek& z, int present, const std::vector<std::pair<double, double>>& points) {
    z.observations.observationsPresent = present;
    z.observations.observationCount = static_cast<int>(points.size());
    z.observations.observedTime.reset(static_cast<int>(points.size()));
    z.observations.observedConcentration.reset(static_cast<int>(points.size()));
    for (std::size_t k = 0; k < points.size(); ++k) {
        z.observations.observedTime(static_cast<int>(k + 1)) = points[k].first;
        z.observations.observedConcentration(static_cast<int>(k + 1)) = points[k].second;
    }
}

// The plot as the main routine draws it: exchange file, plot, PNG.
testing::DecodedPng plotAndDecode(Session& s) {
    writePlotExchangeFile(s.z);
    plotConcentrations(s.z);
    return testing::decodePng(s.folder.path() / "ZORV-CON.png");
}

// Draw directly on a surface, with the settings the exchange file carries.
PlotWindow draw(ScreenSurface& screen, Session& s) {
    writePlotExchangeFile(s.z);
    const PlotSettings settings = readPlotExchangeFile(s.z);
    return drawConcentrationPlot(screen, s.z, settings, s.z.runs.outputTime(2), s.z.runs.outputTime(5));
}

// The 21 pixels of an observation dot: columns x - 2 to x + 2, rows y - 2 to
// y + 2, without the corners.
PixelSet dotAt(int x, int y) {
    PixelSet dot;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (std::abs(dx) != 2 || std::abs(dy) != 2) dot.insert({x + dx, y + dy});
    return dot;
}

// Pixels of a colour outside the legend (text columns 63 on, rows 0-11).
PixelSet curvePixels(const ScreenSurface& screen, int colour) {
    PixelSet found;
    for (const Pixel& p : pixelsOfColour(screen, colour))
        if (p.first < 504 || p.second >= 192) found.insert(p);
    return found;
}

PixelSet colourInPng(const testing::DecodedPng& png, int colour) {
    PixelSet found;
    for (int y = 0; y < static_cast<int>(png.height); ++y)
        for (int x = 0; x < static_cast<int>(png.width); ++x)
            if (png.at(x, y) == colour) found.insert({x, y});
    return found;
}

bool colourNear(const testing::DecodedPng& png, int x, int y, int colour) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (png.at(x + dx, y + dy) == colour) return true;
    return false;
}

TEST(ConcentrationPlot, FiveRunsWithObservationsInThePngImage) {
    Session s;
    // Run r is flat at 2r, except run 2, which reaches 20 at 2002 and so
    // widens the concentration range to 0-20.
    buildCalculation(s.z, {{2, 2, 2, 2}, {4, 4, 20, 4}, {6, 6, 6, 6}, {8, 8, 8, 8}, {10, 10, 10, 10}}, 1);
    addObservations(s.z, 1, {{2000, 0}, {2002, 10}, {3000, 1e6}});
    const testing::DecodedPng png = plotAndDecode(s);

    ASSERT_TRUE(png.ok);
    EXPECT_FALSE(s.folder.exists("saveint.tmp"));
    ASSERT_EQ(png.width, 640u);
    ASSERT_EQ(png.height, 480u);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(png.palette[i].red, vgaPalette[i].red) << i;
        EXPECT_EQ(png.palette[i].green, vgaPalette[i].green) << i;
        EXPECT_EQ(png.palette[i].blue, vgaPalette[i].blue) << i;
    }

    // The frame, where no curve, dot or text passes.
    for (Pixel p : {Pixel{99, 100}, Pixel{99, 420}, Pixel{150, 429}, Pixel{588, 429}, Pixel{119, 425}, Pixel{199, 438},
                    Pixel{102, 409}, Pixel{89, 329}})
        EXPECT_EQ(png.at(p.first, p.second), 15) << p.first << ", " << p.second;
    EXPECT_EQ(png.at(589, 429), 0);
    EXPECT_EQ(png.at(99, 439), 0);

    // Legend blocks: text cells (r, 63) and, with observationsPresent 1,
    // (r + 6, 63), filled in the colour of run r.
    for (int r = 1; r <= 5; ++r)
        for (int row : {r, r + 6})
            for (int y = 16 * row; y < 16 * row + 16; ++y)
                for (int x = 504; x < 512; ++x)
                    ASSERT_EQ(png.at(x, y), 8 + r) << "run " << r << " at " << x << ", " << y;

    // Each curve starts at its first point and ends within a pixel of its last.
    const int rows[] = {388, 348, 308, 268, 228};
    for (int r = 1; r <= 5; ++r) {
        const int row = rows[r - 1];
        EXPECT_EQ(png.at(100, row), 8 + r) << "run " << r;
        EXPECT_TRUE(colourNear(png, 500, row, 8 + r)) << "run " << r;
        for (const Pixel& p : colourInPng(png, 8 + r))
            if (p.first < 504) {
                EXPECT_LE(p.first, 501) << "run " << r << " at " << p.first << ", " << p.second;
            }
    }

    // Observation dots over everything: (2000, 0) centred on (100, 429);
    // (2002, 10) at column 300 and row trunc(429 - 200.0000045) = 228; the
    // third lies far off the screen and is dropped.
    PixelSet dots = dotAt(100, 429);
    for (const Pixel& p : dotAt(300, 228)) dots.insert(p);
    EXPECT_EQ(colourInPng(png, 14), dots);
}

TEST(ConcentrationPlot, NothingOfThePlotReachesTheScreenOrTheErrorStream) {
    Session s("y\n");
    buildCalculation(s.z, {{2, 2, 2, 2}}, 1);
    plotAndDecode(s);
    EXPECT_EQ(s.screen.str(), "");
    EXPECT_EQ(s.errors.str(), "");
    EXPECT_EQ(s.keyboard.tellg(), 0);
}

TEST(ConcentrationPlot, LegendAndLabelsInTheirTextCells) {
    Session s;
    buildCalculation(s.z, {{2, 2, 2, 2}, {4, 4, 20, 4}, {6, 6, 6, 6}}, 1);
    addObservations(s.z, 1, {{2001, 3}});
    ScreenSurface screen;
    const PlotWindow w = draw(screen, s);

    EXPECT_EQ(w.xMin, 2000);
    EXPECT_EQ(w.xMax, 2004);
    EXPECT_EQ(w.yMin, 0);
    EXPECT_EQ(w.yMax, 20);
    EXPECT_EQ(screen.cellText(1, 63, 10), "\xDB T1: 10.2");  // 10.25 rounds to even
    EXPECT_EQ(screen.cellText(2, 63, 10), "\xDB T2: 20.2");
    EXPECT_EQ(screen.cellText(3, 63, 10), "\xDB T3: 30.2");
    EXPECT_EQ(screen.cellText(4, 63, 3), "   ");
    EXPECT_EQ(screen.cellText(7, 63, 16), "\xDB SIGMA1: 0.1250");
    EXPECT_EQ(screen.cellText(8, 63, 16), "\xDB SIGMA2: 0.2500");
    EXPECT_EQ(screen.cellText(9, 63, 16), "\xDB SIGMA3: 0.3750");
    EXPECT_EQ(screen.cellText(10, 63, 3), "   ");
    EXPECT_EQ(screen.cellText(1, 0, 6), "20.00 ");
    EXPECT_EQ(screen.cellText(8, 0, 6), "15.00 ");
    EXPECT_EQ(screen.cellText(14, 0, 6), "10.00 ");
    EXPECT_EQ(screen.cellText(20, 0, 5), "5.00 ");
    EXPECT_EQ(screen.cellText(27, 0, 5), "0.00 ");
    EXPECT_EQ(screen.cellText(28, 8, 8), "2000.00 ");
    EXPECT_EQ(screen.cellText(28, 23, 8), "2001.00 ");
    EXPECT_EQ(screen.cellText(28, 35, 8), "2002.00 ");
    EXPECT_EQ(screen.cellText(28, 48, 8), "2003.00 ");
    EXPECT_EQ(screen.cellText(28, 61, 8), "2004.00 ");
}

TEST(ConcentrationPlot, SigmaLinesOnlyWhenTheObservationFlagIsExactlyOne) {
    for (int present : {0, 2, -1}) {
        Session s;
        buildCalculation(s.z, {{2, 2, 2, 2}, {4, 4, 4, 4}}, 1);
        addObservations(s.z, present, {{2002, 5}});
        ScreenSurface screen;
        draw(screen, s);
        EXPECT_EQ(screen.cellText(1, 63, 10), "\xDB T1: 10.2") << present;
        EXPECT_EQ(screen.cellText(7, 63, 16), std::string(16, ' ')) << present;
        EXPECT_EQ(screen.cellText(8, 63, 16), std::string(16, ' ')) << present;
        // The dots do not depend on the flag.
        EXPECT_EQ(pixelsOfColour(screen, 14), dotAt(300, 228)) << present;
    }
}

TEST(ConcentrationPlot, StableIsotopesAreDrawnAsLinesThroughThePixelPositions) {
    // Oxygen-18 (5) and deuterium (2), also as 2.7, whose whole part is 2.
    for (double tracer : {5.0, 2.0, 2.7}) {
        Session s;
        buildCalculation(s.z, {{2.5, 5, 7.5, 5}}, tracer);
        ScreenSurface screen;
        draw(screen, s);
        ScreenSurface expected;
        drawLine(expected, 100, 328, 200, 228, 9);
        drawLine(expected, 200, 228, 300, 128, 9);
        drawLine(expected, 300, 128, 500, 228, 9);
        EXPECT_EQ(curvePixels(screen, 9), curvePixels(expected, 9)) << tracer;
    }
}

TEST(ConcentrationPlot, OtherTracersAreDrawnAsSmoothedCurves) {
    // Helium/tritium (71) and carbon-14 (3): a B-spline, not the polyline.
    for (double tracer : {71.0, 3.0}) {
        Session s;
        buildCalculation(s.z, {{2.5, 5, 7.5, 5}}, tracer);
        ScreenSurface screen;
        draw(screen, s);
        const PixelSet curve = curvePixels(screen, 9);
        EXPECT_EQ(screen.pixel(100, 328), 9);
        // The polyline would pass its corner at (300, 128); the smoothed curve stays below it.
        for (const Pixel& p : curve) EXPECT_GT(p.second, 140) << tracer << ": " << p.first << ", " << p.second;
    }
}

TEST(ConcentrationPlot, ARunCountOfZeroLeavesTheScreenBlack) {
    Session s;
    buildCalculation(s.z, {}, 1);
    addObservations(s.z, 1, {{2002, 5}});
    const testing::DecodedPng png = plotAndDecode(s);
    ASSERT_TRUE(png.ok);
    EXPECT_TRUE(colourInPng(png, 0).size() == 640u * 480u);
    EXPECT_FALSE(s.folder.exists("saveint.tmp"));
}

TEST(ConcentrationPlot, LaterFramesLieOverEarlierCurvesAndTheLastCurveOverTheFrame) {
    // Both runs lie on the horizontal axis (concentration 0): run 1 is drawn
    // first and covered by the frame drawn before run 2, which stays on top.
    Session s;
    buildCalculation(s.z, {{0, 0, 0, 0}, {0, 0, 0, 0}}, 5);
    ScreenSurface screen;
    draw(screen, s);
    EXPECT_TRUE(curvePixels(screen, 9).empty());
    EXPECT_EQ(screen.pixel(100, 429), 10);
    EXPECT_EQ(screen.pixel(499, 429), 10);
    EXPECT_EQ(screen.pixel(500, 429), 15);  // the end pixel of the last line is never set
}

TEST(ConcentrationPlot, NonFiniteValuesWidenNoRangeAndAreLeftOutOfTheCurve) {
    // An infinite and an undefined value in the output period: the range
    // stays at the header's 0-10 and the line joins the finite points.
    Session s;
    buildCalculation(s.z, {{2.5, infinity, notANumber, 5}}, 5);
    ScreenSurface screen;
    const PlotWindow w = draw(screen, s);
    EXPECT_EQ(w.yMax, 10);
    ScreenSurface expected;
    drawLine(expected, 100, 328, 500, 228, 9);
    EXPECT_EQ(curvePixels(screen, 9), curvePixels(expected, 9));
}

TEST(ConcentrationPlot, ASinglePlottedTimeWidensTheTimeRangeToOneUnit) {
    Session s;
    buildCalculation(s.z, {{5, 5, 5, 5}}, 1);
    s.z.input.stepCount = 3;  // output period: grid point 2 alone
    addObservations(s.z, 0, {{2000.5, 5}});
    ScreenSurface screen;
    writePlotExchangeFile(s.z);
    const PlotWindow w =
        drawConcentrationPlot(screen, s.z, readPlotExchangeFile(s.z), s.z.runs.outputTime(2), s.z.runs.outputTime(2));
    EXPECT_EQ(w.xMin, 2000);
    EXPECT_EQ(w.xMax, 2001);
    EXPECT_EQ(screen.cellText(28, 61, 7), "2001.00");
    EXPECT_TRUE(curvePixels(screen, 9).empty());  // one point makes no curve
    // 0.5 of a one-unit range: column trunc(200.0000045) + 100, row trunc(429 - 200.0000045).
    EXPECT_EQ(pixelsOfColour(screen, 14), dotAt(300, 228));
}

TEST(ConcentrationPlot, AFlatCurveOnAFlatHeaderRangeWidensTheConcentrationRange) {
    Session s;
    buildCalculation(s.z, {{5, 5, 5, 5}}, 5, 5, 5);
    ScreenSurface screen;
    const PlotWindow w = draw(screen, s);
    EXPECT_EQ(w.yMin, 5);
    EXPECT_EQ(w.yMax, 6);
    EXPECT_EQ(screen.cellText(1, 0, 4), "6.00");
    EXPECT_EQ(screen.cellText(27, 0, 4), "5.00");
    // The curve lies on the lower end of the range, the horizontal axis.
    EXPECT_EQ(screen.pixel(300, 429), 9);
}

TEST(ConcentrationPlot, AnEmptyOutputPeriodDrawsTheFrameButNoCurve) {
    Session s;
    buildCalculation(s.z, {{5, 5, 5, 5}}, 1);
    s.z.input.stepCount = 2;  // first output index 2: no grid point is plotted
    ScreenSurface screen;
    writePlotExchangeFile(s.z);
    drawConcentrationPlot(screen, s.z, readPlotExchangeFile(s.z), s.z.runs.outputTime(2), s.z.runs.outputTime(1));
    EXPECT_TRUE(curvePixels(screen, 9).empty());
    EXPECT_EQ(screen.pixel(99, 0), 15);
}

TEST(ConcentrationPlot, APeriodOfTwoThousandPointsIsDrawnToItsEnd) {
    Session s;
    const int n = 2000;
    s.z.header.tracerCode = 5;
    s.z.header.plotConcentrationMax = 10;
    s.z.input.firstOutputIndex = 1;
    s.z.input.stepCount = n + 1;
    s.z.runs.outputTime.reset(n + 1);
    s.z.runs.series(1).concentration.reset(n + 1);
    for (int j = 1; j <= n + 1; ++j) {
        s.z.runs.outputTime(j) = j;
        s.z.runs.series(1).concentration(j) = 5;
    }
    s.z.runs.runCount = 1;
    ScreenSurface screen;
    writePlotExchangeFile(s.z);
    drawConcentrationPlot(screen, s.z, readPlotExchangeFile(s.z), 1, n);
    // Concentration 5 of 0-10 lies on row 228; the lines run from column 100
    // to the last point at 500, whose pixel is the end of the last line.
    PixelSet expected;
    for (int x = 100; x <= 499; ++x) expected.insert({x, 228});
    EXPECT_EQ(curvePixels(screen, 9), expected);
}

}  // namespace
}  // namespace zorvek
