#include "plots/legend.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "plots/colour_map.hpp"
#include "plots/text.hpp"

namespace zorvek::plots {

namespace {

constexpr double padding = 5, sampleWidth = 20, sampleGap = 5, inset = 6;

double rowHeight(cairo_t* cr) { return textHeight(cr, legendFont) * 1.15; }

// The entries of the legend: each labelled series, then the masked cells
// and the contour of the colour map when labelled.
struct Entry {
    const std::string* label;
    const Series* series;  // null: the map's mask (contour false) or contour
    bool contour = false;
};

std::vector<Entry> entriesOf(const Panel& panel) {
    std::vector<Entry> entries;
    for (const Series& s : panel.series)
        if (!s.label.empty()) entries.push_back({&s.label, &s, false});
    if (!panel.maps.empty() && drawable(panel.maps.front())) {
        const ColourMap& m = panel.maps.front();
        const bool anyMasked = std::find(m.masked.begin(), m.masked.end(), true) != m.masked.end();
        if (anyMasked && !m.maskLabel.empty()) entries.push_back({&m.maskLabel, nullptr, false});
        if (!m.contours.empty() && !m.contourLabel.empty()) entries.push_back({&m.contourLabel, nullptr, true});
    }
    return entries;
}

}  // namespace

std::vector<std::string> legendTexts(const Panel& panel) {
    std::vector<std::string> texts;
    for (const Entry& e : entriesOf(panel)) texts.push_back(*e.label);
    return texts;
}

LegendSize measureLegend(cairo_t* cr, const Panel& panel) {
    LegendSize size;
    double widest = 0;
    int rows = 0;
    for (const Entry& e : entriesOf(panel)) {
        widest = std::max(widest, textWidth(cr, *e.label, legendFont));
        ++rows;
    }
    if (rows == 0) return size;
    size.width = 2 * padding + sampleWidth + sampleGap + widest;
    size.height = 2 * padding + rows * rowHeight(cr);
    return size;
}

bool freeCorner(const Rect& frame, LegendSize size, const std::vector<Point>& ink, Point& corner) {
    const Point corners[] = {
        {frame.right() - inset - size.width, frame.y + inset},
        {frame.x + inset, frame.y + inset},
        {frame.right() - inset - size.width, frame.bottom() - inset - size.height},
        {frame.x + inset, frame.bottom() - inset - size.height},
        {frame.x + (frame.width - size.width) / 2, frame.y + inset},
        {frame.x + (frame.width - size.width) / 2, frame.bottom() - inset - size.height},
    };
    std::size_t fewest = ink.size() + 1;
    for (const Point& c : corners) {
        // A little air around the box: a line just touching it also counts.
        const Rect box{c.x - 2, c.y - 2, size.width + 4, size.height + 4};
        const auto covered = static_cast<std::size_t>(
            std::count_if(ink.begin(), ink.end(), [&](const Point& p) { return box.contains(p.x, p.y); }));
        if (covered < fewest) {
            fewest = covered;
            corner = c;
        }
        if (covered == 0) return true;
    }
    return false;
}

void drawLegend(cairo_t* cr, const Panel& panel, Point topLeft) {
    const LegendSize size = measureLegend(cr, panel);
    if (size.empty()) return;
    cairo_save(cr);
    cairo_rectangle(cr, topLeft.x, topLeft.y, size.width, size.height);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
    cairo_set_line_width(cr, 0.6);
    cairo_stroke(cr);
    const double row = rowHeight(cr);
    double y = topLeft.y + padding + row / 2;
    for (const Entry& e : entriesOf(panel)) {
        const double cx = topLeft.x + padding + sampleWidth / 2;
        if (e.series != nullptr) {
            drawLegendSample(cr, *e.series, cx, y, sampleWidth);
        } else if (e.contour) {
            cairo_save(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_set_line_width(cr, 1.4);
            cairo_move_to(cr, cx - sampleWidth / 2, y);
            cairo_line_to(cr, cx + sampleWidth / 2, y);
            cairo_stroke(cr);
            cairo_restore(cr);
        } else {
            const Rect box{cx - sampleWidth / 2, y - row / 2 + 1, sampleWidth, row - 2};
            cairo_save(cr);
            setColour(cr, maskColour);
            cairo_rectangle(cr, box.x, box.y, box.width, box.height);
            cairo_fill_preserve(cr);
            cairo_clip(cr);
            drawHatching(cr, box);
            cairo_restore(cr);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        drawText(cr, *e.label, legendFont, topLeft.x + padding + sampleWidth + sampleGap, y, 0, 0.5);
        y += row;
    }
    cairo_restore(cr);
}

}  // namespace zorvek::plots
