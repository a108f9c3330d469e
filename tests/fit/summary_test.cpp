// fit-summary.csv, fit-profile-<model>.csv and the AICc ranking of
// fit-report.txt for one tracer and for a joint fit of several, on statistics
// made by hand so that every expected cell follows from arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "fit/outputs.hpp"
#include "support/csv.hpp"
#include "support/session.hpp"

namespace zorvek::fit {
namespace {

using testing::readCsv;

calibration::TracerStatistics stats(int nob, double ss, double sm, double chi2) {
    return {nob, ss, sm, std::sqrt(ss) / nob, 1 - ss / sm, chi2, {}};
}

// A chi^2 fit of the dispersion model with k = 2 (T and PD free) and one
// solution whose tracers have the given statistics.
FitReport reportOf(const std::vector<calibration::TracerStatistics>& tracers, const std::vector<double>& cBetas) {
    FitReport report;
    report.request.tGiven = true;
    report.request.t = {1, 100};
    for (const double c : cBetas) {
        calibration::TracerData t;
        t.name = "tracer.dat";
        t.cBeta = c;
        t.error = {calibration::ErrorKind::Absolute, 1};
        report.request.tracers.push_back(t);
    }
    report.result.chiSquare = true;
    int n = 0;
    for (const auto& st : tracers) n += st.nob;
    report.result.observations = n;
    calibration::ModelResult m;
    m.model = calibration::FitModel::Dispersion;
    m.freeParameters = 2;
    calibration::Solution s;
    s.rank = 1;
    s.point = {calibration::FitModel::Dispersion, 20, 0, 0.3, 0};
    s.evaluation.tracers = tracers;
    m.solutions.push_back(s);
    report.result.models.push_back(m);
    return report;
}

struct Case {
    const char* name;
    std::vector<calibration::TracerStatistics> tracers;
    std::vector<double> cBetas;
    // Expected cells; "" is an empty cell, "any" is not checked.
    std::string ss, sigma, me, nob, chi2, aicc, cbeta;
    double reduced = NAN, p = NAN;  // chi^2 / (n - k) and its p-value (NaN: an empty cell)
};

// P(X >= x) for chi^2 with an odd number of degrees of freedom nu, by the
// closed form 2 Q(sqrt x) + 2 phi(sqrt x) sum_{j=1}^{(nu-1)/2} x^(j-1/2) / (1 3 ... (2j-1)).
double chiSquareTail(double x, int nu) {
    const double r = std::sqrt(x);
    double sum = 0, term = 1 / r;
    for (int j = 1; j <= (nu - 1) / 2; ++j) {
        term *= x / (2 * j - 1);
        sum += term;
    }
    return std::erfc(r / std::sqrt(2.0)) + 2 * std::exp(-x / 2) / std::sqrt(2 * M_PI) * sum;
}

TEST(FitSummary, JointRowsSumChiSquareAndCountWhileOneTracerKeepsItsRow) {
    const double e = std::exp(1.0);
    const Case cases[] = {
        // One tracer with errors: its own statistics; AICc from chi^2,
        // chi^2 + 2k + 2k(k+1)/(n-k-1) = 4 + 4 + 12/4 = 11 (not the SS form
        // n ln(SS/n) + ... = 14); 5 degrees of freedom.
        {"one tracer",
         {stats(7, 7 * e, 40, 4)},
         {2},
         csvNumber(7 * e),
         csvNumber(std::sqrt(7 * e) / 7),
         csvNumber(1 - 7 * e / 40),
         "7",
         "4",
         "11",
         "2",
         0.8,
         chiSquareTail(4, 5)},
        // Two tracers: chi2 = 2 + 3, NOB = 3 + 4, AICc = 5 + 4 + 12/(7-3) = 12;
        // SS, SIGMA and ME are per tracer and left empty; both CBeta 1.5.
        {"two tracers",
         {stats(3, 0.5, 2, 2), stats(4, 8, 10, 3)},
         {1.5, 1.5},
         "",
         "",
         "",
         "7",
         "5",
         "12",
         "1.5",
         1.0,
         chiSquareTail(5, 5)},
        // Different CBeta per tracer: no joint value.
        {"two CBeta",
         {stats(3, 0.5, 2, 2), stats(4, 8, 10, 3)},
         {1.5, 0},
         "",
         "",
         "",
         "7",
         "5",
         "12",
         "",
         1.0,
         chiSquareTail(5, 5)},
        // n - k - 1 = 0: no AICc; one degree of freedom, P = erfc(sqrt(1.5/2)).
        {"too few",
         {stats(2, 0.5, 2, 1), stats(1, 8, 10, 0.5)},
         {0, 0},
         "",
         "",
         "",
         "3",
         "1.5",
         "",
         "0",
         1.5,
         std::erfc(std::sqrt(0.75))},
        // A single date, two tracers, T and PD: n = k, 0 degrees of freedom:
        // neither AICc nor the goodness of fit.
        {"single date", {stats(1, 0.5, 2, 0.25), stats(1, 8, 10, 0.5)}, {0, 0}, "", "", "", "2", "0.75", "", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        const FitReport report = reportOf(c.tracers, c.cBetas);
        writeSummary(report, folder.path());
        const auto rows = readCsv(folder.path() / "fit-summary.csv");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"model",        "rank",        "T",
                                                     "T_low95",      "T_high95",    "T_low68",
                                                     "T_high68",     "eta",         "pd",
                                                     "beta",         "cbeta",       "SS",
                                                     "SIGMA",        "ME",          "NOB",
                                                     "chi2",         "AICc",        "time_convention",
                                                     "chi2_reduced", "p_value",     "older_share",
                                                     "eta_low95",    "eta_high95",  "pd_low95",
                                                     "pd_high95",    "error_model", "relative_error_pct",
                                                     "alpha",        "upper_ratio", "lower_ratio",
                                                     "uz_lag",       "fraction",    "T2",
                                                     "shape2",       "shape2_name", "mean_age"}));
        ASSERT_EQ(rows[1].size(), 36u);
        for (const auto& [column, expected] : {std::pair{18, c.reduced}, std::pair{19, c.p}}) {
            if (std::isnan(expected)) {
                EXPECT_EQ(rows[1][column], "") << column;
            } else {
                EXPECT_NEAR(std::stod(rows[1][column]), expected, 1e-9 * expected) << column;
            }
        }
        EXPECT_EQ(rows[1][10], c.cbeta);
        EXPECT_EQ(rows[1][11], c.ss);
        EXPECT_EQ(rows[1][12], c.sigma);
        EXPECT_EQ(rows[1][13], c.me);
        EXPECT_EQ(rows[1][14], c.nob);
        EXPECT_EQ(rows[1][15], c.chi2);
        if (c.aicc.empty()) {
            EXPECT_EQ(rows[1][16], "");
        } else {
            EXPECT_NEAR(std::stod(rows[1][16]), std::stod(c.aicc), 1e-12);
        }
    }
}

