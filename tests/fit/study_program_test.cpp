// zorvek-fit --study --posterior as a user runs it: each tracer's answers
// reproduce its statistics in the classic session, and the posterior files
// have the columns a spreadsheet reads.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "control/program.hpp"
#include "fit/posterior_output.hpp"
#include "fit/fit_program.hpp"
#include "support/csv.hpp"
#include "support/session.hpp"
#include "text/reader.hpp"

namespace zorvek::fit {
namespace {

const std::filesystem::path examples = std::filesystem::path(ZORVEK_SOURCE_DIR) / "examples" / "multi-tracer";

using testing::readCsv;

double number(const std::string& cell) { return parseReal(cell).value(); }

TEST(StudyProgram, EachTracerReproducesInTheClassicSessionAndThePosteriorIsWritten) {
    testing::TempFolder folder;
    const auto study = folder.path() / "w12.toml";
    std::ofstream(study) << "well = \"W-12\"\ntime = \"classic\"\n"
                         << "[[tracer]]\ninput = \"" << (examples / "tritium.dat").string() << "\"\nobservations = \""
                         << (examples / "w12-tritium.csv").string() << "\"\n"
                         << "[[tracer]]\ninput = \"" << (examples / "helium.dat").string() << "\"\nobservations = \""
                         << (examples / "w12-helium.csv").string() << "\"\n"
                         << "[model]\nkind = \"dispersion\"\nT = [1, 300]\n";
    const auto out = folder.path() / "out";
    std::ostringstream o, e;
    ASSERT_EQ(runProgram({"--study", study.string(), "--posterior", "--seed", "3", "--samples", "20000", "--out",
                          out.string(), "--threads", "4"},
                         o, e, false),
              0)
        << e.str();

    // 1. Each tracer's answers, through the classic session: its SIGMA and ME.
    const auto tracers = readCsv(out / "fit-tracers.csv");
    ASSERT_EQ(tracers.size(), 3u);  // header, tracer 1, tracer 2 of the one solution
    for (std::size_t r = 1; r < tracers.size(); ++r) {
        const auto sub = out / ("tracer-" + tracers[r][2]);
        std::ifstream typed(sub / ("answers-" + tracers[r][0] + "-" + tracers[r][1] + ".txt"));
        std::ostringstream screen, errors;
        Zorvek z;
        z.console.keyboard = {&typed, "the keyboard", true, 0};
        z.console.screen = {&screen, true, "the screen"};
        z.console.errors = &errors;
        z.console.folder = sub;
        ASSERT_EQ(::zorvek::runProgram(z), 0) << errors.str();
        EXPECT_NEAR(z.fit.sigma(1) / number(tracers[r][6]), 1, 1e-10) << "tracer " << r;
        EXPECT_NEAR(z.fit.efficiency(1), number(tracers[r][7]), 1e-10) << "tracer " << r;
    }

    // 2. The posterior: samples with headed columns, the intervals after the
    // calibration's columns, and the 95 % intervals around the truth of the
    // synthetic well (T = 18, PD = 0.25).
    const auto samples = readCsv(out / "posterior-dispersion.csv");
    ASSERT_GE(samples.size(), 20001u);
    EXPECT_EQ(samples[0], (std::vector<std::string>{"T [years]", "PD [-]", "chi2 [-]", "log_posterior [-]"}));
    const auto summary = readCsv(out / "fit-summary.csv");
    ASSERT_EQ(summary.size(), 2u);
    const std::size_t base = 36;  // the calibration's columns: error_model, relative_error_pct, the field models'
    ASSERT_EQ(summary[0].size(), base + posteriorColumns().size());
    EXPECT_EQ(summary[0][base - 20], "AICc");
    EXPECT_EQ(summary[0][base - 19], "time_convention");
    EXPECT_EQ(summary[0][base], "post_T_median");
    EXPECT_LT(number(summary[1][base + 1]), 18.0);
    EXPECT_GT(number(summary[1][base + 2]), 18.0);
    EXPECT_LT(number(summary[1][base + 6]), 0.25);
    EXPECT_GT(number(summary[1][base + 7]), 0.25);
    EXPECT_EQ(summary[1].back(), "yes");
    // The joint row: chi2 and NOB of both tracers together, no SS/SIGMA/ME of one.
    EXPECT_NEAR(number(summary[1][15]), number(tracers[1][8]) + number(tracers[2][8]), 1e-9);
    EXPECT_EQ(number(summary[1][14]), number(tracers[1][4]) + number(tracers[2][4]));
    for (std::size_t c : {11u, 12u, 13u}) EXPECT_EQ(summary[1][c], "") << summary[0][c];
    // Its profile: the joint chi^2 along T, never below the optimum's where
    // the point is trusted, and no SS, SIGMA or ME of one tracer.
    const auto profile = readCsv(out / "fit-profile-dispersion.csv");
    ASSERT_GT(profile.size(), 1u);
    EXPECT_EQ(profile[0].back(), "chi2");
    for (std::size_t r = 1; r < profile.size(); ++r) {
        ASSERT_EQ(profile[r].size(), 9u);
        for (std::size_t c : {4u, 5u, 6u}) EXPECT_EQ(profile[r][c], "") << profile[0][c];
        if (profile[r][7] == "1") {
            EXPECT_GE(number(profile[r][8]), number(summary[1][15]) * (1 - 1e-12)) << r;
        }
    }
    for (const char* name :
         {"posterior-corner-dispersion.png", "posterior-corner-dispersion.svg", "fit-curves-tracers.png"})
        EXPECT_TRUE(std::filesystem::exists(out / name)) << name;
    std::ifstream report(out / "fit-report.txt");
    const std::string text((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("uniform in log T on [1, 300] years"), std::string::npos);
    EXPECT_NE(text.find("converged"), std::string::npos);
}

}  // namespace
}  // namespace zorvek::fit
