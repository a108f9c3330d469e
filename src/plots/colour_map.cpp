#include "plots/colour_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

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

// The page coordinates of edges, when every one is on the axis and they are
// evenly spaced to within 0.01 pt (a grid even on its axis's scale).
std::optional<std::vector<double>> evenPageEdges(const std::vector<double>& edges, const Axis& axis) {
    std::vector<double> page;
    for (double e : edges) {
        if (!axis.accepts(e)) return std::nullopt;
        page.push_back(axis.map(e));
    }
    const double step = (page.back() - page.front()) / static_cast<double>(page.size() - 1);
    for (std::size_t i = 0; i < page.size(); ++i)
        if (!(std::abs(page[i] - (page.front() + step * static_cast<double>(i))) <= 0.01)) return std::nullopt;
    return page;
}

std::uint32_t opaquePixel(const Colour& c) {
    const auto channel = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
    return 0xff000000u | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// A vector output (SVG): on an even grid, one pixel per cell in an image of
// the grid's own size, scaled up onto the cells without smoothing, so that the
// file holds nx x ny pixels and not the frame's area at rasterScale. False
// when the grid is not even on the page; the caller draws the cells then.
bool drawGridImage(cairo_t* cr, const ColourMap& map, const std::vector<double>& xEdges,
                   const std::vector<double>& yEdges, const Axis& x, const Axis& y, const ZScale& scale,
                   const Rect& frame) {
    const std::optional<std::vector<double>> px = evenPageEdges(xEdges, x), py = evenPageEdges(yEdges, y);
    if (!px || !py) return false;
    const int nx = static_cast<int>(map.x.size()), ny = static_cast<int>(map.y.size());
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nx, ny);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return false;
    }
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // Pixel (column, row) of the image lands on the cell whose page corner is
    // nearest the image's origin: the grid may run either way on the page.
    const bool xForward = px->back() > px->front(), yForward = py->back() > py->front();
    for (int j = 0; j < ny; ++j) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(yForward ? j : ny - 1 - j) * stride);
        for (int i = 0; i < nx; ++i) {
            const std::size_t k =
                static_cast<std::size_t>(j) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(i);
            const bool masked = isMasked(map, k);
            const double t = scale.fraction(map.z[k]);
            row[xForward ? i : nx - 1 - i] = masked          ? opaquePixel(maskColour)
                                             : std::isnan(t) ? 0
                                                             : opaquePixel(colourScale(t));
        }
    }
    cairo_surface_mark_dirty(image);
    cairo_save(cr);
    cairo_rectangle(cr, frame.x, frame.y, frame.width, frame.height);
    cairo_clip(cr);
    cairo_translate(cr, std::min(px->front(), px->back()), std::min(py->front(), py->back()));
    cairo_scale(cr, std::abs(px->back() - px->front()) / nx, std::abs(py->back() - py->front()) / ny);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
    return true;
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

bool isMasked(const ColourMap& map, std::size_t k) { return k < map.masked.size() && map.masked[k]; }

