// The calibration as one page to hand on: fit-report.html beside
// fit-report.txt, and an index page of a survey linking each well's page.
// Both are made from the files already in the folder, so a page always says
// what the text report, the tables and the figures beside it say.
#pragma once

#include <filesystem>
#include <string>
#include <vector>
#include <string>

namespace zorvek::fit {

// folder/fit-report.html: one self-contained file (no network: styles and
// every figure inline, the SVGs of the folder), in this order: the summary
// block of fit-report.txt, its warnings (highlighted, with any of the
// posterior), the ranking by AICc, fit-summary.csv and fit-tracers.csv as
// tables, each model's solutions, the figures, the posterior and the notes on
// reading the intervals. Needs fit-report.txt and fit-summary.csv; throws
// FileError when they cannot be read or the page cannot be written (written
// under a temporary name, then renamed).
void writeHtmlReport(const std::filesystem::path& folder);

// One well of the survey index, as the merge found it.
struct SurveyIndexRow {
    int row = 0;                      // row of the wells file
    std::string well, folder;         // name as written, folder under the survey folder
    std::string status, error;        // fitted, failed or missing; the error or why it is missing
    std::string model, t, low, high;  // best rank-1 solution by AICc (empty: none)
};

// survey-index.html in the survey folder out: one row per well of the
// manifest (in its order), its best model by AICc with T and the 95 %
// interval, linked to the well's fit-report.html where there is one, or its
// status and error highlighted; the survey figure inline when there is one.
void writeSurveyIndex(const std::filesystem::path& out, const std::vector<SurveyIndexRow>& wells);

// An SVG file's text ready to stand inline in a page beside others: the XML
// declaration taken off, and every id and its references (href="#…",
// url(#…)) given the prefix, so that the glyphs and images of one figure
// never resolve to those of another.
std::string inlineSvg(const std::string& svg, const std::string& prefix);

}  // namespace zorvek::fit
