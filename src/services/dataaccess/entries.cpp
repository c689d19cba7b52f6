// The entry points of teDataAccess. Every statement runs in its own
// transaction, committed when it succeeds (autocommit), so a row inserted by
// InsertRecord is stored when the call returns; between StartTransaction and
// its commit or rollback the statements of that handle run in one.
#include "connections.h"
#include "errors.h"
#include "lock_wait.h"
#include "read_only_query.h"
#include "sqldataset.h"

#include "vn/ini.h"
#include "vn/export.h"
#include "vn/sql.h"

#include <QRegularExpression>
#include <algorithm>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QThread>
#include <qwindowdefs.h>

using vn::da::Connections;
using vn::da::report;

namespace {

const QString kNotConnected = QStringLiteral("The database is not connected (connection handle %1).");

bool isIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    return re.match(name).hasMatch();
}

// The open database of a handle, or an invalid one after reporting (and
// the reason in *why). A connection found lost is not used again; only the thread that opened a connection may use it.
QSqlDatabase databaseOf(int handle, bool showErrors, QString *why = nullptr)
{
    QString problem;
    QSqlDatabase db;
    const vn::da::Connection *c = Connections::instance().get(handle);
    if (c && c->lost)
        problem = vn::da::kConnectionLost + QStringLiteral(".");
    else if (c && c->thread != QThread::currentThread())
        problem = QStringLiteral("The database connection (handle %1) belongs to another thread; it was not used.").arg(handle);
    else if (db = Connections::instance().database(handle); !db.isValid() || !db.isOpen())
        problem = kNotConnected.arg(handle);
    if (!problem.isEmpty()) {
        report(showErrors, problem);
        if (why)
            *why = problem;
        return QSqlDatabase();
    }
    return db;
}

// Reports a failed statement; a lost attachment marks its connection.
void failed(bool showErrors, const QSqlError &e, const QSqlDriver *driver)
{
    // Said first, so that the cause is not lost behind the later failures
    // (a table that "does not exist" because nothing can be read).
    if (Connections::instance().noteFailure(driver, e))
        report(showErrors, vn::da::kConnectionLost + QStringLiteral(": ") + vn::da::errorText(e));
    else
        report(showErrors, e);
}

// Runs `work` in a transaction of its own, unless the caller's transaction
// is open, and commits it: a change counts as stored only once its commit
// succeeded. (The driver's own commit after a statement can fail unseen,
// on a full disk for one, and the statement still reads as done.)
template <class Work> bool committed(QSqlDatabase &db, const vn::da::Connection *conn, bool showErrors, Work work)
{
    if (conn && conn->inTransaction)
        return work();
    if (!db.transaction()) {
        failed(showErrors, db.lastError(), db.driver());
        return false;
    }
    if (!work()) {
        db.rollback();
        return false;
    }
    if (db.commit())
        return true;
    failed(showErrors, db.lastError(), db.driver());
    db.rollback();
    return false;
}

// Runs a statement; reports and returns false on failure.
bool run(QSqlQuery &q, const QString &sql, bool showErrors)
{
    q.setForwardOnly(true);
    if (sql.contains(QChar(0))) {
        // The client library reads SQL text up to its first NUL: the rest
        // would be cut off and the statement run mangled.
        report(showErrors, QStringLiteral("The SQL statement holds a NUL character, which SQL text cannot "
                                          "carry; it was not run."));
        return false;
    }
    bool done = false;
    {
        // Only the statement itself: a message shown about its failure is
        // no statement a termination signal should cancel.
        const vn::da::StatementInProgress running(q.driver());
        done = q.exec(sql);
    }
    if (done)
        return true;
    failed(showErrors, q.lastError(), q.driver());
    return false;
}

bool isTextColumn(const QSqlField &f)
{
    return f.metaType().id() == QMetaType::QString;
}

