/*
 * Writes rows to EVENTLOG, counts them and deletes them by age, by number, by date range or all at
 * once. Text columns are first fitted to the widths that the database metadata gives. The purges
 * with a user message log one event before deleting and another after success, while the automatic
 * purge logs only an unusable setting. Deletions go through db::deleteRows, whose negative result
 * means failure.
 */
#include "events.h"

#include "module.h"
#include "data/service_calls.h"
#include "logic/event_text.h"
#include "logic/purge_rules.h"
#include "vn/sql.h"

#include <QHash>
#include <QHostInfo>
#include <QSqlDatabase>

namespace sc {

namespace {
const QString kTable = QStringLiteral("EVENTLOG");

// The character length of an EVENTLOG text column, read from the database's
// metadata once per database; 0 when it cannot be read.
int columnChars(const QString &column)
{
    // The key includes host and database, so a connection to another database gets its own widths.
    static QHash<QString, int> known;   // "<database>|<column>"
    const QSqlDatabase c = db::connection();
    const QString key = c.hostName() + QLatin1Char(':') + c.databaseName() + QLatin1Char('|') + column;
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    // RDB$RELATION_FIELDS only names the column's domain; the length is in that domain's
    // RDB$FIELDS row, hence the join. The metadata names are compared as literals, so the column
    // must be given in the case in which it is stored.
    auto ds = db::query(QStringLiteral("SELECT F.RDB$CHARACTER_LENGTH AS N FROM RDB$RELATION_FIELDS R "
                                       "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                                       "WHERE R.RDB$RELATION_NAME = ")
                        + vn::sqlQuote(kTable) + QStringLiteral(" AND R.RDB$FIELD_NAME = ") + vn::sqlQuote(column));
    const int n = ds && !ds->eof() && !ds->isNull(QStringLiteral("N")) ? int(ds->asInteger(QStringLiteral("N"))) : 0;
    // A failed query is not remembered, so the next call tries again. A query that ran but found
    // no length is remembered as 0.
    if (ds)
        known.insert(key, n);
    return n;
}

QString fitColumn(const QString &text, const QString &column)
{
    return fitText(text, columnChars(column));
}
} // namespace

bool newEvent(const QString &text, const QString &module, int eventType)
{
    const QString host = QHostInfo::localHostName();
    // Fields and values pair up by position, so both lists must change together. Only exactly one
    // inserted row counts as success; the -1 of a missing library gives false.
    return db::insert(kTable,
                      {QStringLiteral("EVENT"), QStringLiteral("MODULE"), QStringLiteral("EVENT_TYPE"),
                       QStringLiteral("USER_ID"), QStringLiteral("COMPUTER")},
                      {fitColumn(text, QStringLiteral("EVENT")), fitColumn(module, QStringLiteral("MODULE")),
                       QString::number(eventType), session().userId, fitColumn(host, QStringLiteral("COMPUTER"))})
        == 1;
}

bool securityEvent(const QString &text, int eventType)
{
    return newEvent(text, securityModuleName(), eventType);
}

qint64 eventCount()
{
    // The running total is used only while its trigger is active, since otherwise EVENTLOG_COUNT
    // may lag behind the table. A null inactive flag counts as active. If this check fails with
    // -1, the slower but exact COUNT(*) is used. Deltas of 100, 1 and -3 would give 98, and no
    // rows at all give 0.
    const bool kept = db::countRows(QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = "
                                                   "'EVENTLOG_COUNT_KEEP' AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0"))
                      == 1;
    auto ds = db::query(kept ? QStringLiteral("SELECT COALESCE(SUM(DELTA), 0) AS N FROM EVENTLOG_COUNT")
                             : QStringLiteral("SELECT COUNT(*) AS N FROM EVENTLOG"));
    if (!ds || ds->eof())
        return -1;
    return ds->asInteger(QStringLiteral("N"));
}

int runAutomaticPurge(const QDate &today)
{
    const QString stored = db::setting(QString::fromLatin1(kExpirySetting));
    const ExpirySetting s = parseExpiryMonths(stored);
    if (s.kind == ExpirySetting::Invalid) {
        // The stored text is cut to 60 characters so that a long bad value cannot crowd out the
        // message.
        securityEvent(QStringLiteral("Event Log auto-purge setting \"%1\" is not a whole number of months; "
                                     "no automatic purge.")
                          .arg(stored.left(60)),
                      3);
        return 0;
    }
    if (s.kind == ExpirySetting::NoPurge)
        return 0;
    const QDate cutoff = expiryCutoff(today, s.months);
    if (!cutoff.isValid())
        return 0;   // further back than the calendar: nothing can be that old
    // A failed delete (-1) becomes 0, so the caller sees it the same way as a purge that found
    // nothing old enough.
    return std::max(0, db::deleteRows(kTable, expiryCondition(cutoff)));
}

int purgeAllEvents()
{
    // Written before the delete, so this row is removed with the rest and is part of n: 10 earlier
    // events give 11. The closing event comes afterwards and stays in the log.
    securityEvent(QStringLiteral("Purging all records from Event Log."));
    // Through DeleteRecords with no condition: it reports the rows removed.
    const int n = db::deleteRows(kTable, QString());
    // On failure no closing event is written, so a start event without one shows a purge that did
    // not finish.
    if (n < 0)
        return -1;
    const QString done = QStringLiteral("%1 records purged from Event Log.").arg(n);
    securityEvent(done);
    showMsg(done, vn::mkInformation);
    return n;
}

int purgeFirstEvents(const QString &numberText)
{
    // Parsing comes before any logging or deletion, so rejected input leaves the table untouched.
    const auto count = parseFirstRecordCount(numberText);
    if (!count) {
        showMsg(QStringLiteral("Number of first records to be purged cannot be blank or zero!"), vn::mkWarning);
        return -1;
    }
    securityEvent(QStringLiteral("Purging first %1 records from Event Log.").arg(numberText));
    auto ds = db::query(QStringLiteral("SELECT MIN(ID) AS MIN_ID FROM EVENTLOG"));
    // MIN over an empty table still returns one row, holding null, so eof() alone would not catch
    // that case.
    if (!ds || ds->eof() || ds->isNull(QStringLiteral("MIN_ID")))
        return -1;
    const qint64 smallest = ds->asInteger(QStringLiteral("MIN_ID"));
    const int n = db::deleteRows(kTable, firstRecordsCondition(smallest, *count));
    if (n < 0)
        return -1;
    // Reports the rows really removed, which can differ from the number asked for in the start
    // event.
    const QString done = QStringLiteral("First %1 records purged from Event Log.").arg(n);
    securityEvent(done);
    showMsg(done, vn::mkInformation);
    return n;
}

int purgeEventsByDates(const QDate &from, const QDate &to)
{
    // Equal dates pass; only a reversed range is refused, before anything is logged.
    if (to < from) {
        showMsg(QStringLiteral("Date From must be earlier than Date To!"), vn::mkWarning);
        return -1;
    }
    const QString f = purgeDateText(from), t = purgeDateText(to);
    securityEvent(QStringLiteral("Purging records from %1 to %2 fom Event Log.").arg(f, t));
    const int n = db::deleteRows(kTable, dateRangeCondition(from, to));
    if (n < 0)
        return -1;
    // The first arg fills %1, leaving %2 and %3 for the pair: with n = 5 the text becomes "5
    // records from %2 to %3" before the dates go in.
    const QString done = QStringLiteral("%1 records from %2 to %3 purged from Event Log.").arg(n).arg(f, t);
    securityEvent(done);
    showMsg(done, vn::mkInformation);
    return n;
}

} // namespace sc
