// Drawing primitives of the plots and the frame both plots share.
//
// Coordinates are pixel columns x (0 at the left) and rows y (0 at the top)
// of the 640 x 480 screen. A plot maps its value ranges onto a square of 400
// x 400 scaled units; scaled value s of the horizontal quantity lies at
// column trunc(s + 100), scaled value s of the vertical quantity at row
// trunc(429 - s): the plotting area spans columns 100-500 and rows 29-429.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

#include "graphics/screen_surface.hpp"
#include "models/kernels/point_sums.hpp"

namespace zorvek {

// Scale factor of a value range: a range maps onto 400 scaled units. The
// factor is the single-precision 0.0025 widened (0.0024999999441206455), so
// the upper end of a range scales to a little more than 400 and lands on
// column 500.
inline constexpr double rangeScaleFactor = 0.0025f;

// Value ranges of the two axes of a plot and their scale factors.
struct PlotWindow {
    double xMin = 0, xMax = 0;  // horizontal range
    double yMin = 0, yMax = 0;  // vertical range
    double xScale = 0;          // (xMax - xMin) x 0.0025: value units per scaled unit
    double yScale = 0;          // (yMax - yMin) x 0.0025
};

// xScale and yScale from the ranges.
void computeScales(PlotWindow& w);
// computeScales, after giving a range of width 0 (whose scale factor would be
// 0) the upper end min + 1.
void widenEmptyRanges(PlotWindow& w);
// Scaled value of v in the range starting at min with scale factor scale.
// A zero scale has no scaled values: the result is NaN.
double scaledValue(double v, double min, double scale);

// trunc(v) as a 16-bit signed integer: cut toward zero, values beyond the
// 16-bit range held at its ends. NaN gives 0; the plots never pass it.
// Written without branches (held at the ends, NaN taken as 0, then cut by
// the conversion), so that a loop of them runs in vector lanes.
using kernels::trunc16;

// Pixel column of a scaled horizontal value, pixel row of a scaled vertical value.
inline std::int16_t pixelColumn(double sx) { return trunc16(sx + 100); }
inline std::int16_t pixelRow(double sy) { return trunc16(429 - sy); }

// Straight line from (x1, y1) towards (x2, y2); the end pixel is not set.
void drawLine(ScreenSurface& s, int x1, int y1, int x2, int y2, int colour);

// What the curves of one number of steps per segment share: the weights of
// each t and the points of the flat segments met so far.
class SplineSteps {
public:
    explicit SplineSteps(int steps);
    ~SplineSteps();
    SplineSteps(SplineSteps&&) noexcept;
    SplineSteps& operator=(SplineSteps&&) noexcept;
    int steps() const { return steps_; }

private:
    friend void drawSpline(ScreenSurface& s, SplineSteps& spline, int colour, int count, std::span<const double> xs,
                           std::span<const double> ys);
    struct Tables;
    int steps_;
    std::unique_ptr<Tables> tables_;
};

// Smoothed curve through count scaled points (uniform cubic B-spline,
// evaluated at steps + 1 values of t per segment). Fewer than 3 points draw nothing.
void drawSpline(ScreenSurface& s, int steps, int colour, int count, std::span<const double> xs,
                std::span<const double> ys);
// The same with the tables of spline, kept for the next curve.
void drawSpline(ScreenSurface& s, SplineSteps& spline, int colour, int count, std::span<const double> xs,
                std::span<const double> ys);

// Axes and tick marks, in colour 15.
void drawPlotFrame(ScreenSurface& s);
// The ten numeric labels of the axes.
void drawAxisLabels(ScreenSurface& s, const PlotWindow& w);

}  // namespace zorvek