ZScale zScale(const ColourMap& map) {
    Extent e;
    for (std::size_t k = 0; k < map.z.size(); ++k)
        if (!isMasked(map, k)) e.add(map.z[k], map.logZ);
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
    const bool vector = cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_SVG;
    if (!vector || !drawGridImage(cr, map, xEdges, yEdges, x, y, scale, frame))
        drawAsImage(cr, frame, rasterScale, [&](cairo_t* ic) {
            // Whole-pixel cells meet without the hairline seams of antialiased edges.
            cairo_set_antialias(ic, CAIRO_ANTIALIAS_NONE);
            const std::size_t nx = map.x.size();
            for (std::size_t j = 0; j < map.y.size(); ++j) {
                if (!y.accepts(yEdges[j]) || !y.accepts(yEdges[j + 1])) continue;
                const double top = y.map(yEdges[j + 1]), bottom = y.map(yEdges[j]);
                for (std::size_t i = 0; i < nx; ++i) {
                    const bool masked = isMasked(map, j * nx + i);
                    const double t = scale.fraction(map.z[j * nx + i]);
                    if ((!masked && std::isnan(t)) || !x.accepts(xEdges[i]) || !x.accepts(xEdges[i + 1])) continue;
                    const double left = x.map(xEdges[i]), right = x.map(xEdges[i + 1]);
                    setColour(ic, masked ? maskColour : colourScale(t));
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
    // Hatching over the masked cells, in page coordinates so that its lines
    // run on from cell to cell.
    if (map.masked.empty()) return;
    cairo_save(cr);
    cairo_new_path(cr);
    const std::size_t nx = map.x.size();
    for (std::size_t j = 0; j < map.y.size(); ++j)
        for (std::size_t i = 0; i < nx; ++i) {
            if (!isMasked(map, j * nx + i) || !y.accepts(yEdges[j]) || !y.accepts(yEdges[j + 1]) ||
                !x.accepts(xEdges[i]) || !x.accepts(xEdges[i + 1]))
                continue;
            const double left = x.map(xEdges[i]), right = x.map(xEdges[i + 1]);
            const double top = y.map(yEdges[j + 1]), bottom = y.map(yEdges[j]);
            cairo_rectangle(cr, left, top, right - left, bottom - top);
        }
    cairo_clip(cr);
    drawHatching(cr, frame);
    cairo_restore(cr);
}

void drawHatching(cairo_t* cr, const Rect& area) {
    cairo_save(cr);
    setColour(cr, hatchColour);
    cairo_set_line_width(cr, 0.7);
    for (double d = -area.height; d < area.width; d += 5) {
        cairo_move_to(cr, area.x + d, area.bottom());
        cairo_line_to(cr, area.x + d + area.height, area.y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

std::vector<std::vector<Point>> contourSegments(const ColourMap& map, double level, const Axis& x, const Axis& y) {
    std::vector<std::vector<Point>> segments;
    if (!drawable(map) || !std::isfinite(level)) return segments;
    const std::size_t nx = map.x.size(), ny = map.y.size();
    // The value of a grid point on the contour's scale; NaN where it takes no part.
    const auto value = [&](std::size_t i, std::size_t j) {
        const std::size_t k = j * nx + i;
        const double z = map.z[k];
        if (isMasked(map, k) || !std::isfinite(z) || !x.accepts(map.x[i]) || !y.accepts(map.y[j])) return std::nan("");
        return z;
    };
    const auto page = [&](std::size_t i, std::size_t j) { return Point{x.map(map.x[i]), y.map(map.y[j])}; };
    // Where the level crosses the edge between two corners (the page position
    // is linear between them: linear in log z on a log colour scale).
    const auto crossing = [&](Point a, double za, Point b, double zb) {
        double fa = za, fb = zb, fl = level;
        if (map.logZ && za > 0 && zb > 0 && level > 0) fa = std::log(za), fb = std::log(zb), fl = std::log(level);
        const double t = fb == fa ? 0.5 : (fl - fa) / (fb - fa);
        return Point{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    };
    // Marching squares: each square of four grid points holds none, one or
    // two pieces of the line; a saddle is split by the mean of its corners.
    for (std::size_t j = 0; j + 1 < ny; ++j)
        for (std::size_t i = 0; i + 1 < nx; ++i) {
            const double z[4] = {value(i, j), value(i + 1, j), value(i + 1, j + 1), value(i, j + 1)};
            if (std::isnan(z[0]) || std::isnan(z[1]) || std::isnan(z[2]) || std::isnan(z[3])) continue;
            const Point p[4] = {page(i, j), page(i + 1, j), page(i + 1, j + 1), page(i, j + 1)};
            int code = 0;
            for (int c = 0; c < 4; ++c)
                if (z[c] < level) code |= 1 << c;
            if (code == 0 || code == 15) continue;
            // Edge e runs from corner e to corner e + 1.
            const auto at = [&](int e) { return crossing(p[e], z[e], p[(e + 1) % 4], z[(e + 1) % 4]); };
            std::vector<int> edges;
            for (int e = 0; e < 4; ++e)
                if (((code >> e) & 1) != ((code >> ((e + 1) % 4)) & 1)) edges.push_back(e);
            if (edges.size() == 2) {
                segments.push_back({at(edges[0]), at(edges[1])});
            } else if (edges.size() == 4) {
                const bool centreBelow = (z[0] + z[1] + z[2] + z[3]) / 4 < level;
                // Corners 0 and 2 below (code 5) or 1 and 3 (code 10).
                const bool joinAround0 = (code == 5) != centreBelow;
                if (joinAround0) {
                    segments.push_back({at(3), at(0)});
                    segments.push_back({at(1), at(2)});
                } else {
                    segments.push_back({at(0), at(1)});
                    segments.push_back({at(2), at(3)});
                }
            }
        }
    return segments;
}

void drawContours(cairo_t* cr, const ColourMap& map, const Axis& x, const Axis& y) {
    if (map.contours.empty()) return;
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (double level : map.contours)
        for (const std::vector<Point>& s : contourSegments(map, level, x, y)) {
            cairo_move_to(cr, s.front().x, s.front().y);
            for (std::size_t k = 1; k < s.size(); ++k) cairo_line_to(cr, s[k].x, s[k].y);
        }
    cairo_stroke(cr);
    cairo_restore(cr);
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
