// The concentration plot: the outflow concentration of every run against
// time, the observations as yellow dots, a legend with T (and SIGMA) of each
// run, and the labelled axes.
#pragma once

#include "graphics/primitives.hpp"
#include "graphics/screen_surface.hpp"
#include "state/session.hpp"

namespace zorvek {

inline constexpr const char* concentrationPlotFile = "ZORV-CON.png";

// Draw the plot of the calculation in z on a cleared surface, with the
// settings read from the exchange file and the ends of the output period's
// time axis. Returns the value ranges of the axes.
//
// Values that are not finite (an infinite helium/tritium ratio, say) widen
// no range and are left out of their curve, which joins the finite points on
// either side; an observation whose scaled position is not finite is not
// drawn. A range of width 0 (one plotted time, or every concentration equal
// to both header values) is widened to one unit above its lower end.
PlotWindow drawConcentrationPlot(ScreenSurface& s, const Zorvek& z, const PlotSettings& settings, double timeAxisStart,
                                 double timeAxisEnd);

}  // namespace zorvek
