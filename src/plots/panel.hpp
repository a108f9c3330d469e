// One panel of a figure: frame, axes with ticks and titles, the colour map,
// the series, reference lines, legend and colour bar, laid out in its cell.
#pragma once

#include <cairo.h>

#include "plots/axis.hpp"
#include "plots/figure.hpp"

namespace zorvek::plots {

// Where a panel's frame and axes ended up in its cell (for tests and callers
// that annotate a figure).
struct PanelLayout {
    Rect frame;
    Axis x, y;
};

// Space [pt] between the cell's edges and the frame, for the tick labels,
// titles, colour bar and a legend beside the frame.
struct Margins {
    double left = 0, right = 0, top = 0, bottom = 0;
};

// The margins the panel needs in cell (cr measures texts).
Margins panelMargins(cairo_t* cr, const Panel& panel, const Rect& cell);

// Compute the layout of the panel in cell without drawing; aligned: margins
// to widen its own to (those of its grid row and column), or null.
PanelLayout layoutPanel(cairo_t* cr, const Panel& panel, const Rect& cell, const Margins* aligned = nullptr);

// Draw the panel into cell; rasterScale is the pixels per pt of the output
// (for the dense scatter layers). A panel with nothing in it leaves the cell blank.
void drawPanel(cairo_t* cr, const Panel& panel, const Rect& cell, double rasterScale, const Margins* aligned = nullptr);

// True when the panel has anything to draw (a blank cell of a corner plot has not).
bool hasContent(const Panel& panel);

}  // namespace zorvek::plots
