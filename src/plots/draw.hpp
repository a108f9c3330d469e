// The drawing of a whole figure onto any cairo surface: the one code path
// behind both the PNG and the SVG file.
#pragma once

#include <cairo.h>

#include <vector>

#include "plots/axis.hpp"
#include "plots/figure.hpp"
#include "plots/panel.hpp"

namespace zorvek::plots {

// The cells of the panels: the figure title on top, then a grid of
// figure.columns columns, filled row by row.
std::vector<Rect> panelCells(cairo_t* cr, const Figure& figure);

// The margins of each panel widened to the widest of its grid column (left,
// right) and row (top, bottom), so that the frames of a grid line up.
std::vector<Margins> alignedMargins(cairo_t* cr, const Figure& figure, const std::vector<Rect>& cells);

// Draw the figure in pt (the caller scales to pixels); rasterScale is the
// pixels per pt of the output, for the parts drawn as images.
void drawFigure(cairo_t* cr, const Figure& figure, double rasterScale);

}  // namespace zorvek::plots
