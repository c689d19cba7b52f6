/*
 * Converts between memo text, lists of lines or options, and the single strings that are stored.
 */
#include "config/config_text.h"

namespace vn::process::config {

QStringList memoLines(const QString &plainText)
{
    // Splitting an empty string would yield one empty line instead of none.
    if (plainText.isEmpty())
        return {};
    QString t = plainText;
    // Only one break goes: A followed by two breaks gives A and an empty line.
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t.split(QLatin1Char('\n'));
}

QString linesEachEnded(const QStringList &lines)
{
    QString out;
    for (const QString &l : lines)
        out += l + QStringLiteral("\r\n");
    return out;
}

QString linesJoined(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

QString memoText(const QString &stored)
{
    QString t = stored;
    // Pairs go first; otherwise each CR LF would become two breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t;
}

QString joinOptions(const QStringList &options)
{
    return options.join(QLatin1Char(','));
}

QStringList splitOptions(const QString &stored)
{
    return stored.isEmpty() ? QStringList() : stored.split(QLatin1Char(','));
}

} // namespace vn::process::config
