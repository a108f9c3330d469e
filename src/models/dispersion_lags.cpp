// Dispersion-model weights of whole runs of lags (see the header).
//
// Every node costs a square root, up to three exponentials and some
// divisions; a run of N steps has 10 (N - 1) nodes, which made the weights
// the larger part of a run's cost. The lanes take four lags at a time
// (models/kernels/dispersion_nodes.hpp); here the choice among them.
#include "models/dispersion_lags.hpp"

#include <algorithm>
#include <cmath>

#include "models/kernels/dispersion_kernels.hpp"
#include "models/kernels/target.hpp"
#include "models/quadrature.hpp"
#include "models/weights.hpp"

namespace zorvek {

namespace {

// The scalar quadrature of dispersionNode, lag by lag.
void scalarLagWeights(const ModelParameters& p, double dt, int first, int last, const DispersionLagArrays& out) {
    const bool slopes = out.decayedSlope != nullptr || out.heliumSlope != nullptr;
    const bool withDecayed = out.decayed != nullptr || out.decayedSlope != nullptr;
    const bool withHelium = out.helium != nullptr || out.heliumSlope != nullptr;
    const auto integrands = [&p, withDecayed, withHelium, slopes](double tau) {
        return dispersionNode(p, tau, withDecayed, withHelium, slopes);
    };
    for (int k = first; k <= last; ++k) {
        const DispersionNode w = gaussLegendre10((k - 1) * dt, k * dt, integrands);
        if (out.decayed != nullptr) out.decayed[k] = w.decayed;
        if (out.helium != nullptr) out.helium[k] = w.helium;
        if (out.decayedSlope != nullptr) out.decayedSlope[k] = w.decayedSlope;
        if (out.heliumSlope != nullptr) out.heliumSlope[k] = w.heliumSlope;
    }
}

}  // namespace

bool dispersionLanesAvailable() { return kernels::dispersionLanesAvailable(); }

const double* DispersionNodeTable::require(double dt, double lambda, int last) {
    if (!dispersionLanesAvailable()) return nullptr;
    if (!(dt == dt_ && lambda == lambda_)) {
        dt_ = dt;
        lambda_ = lambda;
        formed_ = 0;
    }
    constexpr int partsPerBlock = kernels::dispersionPartsPerBlock;
    const int upTo = (std::min(last, mostLags) + 3) / 4 * 4;
    if (upTo > formed_) {
        values_.resize(static_cast<std::size_t>(upTo / 4) * partsPerBlock);
        double* to = values_.data() + static_cast<std::size_t>(formed_ / 4) * partsPerBlock;
        kernels::formDispersionParts(dt, lambda, formed_ + 1, upTo, to);
        formed_ = upTo;
    }
    return values_.data();
}

std::shared_ptr<const DispersionNodeTable> SharedDispersionNodes::table(double dt, double lambda, int last) {
    if (!dispersionLanesAvailable()) return nullptr;
    const int wanted = (std::min(last, DispersionNodeTable::mostLags) + 3) / 4 * 4;
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::shared_ptr<const DispersionNodeTable>& held : tables_) {
        if (!(held->dt() == dt && held->lambda() == lambda)) continue;
        if (held->formed() >= wanted) return held;
        auto larger = std::make_shared<DispersionNodeTable>();
        larger->require(dt, lambda, std::max(wanted, 2 * held->formed()));
        held = larger;
        return held;
    }
    auto made = std::make_shared<DispersionNodeTable>();
    made->require(dt, lambda, wanted);
    tables_.push_back(made);
    return made;
}

namespace {

// Lags first ... last, the node values of lags first ... tabled taken from
// parts (the table's block of lag first), the rest formed here.
void laneWeights(const ModelParameters& p, double dt, int first, int last, const DispersionLagArrays& out,
                 LagExponentials how, const double* parts, int tabled) {
    const bool fused = how == LagExponentials::Lanes && kernels::processorHas(kernels::Feature::Fma);
    // The integrands the arrays need (a slope needs its integrand's value).
    const bool slopes = out.decayedSlope != nullptr || out.heliumSlope != nullptr;
    const bool decayed = out.decayed != nullptr || out.decayedSlope != nullptr;
    const bool helium = out.helium != nullptr || out.heliumSlope != nullptr;
    if (how == LagExponentials::Library) {
        kernels::dispersionLibraryLanes(p, dt, first, last, out, decayed, helium, slopes);
        return;
    }
    const auto run = [&](int from, int to, const double* values) {
        if (to < from) return;
        kernels::dispersionOwnExpLanes(p, dt, from, to, out, decayed, helium, slopes, fused, values);
    };
    run(first, tabled, parts);
    run(tabled + 1, last, nullptr);
}

}  // namespace

void dispersionLagWeights(const ModelParameters& p, double dt, int first, int last, const DispersionLagArrays& out,
                          LagExponentials how, DispersionNodeTable* nodes) {
    if (last < first) return;
    if (how != LagExponentials::Scalar && dispersionLanesAvailable()) {
        // The lags whose node values the table holds (its blocks start at lags 1, 5, 9, ...).
        const double* parts = nullptr;
        int tabled = first - 1;
        if (how != LagExponentials::Library && nodes != nullptr && (first - 1) % 4 == 0) {
            const double* values = nodes->require(dt, p.decayConstant, last);
            const int held = std::min(last, nodes->formed());
            if (values != nullptr && held >= first) {
                parts = values + static_cast<std::size_t>((first - 1) / 4) * kernels::dispersionPartsPerBlock;
                tabled = held;
            }
        }
        laneWeights(p, dt, first, last, out, how, parts, tabled);
        return;
    }
    scalarLagWeights(p, dt, first, last, out);
}

void dispersionLagWeights(const ModelParameters& p, double dt, int first, int last, const DispersionLagArrays& out,
                          LagExponentials how, const DispersionNodeTable& formed) {
    if (last < first) return;
    if (how != LagExponentials::Scalar && dispersionLanesAvailable()) {
        const double* parts = nullptr;
        int tabled = first - 1;
        const int held = std::min(last, formed.formed());
        if (how != LagExponentials::Library && (first - 1) % 4 == 0 && formed.dt() == dt &&
            formed.lambda() == p.decayConstant && held >= first) {
            parts = formed.values() + static_cast<std::size_t>((first - 1) / 4) * kernels::dispersionPartsPerBlock;
            tabled = held;
        }
        laneWeights(p, dt, first, last, out, how, parts, tabled);
        return;
    }
    scalarLagWeights(p, dt, first, last, out);
}

}  // namespace zorvek
