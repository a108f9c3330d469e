#include "results/run_tables.hpp"

namespace zorvek {
void mixExtraComponent(const ModelParameters&, RunSet&, int, int, int) {}
void writeRunTables(Zorvek&, int) {}
void writeCurveFiles(Zorvek&, int) {}
}  // namespace zorvek
