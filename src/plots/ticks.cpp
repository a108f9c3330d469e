#include "plots/ticks.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "plots/figure.hpp"

namespace zorvek::plots {

namespace {

// The tolerance of "inside the range": a tick computed as k × step may miss an
// end that is itself a round value by a rounding error.
constexpr double relativeSlack = 1e-9;

// m × 10^e as the double nearest to the decimal number (1 / 10^3 is correctly
// rounded; 10^-3 from pow may not be).
double scaled(double m, int e) { return e >= 0 ? m * std::pow(10.0, e) : m / std::pow(10.0, -e); }

std::vector<double> linearTicks(double lo, double hi, int target) {
    const double span = hi - lo;
    if (span <= 0) return {lo};
    // Beyond what a step of 1, 2 or 5 times a power of ten can divide.
    if (!std::isfinite(span) || span < 1e-300) return {};
    const int e0 = static_cast<int>(std::floor(std::log10(span / target)));
    // Among the 1, 2, 5 steps near span/target take the one whose tick count
    // is nearest the target; on a tie the coarser one (fewer, wider labels).
    double bestStep = 0;
    int bestMantissa = 1, bestExponent = 0;
    long bestFirst = 0, bestLast = -1;
    int bestScore = 1 << 30;
    for (int e = e0 - 1; e <= e0 + 2; ++e) {
        for (int m : {1, 2, 5}) {
            const double step = scaled(m, e);
            if (!std::isfinite(step) || step <= 0) continue;
            const double slack = relativeSlack * span / step;
            const long first = static_cast<long>(std::ceil(lo / step - slack));
            const long last = static_cast<long>(std::floor(hi / step + slack));
            const long count = last - first + 1;
            if (count < 2) continue;
            const int score = static_cast<int>(std::abs(count - target));
            if (score <= bestScore) {
                bestScore = score;
                bestStep = step;
                bestMantissa = m;
                bestExponent = e;
                bestFirst = first;
                bestLast = last;
            }
        }
    }
    if (bestStep == 0) return {lo, hi};
    std::vector<double> ticks;
    for (long k = bestFirst; k <= bestLast; ++k)
        ticks.push_back(scaled(static_cast<double>(k * bestMantissa), bestExponent));
    return ticks;
}

bool insideLog(double v, double lo, double hi) {
    return v >= lo * (1 - relativeSlack) && v <= hi * (1 + relativeSlack);
}

std::vector<double> logTicks(double lo, double hi, int target) {
    const int eLo = static_cast<int>(std::floor(std::log10(lo)));
    const int eHi = static_cast<int>(std::ceil(std::log10(hi)));
    std::vector<double> decades, withMultiples;
    for (int e = eLo; e <= eHi; ++e) {
        if (insideLog(scaled(1, e), lo, hi)) decades.push_back(scaled(1, e));
        for (int m : {1, 2, 5})
            if (insideLog(scaled(m, e), lo, hi)) withMultiples.push_back(scaled(m, e));
    }
    // Many decades: every k-th, k the smallest that keeps to the target.
    if (static_cast<int>(decades.size()) > target) {
        for (int k = 2;; ++k) {
            std::vector<double> every;
            for (int e = eLo; e <= eHi; ++e)
                if (e % k == 0 && insideLog(scaled(1, e), lo, hi)) every.push_back(scaled(1, e));
            if (static_cast<int>(every.size()) <= target) return every;
        }
    }
    const auto distance = [&](const std::vector<double>& t) { return std::abs(static_cast<int>(t.size()) - target); };
    std::vector<double> best = distance(decades) <= distance(withMultiples) ? decades : withMultiples;
    // A decade or two (2.5 to 45: 5, 10, 20 alone say little): the 3
    // multiples as well, or those up to 8, for at least four labelled ticks.
    if (best.size() < 4 && eHi - eLo <= 3) {
        for (const std::vector<int>& multiples :
             {std::vector<int>{1, 2, 3, 5}, std::vector<int>{1, 2, 3, 4, 5, 6, 8}}) {
            std::vector<double> finer;
            for (int e = eLo; e <= eHi; ++e)
                for (int m : multiples)
                    if (insideLog(scaled(m, e), lo, hi)) finer.push_back(scaled(m, e));
            if (finer.size() >= 4 && finer.size() > best.size() && static_cast<int>(finer.size()) <= target + 2)
                return finer;
        }
    }
    if (best.size() >= 3) return best;
    // Over more than a decade linear values would leave the lower decades
    // bare (10, 20, ... 50 from 1 to 50): the multiples instead.
    if (hi > 10 * lo * (1 + relativeSlack)) return withMultiples.size() > best.size() ? withMultiples : best;
    // Less than about a decade: round linear values read better than a lone 20.
    std::vector<double> linear = linearTicks(lo, hi, target);
    return linear.size() > best.size() ? linear : best;
}

// Shortest decimal form of v that reads back as v, with at least `decimals`
// digits after the point.
std::string fixedLabel(double v, int decimals) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    std::string s(buffer, result.ptr);
    if (decimals > 0) {
        auto point = s.find('.');
        if (point == std::string::npos) {
            s += '.';
            point = s.size() - 1;
        }
        const int have = static_cast<int>(s.size() - point - 1);
        if (have < decimals) s.append(static_cast<std::size_t>(decimals - have), '0');
    }
    return s;
}

int decimalsOf(double v) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    std::string s(buffer, result.ptr);
    auto point = s.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(s.size() - point - 1);
}

