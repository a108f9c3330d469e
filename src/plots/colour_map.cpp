#include "plots/colour_map.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "plots/colours.hpp"
#include "plots/raster.hpp"
#include "plots/text.hpp"
#include "plots/ticks.hpp"

namespace zorvek::plots {

namespace {

constexpr double barGap = 10, barWidth = 12, tickLength = 3, labelGap = 3;

int barTickTarget(double height) { return std::clamp(static_cast<int>(height / 45), 3, 8); }

std::vector<double> barTicks(const ZScale& scale, double height) {
    return tickValues(scale.lo, scale.hi, scale.logarithmic, barTickTarget(height));
}

}  // namespace

bool drawable(const ColourMap& map) {
    return map.x.size() >= 2 && map.y.size() >= 2 && map.z.size() == map.x.size() * map.y.size();
}

double ZScale::fraction(double z) const {
    if (empty || !std::isfinite(z) || (logarithmic && !(z > 0))) return std::nan("");
    if (hi == lo) return 0.5;
    return logarithmic ? (std::log10(z) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) : (z - lo) / (hi - lo);
}

ZScale zScale(const ColourMap& map) {
    Extent e;
    for (double z : map.z) e.add(z, map.logZ);
    ZScale scale;
    scale.logarithmic = map.logZ;
    scale.empty = e.empty;
    if (!e.empty) {
        scale.lo = e.lo;
        scale.hi = e.hi;
    }
    return scale;
}

void drawColourMap(cairo_t* cr, const ColourMap& map, const Axis& x, const Axis& y, const ZScale& scale,
                   const Rect& frame, double rasterScale) {
    if (!drawable(map) || scale.empty) return;
    const std::vector<double> xEdges = cellEdges(map.x, x.logarithmic);
    const std::vector<double> yEdges = cellEdges(map.y, y.logarithmic);
    drawAsImage(cr, frame, rasterScale, [&](cairo_t* ic) {
        // Whole-pixel cells meet without the hairline seams of antialiased edges.
        cairo_set_antialias(ic, CAIRO_ANTIALIAS_NONE);
        const std::size_t nx = map.x.size();
        for (std::size_t j = 0; j < map.y.size(); ++j) {
            if (!y.accepts(yEdges[j]) || !y.accepts(yEdges[j + 1])) continue;
            const double top = y.map(yEdges[j + 1]), bottom = y.map(yEdges[j]);
            for (std::size_t i = 0; i < nx; ++i) {
                const double t = scale.fraction(map.z[j * nx + i]);
                if (std::isnan(t) || !x.accepts(xEdges[i]) || !x.accepts(xEdges[i + 1])) continue;
                const double left = x.map(xEdges[i]), right = x.map(xEdges[i + 1]);
                setColour(ic, colourScale(t));
                // Corners, not origin and size: x + (right - x) need not be right
                // again, and a neighbour must start exactly where this cell ends.
                cairo_move_to(ic, left, bottom);
                cairo_line_to(ic, right, bottom);
                cairo_line_to(ic, right, top);
                cairo_line_to(ic, left, top);
                cairo_close_path(ic);
                cairo_fill(ic);
            }
        }
    });
}

double colourBarSpace(cairo_t* cr, const ColourMap& map, const ZScale& scale, double frameHeight) {
    double widest = 0;
    for (const std::string& label : tickLabels(barTicks(scale, frameHeight), scale.logarithmic))
        widest = std::max(widest, textWidth(cr, label, tickFont));
    const double title = map.zLabel.empty() ? 0 : textHeight(cr, labelFont) + 6;
    return barGap + barWidth + tickLength + labelGap + widest + 6 + title;
}

void drawColourBar(cairo_t* cr, const ColourMap& map, const ZScale& scale, const Rect& frame) {
    const Rect bar{frame.right() + barGap, frame.y, barWidth, frame.height};
    cairo_save(cr);
    // The scale as a gradient from the bottom (lowest) to the top.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, bar.bottom(), 0, bar.y);
    const int stops = colourScaleStops();
    for (int i = 0; i < stops; ++i) {
        const Colour c = colourScaleStop(i);
        cairo_pattern_add_color_stop_rgb(gradient, static_cast<double>(i) / (stops - 1), c.r, c.g, c.b);
    }
    cairo_rectangle(cr, bar.x, bar.y, bar.width, bar.height);
    cairo_set_source(cr, gradient);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(gradient);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    // Ticks and labels at the values, the title turned along the bar.
    double widest = 0;
    const std::vector<double> ticks = barTicks(scale, frame.height);
    const std::vector<std::string> labels = tickLabels(ticks, scale.logarithmic);
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const double t = scale.empty ? std::nan("") : scale.fraction(ticks[k]);
        if (std::isnan(t) || t < -1e-9 || t > 1 + 1e-9) continue;
        const double py = bar.bottom() - t * bar.height;
        cairo_move_to(cr, bar.right(), py);
        cairo_line_to(cr, bar.right() + tickLength, py);
        cairo_stroke(cr);
        drawText(cr, labels[k], tickFont, bar.right() + tickLength + labelGap, py, 0, 0.5);
        widest = std::max(widest, textWidth(cr, labels[k], tickFont));
    }
    drawText(cr, map.zLabel, labelFont, bar.right() + tickLength + labelGap + widest + 6, bar.y + bar.height / 2, 0.5,
             0, std::numbers::pi / 2);
    cairo_restore(cr);
}

}  // namespace zorvek::plots
