/*
 * Finds the :Name parameters of an SQL text and replaces them with literals. One scanner serves
 * both public functions and reports each name's position, so listing and binding agree on what
 * counts as a parameter. It also steps over comments, and names match without regard to case.
 */
#include "query_params.h"

#include "vn/sql.h"

namespace vn::report {

namespace {

// Calls f(start, length, name) for every :Name outside literals.
template <typename F>
void scanParameters(const QString &sql, F f)
{
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // A doubled quote needs no special case: 'it''s' is read as two literals side by side.
        // Without a closing quote the scan ends, and the rest of the text is kept unchanged.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int j = int(sql.indexOf(c, i + 1));
            if (j < 0)
                return;
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const int j = int(sql.indexOf(QLatin1Char('\n'), i));
            if (j < 0)
                return;
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int j = int(sql.indexOf(QLatin1String("*/"), i + 2));
            if (j < 0)
                return;
            // Leaves i on the closing slash; the loop's own step moves past it.
            i = j + 1;
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            // For a=:Id this passes start 2, length 3 and the name Id; the length includes the
            // colon.
            f(i, j - i, sql.mid(i + 1, j - i - 1));
            i = j - 1;
        }
    }
}

} // namespace

QStringList parameterNames(const QString &sql)
{
    QStringList names;
    scanParameters(sql, [&](int, int, const QString &name) {
        if (!names.contains(name.toUpper()))
            names << name.toUpper();
    });
    return names;
}

bool bindParameters(const QString &sql, const QMap<QString, QVariant> &values, QString *out, QString *error)
{
    QMap<QString, QVariant> upper;
    for (auto it = values.begin(); it != values.end(); ++it)
        upper.insert(it.key().toUpper(), it.value());
    QString result;
    int last = 0;
    QString missing;
    // Copies the text between parameters and appends the values. The scan runs over the original
    // text, so a colon inside a value is not taken for a parameter.
    scanParameters(sql, [&](int start, int len, const QString &name) {
        result += sql.mid(last, start - last);
        last = start + len;
        const auto it = upper.find(name.toUpper());
        if (it == upper.end()) {
            if (missing.isEmpty())
                missing = name;
            return;
        }
        result += it->isNull() ? QStringLiteral("NULL") : vn::sqlQuote(it->toString());
    });
    // The first missing name is reported, and *out is left untouched.
    if (!missing.isEmpty()) {
        *error = QStringLiteral("parameter :%1 has no value").arg(missing);
        return false;
    }
    result += sql.mid(last);
    *out = result;
    return true;
}

} // namespace vn::report
