// The table of the weighting function g(t) of the last run, ZORV-WFU.txt.
//
// 201 points of t/T from 0 to 4, in the closed forms of the models without
// decay (ModelEntry::tabulate).
#include "results/weighting_table.hpp"

#include <fstream>
#include <string>

#include "models/model_table.hpp"
#include "text/files.hpp"
#include "text/layout.hpp"

namespace zorvek {

namespace {

const std::string tableFileName = "ZORV-WFU.txt";
// One table line: t/T and g.
constexpr const char* tableLineLayout = "1X,F7.4,1X,E13.6";

constexpr int tablePoints = 201;

}  // namespace

bool weightingTableAvailable(const Zorvek& z) {
    const RunSet& runs = z.runs;
    if (runs.runCount < 1 || runs.runCount > runs.tValues.size()) return false;
    const double t = runs.tValues(runs.runCount);
    if (!(t > 0)) return false;
    if (z.params.model == Model::Dispersion && !(z.params.pd > 0)) return false;
    return true;
}

void fillWeightingTable(Zorvek& z) {
    const double t = z.runs.tValues(z.runs.runCount);
    Array1<double>& u = z.table.u;
    Array1<double>& g = z.table.g;
    u.ensure(tablePoints);
    g.ensure(tablePoints);
    // The points t/T = 0, 0.02, ... 4 and the weights, 0 where not set.
    const double h = t * 4.0 / 200;
    for (int k = 1; k <= tablePoints; ++k) {
        g(k) = 0;
        u(k) = (k - 1) * h / t;
    }
    modelEntry(z.params.model).tabulate(z.params, t, u, g);
}

void writeWeightingTable(Zorvek& z) {
    // Open the file (created, or replaced), then the table.
    std::ofstream file;
    openForWriting(file, pathInFolder(z.console, tableFileName), tableFileName);
    TextTarget target{&file, false, tableFileName};
    fillWeightingTable(z);
    const Array1<double>& u = z.table.u;
    const Array1<double>& g = z.table.g;

    // One line per point, then close the file.
    const Layout layout = parseLayout(tableLineLayout);
    for (int k = 1; k <= tablePoints; ++k) {
        const LayoutValue values[] = {u(k), g(k)};
        writeLayout(target, layout, values);
    }
    closeWritten(file, tableFileName);
}

}  // namespace zorvek
