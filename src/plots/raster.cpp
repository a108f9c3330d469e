#include "plots/raster.hpp"

namespace zorvek::plots {

void drawAsImage(cairo_t* cr, const Rect& area, double pixelsPerPt, const std::function<void(cairo_t*)>& draw) {
    // Whole pixels of the output, so the image lands on them unscaled.
    const double x0 = std::floor(area.x * pixelsPerPt), y0 = std::floor(area.y * pixelsPerPt);
    const int width = static_cast<int>(std::ceil(area.right() * pixelsPerPt) - x0);
    const int height = static_cast<int>(std::ceil(area.bottom() * pixelsPerPt) - y0);
    if (width <= 0 || height <= 0) return;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* ic = cairo_create(image);
    cairo_scale(ic, pixelsPerPt, pixelsPerPt);
    cairo_translate(ic, -x0 / pixelsPerPt, -y0 / pixelsPerPt);
    draw(ic);
    cairo_destroy(ic);
    cairo_save(cr);
    cairo_translate(cr, x0 / pixelsPerPt, y0 / pixelsPerPt);
    cairo_scale(cr, 1 / pixelsPerPt, 1 / pixelsPerPt);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

}  // namespace zorvek::plots
