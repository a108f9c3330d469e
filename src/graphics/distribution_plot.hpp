// The transit-time distribution plot: the weighting function g of the
// model in force against t/T, for the mean transit time of the last run.
#pragma once

#include "graphics/primitives.hpp"
#include "graphics/screen_surface.hpp"
#include "state/session.hpp"

namespace zorvek {

inline constexpr const char* distributionPlotFile = "ZORV-TTD.png";

// Draw the plot of z.table on a cleared surface; returns its value ranges.
// Values of the table that are not finite widen no range and the lines that
// touch them are not drawn.
PlotWindow drawTransitTimeDistribution(ScreenSurface& s, const Zorvek& z);

}  // namespace zorvek
