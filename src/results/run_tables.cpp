// The run's section of the listing and the two curve files.
//
// After computeRun the series of a run still lies on the model's own grid.
// Here it is put on the common output axis (the middle of each input step),
// shifted where the model has a delay, and the extra component of constant
// concentration is mixed into the listed period while the tables are printed,
// so that the fit, the curve files and the plot all see the mixed outflow.
#include "results/run_tables.hpp"

#include <fstream>
#include <string>
#include <vector>

#include "text/files.hpp"
#include "text/layout.hpp"
#include "models/time_axis.hpp"

namespace zorvek {

namespace {

constexpr const char* turnoverTimeLayout =
    "/,25X,'***** TURNOVER TIME T =',F7.1,'     *****'/45X,'************'";
constexpr const char* timeRowLayout = "/,14X,'TIME',4X,5(F7.1,3X)";
constexpr const char* inputRowLayout = "13X,'C INP',3X,5E10.4";
constexpr const char* outputRowLayout = "13X,'C OUT',3X,5E10.4";
constexpr const char* betaLineLayout =
    "/,15X,'*****   Beta =',F6.3,5X,' CBeta =',F10.4,8X,'*****'/";
constexpr const char* curveLineLayout = "F8.2,1X,F10.3";

constexpr const char* fitFileName = "ZORV-FIT.txt";
constexpr const char* inputFileName = "ZORV-INP.txt";

// Points per table block.
constexpr int blockWidth = 5;

// The values array(first..last), for one row of a block.
std::vector<LayoutValue> rowValues(const Array1<double>& array, int first, int last) {
    std::vector<LayoutValue> values;
    for (int i = first; i <= last; ++i) values.emplace_back(array(i));
    return values;
}

}  // namespace

void mixExtraComponent(const ModelParameters& params, RunSet& runs, int r, int first, int last) {
    Array1<double>& c = runs.cOut(r);
    // Outflow = modelled water (portion 1 - Beta) + extra component (Beta, CBeta).
    for (int i = first; i <= last; ++i) c(i) = c(i) * (1 - params.beta) + params.beta * params.cBeta;
}

void writeRunTables(Zorvek& z, int runIndex) {
    TextTarget& listing = z.listing.target;
    const InputFunction& in = z.input;
    const ModelParameters& p = z.params;
    RunSet& runs = z.runs;
    const int n = in.stepCount;

    // Header of the run.
    writeLayout(listing, turnoverTimeLayout, {runs.tValues(runIndex)});

    // Put the series on the common output axis before anything of it is printed.
    computeTimeAxes(z.header, p, runs, n);
    const bool aligned = needsAlignment(p);
    if (aligned) alignToOutputTime(runs, n, runIndex);

    // Blocks of five listed points; the last block takes the rest.
    const int outputPointCount = in.outputStepCount + 1;
    int blockCount = 0;
    if (outputPointCount > 0) {
        blockCount = outputPointCount / blockWidth;
        if (outputPointCount > blockWidth * blockCount) blockCount = blockCount + 1;
    }

    for (int b = 1; b <= blockCount; ++b) {
        const int first = in.firstOutputIndex + blockWidth * (b - 1);
        const int last = b == blockCount ? n - 1 : in.firstOutputIndex + blockWidth * b - 1;

        writeLayout(listing, timeRowLayout, rowValues(runs.outputTime, first, last));
        // The input row only where the output still stands at the input's times.
        if (!aligned) writeLayout(listing, inputRowLayout, rowValues(in.inputConcentration, first, last));
        mixExtraComponent(p, runs, runIndex, first, last);
        writeLayout(listing, outputRowLayout, rowValues(runs.cOut(runIndex), first, last));
    }

    writeLayout(listing, betaLineLayout, {p.beta, p.cBeta});
}

void writeCurveFiles(Zorvek& z, int runIndex) {
    const InputFunction& in = z.input;
    const RunSet& runs = z.runs;
    const Array1<double>& c = runs.cOut(runIndex);

    // Both files are written anew for every run.
    std::ofstream fitStream;
    std::ofstream inputStream;
    openForWriting(fitStream, pathInFolder(z.console, fitFileName), fitFileName);
    openForWriting(inputStream, pathInFolder(z.console, inputFileName), inputFileName);
    TextTarget fit{&fitStream, false, fitFileName};
    TextTarget input{&inputStream, false, inputFileName};

    // One line per listed point: time, input concentration / mixed outflow.
    for (int i = in.firstOutputIndex; i <= in.stepCount - 1; ++i) {
        writeLayout(input, curveLineLayout, {runs.outputTime(i), in.inputConcentration(i)});
        writeLayout(fit, curveLineLayout, {runs.outputTime(i), c(i)});
    }

    closeWritten(inputStream, inputFileName);
    closeWritten(fitStream, fitFileName);
}

}  // namespace zorvek
