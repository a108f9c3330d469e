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

// The four blending weights of every value of t of a segment, rounded to
// 32-bit floats and widened again; weight k of the j-th t is b[k][j].
struct SplineWeights {
    std::vector<double> b[4];
    std::size_t size() const { return b[0].size(); }
};

// The weights of every t of a segment: t = 0, then t + 1/steps rounded to a
// float after each addition, while t <= 1. The weights are 32-bit floats
// evaluated in extended precision, as the plotting code on the PC did.
SplineWeights splineWeights(int steps) {
    const float sixth = 1.0f / 6.0f;     // factor of the t^3 terms, the float nearest 1/6
    const double oneSixth = 1.0 / 6.0;   // added constants, 64-bit
    const double twoThirds = 2.0 / 3.0;
    const long double increment = 1.0L / steps;

    SplineWeights weights;
    float t = 0;
    while (t <= 1) {
        const long double tl = t;
        const long double t2 = tl * tl;
        const long double t3 = t2 * tl;
        weights.b[0].push_back(static_cast<float>(0.5L * (tl - 1) * tl - sixth * t3 + oneSixth));
        weights.b[1].push_back(static_cast<float>((0.5L * tl - 1) * t2 + twoThirds));
        weights.b[2].push_back(static_cast<float>(0.5L * ((1 - tl) * tl + 1) * tl + oneSixth));
        weights.b[3].push_back(static_cast<float>(sixth * t3));
        t = static_cast<float>(t + increment);
    }
    return weights;
}

// The pixels of the curve points of one segment with control points
// (x0, y0) ... (x3, y3): each coordinate summed in 64-bit precision from the
// last control point on, then cut to 16 bits (trunc16); pixel j packed as
// x << 16 | y in key[j]. The points are independent of each other, so the
// loop runs in vector lanes (AVX2 where the processor has it).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void segmentPixels(const int (&x)[4], const int (&y)[4], const SplineWeights& w, std::uint32_t* key) {
    const double* b0 = w.b[0].data();
    const double* b1 = w.b[1].data();
    const double* b2 = w.b[2].data();
    const double* b3 = w.b[3].data();
    const double x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
    const double y0 = y[0], y1 = y[1], y2 = y[2], y3 = y[3];
    const std::size_t count = w.size();
    for (std::size_t j = 0; j < count; ++j) {
        const double cx = x3 * b3[j] + x2 * b2[j] + x1 * b1[j] + x0 * b0[j];
        const double cy = y3 * b3[j] + y2 * b2[j] + y1 * b1[j] + y0 * b0[j];
        const auto px = static_cast<std::uint16_t>(trunc16(cx));
        const auto py = static_cast<std::uint16_t>(trunc16(cy));
        key[j] = static_cast<std::uint32_t>(px) << 16 | py;
    }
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
    const SplineWeights weights = splineWeights(steps);
    std::vector<std::uint32_t> key(weights.size());

    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Pixels of the curve points of the segment.
        segmentPixels({px[i - 1], px[i], px[i + 1], px[i + 2]}, {py[i - 1], py[i], py[i + 1], py[i + 2]}, weights,
                      key.data());
        const auto previousKey = [&] {
            return static_cast<std::uint32_t>(static_cast<std::uint16_t>(previousX)) << 16 |
                   static_cast<std::uint16_t>(previousY);
        };
        std::uint32_t last = previousKey();
        const std::size_t count = key.size();
        for (std::size_t j = 0; j < count; ++j) {
            // Most points of a long curve fall on the pixel before: a line
            // of length 0 sets no pixel. Runs of eight such points are
            // passed over at once.
            if (j % 8 == 0 && j + 8 <= count) {
                std::uint32_t differs = 0;
                for (std::size_t q = 0; q < 8; ++q) differs |= key[j + q] ^ last;
                if (differs == 0) {
                    j += 7;
                    continue;
                }
            }
            if (key[j] == last) continue;
            last = key[j];
            const int x = static_cast<std::int16_t>(last >> 16);
            const int y = static_cast<std::int16_t>(last & 0xFFFF);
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
