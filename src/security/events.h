#pragma once
// The event log: recording events, the automatic purge run at login and the
// three purges of the purge dialog. No windows here.
#include <QDate>
#include <QString>

namespace sc {

// Adds one EVENTLOG row with the session's user and the host name; true when
// exactly one row was added. Shows nothing of its own.
bool newEvent(const QString &text, const QString &module, int eventType);
// newEvent with the security module's own Module text.
bool securityEvent(const QString &text, int eventType = 1);

// The automatic purge: rows older than EVENTLOG_RECORDS_EXPIRY_MONTHS months.
// Returns the number of rows deleted (0 when nothing was to be purged). A
// stored value that is not a usable number of months purges nothing and is
// recorded as a failure event, never raised.
int runAutomaticPurge(const QDate &today = QDate::currentDate());

// The number of EVENTLOG rows, read from EVENTLOG_COUNT, which a trigger
// keeps for every writer: a lookup in a small table instead of a pass over
// the log. A database without that trigger (or with it switched off) is
// counted with COUNT(*). -1 when the database does not answer.
qint64 eventCount();

inline constexpr const char *kExpirySetting = "EVENTLOG_RECORDS_EXPIRY_MONTHS";

// The purges of the purge dialog. Each records its events and shows its
// result as information; each returns the number of rows deleted, or -1 when
// the input was refused (after its warning) or the delete failed.
int purgeAllEvents();
int purgeFirstEvents(const QString &numberText);
int purgeEventsByDates(const QDate &from, const QDate &to);

} // namespace sc
