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
    // A log axis shows its 2..9 multiples as short ticks where they carry no label.
    if (axis.logarithmic)
        for (double v : logMinorTicks(axis.lo, axis.hi))
            if (std::none_of(t.values.begin(), t.values.end(), [v](double w) { return std::abs(w - v) <= 1e-9 * v; }))
                t.minor.push_back(v);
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
            if (!isDecade(t.values[k]))
                decades[k].clear();
            else
                ++kept;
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
    Rect cell;
    PanelLayout layout;
    Margins margins;
    Ticks xTicks, yTicks;
    ZScale scale;
    bool legendOutside = false;
    Point legendCorner;
    LegendSize legend;
    double colourBarSpace = 0;
    std::vector<Point> ink;  // where the data are, for the legend and the labels of the lines
};

void collectInk(const Panel& panel, const PanelLayout& l, std::vector<Point>& ink) {
    ink.clear();
    for (const Series& s : panel.series) addInk(s, l.x, l.y, ink);
    for (const ReferenceLine& line : panel.lines) {
        const Axis& a = line.vertical ? l.x : l.y;
        if (!a.accepts(line.value)) continue;
        const double p = a.map(line.value);
        if (line.vertical)
            sampleSegment({p, l.frame.y}, {p, l.frame.bottom()}, ink);
        else
            sampleSegment({l.frame.x, p}, {l.frame.right(), p}, ink);
    }
    if (const ColourMap* map = mapOf(panel)) {
        for (double xv : map->x)
            for (double yv : map->y)
                if (l.x.accepts(xv) && l.y.accepts(yv)) ink.push_back({l.x.map(xv), l.y.map(yv)});
    }
}

void placeFrame(PanelLayout& l, const Rect& cell, const Margins& m, bool categories) {
    l.frame = {cell.x + m.left, cell.y + m.top, std::max(cell.width - m.left - m.right, 10.0),
               std::max(cell.height - m.top - m.bottom, 10.0)};
    l.x.from = l.frame.x;
    l.x.to = l.frame.right();
    // Categories read from the top down, like the rows of a table.
    l.y.from = categories ? l.frame.y : l.frame.bottom();
    l.y.to = categories ? l.frame.bottom() : l.frame.y;
}

// Category names: every k-th when the rows are lower than a line of text.
void thinCategories(cairo_t* cr, Ticks& t, double length) {
    const double rows = static_cast<double>(t.labels.size());
    const double needed = rows * textHeight(cr, tickFont) * 1.05;
    if (needed <= length) return;
    const auto every = static_cast<std::size_t>(std::ceil(needed / length));
    for (std::size_t k = 0; k < t.labels.size(); ++k)
        if (k % every != 0) t.labels[k].clear();
}

// The natural layout of the panel in its cell; with aligned margins (those
// of its row and column of the grid, never smaller) the frame is moved to
// them, so that the frames of a grid line up.
FullLayout computeLayout(cairo_t* cr, const Panel& panel, const Rect& cell, const Margins* aligned) {
    FullLayout f;
    f.cell = cell;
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
    Margins& m = f.margins;
    const double tickH = textHeight(cr, tickFont);
    m.top = edge + (panel.title.empty() ? 2 : textHeight(cr, panelTitleFont) + 4);
    m.bottom = tickLength + tickGap + tickH + (panel.xLabel.empty() ? 0 : labelGap + textHeight(cr, labelFont)) + edge;
    const double frameHeight = std::max(cell.height - m.top - m.bottom, 10.0);
    {
        Axis probe = l.y;
        probe.from = categories ? 0 : frameHeight;
        probe.to = categories ? frameHeight : 0;
        f.yTicks = axisTicks(probe, frameHeight, 38, panel.yCategories);
        if (categories)
            thinCategories(cr, f.yTicks, frameHeight);
        else
            thinLabels(cr, probe, f.yTicks, false);
    }
    m.left = edge + (panel.yLabel.empty() ? 0 : textHeight(cr, labelFont) + labelGap) +
             widestLabel(cr, f.yTicks.labels) + tickGap + tickLength;

    // Horizontal space on the right: half the last x label, the colour bar.
    if (map != nullptr) {
        f.scale = zScale(*map);
        if (!f.scale.empty) f.colourBarSpace = colourBarSpace(cr, *map, f.scale, frameHeight);
    }
    m.right = edge + 6 + f.colourBarSpace;
    placeFrame(l, cell, m, categories);

    // The legend: a free corner, else beside the frame if that leaves it wide enough.
    f.legend = measureLegend(cr, panel);
    if (!f.legend.empty()) {
        collectInk(panel, l, f.ink);
        Point spot;
        if (!freeCorner(l.frame, f.legend, f.ink, spot) &&
            l.frame.width - f.legend.width - legendGap >= 0.55 * l.frame.width) {
            f.legendOutside = true;
            m.right += f.legend.width + legendGap;
        }
    }
    if (aligned != nullptr) {
        m.left = std::max(m.left, aligned->left);
        m.right = std::max(m.right, aligned->right);
        m.top = std::max(m.top, aligned->top);
        m.bottom = std::max(m.bottom, aligned->bottom);
    }
    placeFrame(l, cell, m, categories);
    collectInk(panel, l, f.ink);
    if (!f.legend.empty()) {
        if (f.legendOutside)
            f.legendCorner = {l.frame.right() + f.colourBarSpace + legendGap, l.frame.y};
        else
            freeCorner(l.frame, f.legend, f.ink, f.legendCorner);
    }

    f.xTicks = axisTicks(l.x, l.frame.width, 80, {});
    thinLabels(cr, l.x, f.xTicks, true);
    return f;
}

bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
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
    cairo_restore(cr);
}

// The label of a line beside one of its ends, on a light ground: of the four
// places (above or below the line at its right or left end; right or left of
// it at the top or bottom) the one with the least data under it that runs
// into no other label, the legend or the frame.
void drawReferenceLabel(cairo_t* cr, const ReferenceLine& line, const FullLayout& f, std::vector<Rect>& taken) {
    const PanelLayout& l = f.layout;
    const Axis& a = line.vertical ? l.x : l.y;
    if (line.label.empty() || !a.accepts(line.value)) return;
    const double p = a.map(line.value);
    const double w = textWidth(cr, line.label, legendFont), h = textHeight(cr, legendFont);
    const Rect& fr = l.frame;
    std::vector<Rect> places;
    if (line.vertical) {
        places = {{p + 3, fr.y + 3, w, h},
                  {p - 3 - w, fr.y + 3, w, h},
                  {p + 3, fr.bottom() - 3 - h, w, h},
                  {p - 3 - w, fr.bottom() - 3 - h, w, h}};
    } else {
        places = {{fr.right() - 4 - w, p - 2 - h, w, h},
                  {fr.right() - 4 - w, p + 2, w, h},
                  {fr.x + 4, p - 2 - h, w, h},
                  {fr.x + 4, p + 2, w, h}};
    }
    const Rect inner{fr.x + 1, fr.y + 1, fr.width - 2, fr.height - 2};
    std::size_t best = 0;
    double bestScore = HUGE_VAL;
    for (std::size_t k = 0; k < places.size(); ++k) {
        const Rect& r = places[k];
        double score = static_cast<double>(
            std::count_if(f.ink.begin(), f.ink.end(), [&](const Point& q) { return r.contains(q.x, q.y); }));
        for (const Rect& t : taken)
            if (overlap(r, t)) score += 1e6;
        if (!inner.contains(r.x, r.y) || !inner.contains(r.right(), r.bottom())) score += 1e7;
        if (score < bestScore) {
            bestScore = score;
            best = k;
        }
    }
    const Rect& r = places[best];
    taken.push_back(r);
    cairo_save(cr);
    cairo_rectangle(cr, r.x - 1.5, r.y, r.width + 3, r.height);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.75);
    cairo_fill(cr);
    // A light line colour would vanish on the light ground: its label is grey.
    setColour(cr, line.colour.r + line.colour.g + line.colour.b > 2.2 ? Colour{0.3, 0.3, 0.3} : line.colour);
    drawText(cr, line.label, legendFont, r.x, r.y, 0, 0);
    cairo_restore(cr);
}

