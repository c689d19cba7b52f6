/*
 * Walks the script once, character by character, and gathers the current statement in one buffer.
 * Comments shrink to whitespace and quoted text is copied whole before the terminator is looked
 * for, so neither can end a statement. At each terminator, and once more at the end of the text,
 * the buffer is trimmed and then obeyed, dropped or added to the list.
 */
#include "sqlscript.h"

#include <QRegularExpression>

namespace vn::dbinit {

QStringList splitSqlScript(const QString &text)
{
    QStringList out;
    QString cur;
    QString terminator = QStringLiteral(";");
    const qsizetype n = text.size();
    auto flush = [&] {
        const QString s = cur.trimmed();
        cur.clear();
        // SET TERM changes what ends a statement, so that trigger and
        // procedure bodies can hold ';'.
        static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+([^\\s'\"]+)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        // Has to come before the isqlOnly test, whose SET pattern also matches this command and
        // would drop it with the terminator unchanged. After "SET TERM ^ ;" statements end at '^',
        // until "SET TERM ; ^".
        if (const auto m = setTerm.match(s); m.hasMatch()) {
            terminator = m.captured(1);
            return;
        }
        static const QRegularExpression isqlOnly(QStringLiteral("^(COMMIT(\\s+WORK)?|SET\\s+\\w+.*)$"),
                                                 QRegularExpression::CaseInsensitiveOption
                                                     | QRegularExpression::DotMatchesEverythingOption);
        if (!s.isEmpty() && !isqlOnly.match(s).hasMatch())
            out << s;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype start = i;
            ++i;
            while (i < n) {
                if (text[i] == c) {
                    if (i + 1 < n && text[i + 1] == c) { i += 2; continue; }
                    break;
                }
                ++i;
            }
            // Takes in both quotes; where the closing one is absent, mid() stops at the end of the
            // text.
            cur += text.mid(start, i - start + 1);
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            while (i < n && text[i] != QLatin1Char('\n'))
                ++i;
            cur += QLatin1Char('\n');
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            // Rests on the closing '/', which the loop's ++i then passes.
            i = end < 0 ? n : end + 1;
            cur += QLatin1Char(' ');
        } else if (QStringView(text).sliced(i).startsWith(terminator)) {
            i += terminator.size() - 1;
            flush();
        } else {
            cur += c;
        }
    }
    // The last statement may lack a terminator.
    flush();
    return out;
}

} // namespace vn::dbinit
