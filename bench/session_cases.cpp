// The scripted session: a helium/tritium record of 1500 monthly steps
// (1900-2025), eight observations, the dispersion model with PD 0.1 and five
// mean transit times, then no repeat. The process runs in a scratch folder
// with its answers on standard input (not a terminal: no window, no key) and
// its screen sent to /dev/null.
#include "session_cases.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "control/program.hpp"
#include "models/reference_run.hpp"
#include "state/state.hpp"

namespace zorvek::bench {

namespace {

namespace fs = std::filesystem;

const char* const answers =
    "input.dat\n1\nobservations.dat\n"
    "1\n0 0\n0.1\n5\n5 10 20 40 80\n"
    "n\nn\nn\nn\n\n";

// 1900 to 2025 in months: 600 steps before the listed period, 900 in it. The
// record: a few TU before 1952, a bomb peak in 1963, a slow decline, a
// seasonal wave; a few values more than the grid takes.
std::string inputFile() {
    std::ostringstream s;
    s << "Bench spring\n1900 1950 2025 0.083333333333333 12.43 1 71 0 3\n";
    s.precision(6);
    for (int i = 1; i <= 1505; ++i) {
        const double year = 1900 + (i - 0.5) / 12;
        const double x = (year - 1963.5) / 1.5;
        s << 5 + 2500 * std::exp(-x * x) + 3 * std::sin(i * 0.5236) << (i % 10 == 0 ? "\n" : " ");
    }
    s << "\n";
    return s.str();
}

const char* const observationFile =
    "  8Q-BENCH   helium/tritium ratio\n"
    "1975.5 0.8\n1980.5 1.4\n1985.5 2.0\n1990.5 2.5\n1995.5 3.1\n2000.5 3.6\n2010.5 4.4\n2020.5 5.0\n";

struct SessionFolder {
    fs::path path;
    SessionFolder() {
        std::string pattern = (fs::temp_directory_path() / "zorvek-session-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
        std::ofstream(path / "input.dat") << inputFile();
        std::ofstream(path / "observations.dat") << observationFile;
        std::ofstream(path / "answers.txt") << answers;
    }
    ~SessionFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The program exe run in folder with standard input from the file
// stdinPath; its screen and error stream go to /dev/null. Returns the exit
// status.
int runProcess(const fs::path& folder, const fs::path& stdinPath, const char* exe = ZORVEK_BINARY) {
    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        const int in = open(stdinPath.c_str(), O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execl(exe, exe, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void sessionProcess(benchmark::State& state) {
    SessionFolder folder;
    for (auto _ : state) {
        if (runProcess(folder.path, folder.path / "answers.txt") != 0) {
            state.SkipWithError("the session did not end normally");
            break;
        }
    }
}

// Start-up: the program started on an empty standard input ends at its first
// question (no input file name), status 2, after writing the listing's banner.
void startupFailingSession(benchmark::State& state) {
    SessionFolder folder;
    for (auto _ : state) {
        if (runProcess(folder.path, "/dev/null") != 2) {
            state.SkipWithError("the session did not fail as expected");
            break;
        }
    }
}

// The floor of the two above on this machine: fork, exec and wait of a
// program that does nothing (/bin/true).
void emptyProcess(benchmark::State& state) {
    SessionFolder folder;
    for (auto _ : state) {
        if (runProcess(folder.path, "/dev/null", "/bin/true") != 0) {
            state.SkipWithError("/bin/true failed");
            break;
        }
    }
}

// The whole session in this process, the console on string streams.
std::unique_ptr<Zorvek> sessionInMemory(const fs::path& folder, int threads, int& status) {
    auto z = std::make_unique<Zorvek>();
    static thread_local std::istringstream keyboard;
    static thread_local std::ostringstream screen, errors;
    keyboard.clear();
    keyboard.str(answers);
    screen.str("");
    errors.str("");
    z->console.keyboard = {&keyboard, "the keyboard", true, 0};
    z->console.screen = {&screen, true, "the screen"};
    z->console.errors = &errors;
    z->console.interactive = false;
    z->console.folder = folder;
    z->program.calculationThreads = threads;
    status = runProgram(*z, Evaluation::Fast);
    return z;
}

void sessionInMemoryCase(benchmark::State& state) {
    SessionFolder folder;
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int status = -1;
        auto z = sessionInMemory(folder.path, threads, status);
        benchmark::DoNotOptimize(z.get());
    }
}

// The computation of the session by the direct pair loops: its five runs on
// the records the session has read.
void sessionReferenceComputation(benchmark::State& state) {
    SessionFolder folder;
    int status = -1;
    const auto z = sessionInMemory(folder.path, 1, status);
    if (status != 0 || z->runs.runCount != 5) {
        state.SkipWithError("the session did not run");
        return;
    }
    auto runs = std::make_unique<RunSet>();
    runs->runCount = z->runs.runCount;
    runs->tValues = z->runs.tValues;
    for (auto _ : state) {
        for (int r = 1; r <= runs->runCount; ++r) {
            ModelParameters params = z->params;
            computeRunReference(z->header, z->input, params, *runs, r);
            benchmark::DoNotOptimize(runs->cOut(r).data());
        }
    }
}

}  // namespace

void registerSessionCases() {
    benchmark::RegisterBenchmark("session/process", sessionProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("session/in-memory", sessionInMemoryCase)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(0);
    benchmark::RegisterBenchmark("session/reference-computation", sessionReferenceComputation)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("startup/failing-session", startupFailingSession)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("startup/empty-process", emptyProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void printSessionSummary(const std::map<std::string, double>& medianMs) {
    const auto at = [&](const char* name) {
        const auto found = medianMs.find(name);
        return found == medianMs.end() ? -1.0 : found->second;
    };
    const double process = at("session/process/real_time");
    const double reference = at("session/reference-computation/real_time");
    const double startup = at("startup/failing-session/real_time");
    const double floor = at("startup/empty-process/real_time");
    const double oneThread = at("session/in-memory/threads:1/real_time");
    const double threaded = at("session/in-memory/threads:0/real_time");
    if (process < 0 && startup < 0 && oneThread < 0) return;
    std::printf("\nWhole session (5 runs, dispersion, helium/tritium, N 1500), ms\n");
    if (process > 0) std::printf("%-58s %10.3f\n", "session as a process", process);
    if (oneThread > 0) std::printf("%-58s %10.3f\n", "session in memory, one thread", oneThread);
    if (threaded > 0) std::printf("%-58s %10.3f\n", "session in memory, one thread per run", threaded);
    if (reference > 0) std::printf("%-58s %10.3f\n", "its computation by the direct pair loops", reference);
    if (process > 0 && reference > 0) {
        const double speedUp = reference / process;
        std::printf("%-58s speed-up %8.1f (at least 100): %s\n", "session as a process against the pair loops", speedUp,
                    speedUp >= 100 ? "met" : "NOT MET");
    }
    if (floor > 0) std::printf("%-58s %10.3f\n", "an empty process (/bin/true), the floor of the start-up", floor);
    if (startup > 0)
        std::printf("%-58s %8.3f ms (under 2 ms): %s\n", "start-up, a session that fails at its first question",
                    startup, startup < 2 ? "met" : "NOT MET");
}

}  // namespace zorvek::bench
