#include "text/interrupt.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace zorvek {

namespace {

volatile std::sig_atomic_t receivedSignal = 0;
int wakePipe[2] = {-1, -1};

void recordSignal(int signalNumber) {
    const int savedErrno = errno;
    if (receivedSignal == 0) receivedSignal = signalNumber;
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

void installInterruptHandlers() {
    if (wakePipe[0] >= 0) return;
    if (pipe(wakePipe) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
    } else {
        for (int fd : wakePipe) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }
    struct sigaction action {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting read returns with EINTR
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int interruptSignal() { return receivedSignal; }

int interruptWakeDescriptor() { return wakePipe[0]; }

KeyboardBuffer::int_type KeyboardBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
        if (receivedSignal != 0) return traits_type::eof();
        // Wait for input or for the wake-up of a signal.
        pollfd fds[2] = {{descriptor_, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        const int watched = wakePipe[0] >= 0 ? 2 : 1;
        if (poll(fds, static_cast<nfds_t>(watched), -1) < 0) {
            if (errno == EINTR) continue;
            return traits_type::eof();
        }
        if (receivedSignal != 0) return traits_type::eof();
        const ssize_t got = read(descriptor_, buffer_, sizeof buffer_);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(*gptr());
    }
}

}  // namespace zorvek
