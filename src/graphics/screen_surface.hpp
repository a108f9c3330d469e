// The graphics screen the plots draw on.
//
// 640 x 480 pixels, each a colour index 0-15 of the standard VGA palette,
// overlaid by a grid of 80 x 30 text cells of 8 x 16 pixels. Text is written
// in two ways, as on the PC the plots were made for: console output at the
// text cursor (labels and titles, always in labelColour) and the graphics
// library's text output at its own text position in the colour set with
// setTextColour (the legend blocks). Both write characters of code page 437
// into whole cells: the glyph's pixels in the colour, the rest of the cell in
// colour 0. The surface also remembers the character last written to each
// cell, so that what a plot printed can be read back.
//
// Nothing is ever written outside the surface: pixels outside the screen are
// dropped, and so is console text that runs on past the last cell (the
// screen is not scrolled).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvek {

// One entry of the VGA palette, 8 bits per channel.
struct PaletteColour {
    std::uint8_t red, green, blue;
};

// The standard 16 colours of the VGA text and graphics modes.
inline constexpr std::array<PaletteColour, 16> vgaPalette{{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},  // black, blue, green, cyan
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},  // red, magenta, brown, light grey
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},  // dark grey, light blue, light green, light cyan
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},  // light red, light magenta, yellow, white
}};

// Colour of the console text (labels and titles); the plots do not choose it.
inline constexpr int labelColour = 15;

class ScreenSurface {
public:
    static constexpr int width = 640;   // pixel columns
    static constexpr int height = 480;  // pixel rows
    static constexpr int textColumns = 80;
    static constexpr int textRows = 30;
    static constexpr int cellWidth = 8;
    static constexpr int cellHeight = 16;

    ScreenSurface() { clear(); }

    // Every pixel colour 0, every cell blank, the cursor and the text
    // position at the top left, the text colour white (the graphics mode as
    // freshly set).
    void clear();

    // Pixel (x, y) becomes colour (its low 4 bits); outside the screen nothing happens.
    void putPixel(int x, int y, int colour) {
        if (x < 0 || x >= width || y < 0 || y >= height) return;
        pixels_[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(colour & 0x0F);
    }
    // Colour of pixel (x, y); -1 outside the screen.
    int pixel(int x, int y) const;
    // All pixels, row after row.
    const std::array<std::uint8_t, width * height>& pixels() const { return pixels_; }

    // Console output: cursor cell (row and column from 0) and text written
    // there, the cursor moving on with every character and to the start of
    // the next row after column 79.
    void setTextCursor(int row, int column);
    void print(std::string_view text);

    // The graphics library's text: colour, position (row and column counted
    // from 1) and output at that position, which moves on like the cursor.
    void setTextColour(int colour);
    void setTextPosition(int row, int column);
    void outText(std::string_view text);

    // Character last written to cell (row, column), ' ' if none; '\0' outside the grid.
    char cellCharacter(int row, int column) const;
    // The count characters of row from column on.
    std::string cellText(int row, int column, int count) const;

private:
    struct CellPosition {
        int row = 0, column = 0;
    };
    void writeText(CellPosition& position, std::string_view text, int colour);
    void drawCharacter(int row, int column, unsigned char code, int colour);

    std::array<std::uint8_t, width * height> pixels_{};
    std::array<char, textColumns * textRows> cells_{};
    CellPosition cursor_;        // console text cursor
    CellPosition textPosition_;  // graphics library text position
    int textColour_ = 15;        // graphics library text colour
};

}  // namespace zorvek
