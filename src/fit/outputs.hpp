// The files zorvek-fit writes into its output folder. Each writer only reads
// what the calibration computed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "calibration/calibrate.hpp"
#include "fit/options.hpp"

namespace zorvek::fit {

// Everything the writers read: the request, the result and the best curve of
// each model (the whole classic series at its best solution).
struct FitReport {
    FitOptions options;
    calibration::FitRequest request;
    calibration::CalibrationResult result;
    std::vector<RunSeries> bestCurves;         // per model of result.models; empty series: no solution
    std::vector<std::string> leftOut;          // observations outside the output period, as text
    std::string observationFileName = "fit-observations.dat";  // classic copy of the observations
    std::string inputFileName = "fit-input.dat";               // copy of the input file
};

// fit-summary.csv: one row per model and solution.
void writeSummary(const FitReport& report, const std::filesystem::path& folder);
// fit-profile-<model>.csv: the profile of T.
void writeProfiles(const FitReport& report, const std::filesystem::path& folder);
// fit-curves-<model>.csv: the best curve on the listed times and at the observation times.
void writeCurves(const FitReport& report, const std::filesystem::path& folder);
// answers-<model>-<rank>.txt with the input and observation files they name.
void writeAnswers(const FitReport& report, const std::filesystem::path& folder);
// fit-report.txt.
void writeReport(const FitReport& report, const std::filesystem::path& folder);
// fit-curves, fit-profile and fit-map-<model> figures (PNG and SVG).
void writeFigures(const FitReport& report, const std::filesystem::path& folder);

// The typed answers of a classic session that computes one solution.
std::string classicAnswers(const FitReport& report, const calibration::ModelResult& model,
                           const calibration::Solution& solution);

// A number for a CSV cell: shortest text that reads back to the same value, empty when not finite.
std::string csvNumber(double value);

}  // namespace zorvek::fit
