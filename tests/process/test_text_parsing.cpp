/*
 * Checks the helpers that take numbers and pieces out of instrument and script text: parsing a
 * value with its unit, reducing a reply to its numeric characters, counting a substring and
 * splitting at a separator. The tests are tables of inputs with exact expected results and share
 * no state. Refused input shows as an empty optional, not as zero.
 */
#include <gtest/gtest.h>

#include "library/text_parsing.h"

using namespace vn::process;

TEST(ParseUnitValue, ExamplesGiveTheirValues)
{
    struct Case { const char *input; double value; };
    const Case cases[] = {
        {"10 MHz", 10000000.0}, {"2.5E+06Hz", 2.5e6}, {"5ms", 0.005}, {"-12.5 mV", -0.0125},
        {"1.5e3", 1500.0}, {"-30dBc", -0.3}, {"  7 kHz ", 7000.0}, {"3 GHz", 3e9},
        {"4.2 uV", 4.2e-6}, {"15 ns", 15e-9}, {"-10dBm", -0.01}, {"2.5E-3s", 0.0025},
        {"1.0E+01", 10.0},
    };
    for (const Case &c : cases) {
        const auto v = parseUnitValue(QString::fromLatin1(c.input));
        ASSERT_TRUE(v.has_value()) << c.input;
        // The tolerance is relative, because scaling by a prefix such as u or n can round in the
        // last bits.
        EXPECT_NEAR(*v, c.value, std::abs(c.value) * 1e-12) << c.input;
    }
}

TEST(ParseUnitValue, NonNumbersAreRefused)
{
    for (const char *input : {"abc", "", "Hz", "1.2.3 V", "--5", "V5"})
        EXPECT_FALSE(parseUnitValue(QString::fromLatin1(input)).has_value()) << input;
}

// The minus of a sign would matter, but a plus is dropped, and the E of FREQ survives as an
// exponent letter.
TEST(KeepNumericChars, DropsEverythingButDigitsSignPointAndExponent)
{
    EXPECT_EQ(keepNumericChars(QStringLiteral("+1.234E+00\n")), QStringLiteral("1.234E00"));
    EXPECT_EQ(keepNumericChars(QStringLiteral("\t FREQ 10.5e6 Hz\r\n")), QStringLiteral("E10.5e6"));
    EXPECT_EQ(keepNumericChars(QStringLiteral("  ")), QString());
}

TEST(CountOccurrences, NonOverlappingFromTheLeft)
{
    EXPECT_EQ(countOccurrences(QStringLiteral(","), QStringLiteral("a,b,,c")), 3);
    EXPECT_EQ(countOccurrences(QStringLiteral("aa"), QStringLiteral("aaaaa")), 2);
    EXPECT_EQ(countOccurrences(QString(), QStringLiteral("abc")), 0);
    EXPECT_EQ(countOccurrences(QStringLiteral(","), QString()), 0);
    EXPECT_EQ(countOccurrences(QStringLiteral("X"), QStringLiteral("axb")), 0);
}

// An empty separator returns the text whole, and empty pieces are kept, also at the end.
TEST(SplitPieces, Shapes)
{
    struct Case { const char *text; const char *sep; QStringList pieces; };
    const Case cases[] = {
        {"a,b,,c", ",", {"a", "b", "", "c"}},
        {"a,b,", ",", {"a", "b", ""}},
        {"", ",", {""}},
        {"a,b", "", {"a,b"}},
        {"1,0,2", ",", {"1", "0", "2"}},
        {"x--y--", "--", {"x", "y", ""}},
        {"aXbxc", "x", {"aXb", "c"}},
        {"aaa", "aa", {"", "a"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(splitPieces(QString::fromLatin1(c.text), QString::fromLatin1(c.sep)), c.pieces)
            << c.text << " / " << c.sep;
}
