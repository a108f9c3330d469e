#include "input/input_file.hpp"

namespace zorvek {
DataLayout chooseDataLayout(const InputHeader&) { return DataLayout::DirectInput; }
int inputValueCount(const InputHeader&) { return 0; }
void readInputHeader(Zorvek&) {}
void readAnnualInput(Zorvek&, int) {}
void readInputVariant(Zorvek&, int) {}
}  // namespace zorvek
