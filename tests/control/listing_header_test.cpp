// The listing header of a parameter set and the summary box on the screen.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "models/model_table.hpp"
#include "control/listing_header.hpp"
#include "support/session.hpp"

namespace {

using zorvek::testing::Session;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST(ListingHeader, TritiumWithCombinedExponentialPistonModel) {
    Session s;
    s.z.header.stationName = "Spring Alpha        ";
    s.z.header.tracerCode = 1;
    s.z.header.inputMode = 1;
    s.z.params.model = zorvek::Model::ExponentialPiston;
    s.z.params.eta = 1.5;
    zorvek::writeListingHeader(s.z);

    const std::vector<std::string> expected{
        "",
        "",
        blanks(23) + "***** STATIONSpring Alpha         *****",
        "",
        "",
        blanks(15) + "*****   O U T P U T   C O N C E N T R A T I O N  *****",
        "",
        blanks(32) + "T R I T I U M  in [TU]",
        "",
        blanks(33) + "COMBINED EM AND PFM",
        blanks(32) + "* *  ETA =  1.50  * *",
    };
    EXPECT_EQ(expected, linesOf(s.listing.str()));
}

TEST(ListingHeader, AlphaLineOnlyForMonthlyWeightedInput) {
    Session s;
    s.z.header.stationName = std::string(20, ' ');
    s.z.header.tracerCode = 8;  // no tracer title
    s.z.header.inputMode = 0;
    for (int j = 1; j <= 12; ++j) s.z.input.alpha(j) = j <= 6 ? 0.8 : 0.25;
    s.z.params.model = zorvek::Model::Dispersion;
    s.z.params.pd = 0.05;
    zorvek::writeListingHeader(s.z);

    const auto lines = linesOf(s.listing.str());
    ASSERT_EQ(13u, lines.size());
    // The title is followed directly by the Alpha line's empty lines.
    EXPECT_EQ(blanks(15) + "*****   O U T P U T   C O N C E N T R A T I O N  *****", lines[5]);
    EXPECT_EQ("", lines[6]);
    EXPECT_EQ("", lines[7]);
    EXPECT_EQ("   ** Alpha (  .80  .80  .80  .80  .80  .80  .25  .25  .25  .25  .25  .25) **", lines[8]);
    EXPECT_EQ("", lines[9]);
    EXPECT_EQ("", lines[10]);
    EXPECT_EQ(blanks(35) + "DISPERSION MODEL", lines[11]);
    EXPECT_EQ(blanks(30) + "* *  D/vx =    .0500  * *", lines[12]);
}

struct TitleCase {
    double model, eta;
    std::string title;  // empty: no title line
    bool etaLine;
};

TEST(ListingHeader, ModelTitleByModelAndEta) {
    const std::vector<TitleCase> cases{
        {0, 1, blanks(34) + "EXPONENTIAL MODEL", false},
        {0, 2, blanks(33) + "COMBINED EM AND PFM", true},
        {0, 0.5, "", false},
        {2, 0, blanks(34) + "PISTON FLOW MODEL", false},
        {3, 1, blanks(36) + "LINEAR MODEL", false},
        {3, 4, blanks(33) + "COMBINED LM AND PFM", true},
        {3, 0.5, "", false},
    };
    for (const auto& c : cases) {
        Session s;
        s.z.header.stationName = std::string(20, 'x');
        s.z.header.tracerCode = 99;
        s.z.header.inputMode = 1;
        s.z.params.model = *zorvek::modelFromNumber(c.model);
        s.z.params.eta = c.eta;
        zorvek::writeListingHeader(s.z);
        auto lines = linesOf(s.listing.str());
        // Station (4 lines) and title (2 lines) come first.
        std::vector<std::string> rest(lines.begin() + 6, lines.end());
        std::vector<std::string> expected;
        if (!c.title.empty()) expected = {"", c.title};
        if (c.etaLine) expected.push_back(blanks(32) + "* *  ETA = " + (c.eta == 2 ? " 2.00" : " 4.00") + "  * *");
        EXPECT_EQ(expected, rest) << "model " << c.model << " eta " << c.eta;
    }
}

TEST(ListingHeader, EtaTooWideForItsFieldIsAsterisks) {
    Session s;
    s.z.header.stationName = std::string(20, ' ');
    s.z.header.inputMode = 1;
    s.z.params.model = zorvek::Model::ExponentialPiston;
    s.z.params.eta = 100;
    zorvek::writeListingHeader(s.z);
    EXPECT_NE(std::string::npos, s.listing.str().find("* *  ETA = *****  * *"));
}

TEST(SummaryBox, ExponentialModelThreeRunsWithoutObservations) {
    Session s;
    s.z.params.eta = 1;
    s.z.program.lastRunCount = 3;
    s.z.runs.tValues(1) = 10;
    s.z.runs.tValues(2) = 20;
    s.z.runs.tValues(3) = 50;
    zorvek::showLastCalculation(s.z);

    const std::string stars = blanks(11) + std::string(61, '*');
    const std::string expected = "\n\n" + stars + "\n" + blanks(11) +
                                 "***        in the last calculations:    ETA = 1.000       ***" + "\n" + blanks(11) +
                                 "*** for T = .1000E+02  model efficiency was E = .0000E+00 ***" + "\n" + blanks(11) +
                                 "*** for T = .2000E+02  model efficiency was E = .0000E+00 ***" + "\n" + blanks(11) +
                                 "*** for T = .5000E+02  model efficiency was E = .0000E+00 ***" + "\n" + stars;
    EXPECT_EQ(expected, s.screen.str());
}

TEST(SummaryBox, DispersionLineAndUndefinedEfficiency) {
    Session s;
    s.z.params.pd = 0.1;
    s.z.program.lastRunCount = 1;
    s.z.runs.tValues(1) = 5;
    s.z.fit.efficiency(1) = std::numeric_limits<double>::quiet_NaN();
    zorvek::showLastCalculation(s.z);
    const std::string out = s.screen.str();
    EXPECT_NE(std::string::npos, out.find("***        in the last calculations:    PD =  .100        ***"));
    EXPECT_NE(std::string::npos, out.find("*** for T = .5000E+01  model efficiency was E =********** ***"));
    EXPECT_EQ(std::string::npos, out.find("ETA ="));
}

TEST(Banner, FourteenFramedLinesAfterAMarginOf15) {
    Session s;
    zorvek::writeBanner(s.z.listing.target);
    const auto lines = linesOf(s.listing.str());
    ASSERT_EQ(14u, lines.size());
    EXPECT_EQ(blanks(15) + std::string(54, '*'), lines.front());
    EXPECT_EQ(blanks(15) + std::string(54, '*'), lines.back());
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        ASSERT_EQ(69u, lines[i].size()) << lines[i];
        EXPECT_EQ("*****", lines[i].substr(15, 5));
        EXPECT_EQ("*****", lines[i].substr(64, 5));
    }
    EXPECT_NE(std::string::npos, s.listing.str().find("Z O R V E K"));
}

}  // namespace
