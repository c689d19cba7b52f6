/*
 * Checks the conversions between numbers, times and their text form: floats to text, date and time
 * to a fractional day count and back, the event time stamp, and text to float. The tests are
 * independent tables or single values; the locale test changes a process-wide setting and has to
 * put it back.
 */
#include <QLocale>
#include <gtest/gtest.h>

#include "library/text_values.h"

using namespace vn::process;

// Plain notation holds up to 15 integer digits and down to 0.00001; 1e15 and 1.5e-6 switch to an
// exponent without plus or padding.
TEST(FloatText, GeneralFormatWithFifteenDigits)
{
    struct Case { double v; const char *text; };
    const Case cases[] = {
        {0.0, "0"},
        {1.5, "1.5"},
        {3.0, "3"},
        {-0.0125, "-0.0125"},
        {39616.4577514931, "39616.4577514931"},
        {10000000.0, "10000000"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.5e-6, "1.5E-6"},
        {0.00001, "0.00001"},
        {-2.5e20, "-2.5E20"},
        {99999.999999999999, "100000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(floatText(c.v).toStdString(), c.text) << c.v;
}

TEST(FloatText, PointWhateverTheLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(floatText(1234.5).toStdString(), "1234.5");
    QLocale::setDefault(saved);
}

TEST(DayCount, MatchesTheDelphiEpoch)
{
    EXPECT_DOUBLE_EQ(dayCount(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_DOUBLE_EQ(dayCount(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
    // 2008-06-17 10:59:09.729 is the day count 39616.45775...
    const QDateTime m(QDate(2008, 6, 17), QTime(10, 59, 9, 729));
    // 1e-9 of a day is about 0.09 ms, finer than the millisecond the round trip must restore.
    EXPECT_NEAR(dayCount(m), 39616.4577514931, 1e-9);
    EXPECT_EQ(fromDayCount(dayCount(m)), m);
}

TEST(EventStamp, TwentyFourHourClock)
{
    EXPECT_EQ(eventStamp(QDateTime(QDate(2026, 3, 4), QTime(17, 5, 9))).toStdString(), "2026-03-04 17:05:09");
}

TEST(TextToFloat, AcceptsWhatThePlatformConversionAccepts)
{
    struct Case { const char *text; bool ok; double v; };
    const Case cases[] = {
        {"1.234E00", true, 1.234}, {"  -12.5 ", true, -12.5}, {"+3", true, 3}, {"1.", true, 1},
        {".5", true, 0.5}, {"2.5e-3", true, 0.0025}, {"", false, 0}, {"-", false, 0},
        {"1.2.3", false, 0}, {"1e", false, 0}, {"12abc", false, 0}, {"1,5", false, 0},
    };
    for (const Case &c : cases) {
        // Only successful conversions have their value checked; what a refusal leaves in v is not
        // fixed here.
        double v = -999;
        EXPECT_EQ(textToFloat(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.v) << c.text;
        }
    }
}
