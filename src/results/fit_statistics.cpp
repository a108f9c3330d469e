#include "results/fit_statistics.hpp"

namespace zorvek {
void writeObservationHeader(Zorvek&) {}
void computeFitStatistics(Zorvek&, int) {}
}  // namespace zorvek
