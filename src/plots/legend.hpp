// The legend of a panel: one entry per labelled series, placed in a corner
// (or at the middle of the top or bottom) of the frame where there are no
// data, or beside the frame when there is no such place.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "plots/axis.hpp"
#include "plots/figure.hpp"
#include "plots/series.hpp"

namespace zorvek::plots {

// Size of the legend box [pt]; zero when no series has a label.
struct LegendSize {
    double width = 0, height = 0;
    bool empty() const { return width == 0; }
};
LegendSize measureLegend(cairo_t* cr, const Panel& panel);

// The texts of the legend's entries in order: each labelled series, then the
// colour map's masked cells (when any is masked) and its contour.
std::vector<std::string> legendTexts(const Panel& panel);

// Top-left corner of the legend inside the frame: the first of the places
// top right, top left, bottom right, bottom left, top centre, bottom centre
// with no ink under it. False (and corner set to the least covered) when
// every place has ink.
bool freeCorner(const Rect& frame, LegendSize size, const std::vector<Point>& ink, Point& corner);

void drawLegend(cairo_t* cr, const Panel& panel, Point topLeft);

}  // namespace zorvek::plots
