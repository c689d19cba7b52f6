// Text measuring keeps the advances it has measured, per font: a text
// measured in one font must never answer for another font or another text,
// also after the store has been emptied for being full.
#include <QFontDatabase>
#include <gtest/gtest.h>

#include "render.h"

using namespace vn::report;

namespace {

// The left edge of `text` set right-aligned in a wide box: smaller for a
// wider text.
double rightAlignedX(const QString &text, const FontSpec &f)
{
    const TextBlock b = layoutText(text, f, 150, QStringLiteral("right"), false);
    EXPECT_EQ(b.lines.size(), 1);
    return b.lines.isEmpty() ? 0 : b.lines.first().origin.x();
}

FontSpec font(double size, bool bold = false)
{
    return FontSpec{QStringLiteral("Liberation Sans"), size, bold, false, false};
}

} // namespace

TEST(TextMeasure, KnownAdvancesAnswerOnlyForTheirOwnFontAndText)
{
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Liberation Sans")));
    const QString text = QStringLiteral("Frequency 1.234 MHz");
    const double plain = rightAlignedX(text, font(7));
    // Each font changes the width of the same text, measured after the first.
    struct Case { const char *what; FontSpec f; };
    const Case cases[] = {
        {"larger", font(14)},
        {"bold", font(7, true)},
        {"other family", FontSpec{QStringLiteral("Liberation Mono"), 7, false, false, false}},
    };
    for (const Case &c : cases)
        EXPECT_NE(rightAlignedX(text, c.f), plain) << c.what;
    EXPECT_LT(rightAlignedX(text, font(14)), plain);
    // Back in the first font the first answer comes again.
    EXPECT_DOUBLE_EQ(rightAlignedX(text, font(7)), plain);
    // Another text in the same font has its own width.
    EXPECT_NE(rightAlignedX(QStringLiteral("WWWWWWWWW"), font(7)), plain);
    EXPECT_NE(rightAlignedX(text + QLatin1Char(' '), font(7)), plain);
}

TEST(TextMeasure, WrappingUsesTheSameWidths)
{
    const FontSpec f = font(9);
    const QString text = QStringLiteral("Output level flatness across the band");
    const TextBlock one = layoutText(text, f, 200, QStringLiteral("left"), true);
    ASSERT_EQ(one.lines.size(), 1);
    const TextBlock narrow = layoutText(text, f, 30, QStringLiteral("left"), true);
    ASSERT_GT(narrow.lines.size(), 1);
    EXPECT_GT(narrow.height, one.height);
    // Each wrapped line fits and is measured like the same text on its own.
    for (const TextLine &l : narrow.lines) {
        const TextBlock alone = layoutText(l.text, f, 30, QStringLiteral("left"), true);
        ASSERT_EQ(alone.lines.size(), 1) << l.text.toStdString();
        EXPECT_DOUBLE_EQ(alone.lines.first().origin.x(), l.origin.x());
    }
    const TextBlock narrowAgain = layoutText(text, f, 30, QStringLiteral("right"), true);
    ASSERT_EQ(narrowAgain.lines.size(), narrow.lines.size());
    for (int i = 0; i < narrow.lines.size(); ++i)
        EXPECT_EQ(narrowAgain.lines[i].text, narrow.lines[i].text);
}

TEST(TextMeasure, AnswersStayRightWhenTheStoreIsEmptiedForBeingFull)
{
    const FontSpec f = font(8);
    const double first = rightAlignedX(QStringLiteral("W"), f);
    const double wide = rightAlignedX(QStringLiteral("WWWW"), f);
    // More distinct texts than the store keeps.
    for (int i = 0; i < 70000; ++i)
        layoutText(QString::number(i), f, 150, QStringLiteral("right"), false);
    EXPECT_DOUBLE_EQ(rightAlignedX(QStringLiteral("W"), f), first);
    EXPECT_DOUBLE_EQ(rightAlignedX(QStringLiteral("WWWW"), f), wide);
    EXPECT_LT(rightAlignedX(QStringLiteral("12345"), f), rightAlignedX(QStringLiteral("1"), f));
}
