// The run's tables in the listing and the curve files.
#pragma once

#include <string>

#include "state/session.hpp"

namespace zorvek {

// The text writeRunTables and writeCurveFiles write for one run, formatted
// in memory. Formatting reads the records only, so the runs of a
// calculation can be formatted on threads of their own while the listing
// is written.
struct RunTexts {
    std::string listing;     // the run's section of the listing
    std::string fitCurve;    // ZORV-FIT.txt
    std::string inputCurve;  // ZORV-INP.txt
};
RunTexts formatRunTexts(const Zorvek& z, int runIndex);

// TURNOVER TIME header, blocks of five of runs.series(runIndex), Beta line;
// texts, when given, holds them formatted already.
void writeRunTables(Zorvek& z, int runIndex, const RunTexts* texts = nullptr);
// ZORV-FIT.txt and ZORV-INP.txt with the listed indices of runs.series(runIndex).
void writeCurveFiles(Zorvek& z, int runIndex, const RunTexts* texts = nullptr);

}  // namespace zorvek
