#include "graphics/classic_plots.hpp"

#include <cstdint>
#include <cstring>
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

namespace {

// What the transit-time plot is drawn from (drawTransitTimeDistribution).
struct TransitTimeInputs {
    std::vector<double> u, g;
    int runCount = 0;
    double meanTransitTime = 0;
    Model model = Model::ExponentialPiston;
    double eta = 0, pd = 0;
};

TransitTimeInputs transitTimeInputs(const Zorvek& z) {
    TransitTimeInputs in;
    in.u = z.table.u.raw();
    in.g = z.table.g.raw();
    in.runCount = z.runs.runCount;
    in.meanTransitTime =
        (z.runs.runCount >= 1 && z.runs.runCount <= z.runs.tValues.size()) ? z.runs.tValues(z.runs.runCount) : 0;
    in.model = z.params.model;
    in.eta = z.params.eta;
    in.pd = z.params.pd;
    return in;
}

// Equal to the last bit (NaN included).
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameInputs(const TransitTimeInputs& a, const TransitTimeInputs& b) {
    return sameBits(a.u, b.u) && sameBits(a.g, b.g) && a.runCount == b.runCount &&
           sameBits(a.meanTransitTime, b.meanTransitTime) && a.model == b.model && sameBits(a.eta, b.eta) &&
           sameBits(a.pd, b.pd);
}

}  // namespace

struct TransitTimePlotAhead::Drawn {
    TransitTimeInputs inputs;
    ScreenSurface screen;
    std::vector<std::uint8_t> png;
};

TransitTimePlotAhead::TransitTimePlotAhead() = default;
TransitTimePlotAhead::TransitTimePlotAhead(TransitTimePlotAhead&&) noexcept = default;
TransitTimePlotAhead& TransitTimePlotAhead::operator=(TransitTimePlotAhead&&) noexcept = default;
TransitTimePlotAhead::~TransitTimePlotAhead() {
    if (drawn_.valid()) drawn_.wait();
}

TransitTimePlotAhead::TransitTimePlotAhead(std::unique_ptr<Zorvek> records) {
    drawn_ = std::async(std::launch::async, [records = std::move(records)] {
        auto drawn = std::make_unique<Drawn>();
        drawn->inputs = transitTimeInputs(*records);
        drawTransitTimeDistribution(drawn->screen, *records);
        drawn->png = encodePalettePng(drawn->screen);
        return drawn;
    });
}

void plotTransitTimeDistribution(Zorvek& z, TransitTimePlotAhead* ahead) {
    if (ahead != nullptr && ahead->drawn_.valid()) {
        std::unique_ptr<TransitTimePlotAhead::Drawn> drawn;
        try {
            drawn = ahead->drawn_.get();
        } catch (const std::exception&) {
            drawn = nullptr;  // drawn again below, where a failure is reported
        }
        if (drawn && sameInputs(drawn->inputs, transitTimeInputs(z))) {
            presentPlot(z, drawn->screen, distributionPlotFile, "transit time distribution", &drawn->png);
            return;
        }
    }
    ScreenSurface screen;
    drawTransitTimeDistribution(screen, z);
    presentPlot(z, screen, distributionPlotFile, "transit time distribution");
}

}  // namespace zorvek