// Runs a query into a new data set. A failed query (reported when asked)
// still gives a data set: an empty one carrying the error text.
void query(int handle, const QString &sql, vn::DataSet **out, bool showErrors, bool editable)
{
    if (!out)
        return;
    QString why;
    QSqlDatabase db = databaseOf(handle, showErrors, &why);
    if (!db.isOpen()) {
        *out = new vn::da::SqlDataSet(why, showErrors);
        return;
    }
    QSqlQuery q(db);
    if (!run(q, sql, showErrors)) {
        *out = new vn::da::SqlDataSet(vn::da::errorText(q.lastError()), showErrors);
        return;
    }
    *out = new vn::da::SqlDataSet(q, editable, db.connectionName(),
                                  editable ? vn::da::tableOfQuery(sql) : QString(), showErrors);
}

} // namespace

VN_ENTRY int ConnectDB(const QString &location, const QString &user, const QString &password,
                       WId /*owner*/, bool showErrors)
{
    QString error;
    const int h = Connections::instance().open(location, user, password, &error);
    if (h < 0)
        report(showErrors, error);
    return h;
}

VN_ENTRY bool IsConnected(int handle)
{
    const vn::da::Connection *conn = Connections::instance().get(handle);
    if (conn && conn->lost)
        return false;
    QSqlDatabase db = Connections::instance().database(handle);
    return db.isValid() && db.isOpen();
}

VN_ENTRY int CloneConnection(int handle, bool showErrors)
{
    QString error;
    const int h = Connections::instance().openCopy(handle, &error);
    if (h < 0)
        report(showErrors, error);
    return h;
}

VN_ENTRY void DisconnectDB(int handle, bool /*showErrors*/)
{
    Connections::instance().close(handle);
}

VN_ENTRY QSqlDatabase GetConnection(int handle, bool /*flag*/)
{
    return Connections::instance().database(handle);
}

VN_ENTRY QString GetDBPath(int handle)
{
    vn::da::Connection *c = Connections::instance().get(handle);
    return c ? c->location : QString();
}

// The number of rows the query returns; -1 when it fails.
VN_ENTRY int QueryIfRecordExists(int handle, const QString &sql, bool showErrors)
{
    QSqlDatabase db = databaseOf(handle, showErrors);
    if (!db.isOpen())
        return -1;
    QSqlQuery q(db);
    if (!run(q, sql, showErrors))
        return -1;
    int n = 0;
    while (q.next())
        ++n;
    // A row that fails while it is fetched (a lock conflict of WITH LOCK)
    // ends the rows early: that is a failure, not fewer rows.
    if (q.lastError().isValid()) {
        failed(showErrors, q.lastError(), q.driver());
        return -1;
    }
    return n;
}

VN_ENTRY void QueryRecords(int handle, const QString &sql, vn::DataSet **out, bool showErrors)
{
    query(handle, sql, out, showErrors, false);
}

VN_ENTRY void QueryRecordsEx(int handle, const QString &sql, vn::DataSet **out, bool showErrors)
{
    query(handle, sql, out, showErrors, true);
}

// What reports and the report designer run: templates come from anywhere, so
// their queries may only read.
VN_ENTRY void QueryReadOnly(int handle, const QString &sql, vn::DataSet **out, bool showErrors, int maxRows)
{
    if (!out)
        return;
    QString why;
    QSqlDatabase db = databaseOf(handle, showErrors, &why);
    if (!db.isOpen()) {
        *out = new vn::da::SqlDataSet(why, showErrors);
        return;
    }
    vn::da::ReadRows rows;
    QString error;
    const int seconds = vn::reportQuerySecondsSetting(vn::resolveSettingsFile(QStringLiteral("vantrel.ini")));
    if (!vn::da::readOnlyQuery(db, sql, &rows, &error, maxRows, seconds)) {
        report(showErrors, error);
        *out = new vn::da::SqlDataSet(error, showErrors);
        return;
    }
    *out = new vn::da::SqlDataSet(rows.names, rows.isBlob, std::move(rows.rows), showErrors);
}

VN_ENTRY vn::DataSet *GetTableDataSet(int handle, const QString &table, bool showErrors)
{
    if (!isIdentifier(table)) {
        report(showErrors, QStringLiteral("'%1' is not a table name.").arg(table));
        return nullptr;
    }
    vn::DataSet *ds = nullptr;
    query(handle, QStringLiteral("SELECT * FROM ") + table, &ds, showErrors, true);
    return ds;
}

