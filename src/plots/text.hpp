// Texts of the figures with cairo's own font selection ("sans-serif"): one
// call to measure, one to place a text by an anchor point.
#pragma once

#include <cairo.h>

#include <string>

#include "plots/figure.hpp"

namespace zorvek::plots {

struct Font {
    double size = 9;  // [pt]
    bool bold = false;
};

// Sizes of the texts of a figure [pt].
inline constexpr Font tickFont{8.5, false};
inline constexpr Font labelFont{10, false};
inline constexpr Font panelTitleFont{10.5, true};
inline constexpr Font figureTitleFont{13, true};
inline constexpr Font legendFont{8.5, false};

void setColour(cairo_t* cr, const Colour& c, double alpha = 1);

double textWidth(cairo_t* cr, const std::string& text, Font font);
// Height of a line of text: ascent plus descent.
double textHeight(cairo_t* cr, Font font);

// text as valid UTF-8: a byte that does not start or continue a UTF-8
// sequence is taken as Latin-1 (station names in older files: "M\xFCllheim"
// becomes "Müllheim"), control characters other than tab and newline are
// dropped. Cairo stops drawing at the first invalid string.
std::string validUtf8(const std::string& text);

// text as XML character data (SVG, HTML): valid UTF-8 as above, & < > " escaped.
std::string xmlEscaped(const std::string& text);

// The font made smaller (down to 6 pt) so that text fits in width; titles
// longer than their panel still show whole.
Font fitted(cairo_t* cr, const std::string& text, Font font, double width);

// Draw text so that the point (x, y) is at the fraction alignX of its width
// (0 left, 0.5 centre, 1 right) and alignY of its height (0 top, 0.5 middle,
// 1 bottom), turned by angle (radians, counter-clockwise) about that point.
void drawText(cairo_t* cr, const std::string& text, Font font, double x, double y, double alignX, double alignY,
              double angle = 0);

}  // namespace zorvek::plots
