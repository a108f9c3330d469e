// What zorvek-fit writes for --posterior: the samples of each model, its
// corner plot, the credible intervals as extra columns of fit-summary.csv
// and the diagnostics in fit-report.txt. Writers only read the results.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "calibration/posterior.hpp"
#include "fit/outputs.hpp"

namespace zorvek::fit {

struct PosteriorSettings {
    bool enabled = false;
    calibration::PosteriorOptions options;
};

// The posterior of every model with a solution, in the order of the result.
std::vector<calibration::PosteriorResult> samplePosteriors(const FitReport& report, const PosteriorSettings& settings);

// posterior-<model>.csv: one row per sample, headed columns with units.
void writePosteriorSamples(const calibration::PosteriorResult& posterior, const std::filesystem::path& folder);

// posterior-corner-<model>.png/.svg of the well: histograms on the diagonal
// with the median and the central 95 % credible interval (lines and the
// panel's title), pair scatter below, the best solution and the prior bounds
// within reach as reference lines; every axis reaches the best fit, so that
// a best fit on a bound stays in view.
plots::Figure cornerFigure(const calibration::PosteriorResult& posterior, const calibration::ModelResult& model,
                           const std::string& well);
void writeCornerPlot(const calibration::PosteriorResult& posterior, const calibration::ModelResult& model,
                     const std::string& well, const std::filesystem::path& folder);

// The columns added after those of fit-summary.csv, in order.
std::vector<std::string> posteriorColumns();
// Rewrites folder/fit-summary.csv with the posterior columns appended to
// each row of the models sampled (empty fields for the others).
void appendPosteriorColumns(const std::vector<calibration::PosteriorResult>& posteriors,
                            const std::filesystem::path& folder);
// Appends the posterior section (priors, intervals, correlations, diagnostics) to fit-report.txt.
void appendPosteriorReport(const std::vector<calibration::PosteriorResult>& posteriors,
                           const PosteriorSettings& settings, const std::filesystem::path& folder);

}  // namespace zorvek::fit
