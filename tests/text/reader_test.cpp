#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "text/errors.hpp"
#include "text/reader.hpp"

namespace zorvek {
namespace {

// A source over a text, as the keyboard or as a file.
struct Source {
    std::istringstream stream;
    TextSource source;
    explicit Source(const std::string& text, bool keyboard = false)
        : stream(text), source{&stream, keyboard ? "the keyboard" : "input file 'test.dat'", keyboard, 0} {}
};

// Run a read that must fail and give its error.
template <typename Read>
InputError failure(Read read) {
    try {
        read();
    } catch (const InputError& e) {
        return e;
    }
    ADD_FAILURE() << "no InputError";
    return InputError("", "", "");
}

// ---------------------------------------------------------------- tokens

struct RealToken {
    const char* token;
    double expected;
};

class RealTokens : public ::testing::TestWithParam<RealToken> {};

TEST_P(RealTokens, AreNumbers) {
    const auto value = parseReal(GetParam().token);
    ASSERT_TRUE(value.has_value()) << GetParam().token;
    EXPECT_EQ(*value, GetParam().expected) << GetParam().token;
}

INSTANTIATE_TEST_SUITE_P(Cases, RealTokens,
                         ::testing::Values(RealToken{"1", 1.0}, RealToken{"-2", -2.0}, RealToken{"+3.5", 3.5},
                                           RealToken{".5", 0.5}, RealToken{"5.", 5.0}, RealToken{"-.5E-3", -0.0005},
                                           RealToken{"1.5D3", 1500.0}, RealToken{"1.5d3", 1500.0},
                                           RealToken{"2e2", 200.0}, RealToken{"2E+2", 200.0},
                                           RealToken{"0.1", 0.1},  // correctly rounded
                                           RealToken{"1990.5", 1990.5}, RealToken{"1.7976931348623157e308", DBL_MAX},
                                           RealToken{"1e-400", 0.0}));  // too small for a 64-bit float: zero

TEST(RealTokens, AreNotNumbers) {
    for (const char* token : {"",
                              "+",
                              "-",
                              ".",
                              "-.",
                              "e5",
                              "1e",
                              "1e+",
                              "1.5.2",
                              "1,5",
                              "abc",
                              "NaN",
                              "nan",
                              "Inf",
                              "-inf",
                              "infinity",
                              "1e999",
                              "-1e999",
                              "1e99999999999999999999",
                              "0x10",
                              "1 2",
                              "1.5Q3",
                              "1e5.5",
                              "++1",
                              "1E0x",
                              "1.5E3D2"}) {
        EXPECT_FALSE(parseReal(token).has_value()) << "'" << token << "'";
    }
    EXPECT_FALSE(parseReal(std::string_view("1\0", 2)).has_value());
    EXPECT_FALSE(parseReal("1" + std::string(400, '0')).has_value());  // 10^400 overflows
}

TEST(IntegerTokens, WholeNumbersThatFit32Bits) {
    struct Case {
        const char* token;
        int expected;
    };
    for (const Case& c : {Case{"42", 42}, Case{"-7", -7}, Case{"+5", 5}, Case{"007", 7}, Case{"2147483647", 2147483647},
                          Case{"-2147483648", std::numeric_limits<int>::min()}}) {
        EXPECT_EQ(parseInteger(c.token), std::optional<int>(c.expected)) << c.token;
    }
    for (const char* token :
         {"3.0", "1E0", "3.", "2147483648", "-2147483649", "99999999999", "", "+", "-", "1a", " 1", "+-1"}) {
        EXPECT_FALSE(parseInteger(token).has_value()) << "'" << token << "'";
    }
}

// ---------------------------------------------------------------- free format

TEST(FreeFormat, EveryReadStartsOnANewLine) {
    Source s("1 2\n3 4\n5\n");
    EXPECT_EQ(readValues(s.source, 3, "values"), (std::vector<double>{1, 2, 3}));  // 4 is dropped
    EXPECT_EQ(s.source.lineNumber, 2);
    EXPECT_EQ(readValue(s.source, "next value"), 5.0);
    EXPECT_EQ(s.source.lineNumber, 3);
}

TEST(FreeFormat, SeparatorsAndEmptyLines) {
    Source s("\n   \n1,2\t3,\n\n 4 \n");
    EXPECT_EQ(readValues(s.source, 4, "values"), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(s.source.lineNumber, 5);
}

TEST(FreeFormat, CarriageReturnsOfCrLfFiles) {
    Source s("1.5\r\n2.5\r\n7\r\n");
    EXPECT_EQ(readValues(s.source, 2, "values"), (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(readInteger(s.source, "count"), 7);
}

TEST(FreeFormat, ExponentForms) {
    Source s("1.5D3 2e-1 .5 5. -.5E-3\n");
    EXPECT_EQ(readValues(s.source, 5, "values"), (std::vector<double>{1500, 0.2, 0.5, 5, -0.0005}));
}

TEST(FreeFormat, IntegerWithTheRestOfTheLineDropped) {
    Source s("  12  words after it\n-3\n");
    EXPECT_EQ(readInteger(s.source, "number of runs"), 12);
    EXPECT_EQ(readInteger(s.source, "number of runs"), -3);
}

TEST(FreeFormat, CountZeroReadsNothing) {
    Source s("5\n");
    EXPECT_TRUE(readValues(s.source, 0, "values").empty());
    EXPECT_EQ(readValue(s.source, "value"), 5.0);
}

TEST(FreeFormat, ValueThatIsNotANumberNamesSourceAndValue) {
    Source s("1 abc 3\n", true);
    const InputError e = failure([&] { readValues(s.source, 3, "header values"); });
    EXPECT_EQ(e.source(), "the keyboard");
    EXPECT_EQ(e.item(), "header values, value 2 of 3");
    EXPECT_EQ(e.cause(), "not a number: 'abc'");
}

TEST(FreeFormat, RefusedReals) {
    for (const char* text : {"NaN\n", "Inf\n", "-infinity\n", "1e999\n", "1.5.\n"}) {
        Source s(text);
        const InputError e = failure([&] { readValue(s.source, "parameter ETA"); });
        EXPECT_EQ(e.item(), "parameter ETA") << text;
        EXPECT_EQ(e.cause().rfind("not a number: '", 0), 0u) << e.cause();
    }
}

TEST(FreeFormat, EmbeddedNulIsShownSafely) {
    Source s(std::string("1\0x 2\n", 6));
    const InputError e = failure([&] { readValues(s.source, 2, "values"); });
    EXPECT_EQ(e.item(), "values, value 1 of 2");
    EXPECT_EQ(e.cause(), "not a number: '1\\x00x'");
}

TEST(FreeFormat, RefusedIntegers) {
    struct Case {
        const char* text;
        const char* cause;
    };
    for (const Case& c : {Case{"3.0\n", "not an integer: '3.0'"}, Case{"1E0\n", "not an integer: '1E0'"},
                          Case{"abc\n", "not a number: 'abc'"},
                          Case{"99999999999\n", "does not fit a 32-bit integer: '99999999999'"}}) {
        Source s(c.text);
        const InputError e = failure([&] { readInteger(s.source, "number of runs"); });
        EXPECT_EQ(e.source(), "input file 'test.dat'");
        EXPECT_EQ(e.item(), "number of runs");
        EXPECT_EQ(e.cause(), c.cause) << c.text;
    }
}

TEST(FreeFormat, EndOfInputNamesTheValueThatIsMissing) {
    Source keyboard("1 2\n", true);
    const InputError k = failure([&] { readValues(keyboard.source, 3, "mean transit times T"); });
    EXPECT_EQ(k.source(), "the keyboard");
    EXPECT_EQ(k.item(), "mean transit times T, value 3 of 3");
    EXPECT_EQ(k.cause(), "end of input");

    Source file("\n\n");
    const InputError f = failure([&] { readValue(file.source, "header value 1"); });
    EXPECT_EQ(f.source(), "input file 'test.dat'");
    EXPECT_EQ(f.item(), "header value 1");
    EXPECT_EQ(f.cause(), "end of file");
}

TEST(FreeFormat, LongLinesAndTokens) {
    std::string many;
    for (int i = 0; i < 100000; ++i) many += "7 ";
    Source s(many + "\n" + std::string(100000, '9') + "\n" + "1e-99999999999999999999\n");
    EXPECT_EQ(readValues(s.source, 3, "values"), (std::vector<double>{7, 7, 7}));
    const InputError e = failure([&] { readValue(s.source, "value"); });
    EXPECT_EQ(e.cause(), "not a number: '" + std::string(40, '9') + "...'");
    EXPECT_EQ(readValue(s.source, "value"), 0.0);
}

// ---------------------------------------------------------------- lines

TEST(TextLines, TakenAtTheirLengthAndPadded) {
    Source s("abc\nabcdefgh\nab\r\n\n");
    EXPECT_EQ(readTextLine(s.source, 5, "station name"), "abc  ");
    EXPECT_EQ(readTextLine(s.source, 3, "station name"), "abc");
    EXPECT_EQ(readTextLine(s.source, 4, "station name"), "ab  ");
    EXPECT_EQ(readTextLine(s.source, 1, "answer"), " ");
    const InputError e = failure([&] { readTextLine(s.source, 1, "answer"); });
    EXPECT_EQ(e.item(), "answer");
    EXPECT_EQ(e.cause(), "end of file");
    EXPECT_EQ(s.source.lineNumber, 4);
}

TEST(TextLines, WholeLinesUntilTheEnd) {
    Source s("a\n\nb c \r\nlast", true);
    EXPECT_EQ(readLine(s.source), std::optional<std::string>("a"));
    EXPECT_EQ(readLine(s.source), std::optional<std::string>(""));
    EXPECT_EQ(readLine(s.source), std::optional<std::string>("b c "));
    EXPECT_EQ(readLine(s.source), std::optional<std::string>("last"));
    EXPECT_EQ(readLine(s.source), std::nullopt);
    EXPECT_EQ(s.source.lineNumber, 4);
}

TEST(TextLines, ALineAtTheCapIsTakenOneBeyondItIsRefusedWithItsNumber) {
    const std::string atCap(maxLineLength, '7');
    // At the cap, also with the '\r' of CR LF after it; then one byte too many.
    Source s("1\n" + atCap + "\r\n" + atCap + "\n" + atCap + "8\nnext\n");
    EXPECT_EQ(readLine(s.source), std::optional<std::string>("1"));
    EXPECT_EQ(readLine(s.source), std::optional<std::string>(atCap));
    EXPECT_EQ(readTextLine(s.source, 20, "station name").size(), 20u);
    const InputError e = failure([&] { readValues(s.source, 2, "header values"); });
    EXPECT_EQ(e.source(), "input file 'test.dat'");
    EXPECT_EQ(e.item(), "header values, value 1 of 2");
    EXPECT_EQ(e.cause(), "line too long: line 4 has more than 1048576 bytes");
}

TEST(TextLines, AnEndlessLineIsRefusedAfterTheCapWhateverTheRead) {
    // Zero bytes without a line end, as /dev/zero gives them: a little more
    // than the cap stands for an endless line.
    const std::string zeros(maxLineLength + 4096, '\0');
    {
        Source s(zeros, true);
        EXPECT_EQ(failure([&] { readLine(s.source, "name of the input file"); }).item(), "name of the input file");
    }
    {
        Source s(zeros);
        EXPECT_EQ(failure([&] { readTextLine(s.source, 20, "station name (line 1)"); }).cause(),
                  "line too long: line 1 has more than 1048576 bytes");
    }
    {
        Source s("  2WELL\n" + zeros);
        (void)readCountAndText(s.source, 8, "line 1");
        EXPECT_EQ(failure([&] { readValues(s.source, 2, "observation 1 of 2"); }).cause(),
                  "line too long: line 2 has more than 1048576 bytes");
    }
}

// ---------------------------------------------------------------- I3,A

TEST(CountAndText, ColumnRules) {
    struct Case {
        const char* line;
        int count;
        const char* text;
    };
    for (const Case& c : {
             Case{"  3WELL0001", 3, "WELL0001"},
             Case{"  3 WELL0001", 3, " WELL000"},  // the name starts in column 5: its 8th character is lost
             Case{"1 2ABC", 12, "ABC     "},       // blanks in the field are ignored
             Case{"   NAME", 0, "NAME    "},       // a blank field is 0
             Case{" -5X", -5, "X       "},
             Case{"+ 7X", 7, "X       "},
             Case{"", 0, "        "},
             Case{"12", 12, "        "},
             Case{"  3WELL\r", 3, "WELL    "},
         }) {
        Source s(std::string(c.line) + "\n");
        const FixedCountAndText r = readCountAndText(s.source, 8, "count and well name");
        EXPECT_EQ(r.count, c.count) << c.line;
        EXPECT_EQ(r.text, c.text) << c.line;
    }
}

TEST(CountAndText, FieldThatIsNotAnIntegerIsAnError) {
    for (const char* line : {"abcNAME\n", "1.5NAME\n", " - NAME\n", "1-2NAME\n"}) {
        Source s(line);
        const InputError e = failure([&] { readCountAndText(s.source, 8, "count and well name"); });
        EXPECT_EQ(e.source(), "input file 'test.dat'");
        EXPECT_EQ(e.item(), "count and well name") << line;
    }
    Source empty("");
    EXPECT_EQ(failure([&] { readCountAndText(empty.source, 8, "count and well name"); }).cause(), "end of file");
}

}  // namespace
}  // namespace zorvek
