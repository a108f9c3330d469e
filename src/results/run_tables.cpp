// The run's section of the listing and the two curve files, read from the
// run's series on the common output axis (runSeries).
#include "results/run_tables.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/files.hpp"
#include "text/layout.hpp"
#include "models/run_series.hpp"

namespace zorvek {

namespace {

constexpr const char* turnoverTimeLayout = "/,25X,'***** TURNOVER TIME T =',F7.1,'     *****'/45X,'************'";
constexpr const char* timeRowLayout = "/,14X,'TIME',4X,5(F7.1,3X)";
constexpr const char* inputRowLayout = "13X,'C INP',3X,5E10.4";
constexpr const char* outputRowLayout = "13X,'C OUT',3X,5E10.4";
constexpr const char* betaLineLayout = "/,15X,'*****   Beta =',F6.3,5X,' CBeta =',F10.4,8X,'*****'/";
constexpr const char* curveLineLayout = "F8.2,1X,F10.3";

constexpr const char* fitFileName = "ZORV-FIT.txt";
constexpr const char* inputFileName = "ZORV-INP.txt";

// The values array(first..last), for one row of a block.
std::vector<LayoutValue> rowValues(const Array1<double>& array, int first, int last) {
    std::vector<LayoutValue> values;
    for (int i = first; i <= last; ++i) values.emplace_back(array(i));
    return values;
}

}  // namespace

namespace {

void writeRunTablesTo(TextTarget& listing, const Zorvek& z, int runIndex) {
    const InputFunction& in = z.input;
    const ModelParameters& p = z.params;
    const RunSeries& series = z.runs.series(runIndex);

    // Header of the run.
    writeLayout(listing, turnoverTimeLayout, {z.runs.tValues(runIndex)});

    // Blocks of five listed points; the last block takes the rest.
    for (const IndexBlock& block : listedBlocks(in)) {
        writeLayout(listing, timeRowLayout, rowValues(series.outputTime, block.first, block.last));
        // The input row only where the output still stands at the input's times.
        if (!series.aligned)
            writeLayout(listing, inputRowLayout, rowValues(in.inputConcentration, block.first, block.last));
        writeLayout(listing, outputRowLayout, rowValues(series.concentration, block.first, block.last));
    }

    writeLayout(listing, betaLineLayout, {p.beta, p.cBeta});
}

// One line per listed point: time, input concentration / mixed outflow.
void writeCurveLinesTo(TextTarget& fit, TextTarget& input, const Zorvek& z, int runIndex) {
    const InputFunction& in = z.input;
    const RunSeries& series = z.runs.series(runIndex);
    const Array1<double>& c = series.concentration;
    for (int i = in.firstOutputIndex; i <= in.stepCount - 1; ++i) {
        writeLayout(input, curveLineLayout, {series.outputTime(i), in.inputConcentration(i)});
        writeLayout(fit, curveLineLayout, {series.outputTime(i), c(i)});
    }
}

}  // namespace

RunTexts formatRunTexts(const Zorvek& z, int runIndex) {
    std::ostringstream listing, fit, input;
    TextTarget listingTarget{&listing, false, "ZORV-LST.txt"};
    TextTarget fitTarget{&fit, false, fitFileName};
    TextTarget inputTarget{&input, false, inputFileName};
    writeRunTablesTo(listingTarget, z, runIndex);
    writeCurveLinesTo(fitTarget, inputTarget, z, runIndex);
    return {std::move(listing).str(), std::move(fit).str(), std::move(input).str()};
}

void writeRunTables(Zorvek& z, int runIndex, const RunTexts* texts) {
    if (texts == nullptr) {
        writeRunTablesTo(z.listing.target, z, runIndex);
        return;
    }
    writeText(z.listing.target, texts->listing);
}

void writeCurveFiles(Zorvek& z, int runIndex, const RunTexts* texts) {
    // Both files are written anew for every run.
    std::ofstream fitStream;
    std::ofstream inputStream;
    openForWriting(fitStream, pathInFolder(z.console, fitFileName), fitFileName);
    openForWriting(inputStream, pathInFolder(z.console, inputFileName), inputFileName);
    TextTarget fit{&fitStream, false, fitFileName};
    TextTarget input{&inputStream, false, inputFileName};
    if (texts == nullptr) {
        writeCurveLinesTo(fit, input, z, runIndex);
    } else {
        writeText(input, texts->inputCurve);
        writeText(fit, texts->fitCurve);
    }
    closeWritten(inputStream, inputFileName);
    closeWritten(fitStream, fitFileName);
}

}  // namespace zorvek
