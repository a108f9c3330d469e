// Where a component's unit of the model family lives: any of them, in place,
// so that setting a parameter set allocates nothing.
#pragma once

#include <variant>

#include "models/ttd_dispersion.hpp"
#include "models/ttd_exponential_piston.hpp"
#include "models/ttd_gamma.hpp"
#include "models/ttd_linear_piston.hpp"
#include "models/ttd_partial_exponential.hpp"
#include "models/ttd_piston_flow.hpp"
#include "models/ttd_tabulated.hpp"

namespace zorvek::exact {

struct DistributionSlot {
    std::variant<std::monostate, ExponentialPistonDistribution, LinearPistonDistribution, PistonFlowDistribution,
                 DispersionDistribution, PartialExponentialDistribution, GammaDistribution, TabulatedDistribution>
        unit;

    // The unit of type U in the slot, made there if another one held it.
    template <class U>
    U& hold() {
        if (!std::holds_alternative<U>(unit)) unit.template emplace<U>();
        return std::get<U>(unit);
    }
};

}  // namespace zorvek::exact