// Each profile row has one tracer's SS, SIGMA and ME, which a joint fit of
// several tracers does not have (their units differ), and the chi^2 of all
// tracers together whenever errors are given.
TEST(FitProfile, JointRowsLeaveOneTracerStatisticsEmptyAndGiveTheJointChiSquare) {
    struct ProfileCase {
        const char* name;
        std::vector<calibration::TracerStatistics> tracers;
        bool chiSquare;
        std::string ss, sigma, me, chi2;
    };
    const ProfileCase cases[] = {
        // SS 4 over 4 observations: SIGMA = sqrt(4) / 4 = 0.5, ME = 1 - 4/16 = 0.75.
        {"one tracer with errors", {stats(4, 4, 16, 6.25)}, true, "4", "0.5", "0.75", "6.25"},
        {"one tracer without errors", {stats(4, 4, 16, 6.25)}, false, "4", "0.5", "0.75", ""},
        // chi2 = 2 + 3 of the two tracers, nothing of either alone.
        {"two tracers", {stats(3, 0.5, 2, 2), stats(4, 8, 10, 3)}, true, "", "", "", "5"},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.name);
        FitReport report = reportOf(c.tracers, std::vector<double>(c.tracers.size(), 0));
        report.result.chiSquare = c.chiSquare;
        calibration::ModelResult& m = report.result.models.front();
        for (const double t : {10.0, 20.0}) {
            calibration::ProfilePoint p;
            p.point = {calibration::FitModel::Dispersion, t, 0, 0.3, 0};
            p.evaluation.tracers = c.tracers;
            p.massOk = t > 15;
            m.profile.push_back(p);
        }
        testing::TempFolder folder;
        writeProfiles(report, folder.path());
        const auto rows = readCsv(folder.path() / "fit-profile-dispersion.csv");
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0],
                  (std::vector<std::string>{"T", "eta", "pd", "beta", "SS", "SIGMA", "ME", "mass_ok", "chi2"}));
        for (std::size_t r = 1; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), 9u);
            EXPECT_EQ(rows[r][0], r == 1 ? "10" : "20");
            EXPECT_EQ(rows[r][1], "");
            EXPECT_EQ(rows[r][2], "0.3");
            EXPECT_EQ(rows[r][4], c.ss);
            EXPECT_EQ(rows[r][5], c.sigma);
            EXPECT_EQ(rows[r][6], c.me);
            EXPECT_EQ(rows[r][7], r == 1 ? "0" : "1");
            EXPECT_EQ(rows[r][8], c.chi2);
        }
    }
}

