// Parts of a figure drawn as a picture: a hundred thousand posterior samples
// or the cells of an objective map would make a vector file of megabytes that
// a viewer draws slowly; as one image at the output's resolution they stay
// small and look the same.
#pragma once

#include <cairo.h>

#include <functional>
#include <vector>

#include "plots/axis.hpp"
#include "plots/figure.hpp"
#include "plots/series.hpp"

namespace zorvek::plots {

// Draw into an image covering area at pixelsPerPt, in the page's own
// coordinates, then paste the image onto cr over the same area.
void drawAsImage(cairo_t* cr, const Rect& area, double pixelsPerPt, const std::function<void(cairo_t*)>& draw);

// Round dots of radius [pt] at the page points, colour with opacity alpha,
// each laid over the ones before (so that density shows), as one image.
// Written straight into the pixels: a path per dot would take a thousand
// times longer for a posterior sample.
void drawDotsAsImage(cairo_t* cr, const Rect& area, double pixelsPerPt, const std::vector<Point>& dots, double radius,
                     Colour colour, double alpha);

}  // namespace zorvek::plots
