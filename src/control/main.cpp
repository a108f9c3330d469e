// zorvek: lumped-parameter interpretation of environmental tracer data.
#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "control/program.hpp"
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
    zorvek::installInterruptHandlers();
    zorvek::KeyboardBuffer keyboardBuffer(STDIN_FILENO);
    std::istream keyboard(&keyboardBuffer);
    keyboard.tie(&std::cout);  // the question is on the screen before the answer is read

    zorvek::Console console;
    console.keyboard = {&keyboard, "the keyboard", true, 0};
    console.screen = {&std::cout, true, "the screen"};
    console.errors = &std::cerr;
    for (int i = 1; i < argc; ++i) console.arguments.emplace_back(argv[i]);
    console.interactive = isatty(STDIN_FILENO) != 0;
    console.folder = ".";
    return zorvek::runSession(std::move(console));
}
