#include "graphics/concentration_plot.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "text/text_format.hpp"

namespace zorvek {

namespace {

constexpr const char* runLegendFormat = "T%d: %.1f";
constexpr const char* sigmaLegendFormat = "SIGMA%d: %.4f";
constexpr const char* legendBlock = "\xDB";  // full block of code page 437
constexpr int splineSteps = 500;
constexpr int observationColour = 14;

bool finite(double v) { return std::isfinite(v); }

// Grid indices of the output period that the arrays hold.
struct IndexRange {
    int first = 1, last = 0;
};

IndexRange plottedIndices(const PlotSettings& settings, const Array1<double>& time, const Array1<double>& c) {
    IndexRange range;
    range.first = std::max(settings.firstOutputIndex, 1);
    range.last = std::min({settings.stepCount - 1, time.size(), c.size()});
    return range;
}

// A filled dot five pixels across, without its four corners, centred on the
// observation. The column is cut to a pixel before the offset is added, the
// row after.
void drawObservationDot(ScreenSurface& s, double xo, double yo) {
    const int column = trunc16(xo) + 100;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            if (std::abs(dx) == 2 && std::abs(dy) == 2) continue;
            s.putPixel(column + dx, trunc16(429.0 - dy - yo), observationColour);
        }
}

}  // namespace

PlotWindow drawConcentrationPlot(ScreenSurface& s, const Zorvek& z, const PlotSettings& settings, double timeAxisStart,
                                 double timeAxisEnd) {
    const RunSet& runs = z.runs;
    const ObservationSet& obs = z.observations;
    const int runCount = std::min({settings.runCount, runs.series.size(), runs.tValues.size(), z.fit.sigma.size()});

    // Legend: a block in the colour of each run's curve, then its T.
    for (int i = 1; i <= runCount; ++i) {
        s.setTextColour(8 + i);
        s.setTextPosition(i + 1, 64);
        s.outText(legendBlock);
        s.setTextCursor(i, 65);
        s.print(formatText(runLegendFormat, {i, runs.tValues(i)}));
    }
    // SIGMA of each run, only when the observation flag is exactly 1.
    if (settings.observationsPresent == 1) {
        for (int i = 1; i <= runCount; ++i) {
            s.setTextColour(8 + i);
            s.setTextPosition(i + 7, 64);
            s.outText(legendBlock);
            s.setTextCursor(i + 6, 65);
            s.print(formatText(sigmaLegendFormat, {i, z.fit.sigma(i)}));
        }
    }

    // Value ranges: the time axis and the header's concentration range,
    // widened by the computed values of the output period.
    PlotWindow w{timeAxisStart, timeAxisEnd, z.header.plotConcentrationMin, z.header.plotConcentrationMax};
    for (int r = 1; r <= runCount; ++r) {
        const Array1<double>& c = runs.series(r).concentration;
        const IndexRange range = plottedIndices(settings, runs.outputTime, c);
        for (int j = range.first; j <= range.last; ++j) {
            const double t = runs.outputTime(j);
            if (finite(t)) {
                if (t > w.xMax) w.xMax = t;
                if (t < w.xMin) w.xMin = t;
            }
            if (finite(c(j))) {
                if (c(j) > w.yMax) w.yMax = c(j);
                if (c(j) < w.yMin) w.yMin = c(j);
            }
        }
    }
    widenEmptyRanges(w);

    // The observations, scaled once.
    const int observationCount =
        std::min({settings.observationCount, obs.observedTime.size(), obs.observedConcentration.size()});
    std::vector<double> xo, yo;
    for (int k = 1; k <= observationCount; ++k) {
        xo.push_back(scaledValue(obs.observedTime(k), w.xMin, w.xScale));
        yo.push_back(scaledValue(obs.observedConcentration(k), w.yMin, w.yScale));
    }

    const bool straightLines = settings.tracerCode == 2 || settings.tracerCode == 5;
    SplineSteps spline(splineSteps);
    for (int r = 1; r <= runCount; ++r) {
        const int colour = 8 + r;

        // The scaled points of the output period, the last one twice.
        const Array1<double>& c = runs.series(r).concentration;
        const IndexRange range = plottedIndices(settings, runs.outputTime, c);
        std::vector<double> x, y;
        for (int j = range.first; j <= range.last; ++j) {
            const double sx = scaledValue(runs.outputTime(j), w.xMin, w.xScale);
            const double sy = scaledValue(c(j), w.yMin, w.yScale);
            if (finite(sx) && finite(sy)) {
                x.push_back(sx);
                y.push_back(sy);
            }
        }
        if (!x.empty()) {
            x.push_back(x.back());
            y.push_back(y.back());
        }

        // Frame and labels again, so that this curve lies over the frame.
        drawPlotFrame(s);
        drawAxisLabels(s, w);

        // The curve: straight lines for the stable isotopes, smoothed for the others.
        const int count = static_cast<int>(x.size());
        if (straightLines) {
            for (int m = 0; m + 1 < count; ++m) {
                const auto k = static_cast<std::size_t>(m);
                drawLine(s, pixelColumn(x[k]), pixelRow(y[k]), pixelColumn(x[k + 1]), pixelRow(y[k + 1]), colour);
            }
        } else {
            drawSpline(s, spline, colour, count, x, y);
        }

        // Every observation over every curve drawn so far.
        for (std::size_t k = 0; k < xo.size(); ++k)
            if (finite(xo[k]) && finite(yo[k])) drawObservationDot(s, xo[k], yo[k]);
    }
    return w;
}

}  // namespace zorvek
