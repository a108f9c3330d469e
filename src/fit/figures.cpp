// The figures of a calibration: observations and each model's best curve,
// the profiles of T, and the objective over the grid of each model.
#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "calibration/task_pool.hpp"
#include "fit/outputs.hpp"
#include "plots/figure.hpp"

namespace zorvek::fit {

using calibration::FitModel;
using calibration::ModelResult;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A figure and the base name of its files.
struct NamedFigure {
    plots::Figure figure;
    std::filesystem::path base;
};

// Saves every figure on up to `threads` threads, one figure a task (each on
// its own surfaces; drawing and compressing the images is most of an
// output's time). The first figure that cannot be saved stops those not yet
// begun, and its error is thrown once the others have finished.
void saveFigures(const std::vector<NamedFigure>& figures, int threads) {
    struct NoState {};
    calibration::TaskPool<NoState> pool;
    for (const NamedFigure& f : figures) pool.add(0, [&f](NoState&) { plots::saveFigure(f.figure, f.base); });
    pool.run(threads);
}

}  // namespace

std::string timeLabel(const InputHeader& h) {
    return isStableIsotope(h.tracerCode) ? "time [months]" : "time [years]";
}

std::string concentrationLabel(const InputHeader& h) {
    const double c = h.tracerCode;
    if (c == TracerKind::Tritium) return "tritium [TU]";
    if (c == TracerKind::Deuterium) return "deuterium [per mil]";
    if (c == TracerKind::Oxygen18) return "oxygen-18 [per mil]";
    if (c == TracerKind::Carbon14) return "carbon-14 [pmc]";
    if (c == TracerKind::Krypton85) return "krypton-85 [dpm/cc Kr]";
    if (c == TracerKind::Helium) return "tritiogenic helium-3 [TU]";
    if (c == TracerKind::HeliumTritium) return "helium-3/tritium ratio [-]";
    if (c == TracerKind::Freon) return "freon [pptv]";
    return "concentration [tracer unit]";
}

plots::Panel curvesPanel(const FitReport& report) {
    const calibration::TracerData& tracer = report.request.tracers.front();
    plots::Panel panel;
    panel.xLabel = timeLabel(tracer.header);
    panel.yLabel = concentrationLabel(tracer.header);
    for (std::size_t k = 0; k < report.result.models.size(); ++k) {
        const RunSeries& s = report.bestCurves[k];
        if (s.outputTime.empty()) continue;
        plots::Series line;
        line.label = calibration::modelName(report.result.models[k].model);
        line.colour = plots::paletteColour(static_cast<int>(k) + 1);
        for (int i = tracer.input.firstOutputIndex; i <= tracer.input.stepCount - 1; ++i) {
            line.x.push_back(s.outputTime(i));
            line.y.push_back(s.concentration(i));
        }
        panel.series.push_back(std::move(line));
    }
    plots::Series obs;
    obs.label = "observed";
    obs.style = plots::SeriesStyle::Points;
    obs.colour = plots::paletteColour(0);
    for (std::size_t o = 0; o < tracer.used.size(); ++o) {
        const calibration::Observation& ob = tracer.observations[static_cast<std::size_t>(tracer.used[o])];
        obs.x.push_back(ob.time);
        obs.y.push_back(ob.value);
        if (report.result.chiSquare) obs.yError.push_back(tracer.sigma[o]);
    }
    panel.series.push_back(std::move(obs));
    return panel;
}

namespace {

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
    for (const calibration::TracerData& t : report.request.tracers) {
        const std::string name = concentrationLabel(t.header);
        tracerNames += (tracerNames.empty() ? "" : " + ") + name.substr(0, name.find(" ["));
    }
    const std::string place =
        "Station " + trimmed(h.stationName) + ", well " + trimmed(tracer.wellName) + " - " + tracerNames;
    const bool chi = report.result.chiSquare;
    std::vector<NamedFigure> figures;

    // 1. Observations with their errors and each model's best curve.
    plots::Figure curves;
    curves.title = place;
    plots::Panel panel = curvesPanel(report);
    panel.title = "observations and the best curve of each model";
    curves.panels.push_back(std::move(panel));
    figures.push_back({std::move(curves), folder / "fit-curves"});

    // 2. The profile of T of every model, with its 95 % bound.
    plots::Figure profile;
    profile.title = place + ": profile of the mean transit time";
    plots::Panel pp;
    pp.title = chi ? "chi^2 minimised over the other parameters" : "SIGMA minimised over the other parameters";
    pp.xLabel = "mean transit time T [" + std::string(isStableIsotope(h.tracerCode) ? "months" : "years") + "]";
    pp.yLabel = chi ? "chi^2 [-]" : "SIGMA = sqrt(SS)/NOB [" + concentrationLabel(h).substr(concentrationLabel(h).find('[') + 1);
    pp.logX = true;
    pp.logY = true;
    for (std::size_t k = 0; k < report.result.models.size(); ++k) {
        const ModelResult& m = report.result.models[k];
        plots::Series line;
        line.label = calibration::modelName(m.model);
        line.colour = plots::paletteColour(static_cast<int>(k) + 1);
        for (const calibration::ProfilePoint& p : m.profile) {
            line.x.push_back(p.point.t);
            const calibration::TracerStatistics& st = p.evaluation.tracers.front();
            line.y.push_back(!p.massOk ? nan : chi ? p.evaluation.objective : st.sigma);
        }
        pp.series.push_back(std::move(line));
        if (std::isfinite(m.bound95)) {
            const double bound = chi ? m.bound95 : std::sqrt(m.bound95) / report.result.observations;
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
        if (m.shapeGrid.size() < 2 || m.tGrid.size() < 2) continue;
        plots::Figure map;
        map.title = place + ": " + calibration::modelName(m.model) + " model";
        plots::Panel mp;
        mp.title = chi ? "chi^2 over the grid" : "SS over the grid";
        mp.xLabel = "mean transit time T [" + std::string(isStableIsotope(h.tracerCode) ? "months" : "years") + "]";
        mp.yLabel = shapeLabel(m.model);
        mp.logX = true;
        mp.logY = m.model == FitModel::Dispersion;
        plots::ColourMap cm;
        cm.x = m.tGrid;
        cm.y = m.shapeGrid;
        cm.z = m.gridObjective;
        cm.zLabel = chi ? "chi^2" : "SS";
        cm.logZ = true;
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
        figures.push_back({std::move(map), folder / (std::string("fit-map-") + calibration::modelName(m.model))});
    }
    saveFigures(figures, report.request.threads);
}

}  // namespace zorvek::fit