// Inserts one row from parallel field and value lists. Every value reaches
// the database as a bound parameter, so any text (quotes, NUL characters) is
// stored exactly as given. A value for a column that is not a text column is
// bound as text and converted by the database, with the database's own rules
// and errors, as a literal would be; an empty text there is stored as null.
// Returns 1 when the row is stored; the new row's ID is kept for
// GetLastInsertID.
VN_ENTRY int InsertRecord(int handle, const QString &table, const QStringList &fields,
                          const QStringList &values, bool showErrors)
{
    QSqlDatabase db = databaseOf(handle, showErrors);
    if (!db.isOpen())
        return 0;
    vn::da::Connection *conn = Connections::instance().get(handle);
    conn->lastInsertId = -1;
    if (!isIdentifier(table)) {
        report(showErrors, QStringLiteral("'%1' is not a table name.").arg(table));
        return 0;
    }
    if (fields.isEmpty() || fields.size() != values.size()) {
        report(showErrors, QStringLiteral("Insert into %1: %2 fields for %3 values.")
                               .arg(table).arg(fields.size()).arg(values.size()));
        return 0;
    }
    const QSqlRecord columns = Connections::instance().columns(handle, table);
    if (columns.isEmpty()) {
        // No columns read: either there is no such table, or nothing can be
        // read any more; the second must not be told as the first.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT 1 FROM RDB$DATABASE"))) {
            failed(showErrors, probe.lastError(), probe.driver());
            return 0;
        }
        report(showErrors, QStringLiteral("Table unknown: %1").arg(table));
        return 0;
    }
    QStringList names;
    QStringList places;
    QVariantList bound;
    for (int i = 0; i < fields.size(); ++i) {
        if (!isIdentifier(fields[i])) {
            report(showErrors, QStringLiteral("'%1' is not a column name.").arg(fields[i]));
            return 0;
        }
        const int c = columns.indexOf(fields[i]);
        if (c < 0) {
            report(showErrors, QStringLiteral("Column unknown: %1.%2").arg(table, fields[i]));
            return 0;
        }
        // The catalogue's name, quoted: a column may carry a reserved word
        // as its name (VALUE).
        names << QLatin1Char('"') + columns.field(c).name() + QLatin1Char('"');
        if (isTextColumn(columns.field(c))) {
            places << QStringLiteral("?");
            bound << values[i];
        } else if (values[i].isEmpty()) {
            places << QStringLiteral("NULL");
        } else {
            // Typed as text so that the database, not the driver, converts it.
            places << QStringLiteral("CAST(? AS VARCHAR(8191))");
            bound << values[i];
        }
    }
    const bool keyed = columns.contains(QStringLiteral("ID"));
    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QStringLiteral(", "))
                  + QStringLiteral(") VALUES (") + places.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (keyed)
        sql += QStringLiteral(" RETURNING ID");
    qint64 id = -1;
    const bool stored = committed(db, conn, showErrors, [&] {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            failed(showErrors, q.lastError(), q.driver());
            return false;
        }
        for (const QVariant &v : bound)
            q.addBindValue(v);
        bool done = false;
        {
            const vn::da::StatementInProgress running(q.driver());
            done = q.exec();
        }
        if (!done) {
            failed(showErrors, q.lastError(), q.driver());
            return false;
        }
        if (keyed && q.next())
            id = q.value(0).toLongLong();
        return true;
    });
    if (!stored)
        return 0;
    conn->lastInsertId = id;
    return 1;
}

VN_ENTRY qint64 GetLastInsertID(int handle)
{
    vn::da::Connection *c = Connections::instance().get(handle);
    return c ? c->lastInsertId : -1;
}

