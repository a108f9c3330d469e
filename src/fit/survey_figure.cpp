#include "fit/survey_figure.hpp"

#include <algorithm>
#include <cmath>

#include "plots/figure.hpp"

namespace zorvek::fit {

void drawSurveyFigure(std::vector<SurveyPoint> points, const std::filesystem::path& base) {
    // T is drawn on a logarithmic axis: a point without a positive finite T has no place on it.
    std::erase_if(points, [](const SurveyPoint& p) { return !(std::isfinite(p.t) && p.t > 0); });
    if (points.empty()) return;
    std::stable_sort(points.begin(), points.end(),
                     [](const SurveyPoint& a, const SurveyPoint& b) { return a.t < b.t; });
    const bool strip = points.size() <= stripLimit;
    const auto n = static_cast<double>(points.size());

    plots::Figure figure;
    plots::Panel panel;
    panel.logX = true;
    panel.xLabel = "mean transit time T [years]";
    plots::Series series;
    series.style = plots::SeriesStyle::Intervals;
    series.colour = plots::paletteColour(0);
    auto end = [](double v, double t) { return std::isfinite(v) && v > 0 ? v : t; };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const SurveyPoint& p = points[i];
        series.x.push_back(p.t);
        series.xLow.push_back(end(p.low, p.t));
        series.xHigh.push_back(end(p.high, p.t));
        if (strip) {
            panel.yCategories.push_back(p.label);
            series.y.push_back(static_cast<double>(i));
        } else {
            series.y.push_back(static_cast<double>(i + 1) / n);
        }
    }
    if (strip) {
        figure.title = "Mean transit time per well, best model by AICc, with its 95 % interval";
        figure.heightPt = std::max(300, 60 + 14 * static_cast<int>(points.size()));
        panel.series.push_back(std::move(series));
    } else {
        figure.title = "Mean transit time of " + std::to_string(points.size()) +
                       " wells, best model by AICc: distribution, each well's 95 % interval at its height";
        panel.yLabel = "fraction of wells with T at or below [-]";
        plots::Series ecdf;
        ecdf.style = plots::SeriesStyle::Line;
        ecdf.colour = plots::paletteColour(1);
        ecdf.label = "fraction of wells at or below T";
        for (std::size_t i = 0; i < points.size(); ++i) {
            ecdf.x.insert(ecdf.x.end(), {points[i].t, points[i].t});
            ecdf.y.insert(ecdf.y.end(), {static_cast<double>(i) / n, static_cast<double>(i + 1) / n});
        }
        // Many intervals overlap: a light tint keeps the distribution's line readable above them.
        series.colour = {0.62, 0.79, 0.91};
        series.label = "95 % interval of a well";
        panel.series.push_back(std::move(series));
        panel.series.push_back(std::move(ecdf));
    }
    figure.panels.push_back(std::move(panel));
    plots::saveFigure(figure, base);
}

}  // namespace zorvek::fit
