/*
 * Turns the texts of instruments and operators into numbers and pieces, keeping nothing between
 * calls. parseUnitValue strips units, then one metric prefix, then an exponent, and gives the rest
 * to textToFloat; the order matters because each step looks at the end the previous one left.
 * splitPieces takes its number of cuts from countOccurrences, so both must match separators in the
 * same way.
 */
#include "library/text_parsing.h"
#include "library/text_values.h"

#include <QRegularExpression>
#include <cmath>

namespace vn::process {

namespace {

// Delphi-style trim: everything up to and including the space character.
QString trimControls(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString keepNumericChars(const QString &text)
{
    const QString trimmed = trimControls(text);
    QString out;
    out.reserve(trimmed.size());
    // Characters on either side of a dropped one close up, so "12 dB 3" gives "123"; the result
    // need not be a valid number.
    for (QChar c : trimmed) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
            || c == QLatin1Char('.') || c == QLatin1Char('E') || c == QLatin1Char('e'))
            out += c;
    }
    return out;
}

int countOccurrences(const QString &separator, const QString &text)
{
    if (separator.isEmpty() || text.isEmpty())
        return 0;
    // Deleting every occurrence shortens the text by count times separator length: "aaa" without
    // "aa" leaves 1 character, and (3 - 1) / 2 = 1.
    QString rest = text;
    rest.replace(separator, QString(), Qt::CaseSensitive);
    return int((text.size() - rest.size()) / separator.size());
}

QStringList splitPieces(const QString &text, const QString &separator)
{
    const int n = countOccurrences(separator, text);
    QStringList pieces;
    pieces.reserve(n + 1);
    qsizetype from = 0;
    for (int i = 0; i < n; ++i) {
        // The count guarantees a hit here, so -1 needs no handling; an empty separator counts 0
        // and skips the loop.
        const qsizetype at = text.indexOf(separator, from, Qt::CaseSensitive);
        pieces << text.mid(from, at - from);
        from = at + separator.size();
    }
    pieces << text.mid(from);
    return pieces;
}

std::optional<double> parseUnitValue(const QString &input)
{
    // Units anywhere (tried from the left at each position, so "dBc" loses
    // only "dB"), and a volt sign only at the end.
    static const QRegularExpression units(QStringLiteral("(Hz)|(dB)|(dbm)|(dBc)|(s)|(V)?$"));
    static const QRegularExpression exponentAtEnd(QStringLiteral("([eE][+\\-]?\\d+)?$"));
    struct Prefix { QChar c; double factor; };
    static const Prefix prefixes[] = {
        {QLatin1Char('G'), 1e9},  {QLatin1Char('M'), 1e6},  {QLatin1Char('k'), 1e3},
        {QLatin1Char('c'), 0.01}, {QLatin1Char('m'), 0.001}, {QLatin1Char('u'), 1e-6},
        {QLatin1Char('n'), 1e-9},
    };

    QString s = input.trimmed();
    s.replace(units, QString());
    s = s.trimmed();

    double multiplier = 1.0;
    if (!s.isEmpty()) {
        // One prefix at most, case-sensitive: "5ms" has become "5m", giving 5 and 0.001.
        for (const auto &p : prefixes) {
            if (s.back() == p.c) {
                multiplier = p.factor;
                s.chop(1);
                break;
            }
        }
    }

    const auto m = exponentAtEnd.match(s);
    // The pattern also matches emptily, so only the captured length tells whether an exponent is
    // there.
    if (m.hasMatch() && m.capturedLength(0) > 0) {
        bool ok = false;
        const int e = m.captured(0).mid(1).toInt(&ok);
        if (!ok)
            return std::nullopt;
        multiplier *= std::pow(10.0, e);
        s.chop(m.capturedLength(0));
    }

    double v = 0;
    if (!textToFloat(s, v))
        return std::nullopt;
    return v * multiplier;
}

} // namespace vn::process
