/*
 * Holds query results in memory and writes edited rows back. The constructors fill the column
 * names, a lookup by upper-case name and the rows. The typed readers go through value() to
 * column(), which turns a name into an index and checks that a current row exists. setValue() only
 * marks cells as changed; applyUpdates() later hands each marked row to applyRow(), which builds
 * UPDATE statements with the help of literal(). Failures leave their text in lastError_, and
 * showErrors_ is passed to report() to decide whether the user sees it.
 */
#include "sqldataset.h"

#include "connections.h"
#include "errors.h"
#include "lock_wait.h"
#include "vn/sql.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace vn::da {

// "select * from orders o" gives "ORDERS". Without a match the result is empty, and applyRow()
// refuses to write when the table name is empty.
QString tableOfQuery(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("\\bFROM\\s+([A-Za-z][A-Za-z0-9_$]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

QString literal(const QVariant &v)
{
    // Tested before the type, because a null variant can still carry a type such as Int and would
    // otherwise be written as a value.
    if (v.isNull() || !v.isValid())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
        return v.toString();
    case QMetaType::Double: case QMetaType::Float:
        // 17 significant digits are enough to read any double back unchanged, so 0.1 is written as
        // 0.10000000000000001. asString() uses 15 because its text is for reading, and gives 0.1.
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return vn::sqlQuote(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case QMetaType::QTime:
        return vn::sqlQuote(v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
    case QMetaType::QDateTime:
        return vn::sqlQuote(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    // Types not listed above go out as quoted text. applyRow() does not send byte arrays through
    // here; it binds them as parameters.
    default:
        return vn::sqlQuote(v.toString());
    }
}

// The query must be executed and still positioned before its first row, since the loop below
// consumes it with next(). Afterwards the set no longer needs the query.
SqlDataSet::SqlDataSet(QSqlQuery &query, bool editable, const QString &connectionName,
                       const QString &table, bool showErrors)
    : editable_(editable), showErrors_(showErrors), connection_(connectionName), table_(table)
{
    const QSqlRecord rec = query.record();
    for (int i = 0; i < rec.count(); ++i) {
        const QString n = rec.fieldName(i);
        names_ << n;
        index_.insert(n.toUpper(), i); // the first of two equal names wins
        isBlob_ << (rec.field(i).metaType().id() == QMetaType::QByteArray);
    }
    while (query.next()) {
        Row r;
        r.values.resize(rec.count());
        r.changed.fill(false, rec.count());
        for (int i = 0; i < rec.count(); ++i)
            r.values[i] = query.value(i);
        rows_.push_back(std::move(r));
    }
    // -1 when the query has no ID column. The set can still be read then; only applyRow() refuses
    // it.
    keyColumn_ = index_.value(QStringLiteral("ID"), -1);
}

// editable_, table_ and keyColumn_ keep their defaults from the class, which is what makes this
// set read-only.
SqlDataSet::SqlDataSet(const QStringList &names, const QVector<bool> &isBlob, QVector<QVector<QVariant>> rows,
                       bool showErrors)
    : names_(names), isBlob_(isBlob), showErrors_(showErrors)
{
    for (int i = 0; i < names.size(); ++i)
        if (!index_.contains(names[i].toUpper()))
            index_.insert(names[i].toUpper(), i); // the first of two equal names wins
    rows_.reserve(rows.size());
    for (QVector<QVariant> &values : rows) {
        Row r;
        // The flags must be sized before the move on the next line, which leaves values without
        // its content.
        r.changed.fill(false, values.size());
        r.values = std::move(values);
        rows_.push_back(std::move(r));
    }
}

// With no rows, eof() is true from the start, and the reason stays available through lastError().
SqlDataSet::SqlDataSet(const QString &error, bool showErrors)
    : showErrors_(showErrors), lastError_(error)
{
}

// Returns -1 for an unknown name and -2 when there is no current row, so callers must test for c <
// 0 before indexing. Only the unknown name goes to report(); reading past the end just sets
// lastError_, which is mutable so that const readers can record it.
int SqlDataSet::column(const QString &name) const
{
    const int c = index_.value(name.toUpper(), -1);
    if (c < 0) {
        lastError_ = QStringLiteral("Field '%1' not found.").arg(name);
        report(showErrors_, lastError_);
    } else if (eof()) {
        lastError_ = QStringLiteral("No current record (end of data) for field '%1'.").arg(name);
        return -2;
    }
    return c;
}

bool SqlDataSet::isNull(const QString &name) const
{
    const int c = column(name);
    // An unknown field or a missing current row counts as null too. The test on c comes first
    // because rows_[current_] is out of range at the end of the data.
    return c < 0 || rows_[current_].values[c].isNull();
}

QVariant SqlDataSet::value(const QString &name) const
{
    const int c = column(name);
    return c < 0 ? QVariant() : rows_[current_].values[c];
}

// Null, unreadable text and missing fields all give 0, so a caller that must tell them apart asks
// isNull() first. The text "12.7" fails the whole-number conversion, is parsed as 12.7 and cut to
// 12; "abc" fails both conversions.
qint64 SqlDataSet::asInteger(const QString &name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return 0;
    bool ok = false;
    qint64 n = v.toLongLong(&ok);
    if (!ok) // "12.0" or a decimal: its whole part
        n = qint64(v.toString().trimmed().toDouble(&ok));
    return ok ? n : 0;
}

QString SqlDataSet::asString(const QString &name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return v.toString();
    }
}

double SqlDataSet::asFloat(const QString &name) const
{
    const QVariant v = value(name);
    bool ok = false;
    // A null leaves ok false, so the return below yields 0.0 for it just as for text that is not a
    // number.
    const double d = v.isNull() ? 0.0 : v.toDouble(&ok);
    return ok ? d : 0.0;
}

// A plain date becomes the first moment of that day. Text has to be in ISO form, such as
// 2024-05-01T10:30:00; other text gives an invalid QDateTime.
QDateTime SqlDataSet::asDateTime(const QString &name) const
{
    const QVariant v = value(name);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (v.typeId() == QMetaType::QString)
        return QDateTime::fromString(v.toString(), Qt::ISODate);
    return v.toDateTime();
}

QByteArray SqlDataSet::asBlob(const QString &name) const
{
    const QVariant v = value(name);
    // Null and an empty binary value both come back as an empty array; isNull() tells them apart.
    return v.isNull() ? QByteArray() : v.toByteArray();
}

bool SqlDataSet::setValue(const QString &name, const QVariant &value)
{
    if (!editable_) {
        lastError_ = QStringLiteral("This data set is read-only.");
        return false;
    }
    const int c = column(name);
    if (c < 0)
        return false;
    // column() has already ruled out the end of the data, so current_ is a valid row here. Nothing
    // reaches the database until applyUpdates().
    Row &r = rows_[current_];
    r.values[c] = value;
    r.changed[c] = true;
    return true;
}

bool SqlDataSet::setNull(const QString &name)
{
    // The invalid variant ends up as the literal NULL in the UPDATE, for binary columns as well.
    return setValue(name, QVariant());
}

// Writes the changed columns of one row and returns false with lastError_ set when it refuses the
// row or a statement fails. It leaves the changed flags alone; applyUpdates() clears them on
// success.
bool SqlDataSet::applyRow(Row &row)
{
    if (keyColumn_ < 0 || table_.isEmpty()) {
        lastError_ = QStringLiteral("The data set cannot be written: its query must read one table and include its ID column.");
        return false;
    }
    bool idOk = false;
    const qint64 id = row.values[keyColumn_].toLongLong(&idOk);
    // The ID is the only condition in the WHERE clause, so an edited or non-numeric one could
    // address a different row or none.
    if (!idOk || row.changed[keyColumn_]) {
        lastError_ = QStringLiteral("The ID of a row cannot be changed.");
        return false;
    }
    // The false keeps Qt from opening a closed connection here, so the check below sees its real
    // state.
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen()) {
        lastError_ = QStringLiteral("The database is not connected.");
        return false;
    }
    // Values as literals in one statement; binary values as bound
    // parameters, one statement each, all in one transaction.
    QStringList sets;
    QVector<int> blobs;
    for (int c = 0; c < row.values.size(); ++c) {
        if (!row.changed[c])
            continue;
        const QVariant &v = row.values[c];
        // Text assigned to a binary column is bound too, because isBlob_ counts as well as the
        // value's type. A null needs no parameter and joins the literals.
        if (!v.isNull() && (v.typeId() == QMetaType::QByteArray || isBlob_[c]))
            blobs << c;
        else
            sets << names_[c] + QStringLiteral(" = ") + literal(v);
    }
    const QString where = QStringLiteral(" WHERE ID = ") + vn::sqlInt(id);
    // Inside a caller's transaction the row's statements join it, and the
    // caller commits or rolls back; otherwise they get one of their own.
    const Connection *conn = Connections::instance().byName(connection_);
    const bool own = !(conn && conn->inTransaction);
    if (own && !db.transaction()) {
        lastError_ = errorText(db.lastError());
        return false;
    }
    bool ok = true;
    int affected = -1;
    QSqlError failure;
    // With QTY set to 3 and PAID to true in row 7 of ORDERS, this runs UPDATE ORDERS SET QTY = 3,
    // PAID = 1 WHERE ID = 7. The step is skipped when only binary columns changed, since an empty
    // SET list is not valid SQL.
    if (!sets.isEmpty()) {
        QSqlQuery q(db);
        const StatementInProgress running(db.driver());
        ok = q.exec(QStringLiteral("UPDATE ") + table_ + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + where);
        if (ok)
            affected = q.numRowsAffected();
        else
            failure = q.lastError();
    }
    for (int c : blobs) {
        if (!ok)
            break;
        QSqlQuery b(db);
        ok = b.prepare(QStringLiteral("UPDATE ") + table_ + QStringLiteral(" SET ") + names_[c] + QStringLiteral(" = ?") + where);
        if (ok) {
            b.addBindValue(row.values[c].toByteArray());
            const StatementInProgress running(db.driver());
            ok = b.exec();
            if (ok)
                affected = b.numRowsAffected();
        }
        if (!ok)
            failure = b.lastError();
    }
    // The statements ran but matched no row, so another user may have deleted it. Turning ok to
    // false here also makes the block below roll back instead of commit.
    if (ok && affected == 0) {
        ok = false;
        lastError_ = QStringLiteral("Row %1 of %2 no longer exists.").arg(id).arg(table_);
    } else if (!ok) {
        lastError_ = errorText(failure);
    }
    if (own) {
        if (ok)
            ok = db.commit();
        // Reached after a failed commit as well, so a transaction started here does not stay open.
        if (!ok)
            db.rollback();
    }
    return ok;
}

// Returns the number of rows that failed. A failure does not stop the loop, and since a failed row
// keeps its flags, the next call tries it again while rows already written are skipped.
int SqlDataSet::applyUpdates()
{
    if (!editable_) {
        lastError_ = QStringLiteral("This data set is read-only.");
        return 0;
    }
    int failed = 0;
    QStringList errors;
    for (Row &r : rows_) {
        if (!r.changed.contains(true))
            continue;
        if (applyRow(r))
            r.changed.fill(false);
        else {
            ++failed;
            errors << lastError_;
        }
    }
    if (failed) {
        // Ten rows refused for the same reason give one line in the message, not ten.
        errors.removeDuplicates();
        report(showErrors_, errors.join(QLatin1Char('\n')));
    }
    return failed;
}

} // namespace vn::da
