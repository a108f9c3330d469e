// The figures of a calibration: observations and each model's best curve,
// the profiles of T, and the objective over the grid of each model.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "calibration/distribution_curve.hpp"
#include "calibration/mass_check.hpp"
#include "calibration/task_pool.hpp"
#include "fit/outputs.hpp"
#include "fit/tracer_report.hpp"
#include "plots/figure.hpp"

namespace zorvek::fit {

using calibration::FitModel;
using calibration::ModelResult;

namespace {

// Stands in for the y value of a profile point whose mass check failed, so that x and y keep the
// same length.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A figure and the base name of its files; a map's figure with the model
// whose grid points are checked for mass (its masked cells) on the pool.
struct NamedFigure {
    plots::Figure figure;
    std::filesystem::path base;
    const ModelResult* massGrid = nullptr;
};

// Whether the weights at grid point (i, j) of m keep their mass in every tracer.
bool gridPointConserves(const ModelResult& m, std::size_t i, std::size_t j,
                        const std::vector<calibration::TracerData>& tracers) {
    calibration::ModelPoint point;
    point.model = m.model;
    point.t = m.tGrid[i];
    (m.model == FitModel::Dispersion ? point.pd : point.eta) = m.shapeGrid[j];
    for (const calibration::TracerData& t : tracers)
        if (!calibration::massConserved(point, t)) return false;
    return true;
}

// The expected cost of drawing a figure's PNG, in rough units of a
// thousand pixels: its area at 2 pixels per pt, and each cell of a colour
// map a path of its own (a map of 200 x 40 cells costs as much as its frame).
// The SVG is a fraction of it (no pixels to encode, a map as one small image).
int pngCost(const plots::Figure& figure) {
    double cost = figure.widthPt * figure.heightPt * 4 / 1000;
    for (const plots::Panel& p : figure.panels)
        for (const plots::ColourMap& m : p.maps) cost += static_cast<double>(m.z.size()) / 4;
    return static_cast<int>(cost);
}

// Saves every figure on up to `threads` threads, its PNG and its SVG two tasks
// (each on its own surfaces; drawing and compressing the images is most of an
// output's time), the costliest first so that the last to finish is a short
// one. A map's masked cells are found first, a task a row of its grid (the
// mass check of 200 points each), and the row finished last adds the map's
// own tasks. The first task that fails stops those not yet begun, and its
// error is thrown once the others have finished.
void saveFigures(std::vector<NamedFigure>& figures, const std::vector<calibration::TracerData>& tracers, int threads) {
    struct NoState {};
    calibration::TaskPool<NoState> pool;
    const auto addSaving = [&pool](const NamedFigure& f) {
        const int cost = pngCost(f.figure);
        pool.add(cost, [&f](NoState&) { plots::savePng(f.figure, f.base); });
        pool.add(cost / 4, [&f](NoState&) { plots::saveSvg(f.figure, f.base); });
    };
    std::vector<std::atomic<std::size_t>> rowsLeft(figures.size());
    std::vector<std::vector<char>> conserved(figures.size());
    for (std::size_t f = 0; f < figures.size(); ++f) {
        const ModelResult* m = figures[f].massGrid;
        if (m == nullptr) {
            addSaving(figures[f]);
            continue;
        }
        const std::size_t nx = m->tGrid.size(), ny = m->shapeGrid.size();
        conserved[f].assign(nx * ny, 1);
        rowsLeft[f] = ny;
        for (std::size_t j = 0; j < ny; ++j)
            pool.add(pngCost(figures[f].figure), [&, f, j, m, nx](NoState&) {
                for (std::size_t i = 0; i < nx; ++i)
                    conserved[f][j * nx + i] = gridPointConserves(*m, i, j, tracers) ? 1 : 0;
                if (--rowsLeft[f] != 0) return;
                std::vector<bool>& masked = figures[f].figure.panels.front().maps.front().masked;
                masked.resize(conserved[f].size());
                for (std::size_t k = 0; k < masked.size(); ++k) masked[k] = conserved[f][k] == 0;
                addSaving(figures[f]);
            });
    }
    pool.run(threads);
}

}  // namespace

std::string timeLabel(const InputHeader& h) { return isStableIsotope(h.tracerCode) ? "time [months]" : "time [years]"; }

std::string tracerName(double code) {
    if (code == TracerKind::Tritium) return "tritium";
    if (code == TracerKind::Deuterium) return "deuterium";
    if (code == TracerKind::Oxygen18) return "oxygen-18";
    if (code == TracerKind::Carbon14) return "carbon-14";
    if (code == TracerKind::Krypton85) return "krypton-85";
    if (code == TracerKind::Helium) return "tritiogenic helium-3";
    if (code == TracerKind::HeliumTritium) return "helium-3/tritium ratio";
    if (code == TracerKind::Freon) return "freon";
    return "decaying tracer";
}

std::string tracerUnit(double code) {
    if (code == TracerKind::Tritium) return "TU";
    if (code == TracerKind::Deuterium || code == TracerKind::Oxygen18) return "per mil";
    if (code == TracerKind::Carbon14) return "pmC";
    if (code == TracerKind::Krypton85) return "dpm/cc Kr";
    // The units of the classic listing: [ccm STP / g water] * E+14 and
    // [ccmSTP/(gwater*TU)]*E+14.
    if (code == TracerKind::Helium) return "10⁻¹⁴ cm³ STP/g";
    if (code == TracerKind::HeliumTritium) return "10⁻¹⁴ cm³ STP/(g·TU)";
    if (code == TracerKind::Freon) return "pptv";
    return "tracer unit";
}

std::string concentrationLabel(const InputHeader& h) {
    return tracerName(h.tracerCode) + " [" + tracerUnit(h.tracerCode) + "]";
}

std::string squaredUnit(const std::string& unit) {
    const bool compound = unit.find_first_of(" /") != std::string::npos;
    return (compound ? "(" + unit + ")" : unit) + "²";
}

std::string curveLabel(const InputHeader& h, const ModelResult& model, const calibration::Solution& best,
                       bool betaFree) {
    const char* unit = isStableIsotope(h.tracerCode) ? "months" : "years";
    char t[64];
    std::snprintf(t, sizeof t, "T = %.3g %s", best.point.t, unit);
    std::string label = calibration::resultName(model) + ": " + t + parameterText(model, best.point);
    if (betaFree) {
        char b[48];
        std::snprintf(b, sizeof b, ", Beta = %.3g", best.point.beta);
        label += b;
    }
    return label;
}

plots::Panel curvesPanel(const FitReport& report) {
    const calibration::TracerData& tracer = report.request.tracers.front();
    plots::Panel panel;
    panel.xLabel = timeLabel(tracer.header);
    panel.yLabel = tracerAxisLabel(tracer);
    // The observations, with their errors under chi^2.
    plots::Series obs;
    obs.label = report.result.chiSquare ? "observed ± 1 sigma" : "observed";
    obs.style = plots::SeriesStyle::Points;
    obs.colour = plots::paletteColour(0);
    double tFirst = HUGE_VAL, tLast = -HUGE_VAL, lo = HUGE_VAL, hi = -HUGE_VAL;
    const auto widen = [&](double v) {
        if (!std::isfinite(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    for (std::size_t o = 0; o < tracer.used.size(); ++o) {
        const calibration::Observation& ob = tracer.observations[static_cast<std::size_t>(tracer.used[o])];
        obs.x.push_back(ob.time);
        obs.y.push_back(ob.value);
        const double e = report.result.chiSquare ? tracer.sigma[o] : 0;
        if (report.result.chiSquare) obs.yError.push_back(e);
        widen(ob.value - e);
        widen(ob.value + e);
        tFirst = std::min(tFirst, ob.time);
        tLast = std::max(tLast, ob.time);
    }
    // Each model's best curve over the listed period, its parameters in the legend.
    const bool betaFree = !report.request.beta.fixed();
    for (std::size_t k = 0; k < report.result.models.size(); ++k) {
        const RunSeries& s = report.bestCurves[k];
        const calibration::ModelResult& m = report.result.models[k];
        if (s.outputTime.empty() || m.solutions.empty()) continue;
        plots::Series line;
        line.label = curveLabel(tracer.header, m, m.solutions.front(), betaFree);
        line.colour = plots::paletteColour(static_cast<int>(k) + 1);
        line.dashed = k % 2 == 1;
        for (int i = tracer.input.firstOutputIndex; i <= tracer.input.stepCount - 1; ++i) {
            line.x.push_back(s.outputTime(i));
            line.y.push_back(s.concentration(i));
            // Within the observed period the curves count for the range too.
            if (s.outputTime(i) >= tFirst && s.outputTime(i) <= tLast) widen(s.concentration(i));
        }
        panel.series.push_back(std::move(line));
    }
    panel.series.push_back(std::move(obs));
    // The vertical range is that of the observations and of the curves while
    // they were taken, so that a peak long before (the bomb peak of a piston
    // flow) does not flatten them; the input panel shows the whole range.
    if (hi >= lo) {
        const double span = hi > lo ? hi - lo : std::max(std::abs(hi), 1.0);
        panel.yMin = lo - 0.12 * span;
        panel.yMax = hi + 0.12 * span;
        if (lo >= 0 && panel.yMin < 0) panel.yMin = 0;
    }
    return panel;
}

plots::Panel inputPanel(const FitReport& report) {
    const calibration::TracerData& tracer = report.request.tracers.front();
    const InputHeader& h = tracer.header;
    // Helium-3 and the ratio come from a tritium input; the other tracers'
    // input is in their own unit, and the curves are drawn over it.
    const bool ownUnit = h.tracerCode != TracerKind::Helium && h.tracerCode != TracerKind::HeliumTritium;
    plots::Panel panel;
    panel.xLabel = timeLabel(h);
    panel.yLabel = ownUnit ? tracerAxisLabel(tracer) : "tritium input [TU]";
    panel.title = ownUnit ? "input function and the best curves over the whole record" : "input function (tritium)";
    plots::Series in;
    in.label = "input function";
    in.colour = plots::Colour{0.45, 0.45, 0.45};
    double lo = HUGE_VAL, hi = 0;
    bool positive = true;
    for (int k = 1; k <= tracer.input.stepCount; ++k) {
        const double v = tracer.input.inputConcentration(k);
        in.x.push_back(calibration::listedTime(tracer, k));
        in.y.push_back(v);
        if (!std::isfinite(v)) continue;
        if (!(v > 0)) positive = false;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Inputs over orders of magnitude (the bomb peak of tritium) on a log axis.
    panel.logY = positive && hi > 20 * lo;
    if (panel.logY) panel.title += " (log scale)";
    // The curves start from tracer-free water at the record's start: on a log
    // axis they would reach down many decades and squash the input; the axis
    // ends a decade below the input's least value, the curves clipped there.
    if (panel.logY) panel.yMin = lo / 10;
    panel.series.push_back(std::move(in));
    if (ownUnit) {
        plots::Panel curves = curvesPanel(report);
        for (plots::Series& s : curves.series) {
            if (s.style == plots::SeriesStyle::Line) s.label.clear();  // named in the panel above
            panel.series.push_back(std::move(s));
        }
    }
    return panel;
}

namespace {

// Strips blanks only, not tabs or line ends. A text of blanks alone is emptied by the first loop
// and comes back empty.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

std::string shapeLabel(FitModel m) { return m == FitModel::Dispersion ? "dispersion parameter PD [-]" : "ETA [-]"; }

}  // namespace

void writeFigures(const FitReport& report, const std::filesystem::path& folder) {
    const calibration::TracerData& tracer = report.request.tracers.front();
    const InputHeader& h = tracer.header;
    // Name every tracer of a study: the profile and the maps are of the joint objective.
    std::string tracerNames;
    for (const calibration::TracerData& t : report.request.tracers)
        tracerNames += (tracerNames.empty() ? "" : " + ") + tracerName(t.header.tracerCode);
    const std::string place =
        "Station " + trimmed(h.stationName) + ", well " + reportedWell(report) + " - " + tracerNames;
    const bool chi = report.result.chiSquare;
    // The relative error model's objective is a deviance (it may be negative):
    // drawn above the least of all models, on linear axes.
    const bool relative = !chi && report.result.errorModel == calibration::ErrorModelKind::Relative;
    double least = std::numeric_limits<double>::infinity();
    for (const ModelResult& m : report.result.models)
        for (const calibration::ProfilePoint& p : m.profile)
            if (p.massOk) least = std::min(least, p.evaluation.objective);
    if (!std::isfinite(least)) least = 0;
    std::vector<NamedFigure> figures;

    // 1. Observations with their errors and each model's best curve.
    plots::Figure curves;
    curves.title = place;
    curves.heightPt = 720;
    plots::Panel panel = curvesPanel(report);
    panel.title = std::string("observations and the best curve of each model (") +
                  (report.result.time == calibration::TimeConvention::Exact ? "exact" : "classic") +
                  " time convention)";
    curves.panels.push_back(std::move(panel));
    curves.panels.push_back(inputPanel(report));
    figures.push_back({std::move(curves), folder / "fit-curves"});

    // 2. The profile of T of every model, with its 95 % bound.
    plots::Figure profile;
    profile.title = place + ": profile of the mean transit time";
    plots::Panel pp;
    pp.title = chi        ? "chi² minimised over the other parameters"
               : relative ? "relative-error deviance minimised over the other parameters"
                          : "SIGMA minimised over the other parameters";
    pp.xLabel = "mean transit time T [" + std::string(isStableIsotope(h.tracerCode) ? "months" : "years") + "]";
    pp.yLabel = chi        ? "chi² [-]"
                : relative ? "deviance above the least, D - Dmin [-]"
                           : "SIGMA = sqrt(SS)/NOB [" + tracerUnit(h.tracerCode) + "]";
    pp.logX = true;
    pp.logY = !relative;
    for (std::size_t k = 0; k < report.result.models.size(); ++k) {
        const ModelResult& m = report.result.models[k];
        plots::Series line;
        line.label = calibration::resultName(m);
        line.colour = plots::paletteColour(static_cast<int>(k) + 1);
        for (const calibration::ProfilePoint& p : m.profile) {
            line.x.push_back(p.point.t);
            const calibration::TracerStatistics& st = p.evaluation.tracers.front();
            line.y.push_back(!p.massOk  ? nan
                             : chi      ? p.evaluation.objective
                             : relative ? p.evaluation.objective - least
                                        : st.sigma);
        }
        pp.series.push_back(std::move(line));
        if (std::isfinite(m.bound95)) {
            const double bound = chi        ? m.bound95
                                 : relative ? m.bound95 - least
                                            : std::sqrt(m.bound95) / report.result.observations;
            plots::ReferenceLine r;
            r.value = bound;
            r.label = "95 %";
            r.colour = plots::paletteColour(static_cast<int>(k) + 1);
            pp.lines.push_back(r);
        }
    }
    profile.panels.push_back(std::move(pp));
    figures.push_back({std::move(profile), folder / "fit-profile"});

    // 3. The objective over the grid of each model with a shape parameter.
    for (std::size_t k = 0; k < report.result.models.size(); ++k) {
        const ModelResult& m = report.result.models[k];
        // A model of the field has more parameters than the grid's two: its
        // grid is a slice, not the profile, and is not drawn.
        if (m.shapeGrid.size() < 2 || m.tGrid.size() < 2 || !calibration::isClassic(m)) continue;
        plots::Figure map;
        map.title = place + ": " + calibration::modelName(m.model) + " model";
        plots::Panel mp;
        mp.title = chi ? "chi² over the grid" : relative ? "relative-error deviance over the grid" : "SS over the grid";
        mp.xLabel = "mean transit time T [" + std::string(isStableIsotope(h.tracerCode) ? "months" : "years") + "]";
        mp.yLabel = shapeLabel(m.model);
        mp.logX = true;
        mp.logY = m.model == FitModel::Dispersion;
        plots::ColourMap cm;
        cm.x = m.tGrid;
        cm.y = m.shapeGrid;
        cm.z = m.gridObjective;
        if (relative)
            for (double& z : cm.z) z -= least;
        cm.zLabel = chi ? "chi² [-]" : relative ? "D - Dmin [-]" : "SS [" + squaredUnit(tracerUnit(h.tracerCode)) + "]";
        cm.logZ = !relative;
        // The runs whose weights lose or gain mass (never solutions) are
        // masked: found on the pool (saveFigures).
        cm.maskLabel = "weights lose or gain mass: excluded";
        if (std::isfinite(m.bound95)) {
            cm.contours.push_back(relative ? m.bound95 - least : m.bound95);
            cm.contourLabel = std::string(chi        ? "chi²"
                                          : relative ? "deviance"
                                                     : "SS") +
                              " at the 95 % bound of the T interval";
        }
        mp.maps.push_back(std::move(cm));
        plots::Series best;
        best.style = plots::SeriesStyle::Points;
        best.colour = plots::Colour{1, 1, 1};
        for (const calibration::Solution& s : m.solutions) {
            best.label = "solutions";
            best.x.push_back(s.point.t);
            best.y.push_back(m.model == FitModel::Dispersion ? s.point.pd : s.point.eta);
        }
        if (!best.x.empty()) mp.series.push_back(std::move(best));
        map.panels.push_back(std::move(mp));
        figures.push_back({std::move(map), folder / (std::string("fit-map-") + calibration::modelName(m.model)), &m});
    }
    // 4. The transit-time distribution of each solution of a model of the field.
    const std::string timeUnit = isStableIsotope(h.tracerCode) ? "months" : "years";
    for (const ModelResult& m : report.result.models) {
        if (calibration::isClassic(m) || m.solutions.empty()) continue;
        plots::Figure figure;
        figure.title = place + ": transit-time distribution of the " + calibration::resultName(m) + " model";
        plots::Panel dp;
        dp.title = std::string("g(tau) of each solution") + (m.field->second ? ", the components dashed" : "") +
                   (m.field->uzLag.fixed() && m.field->uzLag.low == 0 ? "" : " (saturated zone, after the lag)");
        dp.xLabel = "transit time tau [" + timeUnit + "]";
        dp.yLabel = "density g(tau) [1/" + timeUnit + "]";
        dp.logX = true;
        for (const calibration::Solution& sol : m.solutions) {
            const calibration::DistributionCurve curve = calibration::distributionCurve(sol.point);
            const plots::Colour colour = plots::paletteColour(sol.rank);
            plots::Series line;
            char t[64];
            std::snprintf(t, sizeof t, "solution %d: T = %.3g %s", sol.rank, sol.point.t, timeUnit.c_str());
            line.label = t + parameterText(m, sol.point);
            line.colour = colour;
            line.x = curve.age;
            line.y = curve.density;
            dp.series.push_back(std::move(line));
            for (std::size_t k = 0; k < curve.components.size(); ++k) {
                plots::Series part;
                part.label = "solution " + std::to_string(sol.rank) + ", " +
                             calibration::componentName(k == 0 ? m.field->first : *m.field->second) + " component";
                part.colour = plots::paletteColour(sol.rank + 2 + static_cast<int>(k));
                part.dashed = true;
                part.x = curve.age;
                part.y = curve.components[k];
                dp.series.push_back(std::move(part));
            }
        }
        figure.panels.push_back(std::move(dp));
        figures.push_back({std::move(figure), folder / ("fit-distribution-" + calibration::resultName(m))});
    }
    saveFigures(figures, report.request.tracers, report.request.threads);
}

}  // namespace zorvek::fit
