// The five kinds of figure of the calibration tool, built from synthetic
// numbers: for looking at them (zorvek_plot_examples DIR) and for a test that
// draws every style.
#pragma once

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "plots/figure.hpp"

namespace zorvek::plots::examples {

inline std::vector<double> logGrid(double lo, double hi, int n) {
    std::vector<double> g;
    for (int i = 0; i < n; ++i) g.push_back(lo * std::pow(hi / lo, static_cast<double>(i) / (n - 1)));
    return g;
}

inline Figure blankFigure(std::string title, int widthPt, int heightPt, int columns = 1) {
    Figure f;
    f.title = std::move(title);
    f.widthPt = widthPt;
    f.heightPt = heightPt;
    f.columns = columns;
    return f;
}

// Observations with error bars and the best curve of two models, two tracers.
inline Figure curvesFigure() {
    Figure f = blankFigure("Station Tannenhof, well W-12: observations and best fits", 820, 340, 2);
    const auto bomb = [](double t, double T) {
        // A bomb peak in 1963 seen through a transit-time filter of mean T.
        double s = 0;
        for (double u = 0; u < 200; u += 0.5)
            s += std::exp(-u / T) / T * 0.5 * (3 + 900 * std::exp(-std::pow((t - u - 1963.5) / 2.5, 2)));
        return s * std::exp(-0.0563 * 0);
    };
    Panel tritium;
    tritium.title = "tritium";
    tritium.xLabel = "time [years]";
    tritium.yLabel = "tritium [TU]";
    Panel helium;
    helium.title = "helium-3 (tritiogenic)";
    helium.xLabel = "time [years]";
    helium.yLabel = "tritiogenic helium-3 [10⁻¹⁴ cm³ STP/g]";
    const std::string models[] = {"exponential, T = 14.2 years", "dispersion, T = 17.8 years, PD = 0.3"};
    const double means[] = {14.2, 17.8};
    for (int m = 0; m < 2; ++m) {
        Series t{models[m], SeriesStyle::Line, {}, {}, {}, {}, {}, paletteColour(m), m == 1};
        Series h = t;
        for (double year = 1950; year <= 2020; year += 0.5) {
            t.x.push_back(year);
            t.y.push_back(bomb(year, means[m]) * std::exp(-0.0563 * 8));
            h.x.push_back(year);
            h.y.push_back(year < 1955 ? std::nan("") : bomb(year - 6, means[m]) * 0.35);
        }
        tritium.series.push_back(std::move(t));
        helium.series.push_back(std::move(h));
    }
    std::mt19937 random(12);
    std::normal_distribution<double> noise(0, 1);
    Series obsT{"observed ± 1σ", SeriesStyle::Points, {}, {}, {}, {}, {}, {0, 0, 0}, false};
    Series obsH = obsT;
    for (double year : {1978.0, 1983.5, 1990.0, 1996.0, 2001.0, 2007.5, 2012.0, 2018.0}) {
        const double ct = bomb(year, 16) * std::exp(-0.0563 * 8);
        obsT.x.push_back(year);
        obsT.y.push_back(ct * (1 + 0.08 * noise(random)));
        obsT.yError.push_back(0.08 * ct);
        const double ch = bomb(year - 6, 16) * 0.35;
        obsH.x.push_back(year);
        obsH.y.push_back(ch * (1 + 0.1 * noise(random)));
        obsH.yError.push_back(0.1 * ch);
    }
    tritium.series.push_back(std::move(obsT));
    helium.series.push_back(std::move(obsH));
    f.panels = {std::move(tritium), std::move(helium)};
    return f;
}

// SIGMA along T for two models on a log T axis, with their 95 % bounds; the
// exponential model has two separate minima, and is not trusted below 2 years.
inline Figure profileFigure() {
    Figure f = blankFigure("Well W-12: profile of the fit over the mean transit time", 720, 480);
    Panel p;
    p.xLabel = "mean transit time T [years]";
    p.yLabel = "SIGMA [TU]";
    p.logX = true;
    Series a{"exponential", SeriesStyle::Line, {}, {}, {}, {}, {}, paletteColour(0), false};
    Series b{"dispersion (PD free)", SeriesStyle::Line, {}, {}, {}, {}, {}, paletteColour(1), false};
    for (double T : logGrid(1, 300, 200)) {
        const double l = std::log10(T);
        a.x.push_back(T);
        a.y.push_back(T < 2 ? std::nan("") : std::min(0.5 + 6 * std::pow(l - 1.1, 2), 0.62 + 5 * std::pow(l - 1.8, 2)));
        b.x.push_back(T);
        b.y.push_back(0.55 + 3 * std::pow(l - 1.25, 2));
    }
    p.series = {std::move(a), std::move(b)};
    p.lines.push_back({false, 0.68, "95 % bound, exponential", paletteColour(0), true});
    p.lines.push_back({false, 0.75, "95 % bound, dispersion", paletteColour(1), true});
    f.panels.push_back(std::move(p));
    return f;
}

// The objective over T and PD on log axes, log colour scale, with the optimum,
// the runs that lose mass masked and a contour.
inline Figure mapFigure() {
    Figure f = blankFigure("Well W-12, dispersion model: objective over T and PD", 640, 460);
    Panel p;
    p.xLabel = "mean transit time T [years]";
    p.yLabel = "dispersion parameter PD [-]";
    p.logX = p.logY = true;
    ColourMap m;
    m.x = logGrid(1, 300, 200);
    m.y = logGrid(0.01, 2, 40);
    m.zLabel = "SS [TU²]";
    m.logZ = true;
    for (double pd : m.y)
        for (double T : m.x) {
            const double u = std::log10(T) - 1.25, v = std::log10(pd) + 0.6;
            m.z.push_back(0.4 + 40 * u * u + 8 * v * v - 20 * u * v);
            // Runs narrower than a time step lose mass: masked.
            m.masked.push_back(T < 1.5 || T < 0.5 / pd);
        }
    m.maskLabel = "weights lose mass: excluded";
    m.contours = {1.2};
    m.contourLabel = "SS at the 95 % bound";
    p.maps.push_back(std::move(m));
    p.series.push_back({"best fit", SeriesStyle::Points, {17.8}, {0.25}, {}, {}, {}, {1, 1, 1}, false});
    f.panels.push_back(std::move(p));
    return f;
}

// Posterior samples of three parameters: histograms on the diagonal, pair
// scatter below it, the true values as reference lines.
inline Figure cornerFigure() {
    Figure f = blankFigure("Well W-12, dispersion model: posterior (20 000 samples)", 640, 640, 3);
    const std::string names[] = {"T [years]", "PD [-]", "CBeta [TU]"};
    const double truth[] = {17, 0.3, 2.0};
    std::mt19937 random(7);
    std::normal_distribution<double> n(0, 1);
    std::vector<std::vector<double>> s(3);
    for (int k = 0; k < 20000; ++k) {
        const double z0 = n(random), z1 = n(random), z2 = n(random);
        s[0].push_back(17.4 + 1.6 * z0);
        s[1].push_back(0.3 * std::exp(0.25 * (0.7 * z0 + 0.71 * z1)));
        s[2].push_back(2.1 + 0.4 * (-0.5 * z0 + 0.86 * z2));
    }
    std::vector<std::pair<double, double>> range;
    for (const auto& v : s) {
        auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        range.emplace_back(*lo, *hi);
    }
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            Panel p;
            if (col > row) {
                f.panels.push_back(p);
                continue;
            }
            p.xMin = range[col].first;
            p.xMax = range[col].second;
            if (row == 2) p.xLabel = names[col];
            if (col == row) {
                const int bins = 40;
                Series h{"", SeriesStyle::Step, {}, std::vector<double>(bins, 0), {}, {}, {}, paletteColour(0), false};
                for (int b = 0; b <= bins; ++b) h.x.push_back(p.xMin + (p.xMax - p.xMin) * b / bins);
                for (double v : s[col])
                    h.y[std::min(static_cast<int>((v - p.xMin) / (p.xMax - p.xMin) * bins), bins - 1)] += 1;
                p.series.push_back(std::move(h));
                if (col == 0) p.yLabel = "samples";
            } else {
                p.yMin = range[row].first;
                p.yMax = range[row].second;
                if (col == 0) p.yLabel = names[row];
                p.series.push_back({"", SeriesStyle::Scatter, s[col], s[row], {}, {}, {}, paletteColour(0), false});
                p.lines.push_back({false, truth[row], "", paletteColour(1), true});
            }
            p.lines.push_back({true, truth[col], row == col && col == 0 ? "true" : "", paletteColour(1), true});
            f.panels.push_back(std::move(p));
        }
    return f;
}

