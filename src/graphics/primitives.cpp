#include "graphics/primitives.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "models/kernels/point_sums.hpp"
#include "text/text_format.hpp"

namespace zorvek {

namespace {

constexpr const char* axisLabelFormat = "%.2f";

int sign(int v) { return (v > 0) - (v < 0); }

void printAt(ScreenSurface& s, int row, int column, double value) {
    s.setTextCursor(row, column);
    s.print(formatText(axisLabelFormat, {value}));
}

// The t of a segment are taken in blocks of this many for the bounds below.
constexpr std::size_t weightBlock = 32;

// Bounds of the weights over one block of t: of b0, b2, b3 and of the sum
// of the four, which is 1 only to within the rounding of the weights to
// floats.
struct WeightBounds {
    double low[4] = {}, high[4] = {};
    double sumLow = 0, sumHigh = 0;
};

// The four blending weights of every value of t of a segment, rounded to
// 32-bit floats and widened again; weight k of the j-th t is b[k][j].
struct SplineWeights {
    std::vector<double> b[4];
    WeightBounds all;                  // over every t
    std::vector<WeightBounds> blocks;  // block q holds t number q x weightBlock on
    std::size_t size() const { return b[0].size(); }
};

// The weights of every t of a segment: t = 0, then t + 1/steps rounded to a
// float after each addition, while t <= 1. The weights are 32-bit floats
// evaluated in extended precision, as the plotting code on the PC did.
SplineWeights splineWeights(int steps) {
    const float sixth = 1.0f / 6.0f;    // factor of the t^3 terms, the float nearest 1/6
    const double oneSixth = 1.0 / 6.0;  // added constants, 64-bit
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
    const auto boundsOf = [&weights](std::size_t begin, std::size_t end) {
        WeightBounds bounds;
        for (int k = 0; k < 4; ++k) {
            const auto first = weights.b[k].begin() + static_cast<std::ptrdiff_t>(begin);
            const auto [low, high] = std::minmax_element(first, first + static_cast<std::ptrdiff_t>(end - begin));
            bounds.low[k] = *low;
            bounds.high[k] = *high;
        }
        bounds.sumLow = std::numeric_limits<double>::infinity();
        bounds.sumHigh = -bounds.sumLow;
        for (std::size_t j = begin; j < end; ++j) {
            const double sum = weights.b[0][j] + weights.b[1][j] + weights.b[2][j] + weights.b[3][j];
            bounds.sumLow = std::min(bounds.sumLow, sum);
            bounds.sumHigh = std::max(bounds.sumHigh, sum);
        }
        return bounds;
    };
    weights.all = boundsOf(0, weights.size());
    for (std::size_t begin = 0; begin < weights.size(); begin += weightBlock)
        weights.blocks.push_back(boundsOf(begin, std::min(begin + weightBlock, weights.size())));
    return weights;
}

// One coordinate of the curve points begin ... end - 1 of a segment with
// control values c0 ... c3: c3 b3 + c2 b2 + c1 b1 + c0 b0 summed in 64-bit
// precision in that order, then cut to 16 bits (trunc16); point j goes to
// out[j].
void segmentCoordinates(const int (&c)[4], const SplineWeights& w, std::size_t begin, std::size_t end,
                        std::int16_t* out) {
    const double factors[4] = {static_cast<double>(c[0]), static_cast<double>(c[1]), static_cast<double>(c[2]),
                               static_cast<double>(c[3])};
    kernels::weightedPointSums(factors, w.b[0].data(), w.b[1].data(), w.b[2].data(), w.b[3].data(), begin, end, out);
}

// The pixel coordinate every curve point of a block has, when the bounds of
// its weights show that there is one; otherwise nothing. The value of point
// j is, exactly, c1 S + (c0 - c1) b0 + (c2 - c1) b2 + (c3 - c1) b3 with S
// the sum of the four weights; bounded term by term and widened by far more
// than the rounding of the 64-bit sum (some 1e-11 at most), it tells whether
// trunc16, a monotone function, can take two values.
std::optional<std::int16_t> constantCoordinate(const int (&c)[4], const WeightBounds& w) {
    double low = 0, high = 0;
    const auto add = [&](double factor, double lowWeight, double highWeight) {
        low += factor >= 0 ? factor * lowWeight : factor * highWeight;
        high += factor >= 0 ? factor * highWeight : factor * lowWeight;
    };
    add(c[1], w.sumLow, w.sumHigh);
    add(c[0] - c[1], w.low[0], w.high[0]);
    add(c[2] - c[1], w.low[2], w.high[2]);
    add(c[3] - c[1], w.low[3], w.high[3]);
    constexpr double margin = 1e-6;
    const std::int16_t first = trunc16(low - margin);
    if (trunc16(high + margin) != first) return std::nullopt;
    return first;
}

// A step of a coordinate from one t to the next.
using CoordinateStep = std::pair<std::int16_t, std::int16_t>;  // (before, after), before != after

// One coordinate of a segment whose four control values are all v. As the
// weights sum to 1 only within their rounding, the points fall on v or a
// neighbour, t by t; kept with the distinct steps between neighbouring t of
// each block.
struct FlatSegment {
    std::vector<std::int16_t> value;                      // coordinate of each t
    std::vector<CoordinateStep> allSteps;                 // over every t
    std::vector<std::vector<CoordinateStep>> blockSteps;  // per block
};

class FlatSegmentCache {
public:
    explicit FlatSegmentCache(const SplineWeights& w) : weights_(w) {}
    const FlatSegment& at(int v) {
        auto [entry, added] = cache_.try_emplace(v);
        if (added) {
            FlatSegment& flat = entry->second;
            const std::size_t count = weights_.size();
            flat.value.resize(count);
            segmentCoordinates({v, v, v, v}, weights_, 0, count, flat.value.data());
            const auto stepsOf = [&flat](std::size_t begin, std::size_t end) {
                std::vector<CoordinateStep> steps;
                for (std::size_t j = begin + 1; j < end; ++j) {
                    const CoordinateStep step{flat.value[j - 1], flat.value[j]};
                    if (step.first != step.second && std::find(steps.begin(), steps.end(), step) == steps.end())
                        steps.push_back(step);
                }
                return steps;
            };
            flat.allSteps = stepsOf(0, count);
            for (std::size_t begin = 0; begin < count; begin += weightBlock)
                flat.blockSteps.push_back(stepsOf(begin, std::min(begin + weightBlock, count)));
        }
        return entry->second;
    }

private:
    const SplineWeights& weights_;
    std::unordered_map<int, FlatSegment> cache_;  // node-based: entries stay where they are
};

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
struct SplineSteps::Tables {
    explicit Tables(int steps) : weights(splineWeights(steps)), flats(weights) {}
    SplineWeights weights;
    FlatSegmentCache flats;  // refers to weights
};

SplineSteps::SplineSteps(int steps) : steps_(steps) {
    if (steps >= 1) tables_ = std::make_unique<Tables>(steps);
}
SplineSteps::~SplineSteps() = default;
SplineSteps::SplineSteps(SplineSteps&&) noexcept = default;
SplineSteps& SplineSteps::operator=(SplineSteps&&) noexcept = default;

void drawSpline(ScreenSurface& s, int steps, int colour, int count, std::span<const double> xs,
                std::span<const double> ys) {
    if (count < 3 || steps < 1) return;
    SplineSteps spline(steps);
    drawSpline(s, spline, colour, count, xs, ys);
}

void drawSpline(ScreenSurface& s, SplineSteps& spline, int colour, int count, std::span<const double> xs,
                std::span<const double> ys) {
    if (count < 3 || spline.steps() < 1) return;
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
    // weights of each t: formed once, with the flat segments, for every
    // curve drawn with these steps.
    const SplineWeights& weights = spline.tables_->weights;
    FlatSegmentCache& flats = spline.tables_->flats;
    const std::size_t points = weights.size();
    std::vector<std::int16_t> blockX(points), blockY(points);

    // The curve is a chain of lines from each curve point to the next one
    // on another pixel. All its pixels have one colour and nothing is read
    // back, so a line drawn twice changes nothing: a flat stretch, whose
    // points step to and fro between two pixels, draws each of its steps
    // once per block.
    const auto lineTo = [&](int x, int y) {
        const int dx = x - previousX, dy = y - previousY;
        if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
            // A step to a neighbour sets one pixel: the start, or on a
            // diagonal the start moved by the row step (see drawLine).
            s.putPixel(previousX, previousY + (dx != 0 ? dy : 0), colour);
        } else {
            drawLine(s, previousX, previousY, x, y, colour);
        }
        previousX = x;
        previousY = y;
    };
    const auto pointAt = [&](int x, int y) {
        if (x != previousX || y != previousY) lineTo(x, y);
    };

