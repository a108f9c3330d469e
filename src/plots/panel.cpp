#include "plots/panel.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "plots/colour_map.hpp"
#include "plots/legend.hpp"
#include "plots/series.hpp"
#include "plots/text.hpp"
#include "plots/ticks.hpp"

namespace zorvek::plots {

namespace {

constexpr double tickLength = 4, tickGap = 3, labelGap = 5, edge = 6, legendGap = 10;

struct Ticks {
    std::vector<double> values;
    std::vector<std::string> labels;  // empty string: a tick without a label
    std::vector<double> minor;
};

const ColourMap* mapOf(const Panel& panel) {
    return !panel.maps.empty() && drawable(panel.maps.front()) ? &panel.maps.front() : nullptr;
}

Ticks axisTicks(const Axis& axis, double length, double spacing, const std::vector<std::string>& categories) {
    Ticks t;
    if (!categories.empty()) {
        for (std::size_t i = 0; i < categories.size(); ++i) {
            t.values.push_back(static_cast<double>(i));
            t.labels.push_back(categories[i]);
        }
        return t;
    }
    const int target = std::clamp(static_cast<int>(std::abs(length) / spacing), 2, 9);
    t.values = tickValues(axis.lo, axis.hi, axis.logarithmic, target);
    t.labels = tickLabels(t.values, axis.logarithmic);
    if (axis.logarithmic && std::all_of(t.values.begin(), t.values.end(), isDecade))
        t.minor = logMinorTicks(axis.lo, axis.hi);
    return t;
}

// Drop labels that would run into each other along an axis: keep every
// second, fourth, ... label (the decades first on a log axis).
void thinLabels(cairo_t* cr, const Axis& axis, Ticks& t, bool horizontal) {
    const auto overlaps = [&](const std::vector<std::string>& labels) {
        double lastEnd = -HUGE_VAL;
        for (std::size_t k = 0; k < t.values.size(); ++k) {
            if (labels[k].empty()) continue;
            const double extent = horizontal ? textWidth(cr, labels[k], tickFont) : textHeight(cr, tickFont);
            const double centre = axis.map(t.values[k]);
            const double start = std::min(centre - extent / 2, centre + extent / 2);
            const double along = horizontal ? start : -centre - extent / 2;
            if (along < lastEnd + 4) return true;
            lastEnd = along + extent;
        }
        return false;
    };
    if (!overlaps(t.labels)) return;
    if (axis.logarithmic) {
        std::vector<std::string> decades = t.labels;
        int kept = 0;
        for (std::size_t k = 0; k < t.values.size(); ++k) {
            if (!isDecade(t.values[k])) decades[k].clear();
            else ++kept;
        }
        if (kept >= 2 && !overlaps(decades)) {
            t.labels = decades;
            return;
        }
    }
    for (std::size_t every = 2; every < t.values.size(); every *= 2) {
        std::vector<std::string> thinned = t.labels;
        for (std::size_t k = 0; k < t.values.size(); ++k)
            if (k % every != 0) thinned[k].clear();
        if (!overlaps(thinned)) {
            t.labels = thinned;
            return;
        }
    }
}

double widestLabel(cairo_t* cr, const std::vector<std::string>& labels) {
    double widest = 0;
    for (const std::string& label : labels) widest = std::max(widest, textWidth(cr, label, tickFont));
    return widest;
}

// Everything of the layout that drawing needs besides the frame and axes.
struct FullLayout {
    PanelLayout layout;
    Ticks xTicks, yTicks;
    ZScale scale;
    bool legendOutside = false;
    Point legendCorner;
    double colourBarSpace = 0;
};

void collectInk(const Panel& panel, const PanelLayout& l, cairo_t* cr, std::vector<Point>& ink) {
    for (const Series& s : panel.series) addInk(s, l.x, l.y, ink);
    for (const ReferenceLine& line : panel.lines) {
        const Axis& a = line.vertical ? l.x : l.y;
        if (!a.accepts(line.value)) continue;
        const double p = a.map(line.value);
        for (double q = 0; q <= 1; q += 0.01) {
            if (line.vertical) ink.push_back({p, l.frame.y + q * l.frame.height});
            else ink.push_back({l.frame.x + q * l.frame.width, p});
        }
        (void)cr;
    }
    if (const ColourMap* map = mapOf(panel)) {
        for (double xv : map->x)
            for (double yv : map->y)
                if (l.x.accepts(xv) && l.y.accepts(yv)) ink.push_back({l.x.map(xv), l.y.map(yv)});
    }
}

void placeFrame(PanelLayout& l, const Rect& cell, double left, double right, double top, double bottom,
                bool categories) {
    l.frame = {cell.x + left, cell.y + top, std::max(cell.width - left - right, 10.0),
               std::max(cell.height - top - bottom, 10.0)};
    l.x.from = l.frame.x;
    l.x.to = l.frame.right();
    // Categories read from the top down, like the rows of a table.
    l.y.from = categories ? l.frame.y : l.frame.bottom();
    l.y.to = categories ? l.frame.bottom() : l.frame.y;
}

FullLayout computeLayout(cairo_t* cr, const Panel& panel, const Rect& cell) {
    FullLayout f;
    PanelLayout& l = f.layout;
    const ColourMap* map = mapOf(panel);
    const bool categories = !panel.yCategories.empty();
    l.x.logarithmic = panel.logX;
    l.y.logarithmic = panel.logY && !categories;
    chooseRange(l.x, xExtent(panel), panel.xMin, panel.xMax, map == nullptr);
    if (categories) {
        l.y.lo = -0.5;
        l.y.hi = static_cast<double>(panel.yCategories.size()) - 0.5;
    } else {
        chooseRange(l.y, yExtent(panel), panel.yMin, panel.yMax, map == nullptr);
    }

    // Vertical space: title above, tick labels and the axis title below.
    const double tickH = textHeight(cr, tickFont);
    const double top = edge + (panel.title.empty() ? 2 : textHeight(cr, panelTitleFont) + 4);
    const double bottom = tickLength + tickGap + tickH + (panel.xLabel.empty() ? 0 : labelGap + textHeight(cr, labelFont)) + edge;
    const double frameHeight = std::max(cell.height - top - bottom, 10.0);
    const double yLength = frameHeight;
    {
        Axis probe = l.y;
        probe.from = categories ? 0 : frameHeight;
        probe.to = categories ? frameHeight : 0;
        f.yTicks = axisTicks(probe, yLength, 38, panel.yCategories);
        if (!categories) thinLabels(cr, probe, f.yTicks, false);
    }
    const double left = edge + (panel.yLabel.empty() ? 0 : textHeight(cr, labelFont) + labelGap) +
                        widestLabel(cr, f.yTicks.labels) + tickGap + tickLength;

    // Horizontal space on the right: half the last x label, the colour bar.
    if (map != nullptr) {
        f.scale = zScale(*map);
        f.colourBarSpace = colourBarSpace(cr, *map, f.scale, frameHeight);
    }
    double right = edge + 6 + f.colourBarSpace;
    placeFrame(l, cell, left, right, top, bottom, categories);

    // The legend: a free corner, else beside the frame if that leaves it wide enough.
    const LegendSize legend = measureLegend(cr, panel);
    if (!legend.empty()) {
        std::vector<Point> ink;
        collectInk(panel, l, cr, ink);
        if (!freeCorner(l.frame, legend, ink, f.legendCorner)) {
            const double narrower = l.frame.width - legend.width - legendGap;
            if (narrower >= 0.55 * l.frame.width) {
                f.legendOutside = true;
                right += legend.width + legendGap;
                placeFrame(l, cell, left, right, top, bottom, categories);
                f.legendCorner = {l.frame.right() + f.colourBarSpace + legendGap, l.frame.y};
            }
        }
    }

    f.xTicks = axisTicks(l.x, l.frame.width, 80, {});
    thinLabels(cr, l.x, f.xTicks, true);
    return f;
}

void drawReferenceLine(cairo_t* cr, const ReferenceLine& line, const PanelLayout& l) {
    const Axis& a = line.vertical ? l.x : l.y;
    if (!a.accepts(line.value)) return;
    const double p = a.map(line.value);
    cairo_save(cr);
    setColour(cr, line.colour);
    cairo_set_line_width(cr, 1.2);
    setDash(cr, line.dashed);
    if (line.vertical) {
        cairo_move_to(cr, p, l.frame.y);
        cairo_line_to(cr, p, l.frame.bottom());
    } else {
        cairo_move_to(cr, l.frame.x, p);
        cairo_line_to(cr, l.frame.right(), p);
    }
    cairo_stroke(cr);
    setDash(cr, false);
    if (!line.label.empty()) {
        // The label on a light ground beside the line's end, inside the frame.
        const double w = textWidth(cr, line.label, legendFont), h = textHeight(cr, legendFont);
        double tx, ty;
        if (line.vertical) {
            tx = p + 3 + w + 4 <= l.frame.right() ? p + 3 : p - 3 - w;
            ty = l.frame.y + 3;
        } else {
            tx = l.frame.right() - 4 - w;
            ty = p - 2 - h >= l.frame.y + 2 ? p - 2 - h : p + 2;
        }
        cairo_rectangle(cr, tx - 1.5, ty, w + 3, h);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.75);
        cairo_fill(cr);
        setColour(cr, line.colour.r + line.colour.g + line.colour.b > 2.2 ? Colour{0.3, 0.3, 0.3} : line.colour);
        drawText(cr, line.label, legendFont, tx, ty, 0, 0);
    }
    cairo_restore(cr);
}

void drawGrid(cairo_t* cr, const FullLayout& f) {
    const PanelLayout& l = f.layout;
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_set_line_width(cr, 0.5);
    for (double v : f.xTicks.values) {
        if (!l.x.accepts(v)) continue;
        cairo_move_to(cr, l.x.map(v), l.frame.y);
        cairo_line_to(cr, l.x.map(v), l.frame.bottom());
    }
    for (double v : f.yTicks.values) {
        if (!l.y.accepts(v)) continue;
        cairo_move_to(cr, l.frame.x, l.y.map(v));
        cairo_line_to(cr, l.frame.right(), l.y.map(v));
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

bool inside(const Axis& a, double v) {
    const double lo = std::min(a.from, a.to) - 0.01, hi = std::max(a.from, a.to) + 0.01;
    const double p = a.map(v);
    return p >= lo && p <= hi;
}

void drawAxes(cairo_t* cr, const Panel& panel, const FullLayout& f) {
    const PanelLayout& l = f.layout;
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.8);
    cairo_rectangle(cr, l.frame.x, l.frame.y, l.frame.width, l.frame.height);
    cairo_stroke(cr);
    // x: ticks below the frame, labels under them.
    for (std::size_t k = 0; k < f.xTicks.values.size(); ++k) {
        const double v = f.xTicks.values[k];
        if (!l.x.accepts(v) || !inside(l.x, v)) continue;
        const double px = l.x.map(v);
        cairo_move_to(cr, px, l.frame.bottom());
        cairo_line_to(cr, px, l.frame.bottom() + tickLength);
        cairo_stroke(cr);
        drawText(cr, f.xTicks.labels[k], tickFont, px, l.frame.bottom() + tickLength + tickGap, 0.5, 0);
    }
    for (double v : f.xTicks.minor) {
        if (!inside(l.x, v)) continue;
        cairo_move_to(cr, l.x.map(v), l.frame.bottom());
        cairo_line_to(cr, l.x.map(v), l.frame.bottom() + tickLength / 2);
    }
    cairo_stroke(cr);
    // y: ticks left of the frame, labels right-aligned to them.
    for (std::size_t k = 0; k < f.yTicks.values.size(); ++k) {
        const double v = f.yTicks.values[k];
        if (!l.y.accepts(v) || !inside(l.y, v)) continue;
        const double py = l.y.map(v);
        cairo_move_to(cr, l.frame.x, py);
        cairo_line_to(cr, l.frame.x - tickLength, py);
        cairo_stroke(cr);
        drawText(cr, f.yTicks.labels[k], tickFont, l.frame.x - tickLength - tickGap, py, 1, 0.5);
    }
    for (double v : f.yTicks.minor) {
        if (!inside(l.y, v)) continue;
        cairo_move_to(cr, l.frame.x, l.y.map(v));
        cairo_line_to(cr, l.frame.x - tickLength / 2, l.y.map(v));
    }
    cairo_stroke(cr);
    // Axis titles: x centred under its labels, y turned along the left edge.
    const double tickH = textHeight(cr, tickFont);
    drawText(cr, panel.xLabel, labelFont, l.frame.x + l.frame.width / 2,
             l.frame.bottom() + tickLength + tickGap + tickH + labelGap, 0.5, 0);
    const double widest = widestLabel(cr, f.yTicks.labels);
    drawText(cr, panel.yLabel, labelFont, l.frame.x - tickLength - tickGap - widest - labelGap,
             l.frame.y + l.frame.height / 2, 0.5, 1, std::numbers::pi / 2);
    drawText(cr, panel.title, panelTitleFont, l.frame.x + l.frame.width / 2, l.frame.y - 4, 0.5, 1);
    cairo_restore(cr);
}

}  // namespace

bool hasContent(const Panel& panel) {
    return !panel.series.empty() || !panel.lines.empty() || !panel.maps.empty() || !panel.title.empty() ||
           !panel.xLabel.empty() || !panel.yLabel.empty();
}

PanelLayout layoutPanel(cairo_t* cr, const Panel& panel, const Rect& cell) {
    return computeLayout(cr, panel, cell).layout;
}

void drawPanel(cairo_t* cr, const Panel& panel, const Rect& cell, double rasterScale) {
    if (!hasContent(panel)) return;
    const FullLayout f = computeLayout(cr, panel, cell);
    const PanelLayout& l = f.layout;
    const ColourMap* map = mapOf(panel);

    // Ground: the grid (not under a colour map), then the data clipped to the frame.
    cairo_save(cr);
    cairo_rectangle(cr, l.frame.x, l.frame.y, l.frame.width, l.frame.height);
    cairo_clip(cr);
    if (map != nullptr) drawColourMap(cr, *map, l.x, l.y, f.scale);
    else drawGrid(cr, f);
    for (const Series& s : panel.series) drawSeries(cr, s, l.x, l.y, l.frame, rasterScale);
    for (const ReferenceLine& line : panel.lines) drawReferenceLine(cr, line, l);
    cairo_restore(cr);

    drawAxes(cr, panel, f);
    if (map != nullptr) drawColourBar(cr, *map, f.scale, l.frame);
    if (!measureLegend(cr, panel).empty()) drawLegend(cr, panel, f.legendCorner);
}

}  // namespace zorvek::plots
