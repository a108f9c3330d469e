// The listing titles of the models.
#pragma once

#include <optional>

#include "state/state.hpp"
#include "text/layout.hpp"

namespace zorvek {

// The listing title of the model in force: for the ETA models the pure form
// at ETA = 1, the combined form with a piston-flow section at ETA > 1, and
// none with ETA below 1.
std::optional<LayoutText> modelTitle(const ModelParameters& p);

}  // namespace zorvek
