/*
 * Writes numbers and moments as text or day counts and reads them back; std::to_chars and
 * std::from_chars keep the numbers independent of the locale. floatText rounds in scientific form
 * first and lets that result choose the final layout. dayCount and fromDayCount must share one
 * epoch to stay inverse to each other.
 */
#include "library/text_values.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <string>

namespace vn::process {

namespace {

// Drops trailing zeros of a fraction ("2.500" -> "2.5", "3.000" -> "3").
std::string trimFraction(std::string digits)
{
    // Without a point the zeros belong to the whole number: "100" must not become "1".
    if (digits.find('.') == std::string::npos)
        return digits;
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (!digits.empty() && digits.back() == '.')
        digits.pop_back();
    return digits;
}

} // namespace

QString floatText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Negative zero compares equal too, so it gives "0" without a sign.
    if (value == 0.0)
        return QStringLiteral("0");

    // Round to 15 significant digits first; the exponent of the rounded
    // value decides between fixed and scientific form.
    char sci[64];
    // 14 decimals plus the leading digit make 15. Rounding can raise the exponent:
    // 999999999999999.9 becomes 1.00000000000000e+15 and is written "1E15".
    const auto sres = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
    const std::string s(sci, sres.ptr);   // d.dddddddddddddde+XX
    const auto epos = s.find('e');
    // Reading the exponent as an integer drops its plus sign and leading zeros, so "e-06" ends up
    // as "E-6".
    const int exponent = std::stoi(s.substr(epos + 1));
    std::string mantissa = trimFraction(s.substr(0, epos));

    if (exponent >= 15 || std::fabs(value) < 1e-5) {
        std::string out = mantissa + "E" + std::to_string(exponent);
        return QString::fromStdString(out);
    }
    // Fixed form with 15 significant digits: 14 - exponent decimals.
    const int decimals = std::max(0, 14 - exponent);
    char fixed[64];
    auto res = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed, decimals);
    return QString::fromStdString(trimFraction(std::string(fixed, res.ptr)));
}

double dayCount(const QDateTime &moment)
{
    static const QDate epoch(1899, 12, 30);
    const qint64 days = epoch.daysTo(moment.date());
    const double fraction = moment.time().msecsSinceStartOfDay() / 86400000.0;
    return double(days) + fraction;
}

QDateTime fromDayCount(double days)
{
    static const QDate epoch(1899, 12, 30);
    // Flooring matches dayCount before the epoch: -0.75 splits into day -1 and 0.25, which is
    // 06:00 on 29 December 1899.
    const double whole = std::floor(days);
    const int ms = int(std::llround((days - whole) * 86400000.0));
    return QDateTime(epoch.addDays(qint64(whole)), QTime(0, 0).addMSecs(ms));
}

QString eventStamp(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool textToFloat(const QString &text, double &out)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)\\s*$"));
    const auto m = number.match(text);
    if (!m.hasMatch())
        return false;
    const std::string digits = m.captured(1).toStdString();
    const char *begin = digits.data();
    if (*begin == '+')
        ++begin; // from_chars takes no plus sign
    double v = 0;
    const auto res = std::from_chars(begin, digits.data() + digits.size(), v);
    // An out-of-range number such as "1e999" fits the pattern but is refused here; `out` stays
    // unchanged on any refusal.
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size())
        return false;
    out = v;
    return true;
}

} // namespace vn::process
