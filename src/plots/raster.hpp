// Parts of a figure drawn as a picture: a hundred thousand posterior samples
// or the cells of an objective map would make a vector file of megabytes that
// a viewer draws slowly; as one image at the output's resolution they stay
// small and look the same.
#pragma once

#include <cairo.h>

#include <cmath>
#include <functional>

#include "plots/axis.hpp"

namespace zorvek::plots {

// Draw into an image covering area at pixelsPerPt, in the page's own
// coordinates, then paste the image onto cr over the same area.
void drawAsImage(cairo_t* cr, const Rect& area, double pixelsPerPt, const std::function<void(cairo_t*)>& draw);

}  // namespace zorvek::plots
