#include "control/run_warnings.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "models/mass_balance.hpp"
#include "models/model_table.hpp"
#include "text/warnings.hpp"

namespace zorvek {

namespace {

std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

// "run 2, T = 0.5, ETA = 2"
std::string runName(const Zorvek& z, int r) {
    const ModelParameters& p = z.params;
    std::string name = "run " + std::to_string(r) + ", T = " + number(z.runs.tValues(r));
    switch (modelEntry(p.model).parameter) {
        case ModelParameter::Eta:
            name += ", ETA = " + number(p.eta);
            break;
        case ModelParameter::Pd:
            name += ", PD = " + number(p.pd);
            break;
        case ModelParameter::None:
            break;
    }
    return name;
}

}  // namespace

MassBalance runMassBalance(const Zorvek& z, int r) {
    return massBalance(z.params, z.runs.tValues(r), z.header.timeStep, z.input.stepCount);
}

void warnAboutRun(Zorvek& z, int r, const MassBalance* computed) {
    // The mass of the weights against the model's share inside the record.
    const MassBalance balance = computed != nullptr ? *computed : runMassBalance(z, r);
    const double difference = balance.relativeError();
    if (massLost(balance))
        writeWarning(z.console, runName(z, r) + ": the discrete weights sum to " + number(balance.discrete) +
                                    " where the model puts " + number(balance.expected) + " inside the record (" +
                                    number(std::fabs(difference) * 100) + " % too " +
                                    (difference < 0 ? "little" : "much") +
                                    "): the time step is too coarse for this distribution");

    // Listed outflow values that are not numbers are written as asterisks.
    const RunSeries& series = z.runs.series(r);
    int nonFinite = 0;
    double firstTime = 0;
    for (int i = z.input.firstOutputIndex; i <= z.input.stepCount - 1; ++i) {
        if (std::isfinite(series.concentration(i))) continue;
        if (nonFinite++ == 0) firstTime = series.outputTime(i);
    }
    if (nonFinite > 0)
        writeWarning(z.console, runName(z, r) + ": " + std::to_string(nonFinite) + " outflow value" +
                                    (nonFinite == 1 ? " is" : "s are") +
                                    " not finite (written as asterisks), the first at time " + number(firstTime));
}

}  // namespace zorvek
