#pragma once
// Text helpers of the script library that need nothing but Qt: turning an
// instrument's or operator's answer into a number, and splitting texts.
#include <QString>
#include <QStringList>
#include <optional>

namespace vn::process {

// Trims blanks and control characters at both ends, then keeps only the
// characters 0-9, '-', '.', 'E' and 'e' ("+1.234E+00" -> "1.234E00").
QString keepNumericChars(const QString &text);

// Non-overlapping occurrences of `separator` in `text`, counted from the
// left; 0 when either is empty. Case-sensitive.
int countOccurrences(const QString &separator, const QString &text);

// The pieces of `text` between occurrences of `separator`: always
// countOccurrences + 1 pieces ("a,b," gives a, b and an empty piece; an
// empty text one empty piece; an empty separator the whole text).
QStringList splitPieces(const QString &text, const QString &separator);

// A value with a unit and a metric prefix ("10 MHz", "-12.5 mV", "5ms",
// "2.5E+06Hz") as a number; nullopt when the text is no number.
std::optional<double> parseUnitValue(const QString &input);

} // namespace vn::process
