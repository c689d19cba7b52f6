/*
 * Runs one SELECT through the Firebird client API on the attachment that an open QIBASE connection
 * already holds, and returns column names, binary flags and rows. The statement is prepared in a
 * read-only transaction of its own, and its type is checked before it is executed; value() then
 * turns each fetched column into a QVariant. Buffers must be bound after the last describe and
 * before the first fetch. Local objects own the transaction, the statement, the buffers and the
 * deadline thread, so an early return releases them too.
 */
#include "read_only_query.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QTime>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <ibase.h>

namespace vn::da {

namespace {

// Read only, read committed (sees what other workstations committed), no
// waiting on locks: a report never holds up the lab.
const ISC_SCHAR kReadOnlyTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                  isc_tpb_nowait};

// fb_interpret moves p to the next message of the status vector and returns 0 at its end, so the
// loop gathers the whole chain.
QString statusText(const ISC_STATUS *status)
{
    QStringList parts;
    const ISC_STATUS *p = status;
    char buf[1024];
    while (fb_interpret(buf, sizeof buf, &p) > 0)
        parts << QString::fromUtf8(buf).trimmed();
    return parts.isEmpty() ? QStringLiteral("Unknown database error.") : parts.join(QLatin1Char(' '));
}

bool failed(const ISC_STATUS *status) { return status[0] == 1 && status[1] != 0; }

// The output description of a statement, its buffers owned beside it.
struct Output {
    // An XSQLDA ends in an array of variable length, so it lives in raw bytes. After bind() its
    // pointers lead into data and nulls, which must then stay unresized until the last fetch.
    std::vector<char> sqlda;
    std::vector<std::vector<char>> data;
    std::vector<short> nulls;

