/*
 * Splits a caption text in one pass from left to right, where each round reads one quoted or plain
 * item and then at most one comma with the blanks around it.
 */
#include "status/field_captions.h"

namespace vn::process {

namespace {
// Control characters such as tabs and line breaks count as blanks too.
bool isBlank(QChar c) { return c.unicode() <= 0x20; }
} // namespace

// For example, a, "b c" d, gives a, b c, d and an empty caption. Two commas in a row also give an
// empty one between them, and an unclosed quote takes the rest of the text.
QStringList splitFieldCaptions(const QString &text)
{
    const QChar quote = QLatin1Char('"');
    const QChar comma = QLatin1Char(',');
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isBlank(text[i]))
        ++i;
    while (i < n) {
        QString item;
        if (text[i] == quote) {
            // To the matching quote; a doubled quote stands for one.
            for (++i; i < n; ++i) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        item += quote;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i];
            }
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != comma && !isBlank(text[i]))
                ++i;
            item = text.mid(start, i - start);
        }
        items << item;
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && text[i] == comma) {
            if (i + 1 == n)
                items << QString();
            ++i;
            while (i < n && isBlank(text[i]))
                ++i;
        }
    }
    return items;
}

} // namespace vn::process
