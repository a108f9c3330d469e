// The survey's bookkeeping on hand-made folders: folder names, row lists,
// the wells file and the manifest, and the merge of wells that finished,
// failed, were killed or never ran.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fit/survey.hpp"
#include "fit/survey_figure.hpp"
#include "text/errors.hpp"

namespace zorvek::fit {
namespace {

namespace fs = std::filesystem;

class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "zorvek-survey-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<WellEntry> named(const std::vector<std::string>& names) {
    std::vector<WellEntry> wells;
    for (const auto& n : names) {
        WellEntry w;
        w.row = static_cast<int>(wells.size()) + 1;
        w.well = n;
        w.input = "/data/in.dat";
        w.observations = "/data/" + n + ".csv";
        wells.push_back(w);
    }
    assignFolders(wells);
    return wells;
}

TEST(SurveyFolders, CollisionsLongAndReservedNamesGetFoldersOfTheirOwn) {
    const std::string longName(300, 'W');
    const auto wells =
        named({"A", "A_3", "A", "a b", "a_b", longName, "logs", "survey-T.png", "S-01", "survey", "survey"});
    std::set<std::string> folders;
    for (const auto& w : wells) {
        EXPECT_TRUE(folders.insert(w.folder).second) << w.folder;
        EXPECT_EQ(w.folder, safeFolderName(w.folder));
        EXPECT_LE(w.folder.size(), 64u + 9 + 3);
    }
    // A safe name stays as it is; the second A gets its row.
    EXPECT_EQ(wells[0].folder, "A");
    EXPECT_EQ(wells[1].folder, "A_3");
    EXPECT_EQ(wells[2].folder, "A-r3");
    EXPECT_EQ(wells[8].folder, "S-01");
    // A changed, cut or reserved name: the safe name, '-' and 8 hex digits.
    for (const std::size_t i : {3u, 5u, 6u, 7u}) {
        const std::string& f = wells[i].folder;
        ASSERT_GE(f.size(), 9u);
        EXPECT_EQ(f[f.size() - 9], '-') << f;
        EXPECT_EQ(f.find_first_not_of("0123456789abcdef", f.size() - 8), std::string::npos) << f;
    }
    EXPECT_EQ(wells[3].folder.substr(0, 4), "a_b-");
    EXPECT_EQ(wells[5].folder.substr(0, 65), std::string(64, 'W') + "-");
    EXPECT_NE(wells[6].folder, "logs");
    // The second "survey" may not take a name of the survey's own files (survey-r11).
    EXPECT_EQ(wells[9].folder, "survey");
    EXPECT_EQ(wells[10].folder, "well_survey-r11");
    EXPECT_NO_THROW(parseManifest(manifestText(wells), "m"));
}

TEST(SurveyRows, ListsReadAndWritten) {
    EXPECT_EQ(parseRowList("--rows", "7,3,10-12,3", 20), (std::vector<int>{3, 7, 10, 11, 12}));
    EXPECT_EQ(rowListText({1, 2, 3, 5, 7, 8}), "1-3,5,7-8");
    EXPECT_EQ(rowListText({4}), "4");
    for (const char* bad : {"0", "21", "5-3", "a", "1,", "-2", "1--2", ""})
        EXPECT_THROW(parseRowList("--rows", bad, 20), InputError) << bad;
}

TEST(SurveyWells, RefusalsNameTheLineAndCutTheToken) {
    const struct {
        std::string text, message;
    } cases[] = {
        {"", "line 1: empty file"},
        {"\n\n", "line 1: no header"},
        {"well,input\nA,x\n", "not 'well,input'"},
        {"well,study\nA,a.toml,b\n", "line 2: expected 2 fields, found 3"},
        {"well,study\n,a.toml\n", "line 2: the well field is empty"},
        {"well,study\na\rb,a.toml\n", "line 2: the well field holds a control byte: 'a\\x0db'"},
        {"well,study\n\n", "names no well"},
        {"well," + std::string(100, 'x') + "\n", "not 'well," + std::string(35, 'x') + "...'"},
        {"well,study\n" + std::string((1 << 20) + 1, 'a') + "\n", "line 2: line too long"},
    };
    for (const auto& c : cases) {
        try {
            parseWells(c.text, "wells file 'w.csv'", "/base");
            ADD_FAILURE() << "accepted: " << c.text.substr(0, 60);
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    const auto wells = parseWells("\xEF\xBB\xBFwell,input,observations\r\nX,in.dat,/abs/o.csv\r\n", "w", "/base");
    ASSERT_EQ(wells.size(), 1u);
    EXPECT_EQ(wells[0].input, "/base/in.dat");
    EXPECT_EQ(wells[0].observations, "/abs/o.csv");
}

TEST(SurveyManifest, RoundTripsAndRefusesFoldersThatArePaths) {
    auto wells = named({"a,b \"c\"", "plain"});
    wells[1].input.clear(), wells[1].observations.clear(), wells[1].study = "/d, e/w.toml";
    const auto back = parseManifest(manifestText(wells), "m");
    ASSERT_EQ(back.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back[i].well, wells[i].well);
        EXPECT_EQ(back[i].folder, wells[i].folder);
        EXPECT_EQ(back[i].study, wells[i].study);
        EXPECT_EQ(back[i].observations, wells[i].observations);
    }
    for (const char* folder : {"../x", "a/b", ".hidden", "logs", ""})
        EXPECT_THROW(
            parseManifest(std::string("row,well,folder,study,input,observations\n1,w,") + folder + ",s,,\n", "m"),
            InputError)
            << folder;
}

// Four wells: fitted without and with the posterior's column, failed, killed
// after its summary was written (still in .partial), never started.
TEST(SurveyMerge, EveryWellOfTheManifestOnceWithOneColumnSet) {
    Folder f;
    const fs::path out = f.path;
    auto wells = named({"P", "Q", "R", "K", "N"});
    prepareSurvey(wells, out, false);
    write(out / "P/well.txt", "P\n1\n");
    write(out / "P/fit-summary.csv", "model,rank,T,T_low95,T_high95,AICc\ndispersion,1,5,4,6,10\n");
    write(out / "Q/well.txt", "Q\n2\n");
    write(out / "Q/fit-summary.csv",
          "model,rank,T,T_low95,T_high95,AICc,post_T_median\ndispersion,1,7,6,8,12,7.1\npiston-flow,1,9,8,10,11,\n");
    write(out / "R/well.txt", "R\n3\n");
    write(out / "R/fit-error.txt", "cannot open file 'x.csv': no such file\n");
    write(out / ".partial/K/well.txt", "K\n4\n");
    write(out / ".partial/K/fit-summary.csv", "model,rank,T\ndispersion,1,3\n");
    // A folder of another well under N's name is not N's result.
    write(out / "N/well.txt", "someone else\n9\n");
    write(out / "N/fit-summary.csv", "model,rank,T\ndispersion,1,3\n");
    std::ostringstream messages;
    const SurveyCounts counts = mergeSurvey(out, &messages);
    EXPECT_EQ(counts.wells, 5);
    EXPECT_EQ(counts.fitted, 2);
    EXPECT_EQ(counts.failed, 1);
    EXPECT_EQ(counts.missing, 2);
    EXPECT_EQ(counts.status(), 1);
    EXPECT_EQ(countsText(counts), "5 wells: 2 fitted, 1 failed, 2 missing");
    EXPECT_EQ(read(out / "survey-summary.csv"),
              "well,model,rank,T,T_low95,T_high95,AICc,post_T_median,status,error\n"
              "P,dispersion,1,5,4,6,10,,fitted,\n"
              "Q,dispersion,1,7,6,8,12,7.1,fitted,\n"
              "Q,piston-flow,1,9,8,10,11,,fitted,\n"
              "R,,,,,,,,failed,cannot open file 'x.csv': no such file\n"
              "K,,,,,,,,missing,did not finish\n"
              "N,,,,,,,,missing,never ran\n");
    EXPECT_EQ(messages.str(),
              "zorvek-fit: well 'R' (row 3): failed: cannot open file 'x.csv': no such file\n"
              "zorvek-fit: well 'K' (row 4): did not finish\n"
              "zorvek-fit: well 'N' (row 5): never ran\n");
    EXPECT_TRUE(fs::exists(out / "survey-T.png"));
    EXPECT_EQ(unfinishedRows(wells, out), (std::vector<int>{3, 4, 5}));
}

TEST(SurveyMerge, NothingRanIsStatusTwoAndNoManifestIsRefused) {
    Folder f;
    EXPECT_THROW(mergeSurvey(f.path), FileError);
    prepareSurvey(named({"A", "B"}), f.path, false);
    const SurveyCounts counts = mergeSurvey(f.path);
    EXPECT_EQ(counts.missing, 2);
    EXPECT_EQ(counts.status(), 2);
    EXPECT_EQ(countsText({1, 0, 1, 0}), "1 well: 0 fitted, 1 failed, 0 missing");
}

TEST(SurveyPrepare, AnotherSurveyIsRefusedOrReplacedWhole) {
    Folder f;
    const auto first = named({"A", "B"});
    prepareSurvey(first, f.path, false);
    write(f.path / "A/well.txt", "A\n1\n");
    write(f.path / "logs/1_1.out", "");
    write(f.path / "mine/notes.txt", "not a well");
    prepareSurvey(first, f.path, false);  // the same survey: kept
    EXPECT_TRUE(fs::exists(f.path / "A/well.txt"));
    const auto second = named({"C"});
    EXPECT_THROW(prepareSurvey(second, f.path, false), InputError);
    EXPECT_TRUE(fs::exists(f.path / "A"));
    prepareSurvey(second, f.path, true);
    EXPECT_FALSE(fs::exists(f.path / "A"));
    EXPECT_FALSE(fs::exists(f.path / "logs"));
    EXPECT_TRUE(fs::exists(f.path / "mine/notes.txt"));
    EXPECT_EQ(readManifest(f.path).size(), 1u);
}

// A folder at a well's name that is not a well's folder is never removed: the well fails.
TEST(SurveyFit, AForeignFolderIsKeptAndTheWellFails) {
    Folder f;
    const auto wells = named({"A", "B"});
    prepareSurvey(wells, f.path, false);
    write(f.path / "A/precious.txt", "x");
    std::vector<std::string> failures;
    const int failed = fitWells(
        wells, {1, 2}, f.path, 2,
        [](const WellEntry& w, const fs::path& folder) {
            if (w.well == "B") throw InputError("observation file 'b.csv'", "line 2", "not a number: 'x'");
            write(folder / "fit-summary.csv", "model,rank,T\ndispersion,1,4\n");
        },
        [&](const WellEntry& w, const std::string& e) { failures.push_back(w.well + ": " + e); }, nullptr);
    EXPECT_EQ(failed, 2);
    EXPECT_TRUE(fs::exists(f.path / "A/precious.txt"));
    EXPECT_EQ(wellStatus(f.path, wells[1]).state, WellState::Failed);
    EXPECT_EQ(wellStatus(f.path, wells[1]).error, "error reading observation file 'b.csv', line 2: not a number: 'x'");
    EXPECT_FALSE(fs::exists(f.path / ".partial/B"));
    EXPECT_EQ(wellStatus(f.path, wells[0]).state, WellState::Failed);
    EXPECT_NE(wellStatus(f.path, wells[0]).error.find("not the folder of a well"), std::string::npos);
}

// The PNG's height in pixels, from its IHDR chunk.
unsigned pngHeight(const fs::path& p) {
    const std::string b = read(p);
    if (b.size() < 24) return 0;
    unsigned h = 0;
    for (int i = 20; i < 24; ++i) h = (h << 8) | static_cast<unsigned char>(b[i]);
    return h;
}

// Up to the strip limit one line per well; beyond, the figure keeps its size
// (a strip of 1166 wells was taller than cairo can draw).
TEST(SurveyFigure, AnyNumberOfWellsFitsAFigure) {
    Folder f;
    for (const std::size_t n : {stripLimit, std::size_t{5000}}) {
        std::vector<SurveyPoint> points;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = 3 * std::pow(1.001, static_cast<double>(i));
            points.push_back({"W-" + std::to_string(i), t, 0.8 * t, i % 7 ? 1.25 * t : NAN});
        }
        points.push_back({"no T", NAN, 1, 2});
        drawSurveyFigure(points, f.path / ("n" + std::to_string(n)));
        const unsigned height = pngHeight(f.path / ("n" + std::to_string(n) + ".png"));
        EXPECT_EQ(height, n == stripLimit ? 2u * (60 + 14 * stripLimit) : 960u) << n;
    }
}

}  // namespace
}  // namespace zorvek::fit
