// Drawing of the data series of a panel in each of their styles, and the
// page points they cover (where a legend must not go).
#pragma once

#include <cairo.h>

#include <vector>

#include "plots/axis.hpp"
#include "plots/figure.hpp"

namespace zorvek::plots {

struct Point {
    double x = 0, y = 0;
};

// Draw the series in the frame (the caller clips to it). Scatter dots are
// drawn as one image of rasterScale pixels per pt (see raster.hpp).
void drawSeries(cairo_t* cr, const Series& series, const Axis& x, const Axis& y, const Rect& frame, double rasterScale);

// Append the page points where the series puts ink (lines sampled every 2 pt).
void addInk(const Series& series, const Axis& x, const Axis& y, std::vector<Point>& ink);

// A small sample of the series' style for its legend entry, centred at (cx, cy)
// and width wide.
void drawLegendSample(cairo_t* cr, const Series& series, double cx, double cy, double width);

// Append points every 2 pt along the segment from a to b.
void sampleSegment(Point a, Point b, std::vector<Point>& ink);

// Dash pattern of dashed lines (on) or none (off).
void setDash(cairo_t* cr, bool dashed);

// Points of a polyline as page coordinates, split where a value cannot be
// shown (non-finite, or not positive on a log axis).
std::vector<std::vector<Point>> polylineRuns(const std::vector<double>& xs, const std::vector<double>& ys,
                                             const Axis& x, const Axis& y);

}  // namespace zorvek::plots
