#include "input/input_function.hpp"

namespace zorvek {
void prepareInputFunction(Zorvek&) {}
}  // namespace zorvek
