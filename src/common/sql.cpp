/*
 * Writes text as an SQL string literal by doubling inner quotes: O'Brien becomes 'O''Brien', and
 * empty text becomes ''.
 */
#include "vn/dataset.h"
#include "vn/sql.h"


namespace vn {

DataSet::~DataSet() = default;

QString sqlQuote(const QString &value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('\'');
    for (QChar c : value) {
        if (c == QLatin1Char('\''))
            out += QLatin1Char('\'');
        out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

} // namespace vn
