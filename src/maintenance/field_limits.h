#pragma once
// Text lengths are checked before a row is written, so that an over-long
// value is refused with the field named instead of a database error. The
// limits are the columns' character lengths, read from the database's own
// metadata once per table.
#include <QHash>
#include <QString>
#include <QList>

namespace mt {

// A text column of a table and the name of its field on the window.
struct TextColumn {
    const char *column;
    const char *label;
};

struct FieldText {
    const char *column;  // column of the table
    QString label;       // the field's name as the window shows it
    QString value;       // the text that would be written
};

// Character lengths of the text columns of a table (column name upper case).
QHash<QString, int> columnLengths(const QString &table);

// The warning for the first value longer than its column, or empty.
QString overLongField(const QString &table, const QList<FieldText> &fields);

// Shows the warning of overLongField when there is one; true when all fit.
bool fieldsFit(const QString &table, const QList<FieldText> &fields);

} // namespace mt
