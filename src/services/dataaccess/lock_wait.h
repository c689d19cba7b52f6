#pragma once
// Waits for rows that other connections hold: every transaction of the
// process gets the lock timeout of the settings file, and a statement that
// is waiting when the program is asked to end (SIGINT, SIGTERM) is
// cancelled at once instead of when the row is released.
#include <QSqlDatabase>
#include <QSqlDriver>

namespace vn::da {

// Once per process, before the first connection opens: puts the
// transaction library (libvnfbtransactions.so) in front of the Firebird
// client, sets its lock timeout from the settings file and starts the
// watcher that cancels waits on termination.
void prepareLockWaits();

// Keeps (or forgets) the attachment of an open connection, so that a
// termination cancels what it is waiting for.
void watchAttachment(int handle, const QSqlDatabase &db);
void forgetAttachment(int handle);

// Marks a statement of the connection as running for its lifetime: only a
// running statement is cancelled (a cancel with nothing running would hit
// the connection's next statement, such as the record of the interruption).
class StatementInProgress {
public:
    explicit StatementInProgress(const QSqlDriver *driver);
    ~StatementInProgress();
    StatementInProgress(const StatementInProgress &) = delete;
    StatementInProgress &operator=(const StatementInProgress &) = delete;

private:
    int slot_ = -1;
};

} // namespace vn::da
