#include "plots/series.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "plots/raster.hpp"
#include "plots/text.hpp"

namespace zorvek::plots {

namespace {

constexpr double lineWidth = 1.5;
constexpr double markerRadius = 2.6;
constexpr double errorBarWidth = 0.9;
constexpr double capHalfWidth = 2.5;
constexpr double scatterRadius = 0.9;
constexpr double inkSpacing = 2;

void circle(cairo_t* cr, double x, double y, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
}

// A dark edge round the markers: a white optimum on a colour map and a pale
// colour on white both stay visible.
void markerEdge(cairo_t* cr) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_set_line_width(cr, 0.6);
    cairo_stroke(cr);
}

void strokePolyline(cairo_t* cr, const std::vector<Point>& run) {
    if (run.size() < 2) return;
    cairo_move_to(cr, run[0].x, run[0].y);
    for (std::size_t i = 1; i < run.size(); ++i) cairo_line_to(cr, run[i].x, run[i].y);
    cairo_stroke(cr);
}

// Page y of a bar's foot: zero on a linear axis, the bottom on a log one.
double baseline(const Axis& y) { return y.logarithmic || !(0 > y.lo) ? y.from : y.map(0); }

// The outline of each run of consecutive finite bins of a histogram.
std::vector<std::vector<Point>> stepOutlines(const Series& s, const Axis& x, const Axis& y) {
    std::vector<std::vector<Point>> outlines;
    if (s.x.size() != s.y.size() + 1) return outlines;
    const double foot = baseline(y);
    std::vector<Point> run;
    for (std::size_t i = 0; i < s.y.size(); ++i) {
        const bool shown = x.accepts(s.x[i]) && x.accepts(s.x[i + 1]) && y.accepts(s.y[i]);
        if (!shown) {
            if (!run.empty()) {
                run.push_back({run.back().x, foot});
                outlines.push_back(std::move(run));
                run.clear();
            }
            continue;
        }
        const double left = x.map(s.x[i]), right = x.map(s.x[i + 1]), top = y.map(s.y[i]);
        if (run.empty()) run.push_back({left, foot});
        run.push_back({left, top});
        run.push_back({right, top});
    }
    if (!run.empty()) {
        run.push_back({run.back().x, foot});
        outlines.push_back(std::move(run));
    }
    return outlines;
}

void drawLine(cairo_t* cr, const Series& s, const Axis& x, const Axis& y) {
    setColour(cr, s.colour);
    cairo_set_line_width(cr, lineWidth);
    setDash(cr, s.dashed);
    for (const auto& run : polylineRuns(s.x, s.y, x, y)) strokePolyline(cr, run);
    setDash(cr, false);
}

void drawPoints(cairo_t* cr, const Series& s, const Axis& x, const Axis& y, const Rect& frame) {
    setColour(cr, s.colour);
    cairo_set_line_width(cr, errorBarWidth);
    const std::size_t n = std::min(s.x.size(), s.y.size());
    for (std::size_t i = 0; i < n && i < s.yError.size(); ++i) {
        if (!x.accepts(s.x[i]) || !y.accepts(s.y[i]) || !std::isfinite(s.yError[i]) || s.yError[i] <= 0) continue;
        const double px = x.map(s.x[i]);
        const double low = s.y[i] - s.yError[i], high = s.y[i] + s.yError[i];
        // A bar reaching zero or below on a log axis runs out of the frame.
        const double pLow = y.accepts(low) ? y.map(low) : frame.bottom() + 1;
        const double pHigh = y.map(high);
        cairo_move_to(cr, px, pLow);
        cairo_line_to(cr, px, pHigh);
        for (double p : {pLow, pHigh}) {
            cairo_move_to(cr, px - capHalfWidth, p);
            cairo_line_to(cr, px + capHalfWidth, p);
        }
        cairo_stroke(cr);
    }
    for (std::size_t i = 0; i < n && i < s.xError.size(); ++i) {
        if (!x.accepts(s.x[i]) || !y.accepts(s.y[i]) || !std::isfinite(s.xError[i]) || s.xError[i] <= 0) continue;
        const double py = y.map(s.y[i]);
        const double low = s.x[i] - s.xError[i], high = s.x[i] + s.xError[i];
        const double pLow = x.accepts(low) ? x.map(low) : frame.x - 1;
        const double pHigh = x.map(high);
        cairo_move_to(cr, pLow, py);
        cairo_line_to(cr, pHigh, py);
        for (double p : {pLow, pHigh}) {
            cairo_move_to(cr, p, py - capHalfWidth);
            cairo_line_to(cr, p, py + capHalfWidth);
        }
        cairo_stroke(cr);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!x.accepts(s.x[i]) || !y.accepts(s.y[i])) continue;
        circle(cr, x.map(s.x[i]), y.map(s.y[i]), markerRadius);
    }
    cairo_fill_preserve(cr);
    markerEdge(cr);
    for (std::size_t i = 0; i < n && i < s.pointLabels.size(); ++i) {
        if (s.pointLabels[i].empty() || !x.accepts(s.x[i]) || !y.accepts(s.y[i])) continue;
        setColour(cr, s.colour);
        drawText(cr, s.pointLabels[i], tickFont, x.map(s.x[i]) + markerRadius + 2, y.map(s.y[i]) - markerRadius, 0, 1);
    }
}