    // One coordinate of the points of a segment or a block: from a flat
    // segment, the same for all points (constant), or computed point by point.
    struct Coordinate {
        const FlatSegment* flat = nullptr;
        std::optional<std::int16_t> constant;
        const std::int16_t* values = nullptr;  // point j at values[j]
    };
    const auto segmentCoordinate = [&](const int(&c)[4]) {
        Coordinate result;
        if (c[0] == c[1] && c[1] == c[2] && c[2] == c[3]) {
            result.flat = &flats.at(c[0]);
            result.values = result.flat->value.data();
        } else {
            result.constant = constantCoordinate(c, weights.all);
        }
        return result;
    };
    const auto blockCoordinate = [&](const int(&c)[4], const Coordinate& segment, std::size_t block, std::size_t begin,
                                     std::size_t end, std::vector<std::int16_t>& computed) {
        if (segment.flat != nullptr) return segment;
        Coordinate result;
        result.constant = segment.constant ? segment.constant : constantCoordinate(c, weights.blocks[block]);
        if (!result.constant) {
            segmentCoordinates(c, weights, begin, end, computed.data());
            result.values = computed.data();
        }
        return result;
    };
    // The values of a block's coordinate, a constant one written out.
    const auto valuesOf = [&](const Coordinate& c, std::size_t begin, std::size_t end,
                              std::vector<std::int16_t>& computed) {
        if (c.values != nullptr) return c.values;
        std::fill(computed.begin() + static_cast<std::ptrdiff_t>(begin),
                  computed.begin() + static_cast<std::ptrdiff_t>(end), *c.constant);
        return static_cast<const std::int16_t*>(computed.data());
    };
    // The points of a segment or block (begin ... end - 1) of which one
    // coordinate is constant and the other from a flat segment: the line to
    // the first point and the distinct steps; the curve goes on from the last point.
    const auto flatStretch = [&](const Coordinate& x, const Coordinate& y, const std::vector<CoordinateStep>& steps,
                                 std::size_t begin, std::size_t end) {
        if (x.constant) {
            pointAt(*x.constant, y.values[begin]);
            for (const auto& [before, after] : steps) {
                previousY = before;
                lineTo(*x.constant, after);
            }
            previousY = y.values[end - 1];
        } else {
            pointAt(x.values[begin], *y.constant);
            for (const auto& [before, after] : steps) {
                previousX = before;
                lineTo(after, *y.constant);
            }
            previousX = x.values[end - 1];
        }
    };

