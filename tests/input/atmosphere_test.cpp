// The built-in atmospheric histories: the strict reader of their files, the
// shipped files against their sources' tables, the refusal to extrapolate,
// and where the data folder is found.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "input/atmosphere.hpp"
#include "input_error.hpp"
#include "text/errors.hpp"

namespace zorvek {
namespace {

using testing::inputErrorOf;

AtmosphereTable readTable(const std::string& text) {
    std::istringstream in(text);
    return readAtmosphereTable(in, "table.csv");
}

// ------------------------------------------------------------------ reader

TEST(AtmosphereReaderTest, ReadsBothHemispheresAndLeavesBlankFieldsOut) {
    const AtmosphereTable t = readTable(
        "year,north_pmC,south_pmC\r\n"
        "1950.0,,97.8\r\n"
        "1950.5,97.41,\r\n"
        "1951.0,97.5,97.52\r\n"
        "1951.5,98,98.1\r\n");
    EXPECT_EQ(t.unit, "pmC");
    EXPECT_EQ(t.north.times, (std::vector<double>{1950.5, 1951.0, 1951.5}));
    EXPECT_EQ(t.north.values, (std::vector<double>{97.41, 97.5, 98.0}));
    EXPECT_EQ(t.south.times, (std::vector<double>{1950.0, 1951.0, 1951.5}));
    EXPECT_EQ(t.south.values, (std::vector<double>{97.8, 97.52, 98.1}));
}

TEST(AtmosphereReaderTest, AHemisphereWithoutARecordIsAnEmptyColumn) {
    const AtmosphereTable t = readTable(
        "year,north_dpm/ccKr,south_dpm/ccKr\n"
        "1990.0192,52.44,\n"
        "1990.0384,56.79,\n");
    EXPECT_EQ(t.unit, "dpm/ccKr");
    EXPECT_EQ(t.north.values, (std::vector<double>{52.44, 56.79}));
    EXPECT_TRUE(t.south.times.empty());
}

TEST(AtmosphereReaderTest, RefusesWhatBreaksTheFormatNamingLineAndColumn) {
    const std::string header = "year,north_pptv,south_pptv\n";
    const struct {
        const char* name;
        std::string text;
        const char* item;
        const char* cause;  // the start of the cause
    } cases[] = {
        {"empty file", "", "line 1 (header)", "end of file"},
        {"two columns", "year,north_pptv\n", "line 1 (header)", "has 2 columns"},
        {"first column", "time,north_pptv,south_pptv\n1,2,3\n", "line 1, column 1", "is 'time'"},
        {"no unit", "year,north,south_pptv\n", "line 1, column 2", "is 'north', not north_<unit>"},
        {"unknown unit", "year,north_ppb,south_ppb\n", "line 1, column 2", "unit 'ppb' is none of"},
        {"units differ", "year,north_pptv,south_pmC\n", "line 1, column 3", "unit 'pmC' differs"},
        {"not a number", header + "1990.5,497.7,472.7\n1991.5,5O6,487.3\n", "line 3, column 2 (north_pptv)",
         "not a number: '5O6'"},
        {"bad year", header + "1990.5,497.7,472.7\nx,1,2\n", "line 3, column 1 (year)", "not a number: 'x'"},
        {"years fall", header + "1991.5,506,487.3\n1990.5,497.7,472.7\n", "line 3, column 1 (year)",
         "year 1990.5 does not follow"},
        {"year repeated", header + "1990.5,497.7,472.7\n1990.5,497.7,472.7\n", "line 3, column 1 (year)",
         "year 1990.5 does not follow"},
        {"negative", header + "1990.5,497.7,-1\n1991.5,5,5\n", "line 2, column 3 (south_pptv)", "is negative"},
        {"four fields", header + "1990.5,497.7,472.7,1\n", "line 2", "has 4 fields, not 3"},
        {"blank", header + "1990.5, 497.7,472.7\n", "line 2", "blanks are not allowed"},
        {"empty line", header + "1990.5,497.7,472.7\n\n1991.5,506,487.3\n", "line 3", "empty line"},
        {"no value", header + "1990.5,497.7,472.7\n1991.5,,\n", "line 3", "has a year but no value"},
        {"one value", header + "1990.5,497.7,472.7\n1991.5,506,\n", "column 3 (south_pptv)", "has 1 value;"},
        {"infinity", header + "1990.5,inf,472.7\n", "line 2, column 2 (north_pptv)", "not a number"},
        {"long line", header + "1990.5,497.7," + std::string(300, '1') + "\n", "line 2", "line too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InputError e = inputErrorOf([&] { readTable(c.text); });
        EXPECT_EQ(e.source(), "table.csv");
        EXPECT_EQ(e.item(), c.item);
        EXPECT_EQ(e.cause().rfind(c.cause, 0), 0u) << e.cause();
    }
}

TEST(AtmosphereReaderTest, RefusesMoreRowsThanAnyRecordHolds) {
    std::string text = "year,north_pptv,south_pptv\n";
    for (std::size_t i = 0; i <= maxAtmosphereRows; ++i) text += std::to_string(i) + ",1,1\n";
    const InputError e = inputErrorOf([&] { readTable(text); });
    EXPECT_EQ(e.item(), "line " + std::to_string(maxAtmosphereRows + 2));
}

// ------------------------------------------------ the shipped histories

AtmosphereHistory builtIn(const char* tracer, Hemisphere h) { return atmosphere(configuredDataFolder(), tracer, h); }

// Bullister, J. L. (2015), Atmospheric histories (1765-2015) for CFC-11,
// CFC-12, CFC-113, CCl4, SF6 and N2O, NDP-095(2015), CDIAC (now NOAA NCEI),
// doi:10.3334/CDIAC/otg.CFC_ATM_Hist_2015, Table 1 (mid-year values, ppt):
// rows as the table gives them (read from the table as CDIAC distributed it,
// CFC_atmospheric_histories_revised_2015_Table1.csv).
TEST(BuiltInHistoryTest, GasesAreBullistersTable) {
    const struct {
        const char* tracer;
        double year, north, south;
    } rows[] = {
        {"CFC-11", 1975.5, 121.41, 104.72}, {"CFC-11", 2005.5, 251.96, 249.15}, {"CFC-12", 1960.5, 35, 30.1},
        {"CFC-12", 1990.5, 497.7, 472.7},   {"CFC-12", 2015.5, 520.71, 518.74}, {"CFC-113", 1985.5, 43.92, 35.96},
        {"CFC-113", 2015.5, 71.41, 71.15},  {"SF6", 1953.5, 0.04, 0.04},        {"SF6", 2000.5, 4.68, 4.46},
        {"SF6", 2010.5, 7.21, 6.87},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.tracer) + " " + std::to_string(r.year));
        const AtmosphereHistory n = builtIn(r.tracer, Hemisphere::North);
        const AtmosphereHistory s = builtIn(r.tracer, Hemisphere::South);
        EXPECT_EQ(n.unit, "pptv");
        EXPECT_DOUBLE_EQ(atmosphereAt(n, r.year), r.north);
        EXPECT_DOUBLE_EQ(atmosphereAt(s, r.year), r.south);
        // The record runs from 1765.5 to 2015.5 at every year.
        EXPECT_EQ(n.firstTime(), 1765.5);
        EXPECT_EQ(n.lastTime(), 2015.5);
        EXPECT_EQ(n.times.size(), 251u);
    }
}

// Hua, Q. et al. (2022), Atmospheric radiocarbon for the period 1950-2019,
// Radiocarbon 64(4), 723-745, doi:10.1017/RDC.2021.95: the annual curves of
// NH zone 1 and SH zones 1-2 as the R package rintcal distributes them
// (inst/extdata/postbomb_NH1.14C, postbomb_SH1-2.14C: cal BP, 14C age BP).
// A 14C age is -8033 ln F14C (Stuiver & Polach 1977) and pmC = 100 F14C;
// the file gives pmC to 0.01.
TEST(BuiltInHistoryTest, RadiocarbonIsHuasBombCurve) {
    const struct {
        Hemisphere h;
        double calBP, age;
    } rows[] = {
        {Hemisphere::North, -0.5, 211},     // 1950.5
        {Hemisphere::North, -13.5, -4859},  // 1963.5
        {Hemisphere::North, -14.5, -5153},  // 1964.5, the northern peak of the annual curve
        {Hemisphere::North, -69.5, -68},    // 2019.5, the last year
        {Hemisphere::South, 0, 179},        // 1950.0
        {Hemisphere::South, -15, -3825},    // 1965.0
        {Hemisphere::South, -69, -163},     // 2019.0
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(hemisphereName(r.h)) + " " + std::to_string(1950 - r.calBP));
        const AtmosphereHistory c = builtIn("carbon-14", r.h);
        EXPECT_EQ(c.unit, "pmC");
        EXPECT_NEAR(atmosphereAt(c, 1950 - r.calBP), 100 * std::exp(-r.age / 8033), 0.0051);
    }
    EXPECT_EQ(builtIn("carbon-14", Hemisphere::North).lastTime(), 2019.5);
    EXPECT_EQ(builtIn("carbon-14", Hemisphere::South).firstTime(), 1950.0);
}

