#pragma once
// Date and number rules of the event log purges, free of database and windows.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace sc {

// How the stored EVENTLOG_RECORDS_EXPIRY_MONTHS is read by the automatic purge.
struct ExpirySetting {
    enum Kind { NoPurge, Purge, Invalid } kind = NoPurge;
    int months = 0;   // for Purge
};
// "-1" and a missing (empty) setting: no purge. A whole number of 0 or more:
// purge. Anything else (not a whole number, other negatives, which would put
// the cut-off in the future and empty the log): Invalid, which purges nothing.
ExpirySetting parseExpiryMonths(const QString &stored);

// The day before which rows are purged: today moved back by m calendar months;
// a day beyond the target month's length becomes its last day. Null when the
// result lies outside the calendar.
QDate expiryCutoff(const QDate &today, int months);

// "yyyy-mm-dd", the literal form the database compares timestamps with.
QString sqlDateText(const QDate &d);
// "yyyy.mm.dd", how the purge dialog writes dates in its events.
QString purgeDateText(const QDate &d);

// Condition of the automatic purge: rows created before the cut-off day.
QString expiryCondition(const QDate &cutoff);
// Condition of the purge by dates: every row created on any day from `from`
// to `to`, both whole days included.
QString dateRangeCondition(const QDate &from, const QDate &to);
// Condition of the purge of the first records: IDs below smallest + count.
QString firstRecordsCondition(qint64 smallestId, qint64 count);

// The number box text of the purge of the first records: a whole number above
// zero, or nothing (empty, zero, or too large to be a count).
std::optional<qint64> parseFirstRecordCount(const QString &text);

} // namespace sc
