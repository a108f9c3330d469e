// zorvek-fit: calibration of lumped-parameter transit-time models.
#include <unistd.h>

#include <iostream>

#include "fit/fit_program.hpp"
#include "text/interrupt.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // SIGINT and SIGTERM only record the signal; the run stops at its next
    // evaluation batch and removes what it had not finished.
    zorvek::installInterruptHandlers();
    return zorvek::fit::runProgram(arguments, std::cout, std::cerr, isatty(STDERR_FILENO) != 0,
                                   [] { return zorvek::interruptSignal(); });
}
