// The 8 x 16 font of the text cells of the plot screen.
//
// The glyphs are taken at build time from a console font of the system
// (console-setup-linux) and stored in the order of the PC character set,
// code page 437, so that a byte of a label selects its glyph directly.
#pragma once

#include <cstdint>

namespace zorvek {

inline constexpr int glyphRows = 16;    // pixel rows of a glyph (and of a text cell)
inline constexpr int glyphColumns = 8;  // pixel columns of a glyph

// codePageGlyphs[c][r]: pixel row r of character c; bit 7 is the leftmost pixel.
extern const std::uint8_t codePageGlyphs[256][glyphRows];

}  // namespace zorvek
