#include "input/observations.hpp"

namespace zorvek {
void readObservationFile(Zorvek&) {}
}  // namespace zorvek