// A survey of 50 wells: T with its 95 % interval per well, sorted by T.
inline Figure surveyFigure() {
    Figure f = blankFigure("Survey Obertal: mean transit time of 50 wells (exponential-piston model)", 600, 760);
    std::mt19937 random(3);
    std::normal_distribution<double> n(0, 1);
    struct Well {
        std::string name;
        double T, lo, hi;
    };
    std::vector<Well> wells;
    for (int i = 0; i < 50; ++i) {
        const double T = std::pow(10.0, 1.2 + 0.5 * n(random));
        const double spread = std::exp(0.15 + 0.1 * std::abs(n(random)));
        wells.push_back({"OT-" + std::to_string(101 + i), T, T / spread, T * spread * (i % 7 == 0 ? 3 : 1)});
    }
    std::sort(wells.begin(), wells.end(), [](const Well& a, const Well& b) { return a.T < b.T; });
    Panel p;
    p.xLabel = "mean transit time T [years]";
    p.logX = true;
    Series s{"T with 95 % interval", SeriesStyle::Intervals, {}, {}, {}, {}, {}, paletteColour(0), false};
    for (std::size_t i = 0; i < wells.size(); ++i) {
        p.yCategories.push_back(wells[i].name);
        s.x.push_back(wells[i].T);
        s.y.push_back(static_cast<double>(i));
        s.xLow.push_back(wells[i].lo);
        s.xHigh.push_back(wells[i].hi);
    }
    p.series.push_back(std::move(s));
    f.panels.push_back(std::move(p));
    return f;
}

inline std::vector<std::pair<std::string, Figure>> allFigures() {
    return {{"curves", curvesFigure()},
            {"profile", profileFigure()},
            {"objective-map", mapFigure()},
            {"corner", cornerFigure()},
            {"survey", surveyFigure()}};
}

}  // namespace zorvek::plots::examples