    XSQLDA *da() { return reinterpret_cast<XSQLDA *>(sqlda.data()); }
    void allocate(int columns)
    {
        sqlda.assign(XSQLDA_LENGTH(std::max(columns, 1)), 0);
        da()->version = SQLDA_VERSION1;
        da()->sqln = short(std::max(columns, 1));
    }
    void bind()
    {
        XSQLDA *d = da();
        data.assign(d->sqld, {});
        nulls.assign(d->sqld, 0);
        for (int i = 0; i < d->sqld; ++i) {
            XSQLVAR &v = d->sqlvar[i];
            const int type = v.sqltype & ~1;
            // sqllen leaves out the two-byte length in front of a VARYING value: 20 bytes of text
            // need a buffer of 22.
            data[i].assign(size_t(v.sqllen) + (type == SQL_VARYING ? sizeof(short) : 0), 0);
            v.sqldata = data[i].data();
            v.sqlind = &nulls[i];
            v.sqltype = short(v.sqltype | 1); // always ask for the null flag
        }
    }
};

// Closes the statement and ends the transaction on every path. The
// transaction only read, so committing or rolling back is the same.
struct Handles {
    // Copied from the Qt driver; the destructor leaves it attached, because the connection goes on
    // using it.
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    isc_stmt_handle stmt = 0;
    ~Handles()
    {
        ISC_STATUS_ARRAY st;
        if (stmt)
            isc_dsql_free_statement(st, &stmt, DSQL_drop);
        if (tr)
            isc_rollback_transaction(st, &tr);
    }
};

// The scale is a negative power of ten: 12345 with scale -2 is divided by ten twice and gives
// 123.45.
double scaled(qint64 v, int scale)
{
    double d = double(v);
    for (int i = 0; i < -scale; ++i)
        d /= 10.0;
    return d;
}

QVariant number(qint64 v, int scale)
{
    if (scale < 0)
        return scaled(v, scale);
    return v;
}

QDate date(ISC_DATE d)
{
    tm t{};
    isc_decode_sql_date(&d, &t);
    // tm counts years from 1900 and months from 0, so 125 and 0 become January 2025.
    return QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

// Ten units make a millisecond and the rest is cut off: 123456 gives 12345 ms, which is
// 00:00:12.345.
QTime time(ISC_TIME tt)
{
    // Units of 1/10000 second since midnight.
    return QTime::fromMSecsSinceStartOfDay(int(tt / 10));
}

bool readBlob(Handles &h, ISC_QUAD id, QByteArray *out, QString *error)
{
    ISC_STATUS_ARRAY st;
    isc_blob_handle blob = 0;
    if (isc_open_blob2(st, &h.db, &h.tr, &blob, &id, 0, nullptr)) {
        *error = statusText(st);
        return false;
    }
    char buf[32768];
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS rc = isc_get_segment(st, &blob, &got, sizeof buf, buf);
        // isc_segment is no failure: the segment was larger than buf and its rest comes with the
        // next call. A segment of 40000 bytes arrives as 32768 and then 7232.
        if (rc != 0 && rc != isc_segment) {
            if (rc == isc_segstr_eof)
                break;
            *error = statusText(st);
            // The error text is taken before this call, which overwrites st with its own result.
            isc_close_blob(st, &blob);
            return false;
        }
        out->append(buf, got);
    }
    isc_close_blob(st, &blob);
    return true;
}

// Bytes per character of a Firebird character set id (for CHAR padding).
int bytesPerChar(int charset)
{
    switch (charset) {
    case 3: return 3; // UNICODE_FSS
    case 4: return 4; // UTF8
    default: return 1;
    }
}

bool value(Handles &h, const XSQLVAR &v, QVariant *out, QString *error)
{
    // A negative indicator means NULL, so it is tested before the data buffer is looked at.
    if ((v.sqltype & 1) && *v.sqlind < 0) {
        *out = QVariant();
        return true;
    }
    const char *p = v.sqldata;
    switch (v.sqltype & ~1) {
    case SQL_TEXT: {
        const int charset = v.sqlsubtype & 0xff;
        if (charset == 1) { // OCTETS
            *out = QByteArray(p, v.sqllen);
            return true;
        }
        QString s = QString::fromUtf8(p, v.sqllen);
        // sqllen counts bytes, and CHAR is padded to that length. A UTF8 CHAR(5) has 20 bytes, so
        // "abc" arrives with 17 blanks; 20 / 4 = 5 keeps "abc" and two of them.
        const int chars = v.sqllen / bytesPerChar(charset);
        if (s.size() > chars)
            s.truncate(chars);
        *out = s;
        return true;
    }
    case SQL_VARYING: {
        short len = 0;
        std::memcpy(&len, p, sizeof len);
        if ((v.sqlsubtype & 0xff) == 1)
            *out = QByteArray(p + sizeof len, len);
        else
            *out = QString::fromUtf8(p + sizeof len, len);
        return true;
    }
    case SQL_SHORT: { short x; std::memcpy(&x, p, sizeof x); *out = number(x, v.sqlscale); return true; }
    // An unscaled value stays an int here, where number() would make it a qint64.
    case SQL_LONG: { ISC_LONG x; std::memcpy(&x, p, sizeof x); *out = v.sqlscale < 0 ? number(x, v.sqlscale) : QVariant(int(x)); return true; }
    case SQL_INT64: { ISC_INT64 x; std::memcpy(&x, p, sizeof x); *out = number(x, v.sqlscale); return true; }
    case SQL_FLOAT: { float x; std::memcpy(&x, p, sizeof x); *out = double(x); return true; }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: { double x; std::memcpy(&x, p, sizeof x); *out = x; return true; }
    case SQL_BOOLEAN: *out = bool(*reinterpret_cast<const unsigned char *>(p)); return true;
    case SQL_TYPE_DATE: { ISC_DATE x; std::memcpy(&x, p, sizeof x); *out = date(x); return true; }
    case SQL_TYPE_TIME: { ISC_TIME x; std::memcpy(&x, p, sizeof x); *out = time(x); return true; }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP x;
        std::memcpy(&x, p, sizeof x);
        *out = QDateTime(date(x.timestamp_date), time(x.timestamp_time));
        return true;
    }
    case SQL_BLOB: {
        // The row holds only the id of the blob; the content is read by further calls in the same
        // transaction.
        ISC_QUAD id;
        std::memcpy(&id, p, sizeof id);
        QByteArray bytes;
        if (!readBlob(h, id, &bytes, error))
            return false;
        if (v.sqlsubtype == 1)
            *out = QString::fromUtf8(bytes);
        else
            *out = bytes;
        return true;
    }
    case SQL_NULL: *out = QVariant(); return true;
    // An unknown type fails the whole query and names the column, rather than passing for a NULL.
    default:
        *error = QStringLiteral("column %1 has a type that reports cannot read (%2)")
                     .arg(QString::fromUtf8(v.aliasname, v.aliasname_length)).arg(v.sqltype & ~1);
        return false;
    }
}

} // namespace

