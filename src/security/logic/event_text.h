#pragma once
// Event texts that fit their column: a text longer than the column is cut
// and ends in an ellipsis, so the event is recorded (shortened) instead of
// being refused by the database and lost.
#include <QString>

namespace sc {

inline constexpr QChar kEllipsis = QChar(0x2026);

// The text cut to at most maxChars characters (Unicode code points, as the
// database counts them), the last one an ellipsis when it was cut. A
// maxChars of 0 or less means "no limit known": the text is returned whole.
QString fitText(const QString &text, int maxChars);

} // namespace sc
