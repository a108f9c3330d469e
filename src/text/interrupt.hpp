// SIGINT and SIGTERM during a session.
//
// The handler only records the signal and wakes a self-pipe, both
// async-signal-safe; the program notices it at its read points: a keyboard
// read (KeyboardBuffer) ends as at the end of input, a wait for a key
// returns, and the session then closes what it has written and ends with
// 128 + the signal number. A calculation that is running is finished first.
#pragma once

#include <streambuf>

namespace zorvek {

// Install the handlers (once per process); without SA_RESTART, so that a
// blocking read returns when a signal arrives.
void installInterruptHandlers();

// The signal received (SIGINT or SIGTERM), 0 while none has arrived.
int interruptSignal();

// The read end of the self-pipe: readable once a signal has arrived; -1
// before the handlers are installed.
int interruptWakeDescriptor();

// Standard input read with read(2), a line at a time at a terminal, that
// ends (as at the end of input) once a signal has been recorded: before a
// read starts and while one waits. Unbuffered beyond what one read(2)
// returns, so a program that reads one key from the descriptor itself sees
// the next key typed.
class KeyboardBuffer : public std::streambuf {
public:
    explicit KeyboardBuffer(int descriptor) : descriptor_(descriptor) {}

protected:
    int_type underflow() override;

private:
    int descriptor_;
    char buffer_[4096];
};

}  // namespace zorvek
