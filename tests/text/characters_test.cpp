#include "text/characters.hpp"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "text/reader.hpp"

namespace zorvek {
namespace {

// "Grundwasserstelle Kö" is 21 bytes: the ö (C3 B6) is bytes 20 and 21.
const std::string stationWithUmlaut = "Grundwasserstelle K\xC3\xB6ln";

TEST(CharacterBoundary, ACutNeverSplitsAUtf8Sequence) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::size_t cut;
    };
    for (const Case& c : {
             Case{"abcdef", 4, 4}, Case{"abc", 8, 3},
             Case{stationWithUmlaut, 20, 19},  // the ö would be split: left out
             Case{stationWithUmlaut, 21, 21},  // the ö ends at the cut: kept
             Case{"ab\xE2\x82\xAC"
                  "c",
                  3, 2},  // euro sign, cut after its first byte
             Case{"ab\xE2\x82\xAC"
                  "c",
                  4, 2},  // ... after its second byte
             Case{"ab\xE2\x82\xAC"
                  "c",
                  5, 5},
             Case{"a\xF0\x9F\x92\xA7", 4, 1},     // droplet, four bytes
             Case{"Brunnen \xB0\xB1\xB2", 9, 9},  // Latin-1 bytes, not UTF-8: one each
             Case{"Quelle \xC3", 7, 7},           // a lead byte with nothing after it
             Case{"x\xC3(", 2, 2},                // a lead byte before an ASCII byte
         }) {
        EXPECT_EQ(characterBoundary(c.text, c.limit), c.cut) << c.text << " at " << c.limit;
    }
}

TEST(CharacterBoundary, StationAndWellNamesAreCutBeforeASplitCharacter) {
    std::istringstream file(stationWithUmlaut + "\n  1Wasserw\xC3\xA4ldle\n");
    TextSource source{&file, "input file 'k.dat'", false, 0};
    // 20 bytes: the ö is left out whole and its first byte becomes a blank.
    EXPECT_EQ(readTextLine(source, 20, "station name"), "Grundwasserstelle K ");
    // Well name, 8 bytes from column 4: "Wasserwä" is 9 bytes, so "Wasserw" and a blank.
    EXPECT_EQ(readCountAndText(source, 8, "line 1").text, "Wasserw ");
}

TEST(Printable, ControlBytesAndBytesThatAreNotUtf8AreEscaped) {
    struct Case {
        std::string text;
        std::string shown;
    };
    for (const Case& c : {
             Case{"plain 1.5e3", "plain 1.5e3"}, Case{std::string("a\0b", 3), "a\\x00b"},
             Case{"tab\there\r\n", "tab\\x09here\\x0d\\x0a"}, Case{"del\x7f", "del\\x7f"},
             Case{"K\xC3\xB6ln \xE2\x82\xAC", "K\xC3\xB6ln \xE2\x82\xAC"},  // valid UTF-8 stays
             Case{"\x89PNG\r\n\x1a\n", "\\x89PNG\\x0d\\x0a\\x1a\\x0a"},     // the start of a PNG file
             Case{"\xC2\x85", "\\xc2\\x85"},                                // C1 control NEL
             Case{"\xC0\xAF", "\\xc0\\xaf"},                                // overlong '/'
             Case{"\xED\xA0\x80", "\\xed\\xa0\\x80"},                       // a surrogate
         }) {
        EXPECT_EQ(printable(c.text), c.shown);
    }
}

}  // namespace
}  // namespace zorvek
