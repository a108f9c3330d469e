// Publication figures of the calibration tool: a figure is plain data (panels
// of series on linear or logarithmic axes), built by the caller and drawn by
// one writer into PNG and SVG with cairo. The writer only reads the figure.
#pragma once

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace zorvek::plots {

// An RGB colour, each channel 0..1.
struct Colour {
    double r = 0, g = 0, b = 0;
};

enum class SeriesStyle {
    Line,       // a polyline through the finite points; a non-finite y breaks it
    Points,     // markers, with vertical error bars where yError is given
    Step,       // histogram bars: x holds the bin edges (size y + 1)
    Scatter,    // small dots without error bars (posterior samples)
    Intervals,  // one horizontal interval per point: x is the centre, xLow/xHigh its ends
};

struct Series {
    std::string label;  // legend text; empty: not in the legend
    SeriesStyle style = SeriesStyle::Line;
    std::vector<double> x, y;         // data coordinates
    std::vector<double> yError;       // symmetric error bar half-lengths (Points), empty: none
    std::vector<double> xLow, xHigh;  // interval ends (Intervals)
    Colour colour{0, 0, 0};
    bool dashed = false;
    std::vector<double> xError{};            // horizontal error bar half-lengths (Points), empty: none
    std::vector<std::string> pointLabels{};  // Points: a short text beside each point (empty: none)
};

// A horizontal or vertical reference line (a confidence bound, a true value).
struct ReferenceLine {
    bool vertical = false;
    double value = 0;
    std::string label;
    Colour colour{0.5, 0.5, 0.5};
    bool dashed = true;
};

// Values on a regular grid drawn as a colour map with a colour bar: z(i, j) at
// (x[i], y[j]), stored row by row as z[j * x.size() + i]; non-finite cells are
// left blank. Masked cells (masked[k] true, same order as z; empty: none) are
// drawn light grey and hatched whatever their value, and neither set the
// colour scale nor take part in a contour. Each contour level is drawn as a
// black line through the grid points (linear between neighbours).
struct ColourMap {
    std::vector<double> x, y, z;
    std::string zLabel;  // with its unit: "SS [TU²]"
    bool logZ = false;
    std::vector<bool> masked;
    std::string maskLabel;  // legend text of the masked cells; empty: not in the legend
    std::vector<double> contours;
    std::string contourLabel;  // legend text of the contour lines
};

struct Panel {
    std::string title;
    std::string xLabel, yLabel;  // with units, e.g. "mean transit time T [years]"
    bool logX = false, logY = false;
    std::vector<Series> series;
    std::vector<ReferenceLine> lines;
    std::vector<ColourMap> maps;           // at most one is drawn, below the series
    std::vector<std::string> yCategories;  // non-empty: y is a category index (survey plot)
    bool legendOnly = false;               // no frame or axes: the legend of the series alone (a key in a spare cell)
    // Fixed axis limits (the panels of a corner plot share them); NaN: from the data.
    double xMin = std::numeric_limits<double>::quiet_NaN(), xMax = std::numeric_limits<double>::quiet_NaN();
    double yMin = std::numeric_limits<double>::quiet_NaN(), yMax = std::numeric_limits<double>::quiet_NaN();
};

struct Figure {
    std::string title;  // above all panels
    std::vector<Panel> panels;
    int columns = 1;                    // panels are laid out row by row
    int widthPt = 720, heightPt = 480;  // size of the whole figure [pt]; the PNG has 1 px per pt x 2
};

// Write base + ".png" and base + ".svg". Throws zorvek::FileError (text/errors)
// when a file cannot be written.
void saveFigure(const Figure& figure, const std::filesystem::path& base);

// Either file alone (saveFigure writes both), so that the two can be made on
// two threads.
void savePng(const Figure& figure, const std::filesystem::path& base);
void saveSvg(const Figure& figure, const std::filesystem::path& base);

// Round tick values for an axis from lo to hi: 1, 2, 5 times a power of ten
// (linear), or the decades and their 2 and 5 multiples (logarithmic).
std::vector<double> tickValues(double lo, double hi, bool logarithmic, int targetCount = 6);

// Colour i of the default series palette (Okabe & Ito 2008, distinguishable
// with every common colour-vision deficiency); repeats after 8 colours.
Colour paletteColour(int i);

}  // namespace zorvek::plots
