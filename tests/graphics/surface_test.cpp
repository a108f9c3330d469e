// Text cells of the screen surface and the locale-free number conversions.
#include <gtest/gtest.h>

#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/pixels.hpp"
#include "graphics/screen_surface.hpp"
#include "text/text_format.hpp"

namespace zorvek {
namespace {

TEST(ScreenSurface, TheVgaPaletteHasItsSixteenStandardColours) {
    ASSERT_EQ(vgaPalette.size(), 16u);
    const auto rgb = [](int i) {
        const PaletteColour c = vgaPalette[static_cast<std::size_t>(i)];
        return std::vector<int>{c.red, c.green, c.blue};
    };
    EXPECT_EQ(rgb(0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(rgb(6), (std::vector<int>{170, 85, 0}));  // brown, not dark yellow
    EXPECT_EQ(rgb(8), (std::vector<int>{85, 85, 85}));
    EXPECT_EQ(rgb(9), (std::vector<int>{85, 85, 255}));
    EXPECT_EQ(rgb(12), (std::vector<int>{255, 85, 85}));
    EXPECT_EQ(rgb(14), (std::vector<int>{255, 255, 85}));
    EXPECT_EQ(rgb(15), (std::vector<int>{255, 255, 255}));
}

TEST(ScreenSurface, TheFullBlockFillsItsWholeCellInTheTextColour) {
    // Graphics library position row 3, column 5 (from 1) is text cell (2, 4):
    // pixel columns 32-39, rows 32-47.
    ScreenSurface s;
    for (int y = 30; y < 50; ++y)
        for (int x = 30; x < 42; ++x) s.putPixel(x, y, 3);
    s.setTextColour(12);
    s.setTextPosition(3, 5);
    s.outText("\xDB");
    for (int y = 30; y < 50; ++y)
        for (int x = 30; x < 42; ++x) {
            const bool inCell = x >= 32 && x <= 39 && y >= 32 && y <= 47;
            EXPECT_EQ(s.pixel(x, y), inCell ? 12 : 3) << x << ", " << y;
        }
    EXPECT_EQ(s.cellCharacter(2, 4), '\xDB');
}

TEST(ScreenSurface, ConsoleTextClearsItsCellsAndUsesTheLabelColour) {
    ScreenSurface s;
    s.setTextColour(12);
    s.setTextPosition(1, 1);
    s.outText("\xDB");
    s.setTextCursor(0, 0);
    s.print(" 7");
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(s.pixel(x, y), 0);  // the blank clears the block
    const auto seven = testing::litPixels(s);
    ASSERT_FALSE(seven.empty());
    for (const auto& p : seven) {
        EXPECT_EQ(s.pixel(p.first, p.second), labelColour);
        EXPECT_GE(p.first, 8);
        EXPECT_LE(p.first, 15);
        EXPECT_LE(p.second, 15);
    }
    EXPECT_EQ(s.cellText(0, 0, 3), " 7 ");
}

TEST(ScreenSurface, TextRunsOnToTheNextRowAndStopsAtTheLastCell) {
    ScreenSurface s;
    s.setTextCursor(28, 75);
    s.print("1234567890");
    EXPECT_EQ(s.cellText(28, 75, 5), "12345");
    EXPECT_EQ(s.cellText(29, 0, 6), "67890 ");
    s.setTextCursor(29, 78);
    s.print("abcd");
    EXPECT_EQ(s.cellText(29, 78, 2), "ab");
    EXPECT_EQ(s.cellText(28, 0, 2), "  ");  // nothing scrolled or wrapped to the top
    EXPECT_EQ(s.cellText(0, 0, 2), "  ");
}

TEST(ScreenSurface, ClearBlanksPixelsAndCells) {
    ScreenSurface s;
    s.putPixel(5, 5, 9);
    s.setTextCursor(3, 3);
    s.print("x");
    s.clear();
    EXPECT_TRUE(testing::litPixels(s).empty());
    EXPECT_EQ(s.cellCharacter(3, 3), ' ');
    EXPECT_EQ(s.cellCharacter(30, 0), '\0');
}

struct FormatCase {
    const char* format;
    double value;
    const char* expected;
};

TEST(FormatText, RendersThePrintfConversionsOfThePlots) {
    const std::vector<FormatCase> cases = {
        {"%.2f", 0.125, "0.12"},  // a tie in binary rounds to even
        {"%.2f", 0.375, "0.38"},
        {"%.1f", 2.25, "2.2"},
        {"%.1f", 10, "10.0"},
        {"%.3f", 1, "1.000"},
        {"%.4f", 1.0 / 3.0, "0.3333"},
        {"%.3f", -0.0004, "-0.000"},
        {"%.2f", 1e20, "100000000000000000000.00"},
        {"%.2f", -2.5, "-2.50"},
        {"%.4f", std::numeric_limits<double>::quiet_NaN(), "nan"},
        {"%.2f", std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(formatText(c.format, {c.value}), c.expected) << c.format << " " << c.value;
    EXPECT_EQ(formatText("T%d: %.1f", {3, 12.0}), "T3: 12.0");
    EXPECT_EQ(formatText("SIGMA%d: %.4f", {1, 0.03125}), "SIGMA1: 0.0312");
    EXPECT_EQ(formatText("%d", {-7}), "-7");
    EXPECT_EQ(formatText("TRANSIT TIME", {}), "TRANSIT TIME");
}

TEST(FormatText, AConversionWithoutItsArgumentIsAProgrammingError) {
    EXPECT_THROW(formatText("T%d: %.1f", {3}), std::logic_error);
    EXPECT_THROW(formatText("%d", {1.5}), std::logic_error);
    EXPECT_THROW(formatText("%s", {1}), std::logic_error);
}

// A locale that writes a decimal comma.
struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(FormatText, KeepsTheDecimalPointWhateverTheGlobalLocale) {
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    const std::string text = formatText("%.2f", {1.5});
    std::locale::global(previous);
    EXPECT_EQ(text, "1.50");
}

}  // namespace
}  // namespace zorvek