QString statementTypeName(int type)
{
    switch (type) {
    case isc_info_sql_stmt_select: return QStringLiteral("SELECT");
    case isc_info_sql_stmt_insert: return QStringLiteral("INSERT");
    case isc_info_sql_stmt_update: return QStringLiteral("UPDATE");
    case isc_info_sql_stmt_delete: return QStringLiteral("DELETE");
    case isc_info_sql_stmt_ddl: return QStringLiteral("DDL");
    case isc_info_sql_stmt_get_segment: return QStringLiteral("GET SEGMENT");
    case isc_info_sql_stmt_put_segment: return QStringLiteral("PUT SEGMENT");
    case isc_info_sql_stmt_exec_procedure: return QStringLiteral("EXECUTE PROCEDURE");
    case isc_info_sql_stmt_start_trans: return QStringLiteral("SET TRANSACTION");
    case isc_info_sql_stmt_commit: return QStringLiteral("COMMIT");
    case isc_info_sql_stmt_rollback: return QStringLiteral("ROLLBACK");
    case isc_info_sql_stmt_select_for_upd: return QStringLiteral("SELECT FOR UPDATE");
    case isc_info_sql_stmt_set_generator: return QStringLiteral("SET GENERATOR");
    case isc_info_sql_stmt_savepoint: return QStringLiteral("SAVEPOINT");
    default: return QStringLiteral("statement type %1").arg(type);
    }
}

namespace {

// Cancels the running statement of an attachment once `seconds` pass, unless
// it is stopped first. The client library cannot time a statement out by
// itself before Firebird 4, so a thread of its own asks for the cancel.
class QueryDeadline {
public:
    // With zero or negative seconds no thread starts, and stop() returns false.
    QueryDeadline(isc_db_handle db, int seconds) : db_(db)
    {
        if (seconds > 0)
            thread_ = std::thread([this, seconds] {
                std::unique_lock lock(mutex_);
                // The predicate is tested under the mutex, so a stop() that comes before the wait
                // begins is not missed. The result is false only when the time ran out with
                // stopped_ still unset.
                if (cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopped_; }))
                    return;
                fired_ = true;
                ISC_STATUS_ARRAY status;
                fb_cancel_operation(status, &db_, fb_cancel_raise);
            });
    }
    ~QueryDeadline() { stop(); }
    // Ends the watch; true when the cancel was asked for.
    bool stop()
    {
        {
            // The lock is released before the join: the thread needs the mutex to leave its wait,
            // and joining while holding it would deadlock.
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable())
            thread_.join();
        // Read after the join, so the thread can no longer change it. A second call, such as the
        // destructor's after failedRun, returns the same answer.
        return fired_;
    }

private:
    isc_db_handle db_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopped_ = false;
    bool fired_ = false;
    std::thread thread_;
};

} // namespace

