#include "graphics/distribution_plot.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "models/model_table.hpp"
#include "text/text_format.hpp"

namespace zorvek {

namespace {

constexpr const char* title = "TRANSIT TIME DISTRIBUTION FUNCTION";
constexpr const char* meanTransitTimeFormat = "T = %.4f";
constexpr const char* horizontalTitle = "[t/T]";
constexpr const char* verticalTitle = "[g(t)]";
constexpr int curveColour = 12;

// Smallest and largest finite value, starting from the first finite one; a
// later value replaces a bound only when strictly beyond it.
void valueRange(const std::vector<double>& v, double& min, double& max) {
    bool started = false;
    min = max = 0;
    for (double value : v) {
        if (!std::isfinite(value)) continue;
        if (!started) {
            min = max = value;
            started = true;
        }
        if (value > max) max = value;
        if (value < min) min = value;
    }
}

}  // namespace

PlotWindow drawTransitTimeDistribution(ScreenSurface& s, const Zorvek& z) {
    // Working copies of the table.
    std::vector<double> u = z.table.u.raw();
    std::vector<double> g = z.table.g.raw();
    const std::size_t points = std::min(u.size(), g.size());
    u.resize(points);
    g.resize(points);

    const double meanTransitTime =
        (z.runs.runCount >= 1 && z.runs.runCount <= z.runs.tValues.size()) ? z.runs.tValues(z.runs.runCount) : 0;

    // Ranges; a maximum below 0.5 (or a flat table) puts the top of the axis
    // at the next whole number.
    PlotWindow w;
    valueRange(g, w.yMin, w.yMax);
    valueRange(u, w.xMin, w.xMax);
    if (w.yMax < 0.5 || w.yMin == w.yMax) w.yMax = trunc16(w.yMax) + 1;

    // Scaled values: g first, then u.
    widenEmptyRanges(w);
    for (double& value : g) value = scaledValue(value, w.yMin, w.yScale);
    for (double& value : u) value = scaledValue(value, w.xMin, w.xScale);

    drawPlotFrame(s);

    // Title, T and the model's parameter.
    s.setTextCursor(0, 23);
    s.print(title);
    s.setTextCursor(3, 65);
    s.print(formatText(meanTransitTimeFormat, {meanTransitTime}));
    const ModelEntry& model = modelEntry(z.params.model);
    s.setTextCursor(6, 65);
    if (model.parameter == ModelParameter::Eta) s.print(formatText(model.plotLabel, {z.params.eta}));
    if (model.parameter == ModelParameter::Pd) s.print(formatText(model.plotLabel, {z.params.pd}));

    drawAxisLabels(s, w);
    s.setTextCursor(27, 72);
    s.print(horizontalTitle);
    s.setTextCursor(0, 6);
    s.print(verticalTitle);

    // The curve, always as straight lines between the table points.
    for (std::size_t k = 0; k + 1 < points; ++k) {
        if (!std::isfinite(u[k]) || !std::isfinite(g[k]) || !std::isfinite(u[k + 1]) || !std::isfinite(g[k + 1]))
            continue;
        drawLine(s, pixelColumn(u[k]), pixelRow(g[k]), pixelColumn(u[k + 1]), pixelRow(g[k + 1]), curveColour);
    }
    return w;
}

}  // namespace zorvek
