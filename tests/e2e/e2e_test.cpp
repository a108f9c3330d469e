// End-to-end sessions: the built zorvek runs in a fresh temporary folder
// with the files of a case folder, its typed answers and its command-line
// words; standard output, the exit status and every file it writes are held
// against the expected files of the case.
//
// A case folder tests/e2e/cases/<name>/ holds:
//   stdin        the typed answers, one per line
//   args         optional: command-line words, one per line
//   example      optional: a folder of examples/ whose data files are copied in
//   input/       optional: further files copied into the run folder
//   expected/    stdout, status, optionally stderr, and every file the run
//                leaves in its folder (besides the files copied in)
//   ignore       optional: names of written files that are not compared
//                (e.g. the PNG plots, checked by the graphics tests)
//   generate     optional: files too large to keep, made for the run; each
//                line "NAME COUNT PIECE" appends PIECE (escapes \n, \r,
//                \t, \0, \\ and \xNN) COUNT times to file NAME of the run
//                folder, or to the standard input for NAME "-" (in place of
//                the stdin file); generated files are not compared
//   stdout-closed  optional: standard output is a pipe nobody reads (its
//                reading end closed before the start), as in `zorvek | true`;
//                expected/stdout is then empty
//
// ZORVEK_UPDATE_EXPECTED=1 rewrites expected/ from the run, for reviewing a
// deliberate change with git diff; the numbers of each case must still be
// checked by hand before such a change is committed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/session.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path sourceDir{ZORVEK_SOURCE_DIR};
const fs::path casesDir = sourceDir / "tests" / "e2e" / "cases";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> readLines(const fs::path& p) {
    std::vector<std::string> lines;
    if (!fs::exists(p)) return lines;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    if (fs::exists(casesDir))
        for (const auto& entry : fs::directory_iterator(casesDir))
            if (entry.is_directory() && fs::exists(entry.path() / "stdin"))
                names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void copyFilesOf(const fs::path& from, const fs::path& to, const std::set<std::string>& skip = {}) {
    if (!fs::exists(from)) return;
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.is_regular_file() && !skip.count(entry.path().filename().string()))
            fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
}

// A piece of a generated file, its escapes resolved.
std::string unescaped(const std::string& piece) {
    std::string out;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] != '\\' || i + 1 == piece.size()) {
            out.push_back(piece[i]);
            continue;
        }
        const char c = piece[++i];
        switch (c) {
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case '0':
                out.push_back('\0');
                break;
            case 'x':
                out.push_back(static_cast<char>(std::stoi(piece.substr(i + 1, 2), nullptr, 16)));
                i += 2;
                break;
            default:
                out.push_back(c);
                break;
        }
    }
    return out;
}

// The generated files of a case: name ("-" for the standard input) -> content.
std::map<std::string, std::string> generatedFiles(const fs::path& caseDir) {
    std::map<std::string, std::string> files;
    for (const auto& line : readLines(caseDir / "generate")) {
        std::istringstream words(line);
        std::string name, piece;
        long long count = 0;
        words >> name >> count >> piece;
        std::string& content = files[name];
        const std::string bytes = unescaped(piece);
        for (long long k = 0; k < count; ++k) content += bytes;
    }
    return files;
}

struct RunOptions {
    std::vector<std::string> args;
    bool stdoutClosed = false;
};

struct RunResult {
    int status = -1;
    std::string out, err;
};

// Run the program in `folder` with stdin from `stdinFile`.
RunResult runZorvek(const fs::path& folder, const fs::path& stdinFile, const RunOptions& options) {
    const fs::path outFile = folder.parent_path() / (folder.filename().string() + ".out");
    const fs::path errFile = folder.parent_path() / (folder.filename().string() + ".err");
    std::vector<std::string> argv{ZORVEK_BINARY};
    argv.insert(argv.end(), options.args.begin(), options.args.end());

    // A pipe without a reader: every write to it fails with EPIPE.
    int closedPipe[2] = {-1, -1};
    if (options.stdoutClosed) {
        if (pipe(closedPipe) != 0) return {};
        close(closedPipe[0]);
    }

    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        // The program, not its parent, decides what SIGPIPE does.
        signal(SIGPIPE, SIG_DFL);
        const int in = open(stdinFile.c_str(), O_RDONLY);
        const int out =
            options.stdoutClosed ? closedPipe[1] : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    if (options.stdoutClosed) close(closedPipe[1]);
    RunResult result;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    return result;
}

