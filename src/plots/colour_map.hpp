// The colour map of a panel (values on a grid as coloured cells) and its
// colour bar.
#pragma once

#include <cairo.h>

#include <vector>

#include "plots/axis.hpp"
#include "plots/figure.hpp"
#include "plots/series.hpp"

namespace zorvek::plots {

// True when the grid and its values agree in size (at least 2 x 2).
bool drawable(const ColourMap& map);

// The range of the finite values (positive ones on a log scale); the bar and
// the cells share it.
struct ZScale {
    double lo = 0, hi = 1;
    bool logarithmic = false;
    bool empty = true;
    // Position 0..1 of z on the scale; NaN when z is not shown (left blank).
    double fraction(double z) const;
};
ZScale zScale(const ColourMap& map);

// Fill the cells of the map around its grid points inside the frame, as one
// image of rasterScale pixels per pt (see raster.hpp).
void drawColourMap(cairo_t* cr, const ColourMap& map, const Axis& x, const Axis& y, const ZScale& scale,
                   const Rect& frame, double rasterScale);

// True when cell k of the map is masked.
bool isMasked(const ColourMap& map, std::size_t k);

// The pieces of the contour line of level through the grid points (page
// coordinates; masked and non-finite points take no part).
std::vector<std::vector<Point>> contourSegments(const ColourMap& map, double level, const Axis& x, const Axis& y);

// Draw every contour level of the map (the caller clips to the frame).
void drawContours(cairo_t* cr, const ColourMap& map, const Axis& x, const Axis& y);

// Diagonal hatching across area (masked cells, their legend sample).
void drawHatching(cairo_t* cr, const Rect& area);

// Colours of masked cells and of their hatching.
inline constexpr Colour maskColour{0.85, 0.85, 0.85};
inline constexpr Colour hatchColour{0.45, 0.45, 0.45};

// Width [pt] the colour bar with its tick labels and title needs right of the frame.
double colourBarSpace(cairo_t* cr, const ColourMap& map, const ZScale& scale, double frameHeight);

// Draw the bar beside frame, from its bottom (lowest value) to its top.
void drawColourBar(cairo_t* cr, const ColourMap& map, const ZScale& scale, const Rect& frame);

}  // namespace zorvek::plots
