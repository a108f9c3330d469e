#include "models/weighting_table.hpp"

namespace zorvek {
bool weightingTableAvailable(const Zorvek&) { return false; }
void writeWeightingTable(Zorvek&) {}
}  // namespace zorvek