// The report ranks models by the same AICc as the summary: for two tracers
// the joint chi^2 form, 12 for the solution above.
TEST(FitSummary, ReportRanksAJointFitByTheJointChiSquare) {
    testing::TempFolder folder;
    const FitReport report = reportOf({stats(3, 0.5, 2, 2), stats(4, 8, 10, 3)}, {0, 0});
    writeReport(report, folder.path());
    std::ifstream in(folder.path() / "fit-report.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("AICc = chi^2 + 2k + 2k(k+1)/(n-k-1)"), std::string::npos) << text;
    EXPECT_NE(text.find("dispersion: AICc = 12.000"), std::string::npos) << text;
    EXPECT_NE(text.find("joint chi^2 = 5 over 7 observations"), std::string::npos) << text;
}

// A solution above the 68 % bound has a 95 % interval but no 68 % one: the
// summary leaves its 68 % cells empty and the report says so in words.
TEST(FitSummary, ASolutionWithout68PercentIntervalLeavesItsCellsEmpty) {
    testing::TempFolder folder;
    FitReport report = reportOf({stats(7, 7, 40, 4)}, {0});
    calibration::ModelResult& m = report.result.models.front();
    m.bound95 = 7.84;
    m.bound68 = 5;
    calibration::Solution& s = m.solutions.front();
    s.tLow95 = 15;
    s.tHigh95 = 25;
    s.tLow68 = s.tHigh68 = std::nan("");
    writeSummary(report, folder.path());
    writeReport(report, folder.path());
    const auto rows = readCsv(folder.path() / "fit-summary.csv");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][3], "15");
    EXPECT_EQ(rows[1][4], "25");
    EXPECT_EQ(rows[1][5], "");
    EXPECT_EQ(rows[1][6], "");
    std::ifstream in(folder.path() / "fit-report.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("95 % interval of T: 15 to 25\n"), std::string::npos) << text;
    EXPECT_NE(text.find("68 % interval of T: none (the solution's objective lies above the 68 % bound)"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
}

}  // namespace
}  // namespace zorvek::fit
