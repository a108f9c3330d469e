#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "text/errors.hpp"
#include "text/layout.hpp"

namespace zorvek {
namespace {

using Lines = std::vector<std::string>;

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

Lines format(std::string_view layout, std::initializer_list<LayoutValue> values = {}) {
    return formatLayout(layout, std::span<const LayoutValue>(values.begin(), values.size()));
}

std::string onScreen(std::string_view layout, std::initializer_list<LayoutValue> values = {}) {
    std::ostringstream out;
    TextTarget screen{&out, true, "the screen"};
    writeLayout(screen, parseLayout(layout), std::span<const LayoutValue>(values.begin(), values.size()));
    return out.str();
}

std::string inFile(std::string_view layout, std::initializer_list<LayoutValue> values = {}) {
    std::ostringstream out;
    TextTarget file{&out, false, "ZORV-TST.txt"};
    writeLayout(file, parseLayout(layout), std::span<const LayoutValue>(values.begin(), values.size()));
    return out.str();
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- numbers

struct RealCase {
    double value;
    int width;
    int decimals;
    const char* expected;
};

class FixedField : public ::testing::TestWithParam<RealCase> {};

TEST_P(FixedField, Renders) {
    const RealCase& c = GetParam();
    EXPECT_EQ(formatFixed(c.value, c.width, c.decimals), c.expected)
        << c.value << " in F" << c.width << "." << c.decimals;
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedField,
                         ::testing::Values(RealCase{0.5, 7, 1, "     .5"},  // no digit before the point
                                           RealCase{0.0, 8, 2, "     .00"}, RealCase{-0.25, 6, 2, "  -.25"},
                                           RealCase{-0.004, 6, 2, "  -.00"},  // rounds to zero, keeps its sign
                                           RealCase{1.5, 5, 2, " 1.50"}, RealCase{1990.5, 7, 1, " 1990.5"},
                                           RealCase{-1.5, 4, 1, "-1.5"},  // exactly the width
                                           RealCase{123.456, 6, 2, "123.46"},
                                           RealCase{2.675, 5, 2, " 2.67"},    // the binary value lies below 2.675
                                           RealCase{0.999, 5, 2, " 1.00"},    // rounds up to a whole 1
                                           RealCase{9.9996, 6, 3, "10.000"},  // rounding carries into a new digit
                                           RealCase{9.9996, 5, 3, "*****"},   // ... and then no longer fits
                                           RealCase{-12.5, 4, 1, "****"}, RealCase{1234.5, 6, 2, "******"},
                                           RealCase{1e300, 8, 2, "********"},
                                           RealCase{3.0, 5, 0, "   3."},   // F w.0 keeps the point
                                           RealCase{0.4, 5, 0, "   0."},   // ... and a digit
                                           RealCase{nan, 6, 2, "******"},  // an undefined statistic
                                           RealCase{inf, 8, 3, "********"}, RealCase{-inf, 4, 1, "****"}));

class ExponentField : public ::testing::TestWithParam<RealCase> {};

TEST_P(ExponentField, Renders) {
    const RealCase& c = GetParam();
    EXPECT_EQ(formatExponent(c.value, c.width, c.decimals), c.expected)
        << c.value << " in E" << c.width << "." << c.decimals;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExponentField,
    ::testing::Values(RealCase{12.34, 10, 4, " .1234E+02"}, RealCase{0.0, 10, 4, " .0000E+00"},
                      RealCase{-0.0025, 10, 4, "-.2500E-02"}, RealCase{10000.0, 13, 6, "  .100000E+05"},
                      RealCase{10.0, 10, 4, " .1000E+02"}, RealCase{0.9, 10, 4, " .9000E+00"},
                      RealCase{1.0, 10, 4, " .1000E+01"},
                      RealCase{9.99996, 10, 4, " .1000E+02"},  // rounding carries into the exponent
                      RealCase{123456.0, 10, 3, "  .123E+06"}, RealCase{123556.0, 10, 3, "  .124E+06"},
                      RealCase{0.5, 8, 1, "  .5E+00"}, RealCase{12.34, 9, 4, ".1234E+02"},  // exactly the width
                      RealCase{-12.34, 9, 4, "*********"}, RealCase{1e98, 10, 4, " .1000E+99"},
                      RealCase{1e99, 10, 4, " .1000+100"},  // three digits, no E
                      RealCase{1e-100, 10, 4, " .1000E-99"}, RealCase{1e-101, 10, 4, " .1000-100"},
                      RealCase{1e-120, 10, 4, " .1000-119"}, RealCase{-1e-120, 10, 4, "-.1000-119"},
                      RealCase{1e200, 10, 4, " .1000+201"}, RealCase{1e200, 8, 4, "********"},
                      RealCase{nan, 10, 4, "**********"}, RealCase{-inf, 10, 4, "**********"}));

// Conversions at the edges of decimal rounding. Every expected text follows
// from the exact binary value: 0.125, 0.375, 2.5, 8.5, 99999.5 and 9999960000
// are exact doubles, so they lie exactly halfway and round to the even digit
// (or carry); 1 - 2^-10 = 0.9990234375 and 10 - 2^-10 = 9.9990234375 are exact
// as well.
constexpr double smallestDenormal = std::numeric_limits<double>::denorm_min();  // 4.94065645841246544e-324

INSTANTIATE_TEST_SUITE_P(
    Rounding, FixedField,
    ::testing::Values(RealCase{0.125, 5, 2, "  .12"},                               // halfway: to the even 2
                      RealCase{0.375, 5, 2, "  .38"},                               // halfway: to the even 8
                      RealCase{-0.125, 5, 2, " -.12"}, RealCase{2.5, 3, 0, " 2."},  // halfway, F w.0: even 2
                      RealCase{3.5, 3, 0, " 4."}, RealCase{0.5, 3, 0, " 0."},       // halfway to 0 keeps its digit
                      RealCase{-0.5, 4, 0, " -0."}, RealCase{9.5, 3, 0, "10."},     // carry into a new digit
                      RealCase{9.5, 2, 0, "**"}, RealCase{99.5, 4, 0, "100."},
                      RealCase{0.9990234375, 5, 2, " 1.00"},  // 0.999.. carries into the units
                      RealCase{0.9990234375, 6, 3, "  .999"}, RealCase{9.9990234375, 5, 2, "10.00"},
                      RealCase{9.9990234375, 4, 2, "****"},
                      RealCase{-0.0, 6, 2, "  -.00"},  // negative zero keeps its sign
                      RealCase{-0.0, 4, 0, " -0."}, RealCase{0.0, 3, 0, " 0."},
                      RealCase{smallestDenormal, 8, 3, "    .000"}, RealCase{-smallestDenormal, 8, 3, "   -.000"},
                      RealCase{1e22, 25, 1, "10000000000000000000000.0"},  // 10^22 is an exact double
                      RealCase{1e22, 24, 1, "************************"}));

INSTANTIATE_TEST_SUITE_P(
    Rounding, ExponentField,
    ::testing::Values(RealCase{0.125, 8, 2, " .12E+00"},                                 // halfway: to the even 2
                      RealCase{0.375, 8, 2, " .38E+00"}, RealCase{8.5, 6, 1, ".8E+01"},  // halfway: to the even 8
                      RealCase{9.5, 6, 1, ".1E+02"},  // halfway: up, into the exponent
                      RealCase{99998.5, 11, 5, " .99998E+05"},
                      RealCase{99999.5, 11, 5, " .10000E+06"},      // carries into a new digit and the exponent
                      RealCase{9999960000.0, 10, 4, " .1000E+11"},  // 9.99996E+09 rolls over to E+11
                      RealCase{9999400000.0, 10, 4, " .9999E+10"},
                      RealCase{9.99996e98, 10, 4, " .1000+100"},  // the rollover leaves two exponent digits
                      RealCase{0.9990234375, 10, 3, "  .999E+00"}, RealCase{0.9990234375, 10, 2, "   .10E+01"},
                      RealCase{1e-5, 10, 4, " .1000E-04"},
                      RealCase{-0.0, 10, 4, "-.0000E+00"},  // negative zero keeps its sign
                      RealCase{smallestDenormal, 10, 4, " .4941-323"}, RealCase{-smallestDenormal, 10, 4, "-.4941-323"},
                      RealCase{std::numeric_limits<double>::min(), 10, 4, " .2225-307"},    // 2.2250738585072014e-308
                      RealCase{std::numeric_limits<double>::max(), 10, 4, " .1798+309"}));  // 1.7976931348623157e308

// printf as an independent check of the fields: "%#.*f" and "%.*e" with the
// leading zero dropped, the exponent shifted for the leading point, padding
// or asterisks.
std::string fieldOf(int width, const std::string& sign, const std::string& rest) {
    const std::string text = sign + rest;
    if (text.size() > static_cast<std::size_t>(width)) return std::string(static_cast<std::size_t>(width), '*');
    return blanks(width - static_cast<int>(text.size())) + text;
}

std::string printfFixed(double value, int width, int decimals) {
    std::vector<char> buffer(400 + static_cast<std::size_t>(decimals));
    std::snprintf(buffer.data(), buffer.size(), "%#.*f", decimals, value);
    std::string text = buffer.data();
    const std::string sign = text[0] == '-' ? "-" : "";
    text.erase(0, sign.size());
    if (decimals > 0 && text.rfind("0.", 0) == 0) text.erase(0, 1);
    return fieldOf(width, sign, text);
}

std::string printfExponent(double value, int width, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", decimals - 1, value);
    std::string text = buffer;
    const std::string sign = text[0] == '-' ? "-" : "";
    text.erase(0, sign.size());
    const std::size_t e = text.find('e');
    std::string digits = text.substr(0, 1) + (decimals > 1 ? text.substr(2, e - 2) : "");
    int exponent = std::stoi(text.substr(e + 1)) + (digits[0] == '0' ? 0 : 1);
    char tail[16];
    if (std::abs(exponent) <= 99)
        std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    else
        std::snprintf(tail, sizeof tail, "%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return fieldOf(width, sign, "." + digits + tail);
}

TEST(LayoutNumbers, FieldsAgreeWithPrintfOnManyValues) {
    std::mt19937_64 random(20261223);
    std::uniform_int_distribution<int> fixedDecimals(0, 12), exponentDecimals(1, 16);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::uniform_int_distribution<int> decade(-12, 12);
    const auto value = [&](int kind) {
        switch (kind) {
            case 0: {  // any finite bit pattern
                double v;
                do {
                    const std::uint64_t bits = random();
                    std::memcpy(&v, &bits, sizeof v);
                } while (!std::isfinite(v));
                return v;
            }
            case 1:  // data-like magnitudes
                return uniform(random) * std::pow(10.0, decade(random));
            case 2: {  // near a decimal halfway point or a power of ten, a few steps off
                const double grid = std::pow(10.0, decade(random));
                double v = (std::round(uniform(random) * 1000) + 0.5) * grid;
                if (random() % 2) v = std::pow(10.0, decade(random)) * (random() % 2 ? 1 : -1);
                for (int step = static_cast<int>(random() % 7) - 3; step != 0; step += step < 0 ? 1 : -1)
                    v = std::nextafter(v, step < 0 ? -HUGE_VAL : HUGE_VAL);
                return v;
            }
            default:
                return static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) / 1024;
        }
    };
    for (int i = 0; i < 200000; ++i) {
        const double v = value(i % 4);
        const int f = fixedDecimals(random);
        const int fixedWidth = i % 3 == 0 ? 8 : 340 + f;  // narrow ones test the asterisks
        ASSERT_EQ(formatFixed(v, fixedWidth, f), printfFixed(v, fixedWidth, f)) << v << " in F" << f;
        const int d = exponentDecimals(random);
        const int exponentWidth = i % 3 == 0 ? d + 4 : d + 7;
        ASSERT_EQ(formatExponent(v, exponentWidth, d), printfExponent(v, exponentWidth, d)) << v << " in E" << d;
    }
}

struct IntegerCase {
    long long value;
    int width;
    const char* expected;
};

class IntegerField : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerField, Renders) {
    const IntegerCase& c = GetParam();
    EXPECT_EQ(formatInteger(c.value, c.width), c.expected) << c.value << " in I" << c.width;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerField,
    ::testing::Values(IntegerCase{10, 1, "*"}, IntegerCase{-1, 1, "*"}, IntegerCase{0, 1, "0"},
                      IntegerCase{7, 3, "  7"}, IntegerCase{-42, 3, "-42"}, IntegerCase{-42, 2, "**"},
                      IntegerCase{std::numeric_limits<long long>::min(), 20, "-9223372036854775808"}));

TEST(LayoutValues, IntegerInARealFieldIsConverted) {
    EXPECT_EQ(format("F5.2", {2}), Lines{" 2.00"});
    EXPECT_EQ(format("E10.4", {-3}), Lines{"-.3000E+01"});
}

TEST(LayoutValues, TextFields) {
    EXPECT_EQ(format("'[',A,']'", {"STATION"}), Lines{"[STATION]"});
    EXPECT_EQ(format("'[',A5,']'", {"AB"}), Lines{"[   AB]"});     // shorter: blanks before
    EXPECT_EQ(format("'[',A3,']'", {"ABCDEFG"}), Lines{"[ABC]"});  // longer: the first w
    EXPECT_EQ(format("'[',A7,']'", {"ABCDEFG"}), Lines{"[ABCDEFG]"});
}

TEST(LayoutValues, FieldWithoutWidthIsAProgrammingError) {
    EXPECT_THROW(formatFixed(1.0, 0, 2), std::logic_error);
    EXPECT_THROW(formatFixed(1.0, 5, -1), std::logic_error);
    EXPECT_THROW(formatExponent(1.0, 10, 0), std::logic_error);
    EXPECT_THROW(formatInteger(1, 0), std::logic_error);
}

TEST(LayoutValues, WrongKindOfValueIsAProgrammingError) {
    EXPECT_THROW(format("I5", {1.5}), std::logic_error);
    EXPECT_THROW(format("F5.2", {"abc"}), std::logic_error);
    EXPECT_THROW(format("E10.4", {"abc"}), std::logic_error);
    EXPECT_THROW(format("A", {3}), std::logic_error);
}

// ---------------------------------------------------------------- the walk

TEST(LayoutWalk, PromptAfterAnEmptyLine) {
    EXPECT_EQ(format("/,5X,'give parameter ETA'"), (Lines{"", "     give parameter ETA"}));
    EXPECT_EQ(onScreen("/,5X,'give parameter ETA'"), "\n\n    give parameter ETA");
}

TEST(LayoutWalk, EfficiencyLineInAFile) {
    EXPECT_EQ(inFile("12X,'*** for T =',E10.4,1X,' model efficiency was E =',E10.4,' ***'", {10.0, 0.9}),
              blanks(12) + "*** for T =" + " .1000E+02" + " " + " model efficiency was E =" + " .9000E+00" + " ***\n");
}

TEST(LayoutWalk, StopsAtTheFirstDataItemWithoutValue) {
    // TIME at column 15, two values with 3 columns between, nothing after the second
    EXPECT_EQ(format("/,14X,'TIME',4X,5(F7.1,3X)", {1990.5, 1991.5}),
              (Lines{"", blanks(14) + "TIME" + blanks(4) + " 1990.5" + blanks(3) + " 1991.5"}));
    // the text before the item without value is written, the one after it not
    EXPECT_EQ(format("'a',I2,'b',I2,'c'", {1}), Lines{"a 1b"});
    EXPECT_EQ(format("I5"), Lines{""});
    EXPECT_EQ(format("'x',/,I5"), (Lines{"x", ""}));
}

TEST(LayoutWalk, RemainingValuesRevertToTheLastTopLevelGroup) {
    EXPECT_EQ(format("'x',2(I2)", {1, 2, 3, 4, 5}), (Lines{"x 1 2", " 3 4", " 5"}));
    EXPECT_EQ(format("'x',2(I2)", {1, 2, 3, 4}), (Lines{"x 1 2", " 3 4"}));
    // the group's repeat count holds again on the new line; the margin is not repeated
    EXPECT_EQ(format("/,14X,'TIME',4X,5(F7.1,3X)", {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}),
              (Lines{"",
                     blanks(14) + "TIME" + blanks(4) + "    1.0" + blanks(3) + "    2.0" + blanks(3) + "    3.0" +
                         blanks(3) + "    4.0" + blanks(3) + "    5.0",
                     "    6.0" + blanks(3) + "    7.0"}));
    // the items after the group belong to each new line as well
    EXPECT_EQ(format("'a',(I1),'b'", {1, 2}), (Lines{"a1b", "2b"}));
    // the last of two groups; a nested group is not top-level
    EXPECT_EQ(format("(I1),'-',(I1)", {1, 2, 3, 4}), (Lines{"1-2", "3", "4"}));
    EXPECT_EQ(format("'a',(I1,(I1)),'b'", {1, 2, 3, 4}), (Lines{"a12b", "34b"}));
}

TEST(LayoutWalk, RemainingValuesRevertToTheStartWithoutAGroup) {
    EXPECT_EQ(format("I3,I3", {1, 2, 3, 4, 5}), (Lines{"  1  2", "  3  4", "  5"}));
}

TEST(LayoutWalk, LayoutWithoutDataItemsIsCarriedOutOnce) {
    EXPECT_EQ(format("'a'/'b'"), (Lines{"a", "b"}));
    EXPECT_EQ(format("'a'", {1, 2}), Lines{"a"});
    // the part that remaining values would go to takes none: stop
    EXPECT_EQ(format("I1,('x')", {1, 2, 3}), Lines{"1x"});
}

TEST(LayoutWalk, SlashesMakeEmptyLines) {
    EXPECT_EQ(format("/"), (Lines{"", ""}));
    EXPECT_EQ(format("///////"), Lines(8, ""));
    EXPECT_EQ(format("'x'/5X,'y'"), (Lines{"x", "     y"}));
    EXPECT_EQ(format("//5X,'y'"), (Lines{"", "", "     y"}));
    EXPECT_EQ(format("'a'/"), (Lines{"a", ""}));
    EXPECT_EQ(format(""), Lines{""});
}

TEST(LayoutWalk, MovesMakeBlanksOnlyBeforeText) {
    EXPECT_EQ(format("'a',5X"), Lines{"a"});
    EXPECT_EQ(format("5X"), Lines{""});
    EXPECT_EQ(format("'a',5X,/,3X,'b'"), (Lines{"a", "   b"}));
    EXPECT_EQ(format("'a',2X,3X,'b'"), Lines{"a     b"});
    EXPECT_EQ(format("'a',3X,''"), Lines{"a"});  // an empty text writes nothing
    EXPECT_EQ(format("'a',3X,A", {""}), Lines{"a"});
    EXPECT_EQ(format("'a',3X,A2", {""}), Lines{"a     "});  // A2 writes two blanks
}

TEST(LayoutWalk, QuotesInsideText) {
    EXPECT_EQ(format("'it''s'"), Lines{"it's"});
    EXPECT_EQ(format("''''"), Lines{"'"});
    EXPECT_EQ(format("'a''','b'"), Lines{"a'b"});
    EXPECT_EQ(format("'give \"Beta\", \"Cbeta\"'"), Lines{"give \"Beta\", \"Cbeta\""});
}

TEST(LayoutWalk, RepeatedDataItems) {
    EXPECT_EQ(format("13X,'C OUT',3X,5E10.4", {1.0, 12.34, 0.0, -0.0025, 10.0}),
              Lines{blanks(13) + "C OUT" + blanks(3) + " .1000E+01" + " .1234E+02" + " .0000E+00" + "-.2500E-02" +
                    " .1000E+02"});
    EXPECT_EQ(format("//3X,'** Alpha (',12F5.2,') **'/",
                     {1.0, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45, 0.45}),
              (Lines{"", "", "   ** Alpha ( 1.00  .45  .45  .45  .45  .45  .45  .45  .45  .45  .45  .45) **", ""}));
    std::string ints;
    for (int i = 1; i <= 5; ++i) ints += blanks(11) + std::to_string(i);
    const Lines five = format("5(1X,I11)", {1, 2, 3, 4, 5});
    EXPECT_EQ(five, Lines{ints});
    EXPECT_EQ(five[0].size(), 60u);
}

TEST(LayoutWalk, TextValueInAGroup) {
    EXPECT_EQ(format("//23X,'***** STATION',(A),' *****'/", {"  Test well 1       "}),
              (Lines{"", "", blanks(23) + "***** STATION  Test well 1        *****", ""}));
}

TEST(LayoutWalk, BlanksBetweenItemsAndLowerCase) {
    EXPECT_EQ(format(" 2x , 'a' , i2 , f4.1 , e8.1 , a2 ", {1, 0.5, 0.5, "bc"}), Lines{"  a 1  .5  .5E+00bc"});
}

TEST(LayoutParse, ItemsAndReversionPoint) {
    const Layout layout = parseLayout("'x',3I2,2(F5.1,E10.4),'y'");
    ASSERT_EQ(layout.items.size(), 4u);
    EXPECT_EQ(layout.items[0].kind, LayoutItem::Kind::Text);
    EXPECT_EQ(layout.items[0].text, "x");
    EXPECT_EQ(layout.items[1].kind, LayoutItem::Kind::Integer);
    EXPECT_EQ(layout.items[1].repeat, 3);
    EXPECT_EQ(layout.items[1].width, 2);
    const LayoutItem& group = layout.items[2];
    EXPECT_EQ(group.kind, LayoutItem::Kind::Group);
    EXPECT_EQ(group.repeat, 2);
    ASSERT_EQ(group.items.size(), 2u);
    EXPECT_EQ(group.items[0].kind, LayoutItem::Kind::Fixed);
    EXPECT_EQ(group.items[0].decimals, 1);
    EXPECT_EQ(group.items[1].kind, LayoutItem::Kind::Exponent);
    EXPECT_EQ(group.items[1].width, 10);
    EXPECT_EQ(layout.revertIndex, 2);
    EXPECT_EQ(parseLayout("I2,I3").revertIndex, 0);
}

TEST(LayoutParse, MalformedLayoutIsAProgrammingError) {
    for (const char* bad : {"'abc",   "5",   "I",   "F5", "F5.", "F.2", "E10.0", "(I2",   "I2)",       "2Q",  "X",
                            "I2,,I3", ",I2", "I2,", "()", "I0",  "A0",  "0X",    "0(I2)", "99999999X", "5'a'"}) {
        EXPECT_THROW(parseLayout(bad), std::logic_error) << bad;
    }
}

// ---------------------------------------------------------------- targets

TEST(LayoutTarget, ScreenRecordsControlTheAdvance) {
    struct Case {
        const char* layout;
        const char* expected;
    };
    for (const Case& c :
         {Case{"' abc'", "\nabc"}, Case{"'0abc'", "\n\nabc"}, Case{"'1abc'", "\fabc"}, Case{"'+abc'", "\rabc"},
          Case{"'xabc'", "\nabc"}, Case{"/", "\n\n"}, Case{"' a'/' b'", "\na\nb"}, Case{"5X,'a',I3", "\n    a"}}) {
        EXPECT_EQ(onScreen(c.layout), c.expected) << c.layout;
    }
}

TEST(LayoutTarget, FileLinesAreWrittenAsBuilt) {
    EXPECT_EQ(inFile("' a'/'0b'"), " a\n0b\n");
    EXPECT_EQ(inFile("/"), "\n\n");
    EXPECT_EQ(inFile("F8.2,1X,F10.3", {1990.5, 12.3456}), " 1990.50     12.346\n");
}

TEST(LayoutTarget, ParsedLayoutCanBeWrittenAgain) {
    const Layout layout = parseLayout("1X,I3");
    std::ostringstream out;
    TextTarget file{&out, false, "ZORV-TST.txt"};
    const LayoutValue one[] = {1};
    const LayoutValue two[] = {22};
    writeLayout(file, layout, one);
    writeLayout(file, layout, two);
    EXPECT_EQ(out.str(), "   1\n  22\n");
}

// A layout constant is parsed at its first write only, also when writers on
// several threads reach it at once; each thread still gets its own lines.
TEST(LayoutTarget, ConstantIsParsedOnceForAllWrites) {
    static constexpr const char* layout = "' T =',F7.1,2X,I4";  // used by no other test
    const std::size_t before = layout_detail::parsedConstantCount();
    std::vector<std::string> written(8);
    std::vector<std::thread> writers;
    for (std::size_t w = 0; w < written.size(); ++w) {
        writers.emplace_back([&written, w] {
            std::ostringstream out;
            TextTarget file{&out, false, "ZORV-TST.txt"};
            for (int i = 0; i < 50; ++i) writeLayout(file, layout, {0.5 * static_cast<double>(w), i});
            written[w] = out.str();
        });
    }
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(layout_detail::parsedConstantCount(), before + 1);
    EXPECT_EQ(written[3].substr(0, 2 * 18), " T =    1.5     0\n T =    1.5     1\n");
    EXPECT_EQ(written[0].size(), 50u * 18);
}

TEST(LayoutTarget, MessageIsWrittenAsItStands) {
    std::ostringstream out;
    TextTarget screen{&out, true, "the screen"};
    writeText(screen, "\nStop - Program terminated.\n");
    EXPECT_EQ(out.str(), "\nStop - Program terminated.\n");
}

TEST(LayoutTarget, FailedWriteNamesTheFile) {
    std::ostream refusing(nullptr);  // every write fails
    TextTarget file{&refusing, false, "ZORV-FIT.txt"};
    try {
        writeLayout(file, "'a'");
        FAIL() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_EQ(e.operation(), "write");
        EXPECT_EQ(e.file(), "ZORV-FIT.txt");
    }
    EXPECT_THROW(writeText(file, "x"), FileError);
}

}  // namespace
}  // namespace zorvek