void drawStep(cairo_t* cr, const Series& s, const Axis& x, const Axis& y) {
    cairo_set_line_width(cr, 1.2);
    setDash(cr, s.dashed);
    for (const auto& outline : stepOutlines(s, x, y)) {
        cairo_move_to(cr, outline[0].x, outline[0].y);
        for (std::size_t i = 1; i < outline.size(); ++i) cairo_line_to(cr, outline[i].x, outline[i].y);
        setColour(cr, s.colour, 0.18);
        cairo_fill_preserve(cr);
        setColour(cr, s.colour);
        cairo_stroke(cr);
    }
    setDash(cr, false);
}

void drawScatter(cairo_t* cr, const Series& s, const Axis& x, const Axis& y, const Rect& frame, double rasterScale) {
    const std::size_t n = std::min(s.x.size(), s.y.size());
    std::vector<Point> dots;
    dots.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!x.accepts(s.x[i]) || !y.accepts(s.y[i])) continue;
        const Point p{x.map(s.x[i]), y.map(s.y[i])};
        if (frame.contains(p.x, p.y)) dots.push_back(p);
    }
    if (dots.empty()) return;
    // Dense clouds show their density through overlapping translucent dots.
    const double alpha = std::clamp(20 / std::sqrt(static_cast<double>(dots.size())), 0.08, 0.9);
    drawDotsAsImage(cr, frame, rasterScale, dots, scatterRadius, s.colour, alpha);
}

void drawIntervals(cairo_t* cr, const Series& s, const Axis& x, const Axis& y) {
    // Rows one unit apart (a survey's wells) closer than 8 pt get thinner
    // bars and smaller dots, so that neighbours do not run into each other.
    const double row = std::abs(y.map(y.lo + 1) - y.map(y.lo));
    const double size = y.logarithmic ? 1 : std::clamp(row / 8, 0.25, 1.0);
    setColour(cr, s.colour);
    const std::size_t n = std::min(s.x.size(), s.y.size());
    cairo_set_line_width(cr, 1.6 * std::max(size, 0.4));
    setDash(cr, s.dashed);
    for (std::size_t i = 0; i < n && i < s.xLow.size() && i < s.xHigh.size(); ++i) {
        if (!y.accepts(s.y[i]) || !x.accepts(s.xLow[i]) || !x.accepts(s.xHigh[i])) continue;
        const double py = y.map(s.y[i]), left = x.map(s.xLow[i]), right = x.map(s.xHigh[i]);
        cairo_move_to(cr, left, py);
        cairo_line_to(cr, right, py);
        for (double p : {left, right}) {
            cairo_move_to(cr, p, py - 3 * size);
            cairo_line_to(cr, p, py + 3 * size);
        }
        cairo_stroke(cr);
    }
    setDash(cr, false);
    for (std::size_t i = 0; i < n; ++i)
        if (x.accepts(s.x[i]) && y.accepts(s.y[i])) circle(cr, x.map(s.x[i]), y.map(s.y[i]), 3 * std::max(size, 0.4));
    cairo_fill(cr);
}

}  // namespace

void sampleSegment(Point a, Point b, std::vector<Point>& ink) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // Compared as a double first: a segment to infinity (an error bar of
    // 1e308) must not be cast to int.
    const double wanted = length / inkSpacing;
    const int steps = wanted >= 2000 ? 2000 : wanted >= 1 ? static_cast<int>(wanted) : 1;
    for (int k = 0; k <= steps; ++k) {
        const double t = static_cast<double>(k) / steps;
        ink.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
}

void setDash(cairo_t* cr, bool dashed) {
    static const double pattern[] = {5, 3};
    cairo_set_dash(cr, pattern, dashed ? 2 : 0, 0);
}

std::vector<std::vector<Point>> polylineRuns(const std::vector<double>& xs, const std::vector<double>& ys,
                                             const Axis& x, const Axis& y) {
    std::vector<std::vector<Point>> runs;
    std::vector<Point> run;
    const std::size_t n = std::min(xs.size(), ys.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (x.accepts(xs[i]) && y.accepts(ys[i])) {
            run.push_back({x.map(xs[i]), y.map(ys[i])});
        } else if (!run.empty()) {
            runs.push_back(std::move(run));
            run.clear();
        }
    }
    if (!run.empty()) runs.push_back(std::move(run));
    return runs;
}

