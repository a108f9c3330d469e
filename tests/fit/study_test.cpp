// Study files and survey folder names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "calibration/study.hpp"
#include "fit/survey.hpp"
#include "text/errors.hpp"

namespace zorvek::fit {
namespace {

using calibration::loadStudy;
using calibration::Study;

const std::filesystem::path examples = std::filesystem::path(ZORVEK_SOURCE_DIR) / "examples" / "multi-tracer";

// A study file next to the example data, removed afterwards; each test
// names its own, as the tests may run at the same time.
struct StudyFile {
    std::filesystem::path path;
    StudyFile(const std::string& name, const std::string& text) : path(examples / ("." + name + ".toml")) {
        std::ofstream(path) << text;
    }
    ~StudyFile() { std::filesystem::remove(path); }
};

TEST(Study, TwoTracersShareTheModelAndKeepTheirOwnErrors) {
    const Study s = loadStudy(examples / "w12.toml");
    EXPECT_EQ(s.well, "W-12");
    ASSERT_EQ(s.request.tracers.size(), 2u);
    EXPECT_EQ(s.request.tracers[1].header.tracerCode, 7);
    for (const auto& t : s.request.tracers) EXPECT_EQ(t.error.kind, calibration::ErrorKind::PerObservation);
    EXPECT_EQ(s.request.models.size(), 2u);
    EXPECT_TRUE(s.request.tGiven);
    EXPECT_EQ(s.request.t.low, 1);
    EXPECT_EQ(s.request.t.high, 300);
    EXPECT_TRUE(s.request.beta.fixed());

    const StudyFile f("test-study-one", R"(
[[tracer]]
input = "tritium.dat"
observations = "w12-tritium.csv"
error = "5%"
cbeta = 2.5
[model]
kind = "dispersion"
pd = 0.3
beta = [0, 0.4]
)");
    const Study one = loadStudy(f.path);
    EXPECT_EQ(one.request.tracers[0].error.kind, calibration::ErrorKind::Percent);
    EXPECT_EQ(one.request.tracers[0].error.value, 5);
    EXPECT_EQ(one.request.tracers[0].cBeta, 2.5);
    EXPECT_TRUE(one.request.pd.fixed());
    EXPECT_EQ(one.request.beta.high, 0.4);
    EXPECT_FALSE(one.request.tGiven);
    EXPECT_EQ(one.request.errorModel, calibration::ErrorModelKind::Constant);

    const StudyFile relative("test-study-relative", R"(
error_model = "relative"
[[tracer]]
input = "../tritium-annual/input.dat"
observations = "../tritium-annual/observations.dat"
)");
    const Study r = loadStudy(relative.path);
    EXPECT_EQ(r.request.errorModel, calibration::ErrorModelKind::Relative);
    EXPECT_EQ(r.options.errorModel, calibration::ErrorModelKind::Relative);
}

TEST(Study, RefusalsNameTheKey) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // Two tracers, one without errors: chi^2 cannot be added.
        {"[[tracer]]\ninput = \"tritium.dat\"\nobservations = \"w12-tritium.csv\"\n"
         "[[tracer]]\ninput = \"tritium.dat\"\nobservations = \"../survey/observations/S-01.csv\"\nerror = 0\n",
         "line 7, key tracer[2].error: the error must be positive"},
        {"[[tracer]]\ninput = \"tritium.dat\"\nobservations = \"w12-tritium.csv\"\n"
         "[[tracer]]\ninput = \"tritium.dat\"\nobservations = \"../tritium-annual-copy.txt\"\n",
         "cannot"},
        {"[[tracer]]\ninput = \"tritium.dat\"\nobservations = \"w12-tritium.csv\"\n[model]\nT = [30, 3]\n", "inverted"},
        {"[[tracer]]\ninput = \"tritium.dat\"\nobservations = \"w12-tritium.csv\"\n[model]\nkind = \"gama\"\n", "gama"},
        {"[[tracer]]\ninput = \"tritium.dat\"\nobservations = \"w12-tritium.csv\"\n[model]\nbeta = [0, 2]\n", "[0, 1]"},
        {"[[tracer]]\ninput = \"tritium.dat\"\n", "key tracer[1].observations: missing"},
        {"well = \"x\"\n", "names no tracer"},
        {"error_model = \"proportional\"\n", "line 1, key error_model: 'proportional' is not an error model"},
        {"error_model = 1\n", "\"constant\" or \"relative\" in quotes"},
        {"[[tracer]\n", "line 1"},
    };
    for (const Case& c : cases) {
        const StudyFile f("test-study-refused", c.text);
        try {
            loadStudy(f.path);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    // A misspelt key would leave a default in force without a word: every
    // table is checked, the line and the near miss named.
    const std::string one = "[[tracer]]\ninput = \"tritium.dat\"\nobservations = \"w12-tritium.csv\"\n";
    const Case strict[] = {
        {"errors = \"5%\"\n", "line 4, key tracer[1].errors: unknown key in [[tracer]] 1 (did you mean 'error'?)"},
        {"[modle]\nT = [1, 100]\n", "line 4, key modle: unknown key in the top level of the study"},
        {"[modle]\nT = [1, 100]\n", "(did you mean 'model'?)"},
        {"[model]\nkind = \"dispersion\"\ntt = 3\n",
         "line 6, key model.tt: unknown key in [model] (did you mean 'T'?); its keys are"},
        {"[model]\nzzzzzz = 3\n", "unknown key in [model]; its keys"},
        {"cbeta = nan\n", "line 4, key tracer[1].cbeta: not a finite number"},
        {"error = inf\n", "line 4, key tracer[1].error: not a finite number"},
        {"error = \"nan%\"\n", "line 4, key tracer[1].error"},
        {"[model]\nT = [1, inf]\n", "line 5, key model.T[1]: not a finite number"},
        {"[model]\nT = [-1, 30]\n", "line 5, key model.T: the range must be positive and finite"},
        {"[model]\npd = 0\n", "line 5, key model.pd: the range must be positive"},
        {"[model]\nkind = \"\\u001b[31mred\"\n", "unknown model '\\x1b[31mred'"},
    };
    for (const Case& c : strict) {
        const StudyFile f("test-study-strict", one + c.text);
        try {
            loadStudy(f.path);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("the command line"), std::string::npos) << e.what();
        }
    }
    // One T in two time units: a tracer in years with one in months.
    const std::filesystem::path monthly = examples.parent_path() / "oxygen18-monthly";
    const StudyFile mixed("test-study-mixed", one + "error = 1\n[[tracer]]\ninput = \"" +
                                                  (monthly / "input.dat").string() + "\"\nobservations = \"" +
                                                  (monthly / "observations.dat").string() + "\"\nerror = 0.1\n");
    try {
        loadStudy(mixed.path);
        ADD_FAILURE() << "a study mixing years and months was accepted";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("line 5, key tracer[2]"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("one T cannot be applied in two time units"), std::string::npos)
            << e.what();
    }
    // A folder is not a study file.
    try {
        loadStudy(examples);
        ADD_FAILURE() << "a folder was read as a study";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("it is a folder"), std::string::npos) << e.what();
    }

