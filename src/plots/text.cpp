#include "plots/text.hpp"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <mutex>

namespace zorvek::plots {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool leakChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool leakChecked = true;
#else
constexpr bool leakChecked = false;
#endif
#else
constexpr bool leakChecked = false;
#endif

// Cairo and fontconfig keep their font caches for the life of the process.
// Under the leak checker a program that drew a figure would fail at exit, so
// there the caches are released when the program ends (all drawing done).
void releaseFontCachesAtExit() {
    if constexpr (leakChecked) {
        static std::once_flag once;
        std::call_once(once, [] {
            std::atexit([] {
                cairo_debug_reset_static_data();
                FcFini();
            });
        });
    }
}

void selectFont(cairo_t* cr, Font font) {
    releaseFontCachesAtExit();
    // Unhinted metrics: texts measure the same at any scale, so the PNG and
    // the SVG get one layout.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, font.size);
}

}  // namespace

void setColour(cairo_t* cr, const Colour& c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

double textWidth(cairo_t* cr, const std::string& text, Font font) {
    selectFont(cr, font);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

double textHeight(cairo_t* cr, Font font) {
    selectFont(cr, font);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    return extents.ascent + extents.descent;
}

void drawText(cairo_t* cr, const std::string& text, Font font, double x, double y, double alignX, double alignY,
              double angle) {
    if (text.empty()) return;
    selectFont(cr, font);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text.c_str(), &te);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -angle);
    const double height = fe.ascent + fe.descent;
    cairo_move_to(cr, -alignX * te.x_advance, -alignY * height + fe.ascent);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

}  // namespace zorvek::plots
