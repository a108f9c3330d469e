// The colours of the figures: the series palette (declared in figure.hpp) and
// the sequential colour scale of the colour maps.
#pragma once

#include "plots/figure.hpp"

namespace zorvek::plots {

// The colour at t in [0, 1] of viridis (van der Walt & Smith 2015), a scale
// of increasing lightness that reads in grey and with colour-vision
// deficiencies; t is clamped.
Colour colourScale(double t);

// Number and colour of the stops of colourScale, for a gradient of the colour bar.
int colourScaleStops();
Colour colourScaleStop(int i);

}  // namespace zorvek::plots