// The weekly krypton-85 record of Freiburg (Bundesamt fuer Strahlenschutz)
// that Visser et al. (2013) used for the Holten wells, as the peer tool PyAges
// redistributes it (CC BY 4.0): examples/natural/holten/prepared_tracers/
// data_tracer/kr85/recharge.csv, columns date, concentration (dpm/cc Kr).
// Rows quoted by their date as that file gives it; the shipped file rounds
// the date to 1e-4 year and the value to 0.01 dpm/cc.
TEST(BuiltInHistoryTest, KryptonEightyFiveIsTheFreiburgRecord) {
    const struct {
        double sourceDate, value, shippedDate;
    } rows[] = {
        {1973.4520547945206, 32.252631578947366, 1973.4521},  // the first row
        {1973.5013698630137, 30.621052631578944, 1973.5014},
        {1985.9945205479453, 329.31578947368416, 1985.9945},  // the highest weekly value
        {1995.0794520547945, 80.0, 1995.0795},
        {2010.3150684931506, 131.1578947368421, 2010.3151},   // the Holten sampling spring
        {2020.5300546448088, 141.68421052631578, 2020.5301},  // the last row
    };
    const AtmosphereHistory k = builtIn("krypton-85", Hemisphere::North);
    EXPECT_EQ(k.unit, "dpm/ccKr");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sourceDate);
        EXPECT_NEAR(r.shippedDate, r.sourceDate, 5e-5);
        EXPECT_NEAR(atmosphereAt(k, r.shippedDate), r.value, 0.005);
    }
    EXPECT_EQ(k.firstTime(), 1973.4521);
    EXPECT_EQ(k.lastTime(), 2020.5301);
    // 2386 rows, two of them repeated (2004.948..., 2017.789...) and left out.
    EXPECT_EQ(k.times.size(), 2384u);
    EXPECT_TRUE(denserThanAnnual(k));
    EXPECT_FALSE(denserThanAnnual(builtIn("CFC-12", Hemisphere::North)));
    // The source is one station of the northern hemisphere: no southern record.
    const InputError e = inputErrorOf([] { builtIn("krypton-85", Hemisphere::South); });
    EXPECT_NE(e.cause().find("no record of the southern hemisphere"), std::string::npos) << e.cause();
}

