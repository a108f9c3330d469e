// The model family's table (see transit_distribution.hpp): one entry per model.
#include "models/transit_distribution.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "models/distribution_slot.hpp"

namespace zorvek::exact {

namespace {

TransitDistribution& exponentialPiston(DistributionSlot& slot, const Component& m, const Channels& ch) {
    auto& u = slot.hold<ExponentialPistonDistribution>();
    u.configure(m.meanTransitTime, m.eta, ch);
    return u;
}
TransitDistribution& linearPiston(DistributionSlot& slot, const Component& m, const Channels& ch) {
    auto& u = slot.hold<LinearPistonDistribution>();
    u.configure(m.meanTransitTime, m.eta, ch);
    return u;
}
TransitDistribution& pistonFlow(DistributionSlot& slot, const Component& m, const Channels& ch) {
    auto& u = slot.hold<PistonFlowDistribution>();
    u.configure(m.meanTransitTime, ch);
    return u;
}
TransitDistribution& dispersion(DistributionSlot& slot, const Component& m, const Channels& ch) {
    auto& u = slot.hold<DispersionDistribution>();
    u.configure(m.meanTransitTime, m.pd, ch);
    return u;
}
TransitDistribution& partialExponential(DistributionSlot& slot, const Component& m, const Channels& ch) {
    auto& u = slot.hold<PartialExponentialDistribution>();
    u.configure(m.meanTransitTime, m.upperRatio, m.lowerRatio, ch);
    return u;
}
TransitDistribution& gamma(DistributionSlot& slot, const Component& m, const Channels& ch) {
    auto& u = slot.hold<GammaDistribution>();
    u.configure(m.meanTransitTime, m.alpha, ch);
    return u;
}
TransitDistribution& tabulated(DistributionSlot& slot, const Component& m, const Channels& ch) {
    auto& u = slot.hold<TabulatedDistribution>();
    u.configure(m.table.get(), ch);
    return u;
}

const std::array<DistributionEntry, 7> table = {{
    {"exponential-piston", Model::ExponentialPiston, Distribution::Classic, exponentialPiston},
    {"dispersion", Model::Dispersion, Distribution::Classic, dispersion},
    {"piston-flow", Model::PistonFlow, Distribution::Classic, pistonFlow},
    {"linear-piston", Model::LinearPiston, Distribution::Classic, linearPiston},
    {"partial-exponential", Model::ExponentialPiston, Distribution::PartialExponential, partialExponential},
    {"gamma", Model::ExponentialPiston, Distribution::Gamma, gamma},
    {"tabulated", Model::ExponentialPiston, Distribution::Tabulated, tabulated},
}};

}  // namespace

std::span<const DistributionEntry> distributionTable() { return table; }

const DistributionEntry& distributionEntry(const Component& component) {
    for (const DistributionEntry& e : table) {
        if (e.distribution != component.distribution) continue;
        if (e.distribution != Distribution::Classic || e.model == component.model) return e;
    }
    throw std::invalid_argument("no model of the exact convention has that kind");
}

}  // namespace zorvek::exact