void drawSeries(cairo_t* cr, const Series& series, const Axis& x, const Axis& y, const Rect& frame,
                double rasterScale) {
    cairo_save(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    switch (series.style) {
        case SeriesStyle::Line:
            drawLine(cr, series, x, y);
            break;
        case SeriesStyle::Points:
            drawPoints(cr, series, x, y, frame);
            break;
        case SeriesStyle::Step:
            drawStep(cr, series, x, y);
            break;
        case SeriesStyle::Scatter:
            drawScatter(cr, series, x, y, frame, rasterScale);
            break;
        case SeriesStyle::Intervals:
            drawIntervals(cr, series, x, y);
            break;
    }
    cairo_restore(cr);
}

void addInk(const Series& s, const Axis& x, const Axis& y, std::vector<Point>& ink) {
    const std::size_t n = std::min(s.x.size(), s.y.size());
    switch (s.style) {
        case SeriesStyle::Line:
            for (const auto& run : polylineRuns(s.x, s.y, x, y)) {
                ink.push_back(run[0]);
                for (std::size_t i = 1; i < run.size(); ++i) sampleSegment(run[i - 1], run[i], ink);
            }
            break;
        case SeriesStyle::Points:
            for (std::size_t i = 0; i < n; ++i) {
                if (!x.accepts(s.x[i]) || !y.accepts(s.y[i])) continue;
                const Point centre{x.map(s.x[i]), y.map(s.y[i])};
                ink.push_back(centre);
                if (i < s.yError.size() && std::isfinite(s.yError[i])) {
                    for (double end : {s.y[i] - s.yError[i], s.y[i] + s.yError[i]})
                        if (y.accepts(end)) sampleSegment(centre, {centre.x, y.map(end)}, ink);
                }
            }
            break;
        case SeriesStyle::Step:
            for (const auto& outline : stepOutlines(s, x, y))
                for (std::size_t i = 1; i < outline.size(); ++i) sampleSegment(outline[i - 1], outline[i], ink);
            break;
        case SeriesStyle::Scatter:
            for (std::size_t i = 0; i < n; ++i)
                if (x.accepts(s.x[i]) && y.accepts(s.y[i])) ink.push_back({x.map(s.x[i]), y.map(s.y[i])});
            break;
        case SeriesStyle::Intervals:
            for (std::size_t i = 0; i < n; ++i) {
                if (!y.accepts(s.y[i])) continue;
                if (x.accepts(s.x[i])) ink.push_back({x.map(s.x[i]), y.map(s.y[i])});
                if (i < s.xLow.size() && i < s.xHigh.size() && x.accepts(s.xLow[i]) && x.accepts(s.xHigh[i]))
                    sampleSegment({x.map(s.xLow[i]), y.map(s.y[i])}, {x.map(s.xHigh[i]), y.map(s.y[i])}, ink);
            }
            break;
    }
}

void drawLegendSample(cairo_t* cr, const Series& s, double cx, double cy, double width) {
    cairo_save(cr);
    setColour(cr, s.colour);
    const double left = cx - width / 2, right = cx + width / 2;
    switch (s.style) {
        case SeriesStyle::Line:
            cairo_set_line_width(cr, lineWidth);
            setDash(cr, s.dashed);
            cairo_move_to(cr, left, cy);
            cairo_line_to(cr, right, cy);
            cairo_stroke(cr);
            break;
        case SeriesStyle::Points:
            cairo_set_line_width(cr, errorBarWidth);
            if (!s.yError.empty()) {
                cairo_move_to(cr, cx, cy - 4);
                cairo_line_to(cr, cx, cy + 4);
                cairo_stroke(cr);
            }
            circle(cr, cx, cy, markerRadius);
            cairo_fill_preserve(cr);
            markerEdge(cr);
            break;
        case SeriesStyle::Step:
            cairo_rectangle(cr, cx - 6, cy - 3.5, 12, 7);
            setColour(cr, s.colour, 0.18);
            cairo_fill_preserve(cr);
            setColour(cr, s.colour);
            cairo_set_line_width(cr, 1.2);
            cairo_stroke(cr);
            break;
        case SeriesStyle::Scatter:
            for (double dx : {-4.0, 0.0, 4.0}) circle(cr, cx + dx, cy + (dx == 0 ? -1.5 : 1), 1.3);
            cairo_fill(cr);
            break;
        case SeriesStyle::Intervals:
            cairo_set_line_width(cr, 1.6);
            setDash(cr, s.dashed);
            cairo_move_to(cr, left + 2, cy);
            cairo_line_to(cr, right - 2, cy);
            for (double p : {left + 2, right - 2}) {
                cairo_move_to(cr, p, cy - 3);
                cairo_line_to(cr, p, cy + 3);
            }
            cairo_stroke(cr);
            circle(cr, cx, cy, 3);
            cairo_fill(cr);
            break;
    }
    cairo_restore(cr);
}

}  // namespace zorvek::plots