// On false, *error says why, and out is not a complete result. A statement refused before it runs
// leaves out untouched. A maxRows of 0 or less means no row limit.
bool readOnlyQuery(const QSqlDatabase &db, const QString &sql, ReadRows *out, QString *error, int maxRows,
                   int timeoutSeconds)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    Handles h;
    // The handle is copied as raw bytes below, so its size must match isc_db_handle exactly.
    if (db.driverName() != QLatin1String("QIBASE") || !db.isOpen() || !handle.isValid()
        || handle.metaType().sizeOf() != sizeof(isc_db_handle)) {
        *error = QStringLiteral("The database is not connected.");
        return false;
    }
    std::memcpy(&h.db, handle.constData(), sizeof h.db);
    // The text is passed to prepare as a NUL-terminated string, so an embedded NUL would cut it
    // short and a different statement would be prepared.
    if (sql.contains(QChar(0))) {
        *error = QStringLiteral("The SQL statement holds a NUL character, which SQL text cannot carry; it was not run.");
        return false;
    }

    ISC_STATUS_ARRAY st;
    // The statement is allocated only if the transaction started, so st describes the call that
    // failed.
    if (isc_start_transaction(st, &h.tr, 1, &h.db, short(sizeof kReadOnlyTpb), kReadOnlyTpb)
        || isc_dsql_allocate_statement(st, &h.db, &h.stmt)) {
        *error = statusText(st);
        return false;
    }
    Output o;
    o.allocate(16);
    const QByteArray text = sql.toUtf8();
    if (isc_dsql_prepare(st, &h.tr, &h.stmt, 0, text.constData(), SQL_DIALECT_V6, o.da())) {
        *error = statusText(st);
        return false;
    }

    // The statement type decides before anything runs.
    const ISC_SCHAR item = isc_info_sql_stmt_type;
    ISC_SCHAR info[16] = {};
    if (isc_dsql_sql_info(st, &h.stmt, 1, &item, sizeof info, info)) {
        *error = statusText(st);
        return false;
    }
    // The reply is the item byte, a two-byte length with the low byte first, then the value:
    // lengths 4, 0 and bytes 1, 0, 0, 0 give type 1. Without that item the type stays -1 and the
    // statement is refused.
    int type = -1;
    if (info[0] == isc_info_sql_stmt_type) {
        const short len = short(isc_vax_integer(info + 1, 2));
        type = int(isc_vax_integer(info + 3, len));
    }
    // SELECT FOR UPDATE has a type of its own, so it is refused here as well.
    if (type != isc_info_sql_stmt_select) {
        *error = QStringLiteral("only a SELECT can be run here, and this statement is %1; it was not run")
                     .arg(statementTypeName(type));
        return false;
    }

    // Prepare reports the true column count even when the descriptor is too small. With 20
    // columns, sqld is 20 and sqln 16, so a descriptor for 20 is allocated and described again.
    if (o.da()->sqld > o.da()->sqln) {
        const int n = o.da()->sqld;
        o.allocate(n);
        if (isc_dsql_describe(st, &h.stmt, SQL_DIALECT_V6, o.da())) {
            *error = statusText(st);
            return false;
        }
    }
    o.bind();
    // Taken only now, because allocate() may move the descriptor.
    XSQLDA *d = o.da();
    out->names.clear();
    out->isBlob.clear();
    out->rows.clear();
    for (int i = 0; i < d->sqld; ++i) {
        const XSQLVAR &v = d->sqlvar[i];
        out->names << QString::fromUtf8(v.aliasname, v.aliasname_length);
        const int t = v.sqltype & ~1;
        // True for the columns that value() returns as QByteArray: blobs that are not text, and
        // OCTETS strings. Text blobs count as ordinary text.
        out->isBlob << ((t == SQL_BLOB && v.sqlsubtype != 1) || ((t == SQL_TEXT || t == SQL_VARYING) && (v.sqlsubtype & 0xff) == 1));
    }

    // Declared after h and o, so it is destroyed before them: the thread has ended before the
    // statement and transaction are released. It times execution, fetches and blob reads together.
    QueryDeadline deadline(h.db, timeoutSeconds);
    const auto failedRun = [&] {
        *error = deadline.stop() ? QStringLiteral("the query ran longer than %1 s, the time a report query may take; "
                                                  "it was cancelled").arg(timeoutSeconds)
                                 : statusText(st);
        return false;
    };
    if (isc_dsql_execute(st, &h.tr, &h.stmt, SQL_DIALECT_V6, nullptr))
        return failedRun();
    for (;;) {
        const ISC_STATUS rc = isc_dsql_fetch(st, &h.stmt, SQL_DIALECT_V6, d);
        // 100 is the code for the end of the cursor, not an error.
        if (rc == 100)
            break;
        if (rc != 0)
            return failedRun();
        // Tested after a fetch and before the row is stored: with a limit of 100, exactly 100 rows
        // pass and the 101st fails the query.
        if (maxRows > 0 && out->rows.size() >= maxRows) {
            *error = QStringLiteral("the query returns more than %1 rows, the row limit").arg(maxRows);
            out->rows.clear();
            return false;
        }
        QVector<QVariant> row(d->sqld);
        for (int i = 0; i < d->sqld; ++i)
            if (!value(h, d->sqlvar[i], &row[i], error))
                return false;
        out->rows.push_back(std::move(row));
    }
    return true;
}

} // namespace vn::da