TEST(BuiltInHistoryTest, TheMeanOverAnIntervalIsTheAreaOfTheLinearRecord) {
    AtmosphereHistory h;
    h.tracer = "test";
    h.times = {2000.0, 2000.5, 2001.0, 2002.0};
    h.values = {1, 3, 1, 1};
    // A triangle of height 2 on a base of 1 over 1: 1 + 1 = 2.
    EXPECT_NEAR(atmosphereMean(h, 2000.0, 2001.0), 2.0, 1e-12);
    // From 2000.25 (2) over the peak (3) to 2000.75 (2): 2.5.
    EXPECT_NEAR(atmosphereMean(h, 2000.25, 2000.75), 2.5, 1e-12);
    // Inside one segment: the value at its middle.
    EXPECT_NEAR(atmosphereMean(h, 2001.2, 2001.9), 1.0, 1e-12);
    inputErrorOf([&] { atmosphereMean(h, 1999.5, 2000.5); });  // not extrapolated
    inputErrorOf([&] { atmosphereMean(h, 2000.5, 2000.5); });
}

TEST(BuiltInHistoryTest, BetweenRowsTheValueIsLinear) {
    // CFC-12 north, 1990.5: 497.7 and 1991.5: 506 (Bullister 2015): halfway 501.85.
    const AtmosphereHistory n = builtIn("CFC-12", Hemisphere::North);
    EXPECT_NEAR(atmosphereAt(n, 1991.0), 501.85, 1e-9);
    EXPECT_NEAR(atmosphereAt(n, 1990.75), 499.775, 1e-9);
}

