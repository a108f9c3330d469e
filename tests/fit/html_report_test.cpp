// The HTML pages: a well's calibration as one self-contained page, rendered
// by a real browser (headless Chromium, when installed) with every figure
// drawn and no script error; the index of a survey.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "fit/html_report.hpp"
#include "fit/run.hpp"
#include "plots/text.hpp"
#include "support/session.hpp"

namespace zorvek::fit {
namespace {

namespace fs = std::filesystem;

const std::string examples = std::string(ZORVEK_SOURCE_DIR) + "/examples/";

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

// A calibration of the annual tritium example written by zorvek-fit into folder/fit.
fs::path calibratedFolder(const testing::TempFolder& folder) {
    const fs::path out = folder.path() / "fit";
    std::ostringstream o, e;
    const int status = runFit({"--input", examples + "tritium-annual/input.dat", "--observations",
                               examples + "tritium-annual/observations.dat", "--out", out.string(), "--threads", "2"},
                              o, e, false);
    EXPECT_EQ(status, 0) << e.str();
    return out;
}

TEST(InlineSvg, PrefixesEveryIdAndReferenceAndDropsTheDeclaration) {
    const std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">"
        "<defs><g id=\"glyph-0-1\"/><clipPath id=\"clip1\"/></defs>"
        "<use xlink:href=\"#glyph-0-1\"/><g clip-path=\"url(#clip1)\"/><image "
        "xlink:href=\"data:image/png;base64,AA\"/></svg>";
    EXPECT_EQ(
        inlineSvg(svg, "f2-"),
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><g id=\"f2-glyph-0-1\"/><clipPath id=\"f2-clip1\"/></defs>"
        "<use xlink:href=\"#f2-glyph-0-1\"/><g clip-path=\"url(#f2-clip1)\"/>"
        "<image xlink:href=\"data:image/png;base64,AA\"/></svg>");
}

// The page of a calibration: the summary block first, every warning of the
// text report in the highlighted box, the summary table, every figure of the
// folder inline, and nothing fetched from elsewhere.
TEST(HtmlReport, HoldsTheSummaryTheWarningsTheTablesAndEveryFigure) {
    testing::TempFolder folder;
    const fs::path out = calibratedFolder(folder);
    const std::string page = readText(out / "fit-report.html");
    ASSERT_FALSE(page.empty());
    const std::string text = readText(out / "fit-report.txt");

    const auto summary = page.find("<h2>Summary</h2>");
    ASSERT_NE(summary, std::string::npos);
    for (const char* later : {"id=\"warnings\"", "fit-summary.csv", "<h2>Figures</h2>"})
        EXPECT_LT(summary, page.find(later)) << later;
    EXPECT_NE(page.find("<th>Well</th><td>Q-LINDEN</td>"), std::string::npos);

    // Each warning line of the text report ("  - ...") is an item of the box.
    std::istringstream lines(text);
    int warnings = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  - ", 0) == 0) {
            ++warnings;
            EXPECT_NE(page.find("<li>" + plots::xmlEscaped(line.substr(4)) + "</li>"), std::string::npos) << line;
        }
    ASSERT_GT(warnings, 0);  // this example has some: the fit is not unique for linear-piston
    EXPECT_NE(page.find("<div class=\"warnings\" id=\"warnings\">"), std::string::npos);

    // One row per row of fit-summary.csv besides its header.
    std::istringstream csv(readText(out / "fit-summary.csv"));
    int rows = 0;
    for (std::string line; std::getline(csv, line);) ++rows;
    EXPECT_EQ(count(page, "<tr><td>"), rows - 1);

    int svgs = 0;
    for (const auto& e : fs::directory_iterator(out)) svgs += e.path().extension() == ".svg";
    ASSERT_GE(svgs, 5);  // curves, profile, three maps
    EXPECT_EQ(count(page, "<figure "), svgs);
    EXPECT_EQ(count(page, "<svg "), svgs);
    // Self-contained: no stylesheet, script or image from a file or the network.
    for (const char* outside : {"<link", " src=", "@import", "href=\"http", "href=\"file"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

// Headless Chromium from Debian renders the page from a file:// address:
// the page's check finds every figure drawn, which it writes only when its
// script ran without error, and the console shows no error.
TEST(HtmlReport, ChromiumDrawsEveryFigureWithoutAScriptError) {
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium is not installed (scripts/test.sh installs it): the HTML report is not rendered";
    testing::TempFolder folder;
    const fs::path out = calibratedFolder(folder);
    int svgs = 0;
    for (const auto& e : fs::directory_iterator(out)) svgs += e.path().extension() == ".svg";

    const fs::path profile = folder.path() / "chromium-profile";
    const fs::path log = folder.path() / "chromium.log";
    const std::string command =
        "timeout 120 chromium --headless --no-sandbox --disable-gpu --no-first-run "
        "--disable-background-networking --disable-extensions --enable-logging=stderr "
        "--user-data-dir='" +
        profile.string() + "' --dump-dom 'file://" + fs::absolute(out / "fit-report.html").string() + "' 2>'" +
        log.string() + "'";
    std::string dom;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 65536> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) dom.append(buffer.data(), n);
    const int status = pclose(pipe);
    ASSERT_EQ(status, 0) << readText(log);
    const std::string expected = "data-figures=\"" + std::to_string(svgs) + " of " + std::to_string(svgs) + "\"";
    EXPECT_NE(dom.find(expected), std::string::npos) << expected << "\n" << dom.substr(0, 400);
    const std::string console = readText(log);
    EXPECT_EQ(console.find("Uncaught"), std::string::npos) << console;
    EXPECT_EQ(console.find("Failed to load resource"), std::string::npos) << console;
}

// Three wells by hand, as the merge finds them: one fitted (with its page),
// one failed, one missing; names that need escaping.
TEST(SurveyIndex, LinksEachFittedWellAndListsTheOthersWithTheirError) {
    testing::TempFolder folder;
    const fs::path out = folder.path() / "survey";
    writeText(out / "A-1" / "fit-report.html", "<html></html>");
    std::vector<SurveyIndexRow> wells(3);
    wells[0] = {1, "A 1", "A-1", "fitted", "", "dispersion", "17.25", "14", "21"};
    wells[1] = {2, "B<2>", "B_2-0a1b2c3d", "failed", "cannot open 'missing.dat'", "", "", "", ""};
    wells[2] = {3, "C", "C", "missing", "never ran", "", "", "", ""};
    writeSurveyIndex(out, wells);
    const std::string page = readText(out / "survey-index.html");
    EXPECT_NE(page.find("<a href=\"A-1/fit-report.html\">A 1</a>"), std::string::npos);
    EXPECT_NE(page.find("<td>dispersion</td><td class=\"number\">17.25</td><td>14 to 21</td>"), std::string::npos);
    EXPECT_NE(page.find("<tr class=\"failed\"><td class=\"number\">2</td><td>B&lt;2&gt;</td>"), std::string::npos);
    EXPECT_NE(page.find("cannot open 'missing.dat'"), std::string::npos);
    // A well without a page is not linked, and a missing one is highlighted as well.
    EXPECT_EQ(page.find("href=\"C/"), std::string::npos);
    EXPECT_NE(page.find("<tr class=\"failed\"><td class=\"number\">3</td><td>C</td>"), std::string::npos);
    EXPECT_NE(page.find("2 of 3 wells were not fitted"), std::string::npos);
    EXPECT_LT(page.find("A 1"), page.find("B&lt;2&gt;"));  // in the order given (the wells file's)
}

}  // namespace
}  // namespace zorvek::fit