// One transaction over several calls: the driver runs every statement of the
// handle's connection inside it until commit or rollback. Firebird's default
// for it is a snapshot that waits for locks, so a row locked or changed by
// another workstation meanwhile makes a statement fail instead of acting on
// a stale view.
VN_ENTRY bool StartTransaction(int handle, bool showErrors)
{
    QSqlDatabase db = databaseOf(handle, showErrors);
    if (!db.isOpen())
        return false;
    vn::da::Connection *conn = Connections::instance().get(handle);
    if (conn->inTransaction) {
        report(showErrors, QStringLiteral("A transaction is already open on connection handle %1.").arg(handle));
        return false;
    }
    if (!db.transaction()) {
        failed(showErrors, db.lastError(), db.driver());
        return false;
    }
    conn->inTransaction = true;
    return true;
}

VN_ENTRY bool CommitTransaction(int handle, bool showErrors)
{
    QSqlDatabase db = databaseOf(handle, showErrors);
    if (!db.isOpen())
        return false;
    vn::da::Connection *conn = Connections::instance().get(handle);
    if (!conn->inTransaction) {
        report(showErrors, QStringLiteral("No transaction is open on connection handle %1.").arg(handle));
        return false;
    }
    conn->inTransaction = false;
    if (db.commit())
        return true;
    failed(showErrors, db.lastError(), db.driver());
    db.rollback();
    return false;
}

VN_ENTRY void RollbackTransaction(int handle)
{
    vn::da::Connection *conn = Connections::instance().get(handle);
    if (!conn || !conn->inTransaction)
        return;
    conn->inTransaction = false;
    QSqlDatabase db = Connections::instance().database(handle);
    if (db.isOpen())
        db.rollback();
}

// The number of rows the statement changed: 0 when no row matched (a row
// another workstation deleted meanwhile), -1 when it failed.
VN_ENTRY int UpdateRecords(int handle, const QString &sql, bool showErrors)
{
    QSqlDatabase db = databaseOf(handle, showErrors);
    if (!db.isOpen())
        return -1;
    int changed = 0;
    const bool stored = committed(db, Connections::instance().get(handle), showErrors, [&] {
        QSqlQuery q(db);
        if (!run(q, sql, showErrors))
            return false;
        changed = std::max(q.numRowsAffected(), 0);
        return true;
    });
    return stored ? changed : -1;
}

// Rows removed; 0 when none matched, -1 on failure.
VN_ENTRY int DeleteRecords(int handle, const QString &table, const QString &condition, bool showErrors)
{
    QSqlDatabase db = databaseOf(handle, showErrors);
    if (!db.isOpen())
        return -1;
    if (!isIdentifier(table)) {
        report(showErrors, QStringLiteral("'%1' is not a table name.").arg(table));
        return -1;
    }
    QString sql = QStringLiteral("DELETE FROM ") + table;
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    QSqlQuery q(db);
    if (!run(q, sql, showErrors))
        return -1;
    return q.numRowsAffected();
}

VN_ENTRY int DeleteAllRecords(int handle, const QString &table, bool showErrors)
{
    return DeleteRecords(handle, table, QString(), showErrors);
}

// Named settings live in the SETTINGS table of the same database.
VN_ENTRY void GetSettingValue(int handle, const QString &key, bool showErrors, QString *out)
{
    if (!out)
        return;
    out->clear();
    QSqlDatabase db = databaseOf(handle, showErrors);
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    if (run(q, QStringLiteral("SELECT SETTING_VALUE FROM SETTINGS WHERE SETTING_KEY = ") + vn::sqlQuote(key), showErrors)
        && q.next())
        *out = q.value(0).toString();
}

// 0 when the value is stored.
VN_ENTRY int SetSettingValue(int handle, const QString &key, const QString &value, bool showErrors)
{
    QSqlDatabase db = databaseOf(handle, showErrors);
    if (!db.isOpen())
        return 1;
    if (key.trimmed().isEmpty()) {
        report(showErrors, QStringLiteral("A setting needs a key."));
        return 1;
    }
    QSqlQuery q(db);
    return run(q, QStringLiteral("UPDATE OR INSERT INTO SETTINGS (SETTING_KEY, SETTING_VALUE) VALUES (")
                      + vn::sqlQuote(key) + QStringLiteral(", ") + vn::sqlQuote(value)
                      + QStringLiteral(") MATCHING (SETTING_KEY)"),
               showErrors)
               ? 0 : 1;
}
