#include "graphics/plots.hpp"

namespace zorvek {
void writePlotExchangeFile(Zorvek&) {}
void plotConcentrations(Zorvek&) {}
void plotTransitTimeDistribution(Zorvek&) {}
}  // namespace zorvek
