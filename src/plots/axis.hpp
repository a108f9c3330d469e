// The mapping of one axis from data values to page coordinates, and the
// range an axis spans for the data of a panel.
#pragma once

#include "plots/figure.hpp"

namespace zorvek::plots {

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool contains(double px, double py) const { return px >= x && px <= right() && py >= y && py <= bottom(); }
};

struct Axis {
    double lo = 0, hi = 1;  // data values at the two ends
    bool logarithmic = false;
    double from = 0, to = 1;  // page coordinates [pt] of lo and hi

    // A value the axis can show: finite, and positive on a log axis.
    bool accepts(double v) const;
    // Page coordinate of v (extrapolated beyond the ends).
    double map(double v) const;
};

// The smallest and largest finite values seen (positive ones only for a log axis).
struct Extent {
    double lo = 0, hi = 0;
    bool empty = true;
    bool zeroFloor = false;  // histograms stand on zero: no margin below it
    void add(double v, bool logarithmic);
};

// Data extents of a panel: every series, the reference lines, the colour map
// (its cells reach half a grid step beyond the outer points) and, for
// histograms, the zero they stand on.
Extent xExtent(const Panel& panel);
Extent yExtent(const Panel& panel);

// The range an axis spans: the fixed limits where given, else the extent with
// a margin of 4 % (none for a colour map, which fills the frame); a single
// value or none gets a range around it.
void chooseRange(Axis& axis, const Extent& extent, double fixedMin, double fixedMax, bool pad);

// Edges of the cells around the grid points g (size g + 1): halfway between
// neighbours, in log space on a log axis.
std::vector<double> cellEdges(const std::vector<double>& g, bool logarithmic);

}  // namespace zorvek::plots
