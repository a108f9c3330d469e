// The table of the weighting function g(t) of the last run, ZORV-WFU.txt.
//
// 201 points of t/T from 0 to 4, in the closed forms of the models without
// decay. These are close to, but not the same as, the forms of the
// computation: the dispersion model takes 12.5664 for 4 pi here, and the
// exponential-piston and linear-piston models with ETA <= 1 are tabulated as
// the pure exponential and the pure linear model.
#include "results/weighting_table.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "text/files.hpp"
#include "text/layout.hpp"

namespace zorvek {

namespace {

const std::string tableFileName = "ZORV-WFU.txt";
// One table line: t/T and g.
constexpr const char* tableLineLayout = "1X,F7.4,1X,E13.6";

constexpr int tablePoints = 201;
constexpr int unitPoint = 51;                      // the point t/T = 1
constexpr double pistonFlowSpike = 10000;          // stands for the delta function at t = T
constexpr double fourPiTable = 12.566399574279785;  // 12.5664f: 4 pi in the tabulated dispersion model
constexpr double tableExponentBound = 500;         // |E| bound of the tabulated dispersion exponent

// Fill g(1..201) for u(1..201) by the model in force.
void fillWeights(const ModelParameters& p, double t, const Array1<double>& u, Array1<double>& g) {
    const double eta = p.eta;
    if (p.model == ModelKind::PistonFlow) {
        g(unitPoint) = pistonFlowSpike;
    } else if (p.model == ModelKind::ExponentialPiston) {
        if (eta <= 1) {
            // Pure exponential model.
            g(1) = 1 / t;
            for (int k = 2; k <= tablePoints; ++k) g(k) = std::exp(-u(k)) / t;
        } else {
            // Exponential section after the piston-flow share (ETA - 1)/ETA of T.
            const double start = (eta - 1) / eta;
            for (int k = 2; k <= tablePoints; ++k) {
                if (u(k) < start) {
                    g(k) = 0;
                } else if (u(k) == start) {
                    g(k) = eta / t;
                } else {
                    g(k) = eta / t * std::exp(-eta * u(k) + eta - 1);
                }
            }
        }
    } else if (p.model == ModelKind::LinearPiston) {
        if (eta <= 1) {
            // Pure linear model: uniform on [0, 2T].
            for (int k = 1; k <= tablePoints; ++k) g(k) = u(k) <= 2 ? 1 / (2 * t) : 0.0;
        } else {
            // Uniform on [(ETA - 1)/ETA, (ETA + 1)/ETA] in t/T.
            const double from = (eta - 1) / eta;
            const double to = (eta + 1) / eta;
            for (int k = 1; k <= tablePoints; ++k) g(k) = from <= u(k) && u(k) <= to ? eta / (2 * t) : 0.0;
        }
    } else {
        // Dispersion model (and any other model number).
        const double pd = p.pd;
        for (int k = 2; k <= tablePoints; ++k) {
            const double uk = u(k);
            const double e =
                std::clamp((1 - uk) * (1 - uk) / (4 * pd * uk), -tableExponentBound, tableExponentBound);
            g(k) = std::exp(-e) / (t * uk * std::sqrt(fourPiTable * pd * uk));
        }
    }
}

// Whether the table takes the dispersion form for this model number.
bool tabulatedAsDispersion(double model) {
    return model != ModelKind::PistonFlow && model != ModelKind::ExponentialPiston &&
           model != ModelKind::LinearPiston;
}

}  // namespace

bool weightingTableAvailable(const Zorvek& z) {
    const RunSet& runs = z.runs;
    if (runs.runCount < 1 || runs.runCount > runs.tValues.size()) return false;
    const double t = runs.tValues(runs.runCount);
    if (!(t > 0)) return false;
    if (tabulatedAsDispersion(z.params.model) && !(z.params.pd > 0)) return false;
    return true;
}

void writeWeightingTable(Zorvek& z) {
    const double t = z.runs.tValues(z.runs.runCount);
    Array1<double>& u = z.table.u;
    Array1<double>& g = z.table.g;
    u.ensure(tablePoints);
    g.ensure(tablePoints);

    // Open the file (created, or replaced).
    std::ofstream file;
    openForWriting(file, pathInFolder(z.console, tableFileName), tableFileName);
    TextTarget target{&file, false, tableFileName};

    // The points t/T = 0, 0.02, ... 4 and the weights, 0 where not set.
    const double h = t * 4.0 / 200;
    for (int k = 1; k <= tablePoints; ++k) {
        g(k) = 0;
        u(k) = (k - 1) * h / t;
    }
    fillWeights(z.params, t, u, g);

    // One line per point, then close the file.
    const Layout layout = parseLayout(tableLineLayout);
    for (int k = 1; k <= tablePoints; ++k) {
        const LayoutValue values[] = {u(k), g(k)};
        writeLayout(target, layout, values);
    }
    closeWritten(file, tableFileName);
}

}  // namespace zorvek
