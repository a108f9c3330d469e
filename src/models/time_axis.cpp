#include "models/time_axis.hpp"

namespace zorvek {
void computeTimeAxes(const InputHeader&, const ModelParameters&, RunSet&, int) {}
bool needsAlignment(const ModelParameters&) { return false; }
void alignToOutputTime(RunSet&, int, int) {}
}  // namespace zorvek
