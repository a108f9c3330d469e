#include "control/program.hpp"

namespace zorvek {
int runProgram(Zorvek&) { return 0; }
RepeatChoice askRepeat(Zorvek&) { return RepeatChoice::Finish; }
void finishProgram(Zorvek&) {}
int runSession(Console) { return 0; }
}  // namespace zorvek
