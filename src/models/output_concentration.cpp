#include "models/output_concentration.hpp"

namespace zorvek {
void computeRun(const InputHeader&, const InputFunction&, ModelParameters&, RunSet&, int) {}
}  // namespace zorvek
