#include "plots/text.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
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

// Length of the UTF-8 sequence starting at text[i], or 0 when it is not one.
std::size_t sequenceLength(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, minimum = 0x10000;
    else
        return 0;
    if (i + length > text.size()) return 0;
    unsigned code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string validUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c >= 0x20 || c == '\t' || c == '\n') out += text[i];
            ++i;
        } else if (const std::size_t n = sequenceLength(text, i); n > 0) {
            out.append(text, i, n);
            i += n;
        } else {
            // Latin-1: U+0080..U+00FF in two bytes (the C1 controls dropped).
            if (c >= 0xA0) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
            ++i;
        }
    }
    return out;
}

void setColour(cairo_t* cr, const Colour& c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

double textWidth(cairo_t* cr, const std::string& text, Font font) {
    selectFont(cr, font);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, validUtf8(text).c_str(), &extents);
    return extents.x_advance;
}

double textHeight(cairo_t* cr, Font font) {
    selectFont(cr, font);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    return extents.ascent + extents.descent;
}

Font fitted(cairo_t* cr, const std::string& text, Font font, double width) {
    const double natural = textWidth(cr, text, font);
    if (natural > width && natural > 0) font.size = std::max(6.0, font.size * width / natural);
    return font;
}

void drawText(cairo_t* cr, const std::string& text, Font font, double x, double y, double alignX, double alignY,
              double angle) {
    const std::string valid = validUtf8(text);
    if (valid.empty()) return;
    selectFont(cr, font);
    cairo_text_extents_t te;
    cairo_text_extents(cr, valid.c_str(), &te);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -angle);
    const double height = fe.ascent + fe.descent;
    cairo_move_to(cr, -alignX * te.x_advance, -alignY * height + fe.ascent);
    cairo_show_text(cr, valid.c_str());
    cairo_restore(cr);
}

std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : validUtf8(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace zorvek::plots