std::string superscript(int n) {
    static const char* digits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string s = n < 0 ? "⁻" : "";
    for (char c : std::to_string(std::abs(n))) s += digits[c - '0'];
    return s;
}

// magnitude as m×10ⁿ, or 10ⁿ when m is 1.
std::string powerLabel(double magnitude) {
    int e = static_cast<int>(std::floor(std::log10(magnitude)));
    double mantissa = magnitude / std::pow(10.0, e);
    // Rounding can leave 9.9999 or 10.0000: normalise to one significant digit group.
    mantissa = std::round(mantissa * 1e6) / 1e6;
    if (mantissa >= 10) {
        mantissa /= 10;
        ++e;
    }
    std::string s;
    if (mantissa != 1) s = fixedLabel(mantissa, 0) + "×";
    return s + "10" + superscript(e);
}

}  // namespace

std::vector<double> tickValues(double lo, double hi, bool logarithmic, int targetCount) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {};
    if (lo > hi) std::swap(lo, hi);
    targetCount = std::max(targetCount, 2);
    if (!logarithmic) return linearTicks(lo, hi, targetCount);
    if (!(lo > 0)) return {};
    if (lo == hi) return {lo};
    return logTicks(lo, hi, targetCount);
}

bool isDecade(double v) {
    if (!(v > 0)) return false;
    const double e = std::log10(v);
    return std::abs(e - std::round(e)) < 1e-9;
}

std::vector<double> logMinorTicks(double lo, double hi) {
    std::vector<double> minor;
    if (!(lo > 0) || !(hi > lo)) return minor;
    const int eLo = static_cast<int>(std::floor(std::log10(lo)));
    const int eHi = static_cast<int>(std::ceil(std::log10(hi)));
    if (eHi - eLo > 12) return minor;  // too dense to be seen
    for (int e = eLo; e <= eHi; ++e)
        for (int m = 2; m <= 9; ++m)
            if (insideLog(scaled(m, e), lo, hi)) minor.push_back(scaled(m, e));
    return minor;
}

std::vector<std::string> tickLabels(const std::vector<double>& ticks, bool logarithmic) {
    double largest = 0, smallest = HUGE_VAL;
    int decimals = 0;
    for (double v : ticks) {
        if (v == 0) continue;
        largest = std::max(largest, std::abs(v));
        smallest = std::min(smallest, std::abs(v));
        decimals = std::max(decimals, decimalsOf(v));
    }
    const bool plain = largest == 0 || (smallest >= 1e-4 && largest < 1e6);
    std::vector<std::string> labels;
    for (double v : ticks) {
        std::string s;
        if (v == 0)
            s = logarithmic ? fixedLabel(v, 0) : fixedLabel(0.0, plain ? decimals : 0);
        else if (plain)
            s = fixedLabel(std::abs(v), logarithmic ? 0 : decimals);
        else
            s = powerLabel(std::abs(v));
        if (v < 0) s = "−" + s;
        labels.push_back(s);
    }
    return labels;
}

}  // namespace zorvek::plots
