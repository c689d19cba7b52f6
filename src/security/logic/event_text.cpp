#include "logic/event_text.h"

#include <QList>

namespace sc {

QString fitText(const QString &text, int maxChars)
{
    if (maxChars <= 0)
        return text;
    // Code points, not UTF-16 units: a surrogate pair is one character.
    const QList<uint> points = text.toUcs4();
    if (points.size() <= maxChars)
        return text;
    const qsizetype keep = maxChars - 1;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), keep) + kEllipsis;
}

} // namespace sc
