// zorvek: lumped-parameter interpretation of environmental tracer data.
#include <unistd.h>

#include <iostream>

#include "control/program.hpp"

int main(int argc, char** argv) {
    zorvek::Console console;
    console.keyboard = {&std::cin, "the keyboard", true, 0};
    console.screen = {&std::cout, true, "the screen"};
    console.errors = &std::cerr;
    for (int i = 1; i < argc; ++i) console.arguments.emplace_back(argv[i]);
    console.interactive = isatty(STDIN_FILENO) != 0;
    console.folder = ".";
    return zorvek::runSession(std::move(console));
}
