#include "plots/raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zorvek::plots {

namespace {

// An image covering area on whole pixels of the output, so that it lands on
// them unscaled; origin: its top-left corner in output pixels.
struct Picture {
    cairo_surface_t* surface = nullptr;
    double x0 = 0, y0 = 0;
    int width = 0, height = 0;
};

Picture makePicture(const Rect& area, double pixelsPerPt) {
    Picture p;
    p.x0 = std::floor(area.x * pixelsPerPt);
    p.y0 = std::floor(area.y * pixelsPerPt);
    p.width = static_cast<int>(std::ceil(area.right() * pixelsPerPt) - p.x0);
    p.height = static_cast<int>(std::ceil(area.bottom() * pixelsPerPt) - p.y0);
    if (p.width > 0 && p.height > 0) p.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
    return p;
}

void paste(cairo_t* cr, Picture& p, double pixelsPerPt) {
    cairo_save(cr);
    cairo_translate(cr, p.x0 / pixelsPerPt, p.y0 / pixelsPerPt);
    cairo_scale(cr, 1 / pixelsPerPt, 1 / pixelsPerPt);
    cairo_set_source_surface(cr, p.surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(p.surface);
    p.surface = nullptr;
}

}  // namespace

void drawAsImage(cairo_t* cr, const Rect& area, double pixelsPerPt, const std::function<void(cairo_t*)>& draw) {
    Picture p = makePicture(area, pixelsPerPt);
    if (p.surface == nullptr) return;
    cairo_t* ic = cairo_create(p.surface);
    cairo_scale(ic, pixelsPerPt, pixelsPerPt);
    cairo_translate(ic, -p.x0 / pixelsPerPt, -p.y0 / pixelsPerPt);
    draw(ic);
    cairo_destroy(ic);
    paste(cr, p, pixelsPerPt);
}

void drawDotsAsImage(cairo_t* cr, const Rect& area, double pixelsPerPt, const std::vector<Point>& dots, double radius,
                     Colour colour, double alpha) {
    Picture p = makePicture(area, pixelsPerPt);
    if (p.surface == nullptr) return;
    cairo_surface_flush(p.surface);
    unsigned char* data = cairo_image_surface_get_data(p.surface);
    const int stride = cairo_image_surface_get_stride(p.surface);
    const double r = radius * pixelsPerPt;
    const int reach = static_cast<int>(std::ceil(r + 0.5));
    const double outer2 = (r + 0.5) * (r + 0.5);
    const double channel[3] = {colour.r, colour.g, colour.b};
    for (const Point& dot : dots) {
        // Centre in image pixels; pixel (i, j) has its centre at (i + 0.5, j + 0.5).
        const double cx = dot.x * pixelsPerPt - p.x0, cy = dot.y * pixelsPerPt - p.y0;
        const int ci = static_cast<int>(std::floor(cx)), cj = static_cast<int>(std::floor(cy));
        for (int j = std::max(cj - reach, 0); j <= std::min(cj + reach, p.height - 1); ++j) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(j) * stride);
            for (int i = std::max(ci - reach, 0); i <= std::min(ci + reach, p.width - 1); ++i) {
                // Coverage falls from 1 to 0 across the pixel on the rim: an antialiased disc.
                const double dx = i + 0.5 - cx, dy = j + 0.5 - cy, d2 = dx * dx + dy * dy;
                if (d2 >= outer2) continue;
                const double cover = std::min(r + 0.5 - std::sqrt(d2), 1.0) * alpha;
                // "Over" on premultiplied ARGB: out = src * cover + dst * (1 - cover).
                const std::uint32_t old = row[i];
                const double keep = 1 - cover;
                const auto mix = [&](int shift, double source) {
                    const double dst = static_cast<double>((old >> shift) & 0xff);
                    return static_cast<std::uint32_t>(source * 255 * cover + dst * keep + 0.5) << shift;
                };
                row[i] = mix(24, 1) | mix(16, channel[0]) | mix(8, channel[1]) | mix(0, channel[2]);
            }
        }
    }
    cairo_surface_mark_dirty(p.surface);
    paste(cr, p, pixelsPerPt);
}

}  // namespace zorvek::plots
