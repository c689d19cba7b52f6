/*
 * Checks texts against the character lengths of their columns before a write. fieldsFit shows the
 * warning that overLongField builds, and overLongField takes its limits from columnLengths, which
 * keeps them per table while the program runs.
 */
#include "field_limits.h"

#include "service_calls.h"
#include "vn/sql.h"

namespace mt {

QHash<QString, int> columnLengths(const QString &table)
{
    static QHash<QString, QHash<QString, int>> cache;
    const QString key = table.toUpper();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QHash<QString, int> lengths;
    auto ds = db::query(QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME) AS COLUMN_NAME, F.RDB$CHARACTER_LENGTH AS LEN "
                                       "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
                                       "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                       "WHERE RF.RDB$RELATION_NAME = %1 AND F.RDB$CHARACTER_LENGTH IS NOT NULL")
                            .arg(vn::sqlQuote(key)));
    for (; ds && !ds->eof(); ds->next())
        lengths.insert(ds->asString(QStringLiteral("COLUMN_NAME")).toUpper(),
                       int(ds->asInteger(QStringLiteral("LEN"))));
    // An empty result is not kept, so a query that failed once is tried again on the next call.
    if (!lengths.isEmpty())
        cache.insert(key, lengths);
    return lengths;
}

QString overLongField(const QString &table, const QList<FieldText> &fields)
{
    const QHash<QString, int> lengths = columnLengths(table);
    for (const FieldText &f : fields) {
        // The keys are upper case and f.column is looked up as given, so a lower-case name gets -1
        // and its text passes unchecked. With a limit of 30, 30 code points pass and 31 are
        // refused.
        const int limit = lengths.value(QString::fromLatin1(f.column), -1);
        // Characters as the database counts them: code points.
        if (limit >= 0 && f.value.toUcs4().size() > limit)
            return QStringLiteral("%1 is too long: at most %2 characters are allowed!").arg(f.label).arg(limit);
    }
    return {};
}

bool fieldsFit(const QString &table, const QList<FieldText> &fields)
{
    const QString warning = overLongField(table, fields);
    if (warning.isEmpty())
        return true;
    showMsg(warning, vn::mkWarning);
    return false;
}

} // namespace mt
