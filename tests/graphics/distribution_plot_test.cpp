// The transit-time distribution plot of the weighting-function table.
#include "models/model_table.hpp"
#include "graphics/distribution_plot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "graphics/pixels.hpp"
#include "graphics/classic_plots.hpp"
#include "graphics/png_reader.hpp"
#include "support/session.hpp"

namespace zorvek {
namespace {

using testing::Pixel;
using testing::pixelsOfColour;
using testing::Session;

// The table at u = 0, 0.02, ..., 4 with g(u), for mean transit time T.
void buildTable(Zorvek& z, double meanTransitTime, double model, const std::function<double(double)>& g) {
    z.runs.runCount = 2;
    z.runs.tValues(1) = 99;
    z.runs.tValues(2) = meanTransitTime;
    z.params.model = *modelFromNumber(model);
    for (int k = 1; k <= 201; ++k) {
        z.table.u(k) = (k - 1) * 0.02;
        z.table.g(k) = g(z.table.u(k));
    }
}

TEST(TransitTimeDistributionPlot, ExponentialModelOnAnAxisUpToOne) {
    // T = 10: g = 0.1 exp(-t/T) runs from 0.1 down to 0.1 exp(-4) = 0.00183;
    // a maximum below 0.5 puts the top of the axis at 1.
    Session s;
    buildTable(s.z, 10, 0, [](double u) { return 0.1 * std::exp(-u); });
    s.z.params.eta = 1;
    ScreenSurface screen;
    const PlotWindow w = drawTransitTimeDistribution(screen, s.z);

    EXPECT_EQ(w.yMax, 1);
    EXPECT_EQ(w.yMin, 0.1 * std::exp(-4.0));
    EXPECT_EQ(w.xMin, 0);
    EXPECT_EQ(w.xMax, 4);
    EXPECT_EQ(screen.cellText(0, 23, 34), "TRANSIT TIME DISTRIBUTION FUNCTION");
    EXPECT_EQ(screen.cellText(3, 65, 12), "T = 10.0000 ");
    EXPECT_EQ(screen.cellText(6, 65, 15), "EPM : ETA=1.000");
    EXPECT_EQ(screen.cellText(1, 0, 5), "1.00 ");
    EXPECT_EQ(screen.cellText(8, 0, 5), "0.75 ");
    EXPECT_EQ(screen.cellText(14, 0, 5), "0.50 ");
    EXPECT_EQ(screen.cellText(20, 0, 5), "0.25 ");
    EXPECT_EQ(screen.cellText(27, 0, 5), "0.00 ");
    EXPECT_EQ(screen.cellText(28, 8, 5), "0.00 ");
    EXPECT_EQ(screen.cellText(28, 23, 5), "1.00 ");
    EXPECT_EQ(screen.cellText(28, 35, 5), "2.00 ");
    EXPECT_EQ(screen.cellText(28, 48, 5), "3.00 ");
    EXPECT_EQ(screen.cellText(28, 61, 5), "4.00 ");
    EXPECT_EQ(screen.cellText(27, 72, 5), "[t/T]");
    EXPECT_EQ(screen.cellText(0, 6, 6), "[g(t)]");

    // g = 0.1 lies 0.0981684 / (0.9981684 x 0.0025) = 39.34 scaled units up:
    // row 389. The curve stays in the lowest tenth of the plot.
    EXPECT_EQ(screen.pixel(100, 389), 12);
    for (const Pixel& p : pixelsOfColour(screen, 12)) {
        EXPECT_GE(p.second, 389) << p.first << ", " << p.second;
        EXPECT_GE(p.first, 100);
        EXPECT_LE(p.first, 499);  // the last point, at column 500, is the end of the last line
    }
}

TEST(TransitTimeDistributionPlot, PistonFlowIsOneSpikeAtTOverTEqualToOne) {
    Session s;
    buildTable(s.z, 10, 2, [](double u) { return u == 1.0 ? 10000.0 : 0.0; });
    ScreenSurface screen;
    const PlotWindow w = drawTransitTimeDistribution(screen, s.z);
    EXPECT_EQ(w.yMax, 10000);
    EXPECT_EQ(screen.cellText(1, 0, 8), "10000.00");
    EXPECT_EQ(screen.cellText(6, 65, 15), std::string(15, ' '));  // no model line for piston flow

    // u = 0.98, 1, 1.02 fall on the columns 198, 200, 202; the top of the
    // spike, 10000, on row trunc(429 - 400.0000089) = 28, set by the line down.
    EXPECT_EQ(screen.pixel(200, 28), 12);
    for (const Pixel& p : pixelsOfColour(screen, 12)) {
        if (p.second < 429) {
            EXPECT_GE(p.first, 198) << p.first << ", " << p.second;
            EXPECT_LE(p.first, 202) << p.first << ", " << p.second;
        }
    }
    // Along g = 0 the curve lies over the horizontal axis.
    EXPECT_EQ(screen.pixel(150, 429), 12);
    EXPECT_EQ(screen.pixel(499, 429), 12);
    EXPECT_EQ(screen.pixel(500, 429), 15);
}

TEST(TransitTimeDistributionPlot, TheTopOfTheAxisFollowsTheMaximum) {
    struct Case {
        double model, eta, pd, level;
        std::string top, modelLine;
    };
    // Linear model, ETA = 1: g = 1/(2T) up to t/T = 2. T = 1 gives 0.5, kept;
    // T = 2 gives 0.25, below 0.5, so the axis ends at 1. A flat table at 2
    // ends at trunc(2) + 1 = 3.
    const std::vector<Case> cases = {
        {3, 1, 0, 0.5, "0.50", "LPM : ETA=1.000"},
        {3, 1, 0, 0.25, "1.00", "LPM : ETA=1.000"},
        {1, 0, 0.1, -1, "3.00", "DM : D/vx=0.100"},
    };
    for (const Case& c : cases) {
        Session s;
        const double level = c.level;
        if (level > 0)
            buildTable(s.z, 1 / (2 * level), c.model, [level](double u) { return u <= 2 ? level : 0.0; });
        else
            buildTable(s.z, 5, c.model, [](double) { return 2.0; });
        s.z.params.eta = c.eta;
        s.z.params.pd = c.pd;
        ScreenSurface screen;
        drawTransitTimeDistribution(screen, s.z);
        EXPECT_EQ(screen.cellText(1, 0, 4), c.top) << c.modelLine << " " << c.level;
        EXPECT_EQ(screen.cellText(6, 65, 15), c.modelLine);
    }
}

TEST(TransitTimeDistributionPlot, IsSavedAsTheTransitTimePng) {
    Session s("y\n");
    buildTable(s.z, 10, 0, [](double u) { return 0.1 * std::exp(-u); });
    plotTransitTimeDistribution(s.z);
    const testing::DecodedPng png = testing::decodePng(s.folder.path() / "ZORV-TTD.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png.at(100, 389), 12);
    EXPECT_EQ(png.at(99, 200), 15);
    EXPECT_EQ(s.screen.str(), "");
    EXPECT_EQ(s.errors.str(), "");
    EXPECT_EQ(s.keyboard.tellg(), 0);
}

}  // namespace
}  // namespace zorvek
