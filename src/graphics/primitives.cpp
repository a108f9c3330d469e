#include "graphics/primitives.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "text/text_format.hpp"

namespace zorvek {

namespace {

constexpr const char* axisLabelFormat = "%.2f";

int sign(int v) { return (v > 0) - (v < 0); }

void printAt(ScreenSurface& s, int row, int column, double value) {
    s.setTextCursor(row, column);
    s.print(formatText(axisLabelFormat, {value}));
}

// The four blending weights of one value of t, rounded to 32-bit floats and
// widened again.
struct SplineWeights {
    double b0, b1, b2, b3;
};

// The weights of every t of a segment: t = 0, then t + 1/steps rounded to a
// float after each addition, while t <= 1. The weights are 32-bit floats
// evaluated in extended precision, as the plotting code on the PC did.
std::vector<SplineWeights> splineWeights(int steps) {
    const float sixth = 1.0f / 6.0f;     // factor of the t^3 terms, the float nearest 1/6
    const double oneSixth = 1.0 / 6.0;   // added constants, 64-bit
    const double twoThirds = 2.0 / 3.0;
    const long double increment = 1.0L / steps;

    std::vector<SplineWeights> weights;
    weights.reserve(static_cast<std::size_t>(std::min(steps, 1 << 16)) + 2);
    float t = 0;
    while (t <= 1) {
        const long double tl = t;
        const long double t2 = tl * tl;
        const long double t3 = t2 * tl;
        const auto b0 = static_cast<float>(0.5L * (tl - 1) * tl - sixth * t3 + oneSixth);
        const auto b1 = static_cast<float>((0.5L * tl - 1) * t2 + twoThirds);
        const auto b2 = static_cast<float>(0.5L * ((1 - tl) * tl + 1) * tl + oneSixth);
        const auto b3 = static_cast<float>(sixth * t3);
        weights.push_back({b0, b1, b2, b3});
        t = static_cast<float>(t + increment);
    }
    return weights;
}

}  // namespace

void computeScales(PlotWindow& w) {
    w.xScale = (w.xMax - w.xMin) * rangeScaleFactor;
    w.yScale = (w.yMax - w.yMin) * rangeScaleFactor;
}

void widenEmptyRanges(PlotWindow& w) {
    computeScales(w);
    if (w.xScale == 0) w.xMax = w.xMin + 1;
    if (w.yScale == 0) w.yMax = w.yMin + 1;
    computeScales(w);
}

double scaledValue(double v, double min, double scale) {
    if (scale == 0) return std::numeric_limits<double>::quiet_NaN();
    return (v - min) / scale;
}

std::int16_t trunc16(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -32768.0) return -32768;
    if (v >= 32767.0) return 32767;
    return static_cast<std::int16_t>(v);  // conversion cuts toward zero
}

void drawLine(ScreenSurface& s, int x1, int y1, int x2, int y2, int colour) {
    const int dx = x2 - x1, dy = y2 - y1;
    const int sx = sign(dx), sy = sign(dy);
    const int ax = std::abs(dx), ay = std::abs(dy);
    int x = x1, y = y1, e = 0;
    if (ax >= ay) {
        // Mostly horizontal: one pixel per column, the row steps when the error sum reaches ax.
        for (int k = 0; k < ax; ++k) {
            e += ay;
            if (e >= ax) {
                e -= ax;
                y += sy;
            }
            s.putPixel(x, y, colour);
            x += sx;
        }
    } else {
        // Mostly vertical: one pixel per row.
        for (int k = 0; k < ay; ++k) {
            e += ax;
            if (e >= ay) {
                e -= ay;
                x += sx;
            }
            s.putPixel(x, y, colour);
            y += sy;
        }
    }
}

// Uniform cubic B-spline (de Boor, A Practical Guide to Splines, 1978): the
// curve of segment i blends the control points P(i-1) ... P(i+2) with the
// weights b0 ... b3 of t in [0, 1] (see splineWeights).
void drawSpline(ScreenSurface& s, int steps, int colour, int count, std::span<const double> xs,
                std::span<const double> ys) {
    if (count < 3 || steps < 1) return;
    if (static_cast<std::size_t>(count) > xs.size() || static_cast<std::size_t>(count) > ys.size()) return;

    // Pixel positions of the points, one entry beyond the last.
    const auto n = static_cast<std::size_t>(count);
    std::vector<int> px(n + 1), py(n + 1);
    for (std::size_t k = 0; k < n; ++k) {
        px[k] = pixelColumn(xs[k]);
        py[k] = pixelRow(ys[k]);
    }

    // The curve starts with a line from the first point; point 0 is replaced
    // by point 1, and the last point by two copies of the one before it.
    int previousX = px[0], previousY = py[0];
    px[0] = px[1];
    py[0] = py[1];
    px[n - 1] = px[n] = px[n - 2];
    py[n - 1] = py[n] = py[n - 2];

    // The sequence of t is the same for every segment, and so are the four
    // weights of each t: form them once, before the segments.
    const std::vector<SplineWeights> weights = splineWeights(steps);

    for (std::size_t i = 1; i + 1 < n; ++i) {
        for (const SplineWeights& b : weights) {
            // Curve point, summed in 64-bit precision from the last control point on.
            const double cx = px[i + 2] * b.b3 + px[i + 1] * b.b2 + px[i] * b.b1 + px[i - 1] * b.b0;
            const double cy = py[i + 2] * b.b3 + py[i + 1] * b.b2 + py[i] * b.b1 + py[i - 1] * b.b0;
            const int x = trunc16(cx);
            const int y = trunc16(cy);

            drawLine(s, previousX, previousY, x, y, colour);
            previousX = x;
            previousY = y;
        }
    }
}

void drawPlotFrame(ScreenSurface& s) {
    constexpr int white = 15;
    // Axes.
    drawLine(s, 99, 0, 99, 429, white);
    drawLine(s, 99, 429, 589, 429, white);
    // Ticks on the horizontal axis: small every 5 % of the range, large every 25 %.
    for (int x = 99; x <= 499; x += 20) drawLine(s, x, 425, x, 429, white);
    for (int x = 99; x <= 499; x += 100) drawLine(s, x, 429, x, 439, white);
    // Ticks on the vertical axis.
    for (int y = 429; y >= 29; y -= 20) drawLine(s, 99, y, 103, y, white);
    for (int y = 429; y >= 29; y -= 100) drawLine(s, 89, y, 99, y, white);
}

void drawAxisLabels(ScreenSurface& s, const PlotWindow& w) {
    const double yRange = w.yMax - w.yMin;
    const double xRange = w.xMax - w.xMin;
    // The ends of both ranges first, then the quarter points.
    printAt(s, 1, 0, w.yMax);
    printAt(s, 27, 0, w.yMin);
    printAt(s, 28, 8, w.xMin);
    printAt(s, 28, 61, w.xMax);
    printAt(s, 20, 0, w.yMin + 0.25 * yRange);
    printAt(s, 14, 0, w.yMin + 0.5 * yRange);
    printAt(s, 8, 0, w.yMin + 0.75 * yRange);
    printAt(s, 28, 23, w.xMin + 0.25 * xRange);
    printAt(s, 28, 35, w.xMin + 0.5 * xRange);
    printAt(s, 28, 48, w.xMin + 0.75 * xRange);
}

}  // namespace zorvek
