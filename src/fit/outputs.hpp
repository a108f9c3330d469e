// The files zorvek-fit writes into its output folder. Each writer only reads
// what the calibration computed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "calibration/calibrate.hpp"
#include "fit/options.hpp"
#include "plots/figure.hpp"

namespace zorvek::fit {

// Everything the writers read: the request, the result and the best curve of
// each model (the whole classic series at its best solution).
struct FitReport {
    FitOptions options;
    calibration::FitRequest request;
    calibration::CalibrationResult result;
    std::vector<RunSeries> bestCurves;                         // per model of result.models; empty series: no solution
    std::vector<std::string> leftOut;                          // observations outside the output period, as text
    std::string observationFileName = "fit-observations.dat";  // classic copy of the observations
    std::string inputFileName = "fit-input.dat";               // copy of the input file
};

// The statistics of one solution as fit-summary.csv and the AICc ranking of
// fit-report.txt give them. One tracer: its SS, SIGMA, ME, NOB and chi^2, and
// AICc = n ln(SS/n) + 2k + 2k(k+1)/(n-k-1) with n the observations of the fit.
// Several tracers: the objective minimised is the sum of chi^2 over tracers,
// so chi2 is that sum, nob the total count of observations in it, and
// AICc = chi2 + 2k + 2k(k+1)/(n-k-1) with n = nob; SS, SIGMA and ME are per
// tracer (in each tracer's unit) and not defined jointly: NaN (an empty
// cell; fit-tracers.csv has them per tracer), as is cbeta unless every tracer
// has the same CBeta. NaN AICc when n - k - 1 <= 0.
// Under the relative error model AICc is that of its deviance (see
// calibration::rankingAicc) and relativeError the estimated scale s (a
// fraction; NaN under the other error models).
struct SummaryStatistics {
    double ss = 0, sigma = 0, me = 0, chi2 = 0, aicc = 0, cBeta = 0;
    double relativeError = 0;
    int nob = 0;
    calibration::GoodnessOfFit fit;  // of chi^2 with n - k degrees of freedom (NaN without errors)
};
SummaryStatistics summaryStatistics(const FitReport& report, const calibration::ModelResult& model,
                                    const calibration::Solution& solution);

// The well's name as reports and figures give it: --well (study: well), else
// the observation file's.
std::string reportedWell(const FitReport& report);

// fit-summary.csv: one row per model and solution.
void writeSummary(const FitReport& report, const std::filesystem::path& folder);
// fit-profile-<model>.csv: the profile of T, with the statistics of summaryStatistics (SS, SIGMA, ME
// of one tracer; chi2 of all together).
void writeProfiles(const FitReport& report, const std::filesystem::path& folder);
// fit-curves-<model>.csv: the best curve on the listed times and at the observation times.
void writeCurves(const FitReport& report, const std::filesystem::path& folder);
// The classic observation file counts its observations in columns 1-3.
inline constexpr int maxClassicObservations = 999;
// Whether a classic session can replay the tracer: at most 999 observations.
bool classicAnswersPossible(const calibration::TracerData& tracer);
// answers-<model>-<rank>.txt with the input and observation files they name;
// nothing when the classic session cannot replay the tracer (the report says why).
void writeAnswers(const FitReport& report, const std::filesystem::path& folder);
// fit-report.txt.
void writeReport(const FitReport& report, const std::filesystem::path& folder);
// fit-curves, fit-profile and fit-map-<model> figures (PNG and SVG).
void writeFigures(const FitReport& report, const std::filesystem::path& folder);
// Axis titles with units: "time [years]" ("[months]" for deuterium and
// oxygen-18), "tritium [TU]", "tritiogenic helium-3 [10⁻¹⁴ cm³ STP/g]".
std::string timeLabel(const InputHeader& header);
std::string concentrationLabel(const InputHeader& header);
// The tracer of a tracer code as a reader names it ("tritium", "helium-3/tritium
// ratio"), and its unit ("TU", "10⁻¹⁴ cm³ STP/(g·TU)", the classic listing's units).
std::string tracerName(double tracerCode);
std::string tracerUnit(double tracerCode);
// A unit squared, in brackets when it has several words: "TU²", "(per mil)²".
std::string squaredUnit(const std::string& unit);
// The shape parameter of a model's point as the report writes it: ", ETA = 1.5", ", PD = 0.25", "".
std::string parameterText(calibration::FitModel model, const calibration::ModelPoint& point);
// The same for any model of a result: a model of the field adds its shape,
// the lag, the mixture's fraction, the second's T and shape, the mean age.
std::string parameterText(const calibration::ModelResult& model, const calibration::ModelPoint& point);
// The observations (with error bars under chi^2) and the best curve of each
// model for the report's first tracer, axis titles set; the caller names it.
// The legend gives each curve's parameters; the vertical range is that of the
// observations and of the curves over the observed period.
plots::Panel curvesPanel(const FitReport& report);
// The input function over the whole record (log scale when it spans more
// than a factor of 20), with the best curves drawn over it when they are in
// the input's unit (not for helium-3 and the ratio, whose input is tritium).
plots::Panel inputPanel(const FitReport& report);

// The typed answers of a classic session that computes one solution.
std::string classicAnswers(const FitReport& report, const calibration::ModelResult& model,
                           const calibration::Solution& solution);

// Write text as folder/name, a new file (never through a link); a failure is
// a FileError naming the system's cause ("No space left on device") and
// leaves nothing under the name.
void writeFile(const std::filesystem::path& folder, const std::string& name, const std::string& text);

// A number for a CSV cell: shortest text that reads back to the same value, empty when not finite.
std::string csvNumber(double value);

}  // namespace zorvek::fit
