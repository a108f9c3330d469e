// zorvek-fit as a user runs it: the files of a whole calibration, the typed
// answers replayed through the classic session, CSV observations, the help
// and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "control/program.hpp"
#include "fit/run.hpp"
#include "support/session.hpp"
#include "text/reader.hpp"

namespace zorvek::fit {
namespace {

// The trailing slash matters: the tests build fixture paths by plain string concatenation.
const std::string examples = std::string(ZORVEK_SOURCE_DIR) + "/examples/";

// What one in-process call of the program gives back. The two streams are kept apart so that a
// test can look for a message in `err` alone.
struct Outcome {
    int status;
    std::string out, err;
};

// The arguments hold no program name: the first element is already an option.
Outcome run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int status = runFit(arguments, out, err, false);
    return {status, out.str(), err.str()};
}

// Splits on every comma and knows no quoting, which suits cells that hold no comma themselves.
// Cells stay text, so an empty cell can be told from a zero.
std::vector<std::vector<std::string>> readCsv(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> row;
        std::string cell;
        std::istringstream cells(line);
        while (std::getline(cells, cell, ',')) row.push_back(cell);
        // getline gives no cell after a final comma: "a,b," would yield two cells instead of
        // three, and the check on the number of columns would fail for a row whose last cell is
        // empty.
        if (!line.empty() && line.back() == ',') row.emplace_back();
        rows.push_back(row);
    }
    return rows;
}

// SIGMA and ME of run 1 of a classic session fed with the typed answers, in `folder`.
void classicSession(const std::filesystem::path& folder, const std::string& answers, double& sigma, double& me) {
    std::ifstream typed(folder / answers);
    std::ostringstream screen, errors;
    Zorvek z;
    z.console.keyboard = {&typed, "the keyboard", true, 0};
    z.console.screen = {&screen, true, "the screen"};
    z.console.errors = &errors;
    z.console.folder = folder;
    // A fatal assertion leaves only this function, and needs it to return void, hence the
    // reference parameters. The caller then goes on with the zeros it put in, and its SIGMA ratio
    // of 0 fails against 1.
    ASSERT_EQ(runProgram(z), 0) << errors.str();
    sigma = z.fit.sigma(1);
    me = z.fit.efficiency(1);
}

// For cells that must hold a number; a cell that may be empty is looked at as text instead.
double number(const std::string& cell) { return parseReal(cell).value(); }

// An annual tritium record, and a monthly oxygen-18 one with its lead-in and
// CMEAN-weighted input.
class WholeCalibration : public ::testing::TestWithParam<const char*> {};