void drawGrid(cairo_t* cr, const FullLayout& f, bool categories) {
    const PanelLayout& l = f.layout;
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_set_line_width(cr, 0.5);
    for (double v : f.xTicks.values) {
        if (!l.x.accepts(v)) continue;
        cairo_move_to(cr, l.x.map(v), l.frame.y);
        cairo_line_to(cr, l.x.map(v), l.frame.bottom());
    }
    for (std::size_t k = 0; k < f.yTicks.values.size(); ++k) {
        const double v = f.yTicks.values[k];
        // Dense categories: lines only at the named rows, not a grey mass.
        if (!l.y.accepts(v) || (categories && f.yTicks.labels[k].empty())) continue;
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
        // A label at the end of the axis stays inside the cell.
        const double half = textWidth(cr, f.xTicks.labels[k], tickFont) / 2;
        const double centre =
            2 * half + 2 < f.cell.width ? std::clamp(px, f.cell.x + half + 1, f.cell.right() - half - 1) : px;
        drawText(cr, f.xTicks.labels[k], tickFont, centre, l.frame.bottom() + tickLength + tickGap, 0.5, 0);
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
        if (!l.y.accepts(v) || !inside(l.y, v) || (!panel.yCategories.empty() && f.yTicks.labels[k].empty())) continue;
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
    drawText(cr, panel.xLabel, fitted(cr, panel.xLabel, labelFont, l.frame.width), l.frame.x + l.frame.width / 2,
             l.frame.bottom() + tickLength + tickGap + tickH + labelGap, 0.5, 0);
    const double widest = widestLabel(cr, f.yTicks.labels);
    drawText(cr, panel.yLabel, fitted(cr, panel.yLabel, labelFont, l.frame.height),
             l.frame.x - tickLength - tickGap - widest - labelGap, l.frame.y + l.frame.height / 2, 0.5, 1,
             std::numbers::pi / 2);
    const double middle = l.frame.x + l.frame.width / 2;
    const double room = 2 * std::min(middle - f.cell.x, f.cell.right() - middle) - 8;
    drawText(cr, panel.title, fitted(cr, panel.title, panelTitleFont, room), middle, l.frame.y - 4, 0.5, 1);
    cairo_restore(cr);
}

}  // namespace

bool hasContent(const Panel& panel) {
    return !panel.series.empty() || !panel.lines.empty() || !panel.maps.empty() || !panel.title.empty() ||
           !panel.xLabel.empty() || !panel.yLabel.empty();
}

Margins panelMargins(cairo_t* cr, const Panel& panel, const Rect& cell) {
    return computeLayout(cr, panel, cell, nullptr).margins;
}

PanelLayout layoutPanel(cairo_t* cr, const Panel& panel, const Rect& cell, const Margins* aligned) {
    return computeLayout(cr, panel, cell, aligned).layout;
}

void drawPanel(cairo_t* cr, const Panel& panel, const Rect& cell, double rasterScale, const Margins* aligned) {
    if (!hasContent(panel)) return;
    if (panel.legendOnly) {
        // A key: the legend in the middle of the cell.
        const LegendSize size = measureLegend(cr, panel);
        drawLegend(cr, panel,
                   {cell.x + std::max(0.0, (cell.width - size.width) / 2),
                    cell.y + std::max(0.0, (cell.height - size.height) / 2)});
        return;
    }
    const FullLayout f = computeLayout(cr, panel, cell, aligned);
    const PanelLayout& l = f.layout;
    const ColourMap* map = mapOf(panel);

    // Ground: the grid (not under a colour map), then the data clipped to the frame.
    cairo_save(cr);
    cairo_rectangle(cr, l.frame.x, l.frame.y, l.frame.width, l.frame.height);
    cairo_clip(cr);
    if (map != nullptr) {
        drawColourMap(cr, *map, l.x, l.y, f.scale, l.frame, rasterScale);
        drawContours(cr, *map, l.x, l.y);
    } else
        drawGrid(cr, f, !panel.yCategories.empty());
    for (const Series& s : panel.series) drawSeries(cr, s, l.x, l.y, l.frame, rasterScale);
    for (const ReferenceLine& line : panel.lines) drawReferenceLine(cr, line, l);
    cairo_restore(cr);

    drawAxes(cr, panel, f);
    if (map != nullptr && !f.scale.empty) drawColourBar(cr, *map, f.scale, l.frame);
    std::vector<Rect> taken;
    if (!f.legend.empty()) {
        drawLegend(cr, panel, f.legendCorner);
        taken.push_back({f.legendCorner.x, f.legendCorner.y, f.legend.width, f.legend.height});
    }
    for (const ReferenceLine& line : panel.lines) drawReferenceLabel(cr, line, f, taken);
}

}  // namespace zorvek::plots
