#include "graphics/plots.hpp"

#include "graphics/concentration_plot.hpp"
#include "graphics/distribution_plot.hpp"
#include "graphics/exchange_file.hpp"
#include "graphics/plot_display.hpp"
#include "graphics/screen_surface.hpp"

namespace zorvek {

namespace {

// outputTime(j), or 0 when the axis has no such index.
double outputTimeAt(const Zorvek& z, int j) {
    return (j >= 1 && j <= z.runs.outputTime.size()) ? z.runs.outputTime(j) : 0;
}

}  // namespace

void plotConcentrations(Zorvek& z) {
    // Ends of the output period's time axis.
    const double timeAxisStart = outputTimeAt(z, z.input.firstOutputIndex);
    const double timeAxisEnd = outputTimeAt(z, z.input.stepCount - 1);

    // The whole-number settings come through the exchange file, which is gone before anything is drawn.
    const PlotSettings settings = readPlotExchangeFile(z);

    ScreenSurface screen;
    drawConcentrationPlot(screen, z, settings, timeAxisStart, timeAxisEnd);
    presentPlot(z, screen, concentrationPlotFile, "concentration plot");
}

void plotTransitTimeDistribution(Zorvek& z) {
    ScreenSurface screen;
    drawTransitTimeDistribution(screen, z);
    presentPlot(z, screen, distributionPlotFile, "transit time distribution");
}

}  // namespace zorvek
