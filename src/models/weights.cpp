#include "models/weights.hpp"

namespace zorvek {
void deriveRunValues(ModelParameters&) {}
EpmWeights epmIntervalWeights(const ModelParameters&, double, double) { return {0, 0}; }
double dispersionWeight(const ModelParameters&, double) { return 0; }
double dispersionHeliumWeight(const ModelParameters&, double) { return 0; }
int linearStepCount(const ModelParameters&, double) { return 0; }
}  // namespace zorvek
