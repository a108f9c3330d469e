// zorvek: lumped-parameter interpretation of environmental tracer data.
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "control/program.hpp"
#include "text/descriptor_output.hpp"

int main(int argc, char** argv) {
    // A closed pipe on standard output is a write error with a message, not
    // a silent end by SIGPIPE with the listing unwritten.
    std::signal(SIGPIPE, SIG_IGN);
    zorvek::DescriptorOutputBuffer screenBuffer(STDOUT_FILENO, isatty(STDOUT_FILENO) != 0);
    std::ostream screen(&screenBuffer);
    // A prompt is out before the answer is read, and the screen before a message.
    std::cin.tie(&screen);
    std::cerr.tie(&screen);

    zorvek::Console console;
    console.keyboard = {&std::cin, "the keyboard", true, 0};
    console.screen = {&screen, true, "standard output"};
    console.errors = &std::cerr;
    for (int i = 1; i < argc; ++i) console.arguments.emplace_back(argv[i]);
    console.interactive = isatty(STDIN_FILENO) != 0;
    console.errorsAtTerminal = isatty(STDERR_FILENO) != 0;
    console.folder = ".";
    const int status = zorvek::runSession(std::move(console));
    std::cin.tie(nullptr);
    std::cerr.tie(nullptr);
    return status;
}