TEST_P(WholeCalibration, WritesItsFilesAndTheAnswersReproduceEachSolution) {
    testing::TempFolder folder;
    const std::filesystem::path out = folder.path() / "fit";
    const std::string example = examples + GetParam() + "/";
    // The classic convention: the answers reproduce the fitted statistics.
    const Outcome o = run({"--input", example + "input.dat", "--observations", example + "observations.dat", "--out",
                           out.string(), "--threads", "2", "--time", "classic"});
    ASSERT_EQ(o.status, 0) << o.err;

    const auto summary = readCsv(out / "fit-summary.csv");
    ASSERT_GE(summary.size(), 5u);
    std::ifstream head(out / "fit-summary.csv");
    std::string header;
    std::getline(head, header);
    EXPECT_EQ(header,
              "model,rank,T,T_low95,T_high95,T_low68,T_high68,eta,pd,beta,cbeta,SS,SIGMA,ME,NOB,chi2,AICc,time_"
              "convention,chi2_reduced,p_value,older_share,eta_low95,eta_high95,pd_low95,pd_high95,error_model,"
              "relative_error_pct,alpha,upper_ratio,lower_ratio,uz_lag,fraction,T2,shape2,shape2_name,mean_age");
    for (const char* name : {"exponential-piston", "dispersion", "piston-flow", "linear-piston"}) {
        EXPECT_TRUE(std::filesystem::exists(out / (std::string("fit-profile-") + name + ".csv"))) << name;
        EXPECT_TRUE(std::filesystem::exists(out / (std::string("fit-curves-") + name + ".csv"))) << name;
    }
    for (const char* name :
         {"fit-report.txt", "fit-curves.png", "fit-curves.svg", "fit-profile.png", "fit-map-dispersion.png"})
        EXPECT_TRUE(std::filesystem::exists(out / name)) << name;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        EXPECT_NE(entry.path().filename().string().rfind("ZORV-", 0), 0u) << entry.path();

    // Every solution's answers, through the classic session: the same SIGMA and ME.
    for (std::size_t r = 1; r < summary.size(); ++r) {
        const auto& row = summary[r];
        ASSERT_EQ(row.size(), 36u);
        EXPECT_EQ(row[17], "classic");
        const std::string answers = "answers-" + row[0] + "-" + row[1] + ".txt";
        SCOPED_TRACE(answers);
        double sigma = 0, me = 0;
        classicSession(out, answers, sigma, me);
        EXPECT_NEAR(sigma / number(row[12]), 1, 1e-10);
        EXPECT_NEAR(me, number(row[13]), 1e-10 * std::max(1.0, std::fabs(me)));
        // The interval holds the best T.
        EXPECT_LE(number(row[3]), number(row[2]));
        EXPECT_LE(number(row[2]), number(row[4]));
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, WholeCalibration, ::testing::Values("tritium-annual", "oxygen18-monthly"),
                         [](const auto& info) {
                             return std::string(info.param) == "tritium-annual" ? "TritiumAnnual" : "Oxygen18Monthly";
                         });

// The range bounds a solution's 95 % region touches are named, with the
// option to widen; ETA = 1 is the pure exponential model, not a bound. The
// report names the time convention and, for an exact fit, the classic SIGMA.
TEST(FitProgram, BoundsThatCutTheRegionAreNamedAndEtaOneIsThePureModel) {
    testing::TempFolder folder;
    const std::filesystem::path out = folder.path() / "fit";
    const std::string example = examples + "tritium-annual/";
    const Outcome o = run({"--input", example + "input.dat", "--observations", example + "observations.dat", "--model",
                           "all", "--pd", "0.01:0.3", "--well", "B-7", "--out", out.string(), "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::ifstream file(out / "fit-report.txt");
    std::stringstream text;
    text << file.rdbuf();
    const std::string report = text.str();
    // The summary opens the report; the well is named as given.
    const std::size_t opening = report.find("\n\nBest model:   ");
    ASSERT_NE(opening, std::string::npos) << report;
    EXPECT_LT(opening, report.find("Station:"));
    EXPECT_NE(report.find("\nT:            "), std::string::npos);
    EXPECT_NE(report.find("\nFit:          SIGMA = "), std::string::npos);
    EXPECT_NE(report.find("Well:         B-7\n"), std::string::npos);
    EXPECT_NE(report.find("dispersion solution 1: the 95 % region reaches the PD range bound 0.3"), std::string::npos)
        << report;
    EXPECT_NE(report.find("widen --pd"), std::string::npos);
    EXPECT_NE(report.find("the pure exponential model"), std::string::npos);
    EXPECT_EQ(report.find("exponential-piston solution 1: the 95 % region reaches the ETA range bound 1"),
              std::string::npos);
    EXPECT_NE(report.find("Time:         exact"), std::string::npos);
    EXPECT_NE(report.find("the classic session lists SIGMA = "), std::string::npos);
    const auto summary = readCsv(out / "fit-summary.csv");
    EXPECT_EQ(summary[1][17], "exact");
}

// A free parameter of a model of the field on its range bound is named; a
// natural end of it (the lag at 0) is not.
TEST(FitProgram, AFieldModelsParameterOnItsRangeBoundIsNamed) {
    testing::TempFolder folder;
    const std::filesystem::path out = folder.path() / "fit";
    const std::string example = examples + "tritium-annual/";
    const Outcome o = run({"--input", example + "input.dat", "--observations", example + "observations.dat", "--model",
                           "gamma", "--alpha", "3:4", "--uz-lag", "0:3", "--out", out.string(), "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::ifstream file(out / "fit-report.txt");
    std::stringstream text;
    text << file.rdbuf();
    const std::string report = text.str();
    EXPECT_NE(report.find("gamma solution 1: alpha = 3 lies on its range bound 3; widen its range."), std::string::npos)
        << report;
    EXPECT_EQ(report.find("uz_lag = 0 lies on its range bound"), std::string::npos) << report;
    EXPECT_TRUE(std::filesystem::exists(out / "fit-distribution-gamma.png"));
    EXPECT_FALSE(std::filesystem::exists(out / "answers-gamma-1.txt"));
}

// Water older than the record: its share is reported for every solution of
// an exact fit, and above 5 % with a tracer-free pre-record a warning says so.
TEST(FitProgram, WaterOlderThanTheRecordIsReportedAndWarnedOf) {
    testing::TempFolder folder;
    const std::string example = examples + "tritium-annual/";
    for (const char* pre : {"zero", "steady"}) {
        SCOPED_TRACE(pre);
        const std::filesystem::path out = folder.path() / pre;
        const Outcome o = run({"--input", example + "input.dat", "--observations", example + "observations.dat",
                               "--model", "exponential-piston", "--eta", "1", "--T", "25:60", "--pre-record", pre,
                               "--out", out.string(), "--quiet"});
        ASSERT_EQ(o.status, 0) << o.err;
        std::ifstream file(out / "fit-report.txt");
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_NE(text.str().find("water older than the record: "), std::string::npos);
        EXPECT_EQ(text.str().find("is older than the record and taken as tracer-free") != std::string::npos,
                  std::string(pre) == "zero")
            << text.str();
        const auto summary = readCsv(out / "fit-summary.csv");
        EXPECT_GT(number(summary[1][20]), 0.05);  // T >= 25 a, 25.5 a after the record's start
    }
    const Outcome bad = run({"--input", example + "input.dat", "--observations", example + "observations.dat",
                             "--pre-record", "warm", "--out", (folder.path() / "bad").string()});
    EXPECT_EQ(bad.status, 2);
}

// ETA below 1 is refused with status 2.
TEST(FitProgram, EtaBelowOneIsRefused) {
    const Outcome o = run({"--input", examples + "tritium-annual/input.dat", "--observations",
                           examples + "tritium-annual/observations.dat", "--eta", "0.5:5", "--out", "unused"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("ETA must be at least 1"), std::string::npos) << o.err;
}

// CSV observations with errors: chi^2 is the objective, and an observation
// after the listed period is left out and named.
TEST(FitProgram, CsvObservationsWithErrorsAndOneOutsideThePeriod) {
    testing::TempFolder folder;
    folder.write("obs.csv",
                 "time,value,error\n1975.5,215.1,10\n1978.5,150.4,8\n1982.5,100.0,5\n1985.5,71.8,4\n"
                 "1989.5,46.2,3\n1993.5,32.6,2\n1996.5,22.6,2\n2000.5,15.6,1\n2030,5,1\n");
    const std::filesystem::path out = folder.path() / "out";
    const Outcome o =
        run({"--input", examples + "tritium-annual/input.dat", "--observations", (folder.path() / "obs.csv").string(),
             "--model", "dispersion", "--out", out.string(), "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("2030"), std::string::npos);
    const auto summary = readCsv(out / "fit-summary.csv");
    ASSERT_GE(summary.size(), 2u);
    EXPECT_EQ(summary[1][0], "dispersion");
    EXPECT_EQ(summary[1][14], "8");
    EXPECT_FALSE(summary[1][15].empty());  // chi2
    std::ifstream report(out / "fit-report.txt");
    std::stringstream text;
    text << report.rdbuf();
    EXPECT_NE(text.str().find("left out"), std::string::npos);
}

TEST(FitProgram, HelpListsEveryOptionWithItsDefaultAndVersionAnswers) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--input", "--observations", "--model", "--T", "--eta", "--pd", "--beta", "--cbeta",
                               "--cmean", "--error", "--threads", "--out", "--quiet", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // Defaults that are ranges appear in the same low:high form that the options take.
    EXPECT_NE(help.out.find("1:5"), std::string::npos);
    EXPECT_NE(help.out.find("0.01:2"), std::string::npos);
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("zorvek-fit 1.0.0"), std::string::npos);
}

// `extra` holds the whole command line except --out, which the loop adds.
struct BadCase {
    const char* name;
    std::vector<std::string> extra;
    const char* expected;  // part of the one message
};

TEST(FitProgram, BadInputIsRefusedWithOneMessageAndStatusTwo) {
    testing::TempFolder folder;
    folder.write("two.dat", "  2WELL\n1990.5 50\n1995.5 30\n");
    folder.write("bad-header.dat", "Station\n1950 1960 2000 0 12.43 1 1 0 300\n1 2 3\n");
    const std::string input = examples + "tritium-annual/input.dat";
    const std::string obs = examples + "tritium-annual/observations.dat";
    const std::string two = (folder.path() / "two.dat").string();
    const std::string badHeader = (folder.path() / "bad-header.dat").string();
    const BadCase cases[] = {
        {"inverted range", {"--input", input, "--observations", obs, "--T", "50:5"}, "inverted"},
        {"empty range", {"--input", input, "--observations", obs, "--pd", "0.5:0.5"}, "empty"},
        {"beta outside [0, 1]", {"--input", input, "--observations", obs, "--beta", "0:1.5"}, "[0, 1]"},
        {"negative ETA", {"--input", input, "--observations", obs, "--eta", "-1:3"}, "positive"},
        {"too few observations", {"--input", input, "--observations", two, "--model", "dispersion"}, "at least 3"},
        {"classic header refusal", {"--input", badHeader, "--observations", obs}, "time step"},
        {"missing file", {"--input", (folder.path() / "none.dat").string(), "--observations", obs}, "cannot open"},
        {"unknown model", {"--input", input, "--observations", obs, "--model", "gama"}, "gama"},
        {"gamma in the classic convention",
         {"--input", input, "--observations", obs, "--model", "gamma", "--time", "classic"},
         "no classic time convention"},
        {"tabulated without its table",
         {"--input", input, "--observations", obs, "--model", "tabulated"},
         "--distribution"},
        {"alpha not positive",
         {"--input", input, "--observations", obs, "--model", "gamma", "--alpha", "0:3"},
         "--alpha"},
        {"error not positive", {"--input", input, "--observations", obs, "--error", "0%"}, "positive"},
        {"relative errors with stated errors",
         {"--input", input, "--observations", obs, "--error", "5%", "--error-model", "relative"},
         "without stated errors"},
        {"unknown error model",
         {"--input", input, "--observations", obs, "--error-model", "proportional"},
         "proportional"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.extra;
        args.push_back("--out");
        args.push_back((folder.path() / "out").string());
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(c.expected), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
}

}  // namespace
}  // namespace zorvek::fit
