// List texts of teGeneral. SerializeArrayInt writes the numbers in decimal
// joined by the separator ("3;1;7"); the empty list is the empty text.
// GetArrayInt reads any such text back: the numbers are the runs of an
// optional minus sign and digits, everything else separates them, so the
// separator need not be known. A separator that is a digit or '-' would make
// the text ambiguous, so such a separator is replaced by ';'.
#include "vn/export.h"

#include <QList>
#include <QStringList>

VN_ENTRY QString SerializeArrayInt(const QList<int> &values, QChar separator)
{
    if (separator.isDigit() || separator == QLatin1Char('-') || separator.isNull())
        separator = QLatin1Char(';');
    QString out;
    for (int i = 0; i < values.size(); ++i) {
        if (i)
            out += separator;
        out += QString::number(values[i]);
    }
    return out;
}

VN_ENTRY QList<int> GetArrayInt(const QString &text)
{
    QList<int> out;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const bool neg = text[i] == QLatin1Char('-') && i + 1 < n && text[i + 1].isDigit();
        if (!neg && !text[i].isDigit()) {
            ++i;
            continue;
        }
        int j = neg ? i + 1 : i;
        while (j < n && text[j].isDigit())
            ++j;
        bool ok = false;
        const int v = text.mid(i, j - i).toInt(&ok);
        if (ok) // a run too long for 32 bits is not a number this list holds
            out << v;
        i = j;
    }
    return out;
}

VN_ENTRY QString SerializeArrayStr(const QStringList &values, QChar separator)
{
    return values.join(separator);
}

VN_ENTRY QStringList GetArrayStr(const QString &text, QChar separator)
{
    if (text.isEmpty())
        return {};
    return text.split(separator);
}

VN_ENTRY void RemoveArrayItemStr(QStringList &values, int index)
{
    if (index >= 0 && index < values.size())
        values.removeAt(index);
}

VN_ENTRY void RemoveArrayItemInt(QList<int> &values, int index)
{
    if (index >= 0 && index < values.size())
        values.removeAt(index);
}

VN_ENTRY void RemoveArrayItemDbl(QList<double> &values, int index)
{
    if (index >= 0 && index < values.size())
        values.removeAt(index);
}
