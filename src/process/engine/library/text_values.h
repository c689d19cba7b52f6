#pragma once
// How the calibration engine writes numbers and moments as texts: the
// general floating-point form with up to 15 significant digits and a point
// as decimal separator whatever the locale, moments as day counts since
// 30 December 1899 with the time of day as fraction, and the event list's
// date/time stamp.
#include <QDateTime>
#include <QString>

namespace vn::process {

// The general format: the shortest form with at most 15 significant digits,
// no trailing zeros; scientific ("1.5E-6", "1E20") when the decimal exponent
// is 15 or more or the magnitude is below 1E-5.
QString floatText(double value);

// The moment as a day count since 30 December 1899, time of day as fraction.
double dayCount(const QDateTime &moment);
QDateTime fromDayCount(double days);

// "yyyy-mm-dd hh:nn:ss" (24-hour clock).
QString eventStamp(const QDateTime &moment);

// The platform's text-to-float conversion: optional blanks around, optional
// sign, digits with an optional point, optional exponent. Any other text
// (empty, "1.2.3", "-", "1e") is refused.
bool textToFloat(const QString &text, double &out);

} // namespace vn::process
