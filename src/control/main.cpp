// zorvek: lumped-parameter interpretation of environmental tracer data.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "control/program.hpp"
#include "text/descriptor_output.hpp"
#include "text/interrupt.hpp"

namespace {

// A standard descriptor that is closed at start would be taken by the first
// file the program opens (the listing would receive the screen); open it on
// /dev/null first.
void openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    openClosedStandardDescriptors();
    // A closed pipe on standard output is a write error with a message, not
    // a silent end by SIGPIPE with the listing unwritten.
    std::signal(SIGPIPE, SIG_IGN);
    zorvek::installInterruptHandlers();
    zorvek::DescriptorOutputBuffer screenBuffer(STDOUT_FILENO, isatty(STDOUT_FILENO) != 0);
    std::ostream screen(&screenBuffer);
    zorvek::KeyboardBuffer keyboardBuffer(STDIN_FILENO);
    std::istream keyboard(&keyboardBuffer);
    // A prompt is out before the answer is read, and the screen before a message.
    keyboard.tie(&screen);
    std::cerr.tie(&screen);

    zorvek::Console console;
    console.keyboard = {&keyboard, "the keyboard", true, 0};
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
