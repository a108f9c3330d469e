// The weighting functions of the table ZORV-WFU.txt are the closed forms of
// the models without decay. These are close to, but not the same as, the
// forms of the computation: the dispersion model takes 12.5664 for 4 pi here,
// and the exponential-piston and linear-piston models with ETA <= 1 are
// tabulated as the pure exponential and the pure linear model.
#include "models/model_table.hpp"

#include <algorithm>
#include <cmath>

namespace zorvek {

namespace {

constexpr int tablePoints = 201;
constexpr int unitPoint = 51;                       // the point t/T = 1
constexpr double pistonFlowSpike = 10000;           // stands for the delta function at t = T
constexpr double fourPiTable = 12.566399574279785;  // 12.5664f: 4 pi in the tabulated dispersion model
constexpr double tableExponentBound = 500;          // |E| bound of the tabulated dispersion exponent

double pistonSectionDelay(const ModelParameters& p) { return p.pistonDelay; }
double wholeTransitTimeDelay(const ModelParameters& p) { return p.meanTransitTime; }

void tabulateExponentialPiston(const ModelParameters& p, double t, const Array1<double>& u, Array1<double>& g) {
    const double eta = p.eta;
    if (eta <= 1) {
        // Pure exponential model.
        g(1) = 1 / t;
        for (int k = 2; k <= tablePoints; ++k) g(k) = std::exp(-u(k)) / t;
        return;
    }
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

void tabulateDispersion(const ModelParameters& p, double t, const Array1<double>& u, Array1<double>& g) {
    const double pd = p.pd;
    for (int k = 2; k <= tablePoints; ++k) {
        const double uk = u(k);
        const double e = std::clamp((1 - uk) * (1 - uk) / (4 * pd * uk), -tableExponentBound, tableExponentBound);
        g(k) = std::exp(-e) / (t * uk * std::sqrt(fourPiTable * pd * uk));
    }
}

void tabulatePistonFlow(const ModelParameters&, double, const Array1<double>&, Array1<double>& g) {
    g(unitPoint) = pistonFlowSpike;
}

void tabulateLinearPiston(const ModelParameters& p, double t, const Array1<double>& u, Array1<double>& g) {
    const double eta = p.eta;
    if (eta <= 1) {
        // Pure linear model: uniform on [0, 2T].
        for (int k = 1; k <= tablePoints; ++k) g(k) = u(k) <= 2 ? 1 / (2 * t) : 0.0;
        return;
    }
    // Uniform on [(ETA - 1)/ETA, (ETA + 1)/ETA] in t/T.
    const double from = (eta - 1) / eta;
    const double to = (eta + 1) / eta;
    for (int k = 1; k <= tablePoints; ++k) g(k) = from <= u(k) && u(k) <= to ? eta / (2 * t) : 0.0;
}

// In the order of the menu numbers.
const ModelEntry entries[] = {
    {Model::ExponentialPiston, ModelParameter::Eta, "EPM : ETA=%.3f", pistonSectionDelay, tabulateExponentialPiston,
     true, exponentialPistonPairs, exponentialPistonLags, exponentialPistonPairLags},
    {Model::Dispersion, ModelParameter::Pd, "DM : D/vx=%.3f", pistonSectionDelay, tabulateDispersion, false,
     dispersionPairs, dispersionLags, nullptr},
    {Model::PistonFlow, ModelParameter::None, nullptr, wholeTransitTimeDelay, tabulatePistonFlow, false,
     pistonFlowSteps, nullptr, nullptr},
    {Model::LinearPiston, ModelParameter::Eta, "LPM : ETA=%.3f", pistonSectionDelay, tabulateLinearPiston, true,
     linearPistonPairs, linearPistonSteps, nullptr},
};

}  // namespace

const ModelEntry& modelEntry(Model model) { return entries[static_cast<int>(model)]; }

std::optional<Model> modelFromNumber(double number) {
    for (const ModelEntry& e : entries)
        if (number == static_cast<int>(e.model)) return e.model;
    return std::nullopt;
}

}  // namespace zorvek
