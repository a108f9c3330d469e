#include "results/runs_csv.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "text/files.hpp"
#include "text/layout.hpp"
#include "text/text_format.hpp"

namespace zorvek {

namespace {

struct Row {
    double time = 0;
    std::optional<double> input;
    std::vector<double> runs;
    std::optional<double> observed;
};

}  // namespace

std::string runsTableText(const Zorvek& z, const Observations& observations) {
    const InputFunction& in = z.input;
    const RunSet& runs = z.runs;
    const int runCount = runs.runCount;

    // The listed points of the output axis.
    std::vector<Row> rows;
    for (int i = in.firstOutputIndex; i <= in.stepCount - 1; ++i) {
        Row row;
        row.time = runs.series(1).outputTime(i);
        row.input = in.inputConcentration(i);
        for (int r = 1; r <= runCount; ++r) row.runs.push_back(runs.series(r).concentration(i));
        rows.push_back(std::move(row));
    }

    // The observations: in the row of their time, or in a row of their own.
    for (std::size_t k = 0; k < observations.time.size(); ++k) {
        const double tob = observations.time[k];
        const auto same =
            std::find_if(rows.begin(), rows.end(), [tob](const Row& row) { return row.time == tob && !row.observed; });
        if (same != rows.end()) {
            same->observed = observations.concentration[k];
            continue;
        }
        Row row;
        row.time = tob;
        for (int r = 1; r <= runCount; ++r) {
            // Outside the listed period the fit leaves the observation out: no model value.
            const RunSeries& series = runs.series(r);
            const bool inPeriod = tob >= series.periodStart && tob <= series.periodEnd;
            row.runs.push_back(inPeriod ? modelValueAt(series, tob) : std::numeric_limits<double>::quiet_NaN());
        }
        row.observed = observations.concentration[k];
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.time < b.time; });

    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "," + std::string at -O3.
    std::string text = "time,input";
    for (int r = 1; r <= runCount; ++r) {
        text += ",T=";
        text += formatRoundTrip(runs.tValues(r));
    }
    text += ",observed\n";
    for (const Row& row : rows) {
        text += formatRoundTrip(row.time);
        text += ',';
        if (row.input) text += formatRoundTrip(*row.input);
        for (double c : row.runs) {
            text += ',';
            if (row.input || !std::isnan(c)) text += formatRoundTrip(c);
        }
        text += ',';
        if (row.observed) text += formatRoundTrip(*row.observed);
        text += '\n';
    }
    return text;
}

void writeRunsTable(Zorvek& z, const Observations& observations, const std::string* text) {
    const std::string formatted = text == nullptr ? runsTableText(z, observations) : std::string();
    std::ofstream stream;
    openForWriting(stream, pathInFolder(z.console, runsTableFileName), runsTableFileName);
    TextTarget file{&stream, false, runsTableFileName};
    writeText(file, text == nullptr ? formatted : *text);
    closeWritten(stream, runsTableFileName);
}

}  // namespace zorvek
