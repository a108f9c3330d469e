// CSV observation tables as laboratories write them: columns chosen by their
// header names, ',' or ';' with decimal commas, calendar dates, units
// checked against the tracer's, and refusals naming line and column.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "input/observation_table.hpp"
#include "input_error.hpp"
#include "state/state.hpp"
#include "support/session.hpp"
#include "text/reader.hpp"

namespace zorvek {
namespace {

using testing::inputErrorOf;

const std::string source = "observation file 'w.csv'";

ObservationTable read(const std::string& text, double tracer = TracerKind::Tritium, ObservationColumns columns = {}) {
    return readObservationTable(text, source, columns, tracer);
}

// Day of the year counted by hand: 2009-04-17 is 31 + 28 + 31 + 17 = day
// 107 of 365; 2008-07-02 is 31 + 29 + 31 + 30 + 31 + 30 + 2 = day 184 of 366.
TEST(DecimalYearOfDate, CountsTheDaysOfTheYearWithLeapYears) {
    struct Case {
        const char* text;
        double year;
    };
    const Case cases[] = {
        {"2009-01-01", 2009.0},
        {"2009-04-17", 2009 + 106.0 / 365},
        {"2008-07-02", 2008.5},
        {"2000-02-29", 2000 + 59.0 / 366},  // 2000 is a leap year (divisible by 400)
        {"1900-03-01", 1900 + 59.0 / 365},  // 1900 is not (divisible by 100)
        {"2000-12-31T12:00", 2000 + 365.5 / 366},
        {"2009-04-17 06:00:00", 2009 + 106.25 / 365},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(decimalYearOfDate(c.text).value(), c.year) << c.text;
    for (const char* bad : {"2009-02-29", "1900-02-29", "2009-13-01", "2009-04-31", "2009-4-17", "2009-04-17T25:00",
                            "2009-04-17x", "17.04.2009", "1975.5"})
        EXPECT_FALSE(decimalYearOfDate(bad)) << bad;
}

TEST(ObservationTable, SemicolonsDecimalCommasDatesAndAUnitSuffix) {
    const ObservationTable t = read("date;tritium_TU;sd\n2009-04-17;12,4;0,6\n\n2010-01-01; 11,9 ;0,5\n");
    EXPECT_EQ(t.time, (std::vector<double>{2009 + 106.0 / 365, 2010.0}));
    EXPECT_EQ(t.value, (std::vector<double>{12.4, 11.9}));
    EXPECT_EQ(t.error, (std::vector<double>{0.6, 0.5}));
    EXPECT_TRUE(t.hasErrors);
    EXPECT_TRUE(t.dates);
    EXPECT_EQ(t.valueColumn, "tritium_TU");
}

TEST(ObservationTable, OtherColumnsArePassedOverAndAUnitColumnIsChecked) {
    const ObservationTable t = read(
        "Sample,\"Site, depth\",Year,Value,Error,Unit\nW12-a,\"Lindenhof, 12 m\",1975.5,215.1,10,TU\n"
        "W12-b,\"Lindenhof, 12 m\",1978.5,1.504E2,8,tu\n");
    EXPECT_EQ(t.time, (std::vector<double>{1975.5, 1978.5}));
    EXPECT_EQ(t.value, (std::vector<double>{215.1, 150.4}));
    EXPECT_EQ(t.error, (std::vector<double>{10, 8}));
    EXPECT_FALSE(t.dates);

    // Without an error column the observations have none.
    const ObservationTable plain = read("time,value\r\n1975.5,215.1\r\n");
    EXPECT_FALSE(plain.hasErrors);
    EXPECT_TRUE(plain.error.empty());
}

TEST(ObservationTable, ColumnsChosenByTheirNames) {
    const std::string text = "Probenahme;H3 Gehalt [TU];Fehler;Tiefe\n1990,5;40,1;2;12\n";
    const ObservationTable t = read(text, TracerKind::Tritium, {"Probenahme", "H3 Gehalt", "Fehler"});
    EXPECT_EQ(t.time, std::vector<double>{1990.5});
    EXPECT_EQ(t.value, std::vector<double>{40.1});
    EXPECT_EQ(t.error, std::vector<double>{2});
    // The usual names find no column there.
    EXPECT_NE(inputErrorOf([&] { read(text); }).cause().find("no time column"), std::string::npos);
    // An error column asked for must be there.
    const InputError e = inputErrorOf([&] { read("time,value\n1,2\n", TracerKind::Tritium, {"", "", "sd"}); });
    EXPECT_NE(e.cause().find("no error column 'sd'"), std::string::npos) << e.what();
}

TEST(ObservationTable, TheValueColumnByTheTracersName) {
    EXPECT_EQ(read("year,14C_pmc\n1990,80\n", TracerKind::Carbon14).value, std::vector<double>{80});
    EXPECT_EQ(read("time,d18O [permil]\n60,-10.43\n", TracerKind::Oxygen18).value, std::vector<double>{-10.43});
    // Another tracer's name is no value column.
    EXPECT_NE(inputErrorOf([] { read("year,14C\n1990,80\n", TracerKind::Tritium); }).cause().find("no value column"),
              std::string::npos);
}

struct Refusal {
    const char* name;
    const char* text;
    const char* item;   // exactly
    const char* cause;  // a part of it
    double tracer = TracerKind::Tritium;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class ObservationTableRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ObservationTableRefusal, NamesTheLineAndTheColumn) {
    const Refusal& r = GetParam();
    const InputError e = inputErrorOf([&] { read(r.text, r.tracer); });
    EXPECT_EQ(e.source(), source);
    EXPECT_EQ(e.item(), r.item);
    EXPECT_NE(e.cause().find(r.cause), std::string::npos) << e.what();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObservationTableRefusal,
    ::testing::Values(
        Refusal{"UnitSuffixOfAnotherTracer", "date,tritium [Bq/L]\n2009-04-17,1\n",
                "line 1 (CSV header), column 2 (tritium [Bq/L])", "is not that of the input's tracer (tritium in TU)"},
        Refusal{"UnitOfTheErrorColumn", "date,value_TU,sd_pmc\n2009-04-17,1,1\n",
                "line 1 (CSV header), column 3 (sd_pmc)", "'pmc'"},
        Refusal{"UnitColumnRow", "time,value,unit\n1975.5,3,TU\n1976.5,4,pmc\n", "line 3, column 3 (unit)",
                "the unit 'pmc'"},
        Refusal{"HeliumInTritiumUnits", "time,helium-3_TU\n1975.5,3\n", "line 1 (CSV header), column 2 (helium-3_TU)",
                "helium-3 in 1e-14 ccm STP/g", TracerKind::Helium},
        Refusal{"NotANumber", "time,value\n1975.5,1\n1976.5,abc\n", "line 3, column 2 (value)", "not a number: 'abc'"},
        Refusal{"EmptyField", "time;value;error\n1975,5;1;\n", "line 2, column 3 (error)", "the field is empty"},
        Refusal{"ZeroError", "time,value,sd\n1975.5,1,0\n", "line 2, column 3 (sd)", "greater than 0"},
        Refusal{"NotADay", "date,value\n2009-02-29,1\n", "line 2, column 1 (date)", "not a date of the calendar"},
        Refusal{"PointAndCommaInOneField", "time;value\n1975,5;1.234,5\n", "line 2, column 2 (value)", "not a number"},
        Refusal{"CommaFieldWithCommaSeparator", "time,value\n1975.5,\"1,5\"\n", "line 2, column 2 (value)",
                "not a number: '1,5'"},
        Refusal{"FieldCount", "time,value,error\n1975.5,1\n", "line 2", "expected 3 fields separated by ','"},
        Refusal{"SecondValueColumn", "time,value,tritium\n1,2,3\n", "line 1 (CSV header), column 3",
                "names the value column a second time"},
        Refusal{"NoTimeColumn", "when,value\n1,2\n", "line 1 (CSV header)", "no time column"},
        Refusal{"UnclosedQuote", "time,value\n\"1975.5,1\n", "line 2", "a quote is not closed"},
        Refusal{"DateOnAMonthAxis", "date,value\n2009-04-17,-10\n", "line 2, column 1 (date)",
                "this tracer's input counts months", TracerKind::Oxygen18}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ObservationTable, ATokenIsShownCutAndALineIsCapped) {
    const std::string token(100, 'x');
    const InputError e = inputErrorOf([&] { read("time,value\n1," + token + "\n"); });
    EXPECT_EQ(e.cause(), "not a number: " + shownToken(token));
    EXPECT_LT(e.cause().size(), 70u);

    const std::string longLine = "1," + std::string(maxLineLength, '5') + "\n";
    const InputError l = inputErrorOf([&] { read("time,value\n" + longLine); });
    EXPECT_NE(l.cause().find("line too long: line 2"), std::string::npos) << l.what();
}

TEST(ObservationTable, TellsACsvHeaderFromAClassicFirstLine) {
    for (const char* csv : {"time,value", "date;tritium_TU;sd", "\"Sample\",year,value", "14C_pmc,year"})
        EXPECT_TRUE(isObservationCsvHeader(csv)) << csv;
    for (const char* classic : {" 11Q-HANG  Hangquelle, oxygen-18", "  8Q-LINDEN spring, at Lindenhof", "12 W,1",
                                "   Well; no count", "time value", ""})
        EXPECT_FALSE(isObservationCsvHeader(classic)) << classic;
}

TEST(ReadWholeTextFile, ReadsAPipeOnceAndCapsItsLines) {
    zorvek::testing::TempFolder folder;
    const auto fifo = folder.path() / "pipe.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo) << "\xEF\xBB\xBFtime,value\r\n1975.5,3\n"; });
    const std::string text = readWholeTextFile(fifo, "pipe.csv", "observation file 'pipe.csv'");
    writer.join();
    EXPECT_EQ(text, "time,value\n1975.5,3\n");

    folder.write("long.csv", "time,value\n" + std::string(maxLineLength + 2, '1') + "\n");
    const InputError e =
        inputErrorOf([&] { readWholeTextFile(folder.path() / "long.csv", "long.csv", "observation file 'long.csv'"); });
    EXPECT_NE(e.cause().find("line too long: line 2"), std::string::npos) << e.what();
}

}  // namespace
}  // namespace zorvek
