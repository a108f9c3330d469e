// zorvek-fit: calibration of lumped-parameter transit-time models.
#include <unistd.h>

#include <iostream>

#include "fit/fit_program.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return zorvek::fit::runProgram(arguments, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