TEST(BuiltInHistoryTest, IsNeverExtrapolated) {
    const AtmosphereHistory n = builtIn("SF6", Hemisphere::North);
    for (double t : {2015.6, 2024.0, 1765.4}) {
        SCOPED_TRACE(t);
        const InputError e = inputErrorOf([&] { atmosphereAt(n, t); });
        EXPECT_NE(e.source().find("SF6.csv"), std::string::npos) << e.source();
        EXPECT_NE(e.cause().find("1765.5 to 2015.5"), std::string::npos) << e.cause();
        EXPECT_NE(e.cause().find("not extrapolated"), std::string::npos) << e.cause();
    }
    inputErrorOf([&] { atmosphereAt(n, std::nan("")); });
}

TEST(BuiltInHistoryTest, ArgonAndKrypton81AreConstantAtEveryTime) {
    const AtmosphereHistory ar = builtIn("argon-39", Hemisphere::South);
    EXPECT_TRUE(ar.constant);
    EXPECT_EQ(ar.unit, "% modern");
    EXPECT_EQ(atmosphereAt(ar, -50000.0), 100.0);
    EXPECT_EQ(atmosphereAt(ar, 2030.0), 100.0);
    const AtmosphereHistory kr = builtIn("krypton-81", Hemisphere::North);
    EXPECT_EQ(kr.unit, "R/Ra");
    EXPECT_EQ(atmosphereAt(kr, 1000.0), 1.0);
}

TEST(BuiltInHistoryTest, EveryListedTracerHasItsHistory) {
    for (const auto& tracer : atmosphereTracers())
        for (Hemisphere h : {Hemisphere::North, Hemisphere::South}) {
            SCOPED_TRACE(tracer + " " + std::string(hemisphereName(h)));
            if (tracer == "krypton-85" && h == Hemisphere::South) continue;  // north only
            const AtmosphereHistory a = builtIn(tracer.c_str(), h);
            EXPECT_FALSE(a.values.empty());
        }
}

TEST(BuiltInHistoryTest, AnUnknownTracerIsRefusedWithTheKnownOnes) {
    const InputError e = inputErrorOf([] { builtIn("CFC-14", Hemisphere::North); });
    EXPECT_EQ(e.item(), "tracer 'CFC-14'");
    EXPECT_NE(e.cause().find("CFC-11, CFC-12, CFC-113, SF6, carbon-14, krypton-85, argon-39, krypton-81"),
              std::string::npos)
        << e.cause();
}

TEST(BuiltInHistoryTest, HemisphereNamesReadBack) {
    EXPECT_EQ(parseHemisphere("north"), Hemisphere::North);
    EXPECT_EQ(parseHemisphere("south"), Hemisphere::South);
    EXPECT_EQ(parseHemisphere("North"), std::nullopt);
}

// ------------------------------------------------------------ data folder

TEST(DataFolderTest, TheConfiguredFolderIsTheSourceTreesUnlessTheEnvironmentSaysOtherwise) {
    EXPECT_EQ(std::filesystem::weakly_canonical(configuredDataFolder()),
              std::filesystem::weakly_canonical(std::filesystem::path(ZORVEK_SOURCE_DIR) / "data"));
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        const DataFolder f = locateDataFolder(unset);
        EXPECT_EQ(f.origin, DataFolder::Origin::Configured);
        EXPECT_EQ(f.path, configuredDataFolder());
    }
}

TEST(DataFolderTest, TheEnvironmentOverridesAndAFolderWithoutHistoriesIsRefused) {
    const auto dir = std::filesystem::temp_directory_path() / ("zorvek-data-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "atmosphere");
    {
        std::ofstream f(dir / "atmosphere" / "SF6.csv");
        f << "year,north_pptv,south_pptv\n2000,1,2\n2001,3,4\n";
    }
    const DataFolder f = locateDataFolder(dir.c_str());
    EXPECT_EQ(f.origin, DataFolder::Origin::Environment);
    EXPECT_EQ(atmosphereAt(atmosphere(f.path, "SF6", Hemisphere::South), 2000.5), 3.0);
    // A listed tracer whose file the folder lacks.
    try {
        atmosphere(f.path, "CFC-12", Hemisphere::North);
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_NE(e.file().find("CFC-12.csv"), std::string::npos);
    }
    std::filesystem::remove_all(dir);
    try {
        locateDataFolder(dir.c_str());
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("ZORVEK_DATA"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace zorvek
