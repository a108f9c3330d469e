#include "graphics/screen_surface.hpp"

#include "graphics/font.hpp"

namespace zorvek {

void ScreenSurface::clear() {
    pixels_.fill(0);
    cells_.fill(' ');
    cursor_ = {};
    textPosition_ = {};
    textColour_ = 15;
}

int ScreenSurface::pixel(int x, int y) const {
    if (x < 0 || x >= width || y < 0 || y >= height) return -1;
    return pixels_[static_cast<std::size_t>(y * width + x)];
}

void ScreenSurface::setTextCursor(int row, int column) { cursor_ = {row, column}; }

void ScreenSurface::print(std::string_view text) { writeText(cursor_, text, labelColour); }

void ScreenSurface::setTextColour(int colour) { textColour_ = colour & 0x0F; }

void ScreenSurface::setTextPosition(int row, int column) { textPosition_ = {row - 1, column - 1}; }

void ScreenSurface::outText(std::string_view text) { writeText(textPosition_, text, textColour_); }

char ScreenSurface::cellCharacter(int row, int column) const {
    if (row < 0 || row >= textRows || column < 0 || column >= textColumns) return '\0';
    return cells_[static_cast<std::size_t>(row * textColumns + column)];
}

std::string ScreenSurface::cellText(int row, int column, int count) const {
    std::string text;
    for (int k = 0; k < count; ++k) text += cellCharacter(row, column + k);
    return text;
}

void ScreenSurface::writeText(CellPosition& position, std::string_view text, int colour) {
    for (char c : text) {
        // Past the last column the text goes on at the start of the next row.
        if (position.column >= textColumns) {
            position.column = 0;
            ++position.row;
        }
        if (position.row >= 0 && position.row < textRows && position.column >= 0) {
            cells_[static_cast<std::size_t>(position.row * textColumns + position.column)] = c;
            drawCharacter(position.row, position.column, static_cast<unsigned char>(c), colour);
        }
        ++position.column;
    }
}

void ScreenSurface::drawCharacter(int row, int column, unsigned char code, int colour) {
    const int left = column * cellWidth;
    const int top = row * cellHeight;
    for (int r = 0; r < glyphRows; ++r) {
        const unsigned bits = codePageGlyphs[code][r];
        for (int c = 0; c < glyphColumns; ++c) putPixel(left + c, top + r, (bits & (0x80u >> c)) != 0 ? colour : 0);
    }
}

}  // namespace zorvek