    for (std::size_t i = 1; i + 1 < n; ++i) {
        const int cx[4] = {px[i - 1], px[i], px[i + 1], px[i + 2]};
        const int cy[4] = {py[i - 1], py[i], py[i + 1], py[i + 2]};
        const Coordinate x = segmentCoordinate(cx);
        const Coordinate y = segmentCoordinate(cy);
        // The whole segment at once where it can be.
        if (x.constant && y.constant) {
            pointAt(*x.constant, *y.constant);
            continue;
        }
        if ((x.constant && y.flat) || (y.constant && x.flat)) {
            flatStretch(x, y, (x.flat ? x.flat : y.flat)->allSteps, 0, points);
            continue;
        }
        // Block by block.
        for (std::size_t block = 0, begin = 0; begin < points; ++block, begin += weightBlock) {
            const std::size_t end = std::min(begin + weightBlock, points);
            const Coordinate bx = blockCoordinate(cx, x, block, begin, end, blockX);
            const Coordinate by = blockCoordinate(cy, y, block, begin, end, blockY);
            if (bx.constant && by.constant) {
                pointAt(*bx.constant, *by.constant);
            } else if ((bx.constant && by.flat) || (by.constant && bx.flat)) {
                flatStretch(bx, by, (bx.flat ? bx.flat : by.flat)->blockSteps[block], begin, end);
            } else {
                // Point by point: a line wherever the pixel changes.
                const std::int16_t* xv = valuesOf(bx, begin, end, blockX);
                const std::int16_t* yv = valuesOf(by, begin, end, blockY);
                for (std::size_t j = begin; j < end; ++j) pointAt(xv[j], yv[j]);
            }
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
