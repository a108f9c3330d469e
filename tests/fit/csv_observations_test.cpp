// zorvek-fit with observation tables as laboratories write them: a table of
// dates, semicolons, decimal commas and its own column names gives the same
// calibration as the same observations in decimal years; a table read from
// a pipe; a unit that is not the tracer's, and column options on a classic
// file, refused with the file, line and column named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fit/run.hpp"
#include "support/session.hpp"

namespace zorvek::fit {
namespace {

const std::string examples = std::string(ZORVEK_SOURCE_DIR) + "/examples/";
const std::string input = examples + "tritium-annual/input.dat";

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int status = runFit(arguments, out, err, false);
    return {status, out.str(), err.str()};
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The observations of examples/tritium-annual with errors, as decimal years.
const std::string decimalYears =
    "time,value,error\n1975.5,215.1,10\n1978.5,150.4,8\n1982.5,100.0,5\n1985.5,71.8,4\n"
    "1989.5,46.2,3\n1993.5,32.6,2\n1996.5,22.6,2\n2000.5,15.6,1\n";
// The same as a laboratory sheet: the middle of each year is noon of 2 July
// in a common year (182.5 of 365 days) and midnight of 2 July in a leap year
// (183 of 366).
const std::string labSheet =
    "Probenahme;Labor-Nr.;H3 Gehalt [TU];Fehler\n"
    "1975-07-02T12:00;A-1;215,1;10\n1978-07-02T12:00;A-2;150,4;8\n1982-07-02T12:00;A-3;100,0;5\n"
    "1985-07-02T12:00;A-4;71,8;4\n1989-07-02T12:00;A-5;46,2;3\n1993-07-02T12:00;A-6;32,6;2\n"
    "1996-07-02;A-7;22,6;2\n2000-07-02;A-8;15,6;1\n";

TEST(CsvObservations, ALabSheetOfDatesGivesTheCalibrationOfItsDecimalYears) {
    testing::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "a");
    std::filesystem::create_directories(folder.path() / "b");
    folder.write("a/w12.csv", decimalYears);
    folder.write("b/w12.csv", labSheet);
    const std::vector<std::string> common = {"--input", input, "--model", "dispersion", "--quiet", "--threads", "2"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), common.begin(), common.end());
        return more;
    };
    const Outcome a = run(
        with({"--observations", (folder.path() / "a/w12.csv").string(), "--out", (folder.path() / "out-a").string()}));
    ASSERT_EQ(a.status, 0) << a.err;
    const Outcome b =
        run(with({"--observations", (folder.path() / "b/w12.csv").string(), "--out", (folder.path() / "out-b").string(),
                  "--time-column", "Probenahme", "--value-column", "H3 Gehalt", "--error-column", "Fehler"}));
    ASSERT_EQ(b.status, 0) << b.err;
    const std::string summary = contents(folder.path() / "out-a/fit-summary.csv");
    EXPECT_NE(summary.find("\ndispersion,1,"), std::string::npos) << summary;
    EXPECT_EQ(contents(folder.path() / "out-b/fit-summary.csv"), summary);
}

TEST(CsvObservations, ATableFromAPipe) {
    testing::TempFolder folder;
    folder.write("obs.csv", "year;tritium_TU\n1975,5;215,1\n1982,5;100,0\n1989,5;46,2\n2000,5;15,6\n");
    const std::string command = "bash -c '" + std::string(ZORVEK_FIT_BINARY) + " --input " + input +
                                " --observations <(cat " + (folder.path() / "obs.csv").string() +
                                ") --model piston-flow --quiet --threads 1 --out " + (folder.path() / "out").string() +
                                "' > " + (folder.path() / "log").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << contents(folder.path() / "log");
    EXPECT_NE(contents(folder.path() / "out/fit-summary.csv").find("\npiston-flow,1,"), std::string::npos);
}

struct Refusal {
    const char* name;
    const char* file;  // the observation file's text
    std::vector<std::string> options;
    const char* message;  // a part of the one line on standard error
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class CsvObservationRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(CsvObservationRefusal, ExitsWithStatus2AndNamesTheFileLineAndColumn) {
    const Refusal& r = GetParam();
    testing::TempFolder folder;
    folder.write("obs.csv", r.file);
    const std::string obs = (folder.path() / "obs.csv").string();
    std::vector<std::string> arguments = {
        "--input", input, "--observations", obs, "--quiet", "--out", (folder.path() / "out").string()};
    arguments.insert(arguments.end(), r.options.begin(), r.options.end());
    const Outcome o = run(arguments);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("observation file '" + obs + "'"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(r.message), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "out" / "fit-summary.csv"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvObservationRefusal,
    ::testing::Values(
        Refusal{"UnitOfAnotherTracer",
                "date;tritium [Bq/L]\n2009-04-17;1,2\n",
                {},
                "line 1 (CSV header), column 2 (tritium [Bq/L]): the unit 'Bq/L' is not that of the input's tracer "
                "(tritium in TU)"},
        Refusal{"UnitColumn",
                "date,value,unit\n1990-04-17,40,TU\n1991-04-17,38,pmc\n",
                {},
                "line 3, column 3 (unit): the unit 'pmc'"},
        Refusal{"BadNumberAtItsColumn",
                "date;value;sd\n1990-04-17;40,1;2\n1991-04-17;3B;2\n",
                {},
                "line 3, column 2 (value): not a number: '3B'"},
        Refusal{"ColumnNotThere",
                "date,value\n1990-04-17,40\n",
                {"--value-column", "H3"},
                "no value column: expected 'H3' (as asked)"},
        Refusal{"ColumnOptionOnAClassicFile",
                "  2W12\n1990.5 40\n1991.5 38\n",
                {"--time-column", "date"},
                "this is a classic observation file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvek::fit
