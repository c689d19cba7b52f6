#pragma once
// A query that can only read: it runs in a read-only transaction of its own
// and is refused before it runs when its prepared statement type is not a
// plain SELECT (EXECUTE PROCEDURE, EXECUTE BLOCK without SUSPEND, DML, DDL,
// SELECT ... FOR UPDATE). Goes to the Firebird client API on the
// connection's own attachment, because Qt's driver has no way to start a
// read-only transaction and reports EXECUTE PROCEDURE as a query.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace vn::da {

struct ReadRows {
    QStringList names;               // output column names (aliases)
    QVector<bool> isBlob;            // binary columns
    QVector<QVector<QVariant>> rows;
};

// Runs `sql` on the open Firebird connection `db`. False with *error (the
// database's text, or the refusal naming the statement type, or that it
// returns more than `maxRows` rows when that is above 0: fetching stops there,
// or that it ran longer than `timeoutSeconds` when that is above 0: the
// database is asked to cancel it then).
bool readOnlyQuery(const QSqlDatabase &db, const QString &sql, ReadRows *out, QString *error, int maxRows = 0,
                   int timeoutSeconds = 0);

// The name of a Firebird prepared statement type (isc_info_sql_stmt_*).
QString statementTypeName(int type);

} // namespace vn::da
