// The files of a session in a folder someone has used before: names taken
// by FIFOs, links or folders, byte-order marks, files of an earlier session.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/session.hpp"

namespace fs = std::filesystem;
using zorvek::testing::TempFolder;

namespace {

const fs::path example = fs::path(ZORVEK_SOURCE_DIR) / "examples" / "tritium-annual";
// One calculation with observations, then no to every question.
constexpr const char* answers = "input.dat\n1\nobservations.dat\n0\n0 0\n1\n1\n12\nn\nn\nn\nn\n\n";

struct Outcome {
    int status = -1;
    std::string out, err;
};

// The program in folder with the answers as standard input; a run that does
// not end within 20 s is stopped (status 124).
Outcome runIn(const TempFolder& folder, const std::string& typed = answers) {
    folder.write("answers.in", typed);
    const std::string command =
        "cd '" + folder.path().string() + "' && timeout 20 '" ZORVEK_BINARY "' <answers.in >stdout.out 2>stderr.out";
    const int w = std::system(command.c_str());
    Outcome run{WIFEXITED(w) ? WEXITSTATUS(w) : -1, folder.read("stdout.out"), folder.read("stderr.out")};
    for (const char* name : {"answers.in", "stdout.out", "stderr.out"}) fs::remove(folder.path() / name);
    return run;
}

void copyExample(const TempFolder& folder) {
    for (const char* name : {"input.dat", "observations.dat"}) fs::copy_file(example / name, folder.path() / name);
}

// The listing and the plot of the session in a fresh folder.
struct Reference {
    std::string listing, plot;
};
const Reference& reference() {
    static const Reference r = [] {
        TempFolder folder;
        copyExample(folder);
        runIn(folder);
        return Reference{folder.read("ZORV-LST.txt"), folder.read("ZORV-CON.png")};
    }();
    return r;
}

// A result name taken by a FIFO or a folder is refused at once with one
// message; nothing waits for a reader.
TEST(ResultFiles, NameTakenByAFifoOrAFolderIsRefused) {
    for (const char* name : {"ZORV-LST.txt", "ZORV-FIT.txt", "ZORV-CON.png"}) {
        for (const bool fifo : {true, false}) {
            TempFolder folder;
            copyExample(folder);
            const fs::path taken = folder.path() / name;
            if (fifo)
                ASSERT_EQ(0, mkfifo(taken.c_str(), 0644));
            else
                fs::create_directory(taken);
            const Outcome run = runIn(folder);
            EXPECT_EQ(2, run.status) << name;
            EXPECT_EQ("zorvek: cannot create file '" + std::string(name) +
                          "': the name exists and is not a regular file (a FIFO, a folder or a device); "
                          "remove or rename it\n",
                      run.err);
            EXPECT_EQ(fifo, fs::is_fifo(taken)) << name;
            EXPECT_FALSE(folder.exists("saveint.tmp"));
        }
    }
}

// The exchange file is made anew: a link left under its name is removed,
// not written through, and a FIFO is replaced; the plot is the plot.
TEST(ResultFiles, ExchangeFileIsCreatedFresh) {
    for (const bool fifo : {false, true}) {
        TempFolder folder;
        copyExample(folder);
        folder.write("victim.txt", "not to be overwritten\n");
        const fs::path exchange = folder.path() / "saveint.tmp";
        if (fifo)
            ASSERT_EQ(0, mkfifo(exchange.c_str(), 0644));
        else
            fs::create_symlink("victim.txt", exchange);
        const Outcome run = runIn(folder);
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ("not to be overwritten\n", folder.read("victim.txt"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(exchange)));
        EXPECT_EQ(reference().plot, folder.read("ZORV-CON.png"));
    }
}

// A UTF-8 byte-order mark before the station name and before the count of
// the observations is passed over.
TEST(InputFiles, ByteOrderMarkIsPassedOver) {
    TempFolder folder;
    copyExample(folder);
    for (const char* name : {"input.dat", "observations.dat"}) folder.write(name, "\xEF\xBB\xBF" + folder.read(name));
    const Outcome run = runIn(folder);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(reference().listing, folder.read("ZORV-LST.txt"));
}

// A session that computes nothing (PD = 0) names the result files of an
// earlier session that it leaves as they were; a fresh folder has none.
TEST(ResultFiles, FilesOfAnEarlierSessionAreNamed) {
    TempFolder folder;
    copyExample(folder);
    runIn(folder);
    const std::string earlierFit = folder.read("ZORV-FIT.txt");
    const Outcome run = runIn(folder, "input.dat\n1\nobservations.dat\n1\n0 0\n0\nn\nn\n\n");
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(
        "not written by this session: ZORV-OBS.txt ZORV-FIT.txt ZORV-INP.txt ZORV-WFU.txt "
        "(left from an earlier session)\n",
        run.err);
    EXPECT_EQ(earlierFit, folder.read("ZORV-FIT.txt"));
    EXPECT_EQ(0, runIn(folder).status);

    TempFolder fresh;
    copyExample(fresh);
    EXPECT_EQ("", runIn(fresh, "input.dat\n1\nobservations.dat\n1\n0 0\n0\nn\nn\n\n").err);
}

// Standard output or standard error closed at start: the listing does not
// take descriptor 1 or 2, so no prompt and no message lands in it.
TEST(ResultFiles, ClosedStandardDescriptorsDoNotReachTheListing) {
    for (const char* closed : {">&-", "2>&-"}) {
        TempFolder folder;
        copyExample(folder);
        folder.write("answers.in", answers);
        const std::string redirect = std::string(closed) == ">&-" ? ">&- 2>/dev/null" : ">/dev/null 2>&-";
        const std::string command =
            "cd '" + folder.path().string() + "' && '" ZORVEK_BINARY "' <answers.in " + redirect;
        const int w = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 0) << closed;
        EXPECT_EQ(reference().listing, folder.read("ZORV-LST.txt")) << closed;
    }
}

}  // namespace
