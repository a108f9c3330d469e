// The progress line of a long calculation, with the whole program at a
// pseudo-terminal: drawn on standard error while the runs are computed,
// redrawn in place and cleared at the end. (Scripted sessions never draw
// one: every case of tests/e2e/cases/ holds its standard error exactly.)
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/session.hpp"

namespace {

// Exponential model, two runs whose T spans far more than the grid: the
// lags are formed pair by pair, a time that grows as the square of the
// record's length (the two runs are computed at the same time, each on a
// thread of its own).
std::string longRecord(int n) {
    std::string text = "Long record\n0 0 " + std::to_string(n - 1) + " 1 12.43 1 6 0 100\n";
    for (int i = 0; i < n; ++i) text += std::to_string(10 + i % 7) + (i + 1 < n ? " " : "\n");
    return text;
}

const std::string longAnswers = "long.dat\n0\n0\n0 0\n1\n2\n100000 50000\n";

// Seconds a scripted session (no terminal, so no line) takes for the
// calculation on a record of n steps.
double scriptedSeconds(const zorvek::testing::TempFolder& folder, int n) {
    folder.write("long.dat", longRecord(n));
    folder.write("answers.txt", longAnswers + "n\nn\nn\nn\n\n");
    const std::string command =
        "cd '" + folder.path().string() + "' && '" + ZORVEK_BINARY + "' < answers.txt > /dev/null 2>&1";
    const auto started = std::chrono::steady_clock::now();
    (void)!std::system(command.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// A record long enough that the calculation takes some seconds on this
// build, whether optimised or sanitized: the line is drawn only once the
// calculation is expected to take more than 2 s. The time of a short
// scripted calculation, scaled as the square of the length, picks it.
int longRecordLength(const zorvek::testing::TempFolder& folder) {
    constexpr int probe = 8000;
    constexpr double wantedSeconds = 8;
    const double seconds = std::max(scriptedSeconds(folder, probe), 1e-3);
    const double n = probe * std::sqrt(wantedSeconds / seconds);
    return static_cast<int>(std::clamp(n, static_cast<double>(probe), 40000.0));
}

TEST(ProgressAtTerminal, LongCalculationDrawsItsLineAndClearsIt) {
    zorvek::testing::TempFolder folder;
    folder.write("long.dat", longRecord(longRecordLength(folder)));
    const std::string answers = longAnswers;

    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(folder.path().c_str()) != 0) _exit(127);
        // No window: the plots name their file and wait for a key.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execl(ZORVEK_BINARY, ZORVEK_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_EQ(write(terminal, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));

    // Read everything; answer each wait for a key, the repeat questions after
    // the first plot and the final ENTER.
    std::string seen;
    std::size_t keysAnswered = 0;
    bool enterAnswered = false, finished = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        pollfd p{terminal, POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char buffer[4096];
            const ssize_t got = read(terminal, buffer, sizeof buffer);
            if (got <= 0) {
                // The program has ended and the terminal is gone.
                finished = waitpid(pid, &status, 0) == pid;
                break;
            }
            seen.append(buffer, static_cast<std::size_t>(got));
        }
        std::size_t waits = 0;
        for (std::size_t at = seen.find("press a key"); at != std::string::npos; at = seen.find("press a key", at + 1))
            ++waits;
        for (; keysAnswered < waits; ++keysAnswered) {
            const std::string keys = keysAnswered == 0 ? "xn\nn\nn\nn\n" : "x";
            (void)!write(terminal, keys.data(), keys.size());
        }
        if (!enterAnswered && seen.find("press \"ENTER\" to finish") != std::string::npos) {
            enterAnswered = true;
            (void)!write(terminal, "\n", 1);
        }
        if (waitpid(pid, &status, WNOHANG) == pid) finished = true;
    }
    if (!finished) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(terminal);
    ASSERT_TRUE(finished) << seen;

    // The line of the first run, redrawn in place ("\r"), then that of the
    // second (on the same line after "; " when both are under way at once,
    // each on its own thread), and blanks over it before the plot's notice.
    const std::size_t first = seen.find("\rzorvek: run 1 of 2 (T = 1e+05): ");
    const std::size_t second = seen.find("run 2 of 2 (T = 50000): ");
    ASSERT_NE(first, std::string::npos) << seen;
    ASSERT_NE(second, std::string::npos) << seen;
    EXPECT_LT(first, second);
    EXPECT_NE(seen.find(" left", first), std::string::npos);
    const std::size_t plot = seen.find("concentration plot saved as");
    ASSERT_NE(plot, std::string::npos);
    const std::size_t cleared = seen.rfind("\r      ", plot);
    EXPECT_NE(cleared, std::string::npos);
    EXPECT_GT(cleared, second);
}

}  // namespace
