/*
 * Converts remarks between the CR LF line ends that are stored and the LF line ends that a box
 * shows, and tests the form of e-mail texts.
 */
#include "text.h"

#include <QStringList>

namespace mt {

QString storedRemark(const QString &plain, bool breakAfterLast)
{
    if (plain.isEmpty())
        return {};
    QString text = plain;
    // Folding CR LF to LF first keeps a text that already holds CR LF from getting a second CR.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString out = text.split(QLatin1Char('\n')).join(QStringLiteral("\r\n"));
    if (breakAfterLast)
        out += QStringLiteral("\r\n");
    return out;
}

QString shownRemark(const QString &stored)
{
    QString text = stored;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

bool emailAccepted(const QString &email)
{
    return email.isEmpty() || (email.contains(QLatin1Char('@')) && email.contains(QLatin1Char('.')));
}

} // namespace mt
