#include "graphics/plots.hpp"

#include <cstdint>
#include <vector>

#include "graphics/concentration_plot.hpp"
#include "graphics/distribution_plot.hpp"
#include "graphics/exchange_file.hpp"
#include "graphics/plot_display.hpp"
#include "graphics/png_file.hpp"
#include "graphics/screen_surface.hpp"

namespace zorvek {

namespace {

// outputTime(j), or 0 when the axis has no such index.
double outputTimeAt(const Zorvek& z, int j) {
    return (j >= 1 && j <= z.runs.outputTime.size()) ? z.runs.outputTime(j) : 0;
}

bool sameSettings(const PlotSettings& a, const PlotSettings& b) {
    return a.observationsPresent == b.observationsPresent && a.stepCount == b.stepCount &&
           a.firstOutputIndex == b.firstOutputIndex && a.runCount == b.runCount &&
           a.observationCount == b.observationCount && a.tracerCode == b.tracerCode;
}

}  // namespace

struct ConcentrationPlotAhead::Drawn {
    PlotSettings settings;
    double timeAxisStart = 0, timeAxisEnd = 0;
    ScreenSurface screen;
    std::vector<std::uint8_t> png;
};

ConcentrationPlotAhead::ConcentrationPlotAhead() = default;
ConcentrationPlotAhead::ConcentrationPlotAhead(ConcentrationPlotAhead&&) noexcept = default;
ConcentrationPlotAhead& ConcentrationPlotAhead::operator=(ConcentrationPlotAhead&&) noexcept = default;
ConcentrationPlotAhead::~ConcentrationPlotAhead() {
    if (drawn_.valid()) drawn_.wait();
}

ConcentrationPlotAhead::ConcentrationPlotAhead(const Zorvek& z) {
    // The records the plot reads, copied: the thread shares nothing with
    // the writers.
    auto records = std::make_unique<Zorvek>();
    records->header = z.header;
    records->input = z.input;
    records->observations = z.observations;
    records->runs = z.runs;
    records->fit = z.fit;
    const PlotSettings settings = plotSettingsOf(plotExchangeText(z));
    drawn_ = std::async(std::launch::async, [records = std::move(records), settings] {
        auto drawn = std::make_unique<Drawn>();
        drawn->settings = settings;
        drawn->timeAxisStart = outputTimeAt(*records, records->input.firstOutputIndex);
        drawn->timeAxisEnd = outputTimeAt(*records, records->input.stepCount - 1);
        drawConcentrationPlot(drawn->screen, *records, settings, drawn->timeAxisStart, drawn->timeAxisEnd);
        drawn->png = encodePalettePng(drawn->screen);
        return drawn;
    });
}

void plotConcentrations(Zorvek& z, ConcentrationPlotAhead* ahead) {
    // Ends of the output period's time axis.
    const double timeAxisStart = outputTimeAt(z, z.input.firstOutputIndex);
    const double timeAxisEnd = outputTimeAt(z, z.input.stepCount - 1);

    // The whole-number settings come through the exchange file, which is gone before anything is drawn.
    const PlotSettings settings = readPlotExchangeFile(z);

    if (ahead != nullptr && ahead->drawn_.valid()) {
        std::unique_ptr<ConcentrationPlotAhead::Drawn> drawn;
        try {
            drawn = ahead->drawn_.get();
        } catch (const std::exception&) {
            drawn = nullptr;  // drawn again below, where a failure is reported
        }
        if (drawn && sameSettings(drawn->settings, settings) && drawn->timeAxisStart == timeAxisStart &&
            drawn->timeAxisEnd == timeAxisEnd) {
            presentPlot(z, drawn->screen, concentrationPlotFile, "concentration plot", &drawn->png);
            return;
        }
    }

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