    // The message of a missing error says what to do.
    std::ofstream(examples / ".test-no-errors.csv") << "time,value\n1980.5,100\n1990.5,50\n";
    const StudyFile f("test-study-no-errors",
                      "[[tracer]]\ninput = \"tritium.dat\"\nobservations = \".test-no-errors.csv\"\n"
                      "[[tracer]]\ninput = \"helium.dat\"\nobservations = \"w12-helium.csv\"\n");
    try {
        loadStudy(f.path);
        ADD_FAILURE() << "a tracer without errors was accepted in a joint fit";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("errors are required"), std::string::npos) << e.what();
    }
    std::filesystem::remove(examples / ".test-no-errors.csv");
}

TEST(Survey, FolderNamesAreSafeForAnyWellName) {
    const std::pair<const char*, const char*> cases[] = {
        {"W-12", "W-12"},       {"../up", "well_.._up"}, {"-rf", "well_-rf"}, {"a/b", "a_b"},
        {"$(rm x)", "__rm_x_"}, {"..", "well_.."},       {"", "well_"},       {"Brunnen Süd", "Brunnen_S__d"},
    };
    for (const auto& [well, folder] : cases) EXPECT_EQ(safeFolderName(well), folder) << well;
}

}  // namespace
}  // namespace zorvek::fit