// The first line where two texts differ, for a readable failure.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream e(expected), a(actual);
    std::string le, la;
    for (int line = 1;; ++line) {
        const bool he = static_cast<bool>(std::getline(e, le));
        const bool ha = static_cast<bool>(std::getline(a, la));
        if (!he && !ha) return "texts differ only in line ends";
        if (le != la || he != ha)
            return "line " + std::to_string(line) + ":\n  expected: [" + (he ? le : "<end>") + "]\n  actual:   [" +
                   (ha ? la : "<end>") + "]";
    }
}

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, MatchesExpectedFiles) {
    const fs::path caseDir = casesDir / GetParam();
    const fs::path expectedDir = caseDir / "expected";
    zorvek::testing::TempFolder folder;

    // Lay out the run folder.
    std::set<std::string> copiedIn;
    for (const auto& example : readLines(caseDir / "example")) {
        const fs::path dir = sourceDir / "examples" / example;
        ASSERT_TRUE(fs::exists(dir)) << dir;
        copyFilesOf(dir, folder.path(), {"answers.txt", "README.md"});
    }
    copyFilesOf(caseDir / "input", folder.path());
    fs::path stdinFile = caseDir / "stdin";
    for (const auto& [name, content] : generatedFiles(caseDir)) {
        const fs::path target = name == "-" ? folder.path().parent_path() / (folder.path().filename().string() + ".in")
                                            : folder.path() / name;
        std::ofstream(target, std::ios::binary) << content;
        if (name == "-") stdinFile = target;
    }
    for (const auto& entry : fs::directory_iterator(folder.path())) copiedIn.insert(entry.path().filename());

    RunOptions options;
    options.args = readLines(caseDir / "args");
    options.stdoutClosed = fs::exists(caseDir / "stdout-closed");
    const RunResult run = runZorvek(folder.path(), stdinFile, options);
    if (stdinFile != caseDir / "stdin") fs::remove(stdinFile);
    const auto ignored = readLines(caseDir / "ignore");
    const std::set<std::string> ignoredSet(ignored.begin(), ignored.end());

    // The files the run left behind, besides what was copied in.
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename();
        if (!copiedIn.count(name) && !ignoredSet.count(name)) written.insert(name);
    }

    if (const char* update = std::getenv("ZORVEK_UPDATE_EXPECTED"); update && std::string(update) == "1") {
        fs::remove_all(expectedDir);
        fs::create_directories(expectedDir);
        std::ofstream(expectedDir / "stdout", std::ios::binary) << run.out;
        std::ofstream(expectedDir / "status") << run.status << '\n';
        if (!run.err.empty()) std::ofstream(expectedDir / "stderr", std::ios::binary) << run.err;
        for (const auto& name : written) fs::copy_file(folder.path() / name, expectedDir / name);
        GTEST_SKIP() << "expected files rewritten for " << GetParam();
    }

    ASSERT_TRUE(fs::exists(expectedDir / "status")) << "case has no expected/status";
    EXPECT_EQ(std::stoi(readFile(expectedDir / "status")), run.status) << run.err;
    const std::string expectedOut = readFile(expectedDir / "stdout");
    EXPECT_EQ(expectedOut, run.out) << "stdout " << firstDifference(expectedOut, run.out);
    const std::string expectedErr = fs::exists(expectedDir / "stderr") ? readFile(expectedDir / "stderr") : "";
    EXPECT_EQ(expectedErr, run.err);

    std::set<std::string> expectedFiles;
    for (const auto& entry : fs::directory_iterator(expectedDir)) {
        const std::string name = entry.path().filename();
        if (name != "stdout" && name != "status" && name != "stderr") expectedFiles.insert(name);
    }
    EXPECT_EQ(expectedFiles, written) << "the set of written files differs";
    for (const auto& name : expectedFiles) {
        if (!written.count(name)) continue;
        const std::string expected = readFile(expectedDir / name);
        const std::string actual = readFile(folder.path() / name);
        EXPECT_EQ(expected, actual) << name << " " << firstDifference(expected, actual);
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, EndToEnd, ::testing::ValuesIn(caseNames()), [](const auto& info) {
    std::string n = info.param;
    std::replace_if(
        n.begin(), n.end(), [](char c) { return !std::isalnum(c); }, '_');
    return n;
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndToEnd);

}  // namespace
