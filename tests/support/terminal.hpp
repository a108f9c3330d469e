// The built zorvek at a pseudo-terminal, for tests of what only happens
// when a person types: answers asked again, keys read for the plots, Ctrl-C.
// Standard output and standard error both go to the terminal; no display is
// passed on, so plots wait for a key at the terminal.
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zorvek::testing {

class TerminalSession {
public:
    TerminalSession(const std::filesystem::path& folder, const std::string& program,
                    const std::vector<std::string>& args = {}) {
        // The test keeps its own descriptor of the terminal's program side, so
        // that the program's last lines are not lost when it closes its own.
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            for (int fd = 0; fd <= 2; ++fd) dup2(slave_, fd);
            close(slave_);
            close(master_);
            if (chdir(folder.c_str()) != 0) _exit(127);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            std::vector<std::string> argv{program};
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char*> cargv;
            for (auto& a : argv) cargv.push_back(a.data());
            cargv.push_back(nullptr);
            execv(cargv[0], cargv.data());
            _exit(127);
        }
    }
    ~TerminalSession() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Type one line, as a person does: the text and ENTER.
    void type(const std::string& line) { send(line + "\n"); }
    void send(const std::string& bytes) { [[maybe_unused]] auto n = write(master_, bytes.data(), bytes.size()); }

    // Wait until `text` appears in the output after what earlier waits have
    // taken; false after `seconds`.
    bool waitFor(const std::string& text, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const std::size_t found = output_.find(text, consumed_);
            if (found != std::string::npos) {
                consumed_ = found + text.size();
                return true;
            }
            if (std::chrono::steady_clock::now() > end || !pump(50)) return false;
        }
    }

    // Send a signal to the program.
    void signal(int signalNumber) { kill(pid_, signalNumber); }

    // The exit status once the program has ended (128 + the signal number
    // when a signal ended it), -1 after `seconds`.
    int finish(double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (status_ < 0 && std::chrono::steady_clock::now() < end) {
            int w = 0;
            if (waitpid(pid_, &w, WNOHANG) == pid_)
                status_ = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
            else
                pump(50);
        }
        // What the program wrote last: until nothing more comes for a tenth of a second.
        for (std::size_t before = output_.size() + 1; before != output_.size();) {
            before = output_.size();
            pump(100);
        }
        return status_;
    }

    const std::string& output() const { return output_; }
    // How often text occurs in the whole output.
    int count(const std::string& text) const {
        int n = 0;
        for (std::size_t p = output_.find(text); p != std::string::npos; p = output_.find(text, p + 1)) ++n;
        return n;
    }

private:
    // Collect what the program wrote within `ms` milliseconds; false when the terminal is closed.
    bool pump(int ms) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, ms) <= 0) return true;
        char buffer[4096];
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    int status_ = -1;
    std::string output_;
    std::size_t consumed_ = 0;
};

}  // namespace zorvek::testing
