// The certificate's own script functions, run from the built-in template:
// FormatScientific with the examples of the certificate's rules, and Replace.
#include <gtest/gtest.h>

#include "certificate.h"
#include "layout.h"

using namespace vn::report;

namespace {

// Evaluates each expression as a text field of the built-in certificate's
// script and returns the printed texts.
QStringList evaluate(const QStringList &expressions)
{
    ReportTemplate t;
    QString error;
    EXPECT_TRUE(loadBuiltinCertificate(t, &error)) << error.toStdString();
    // Dropping the certificate's own bands leaves its script loaded, so the page holds just the
    // texts added below.
    t.bands.clear();
    auto band = std::make_unique<Band>();
    band->kind = BandKind::MasterData;
    double y = 0;
    for (const QString &e : expressions) {
        ReportObject o;
        // The square brackets mark the text as an expression for the report engine to evaluate.
        o.text = QLatin1Char('[') + e + QLatin1Char(']');
        o.y = y;
        o.width = 150;
        o.height = 4;
        o.wordWrap = false;
        band->objects.push_back(o);
        y += 4;
    }
    // By now y is the sum of the row heights, so the thirteen FormatScientific cases give a band
    // of 13 * 4 = 52.
    band->height = y;
    t.bands.push_back(std::move(band));
    PreparedReport r;
    // EXPECT is used because gtest's ASSERT macros return void and this function returns a list.
    // After a failure the result may be short, which the callers' size checks catch.
    EXPECT_TRUE(prepareReport(t, {}, nullptr, r, &error)) << error.toStdString();
    QStringList out;
    if (!r.pages.isEmpty())
        for (const PreparedItem &it : r.pages[0].items)
            out << it.plainText();
    return out;
}

TEST(CertificateFunctions, FormatScientific)
{
    // The value is divided by the factor of the unit's prefix: 0.000047 in uA is 47, 0.22 in cm is
    // 22. The third argument asks for an exponent, the fourth prints the unit and the fifth gives
    // six decimals.
    const QList<QPair<QString, QString>> cases = {
        {"FormatScientific(1500000, 'MHz', False, True, False)", "1.5 MHz"},
        {"FormatScientific(1500000, 'Hz', False, True, False)", "1500000"},      // unlisted prefix: general format, no unit
        {"FormatScientific(1500000, 'MHz', False, False, False)", "1.5"},
        {"FormatScientific(1500000, 'kHz', False, True, True)", "1500.000000 kHz"},
        {"FormatScientific(3300000000, 'GHz', False, True, False)", "3.3 GHz"},
        {"FormatScientific(0.0025, 'mV', False, True, False)", "2.5 mV"},
        {"FormatScientific(0.000047, 'uA', False, True, False)", "47 uA"},
        {"FormatScientific(0.22, 'cm', False, True, False)", "22 cm"},
        {"FormatScientific(0.0000000033, 'ns', False, True, False)", "3.3 ns"},
        {"FormatScientific(1500000, 'MHz', True, True, False)", "1.5E+0 MHz"},   // exponent text cut to 5 chars + 8th
        {"FormatScientific(25000000000, 'MHz', True, False, False)", "2.5E+4"},
        {"FormatScientific(-3, 'x', False, True, False)", "-3"},
        {"FormatScientific(1500000, '', False, True, False)", "1500000"},
    };
    QStringList exprs;
    for (const auto &c : cases)
        exprs << c.first;
    const QStringList got = evaluate(exprs);
    // A short result must stop the test here, because got[i] below would read past its end.
    ASSERT_EQ(got.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], cases[i].second) << cases[i].first.toStdString();
}

TEST(CertificateFunctions, Replace)
{
    // Removing 'Var' leaves the spaces on both its sides, hence two spaces in the first result. An
    // empty search text returns the input unchanged.
    const QList<QPair<QString, QString>> cases = {
        {"Replace('B10 Var 02 Rev 3', 'Var', '')", "B10  02 Rev 3"},
        {"Replace('a-b-c', '-', ' + ')", "a + b + c"},
        {"Replace('aaa', 'a', 'aa')", "aaaaaa"},      // replaced text is not searched again
        {"Replace('abc', '', 'x')", "abc"},
        {"Replace('', 'a', 'b')", ""},
        {"Replace('xyz', 'q', 'r')", "xyz"},
    };
    QStringList exprs;
    for (const auto &c : cases)
        exprs << c.first;
    const QStringList got = evaluate(exprs);
    ASSERT_EQ(got.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], cases[i].second) << cases[i].first.toStdString();
}

} // namespace
