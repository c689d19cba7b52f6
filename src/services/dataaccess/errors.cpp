/*
 * Turns Qt SQL errors into text for a user, and sends failures to the log and, on request, to a
 * message box. The overload that takes a QSqlError goes through errorText() and then the text
 * overload, so both leave the same kind of log line.
 */
#include "errors.h"

#include "vn/messages.h"

#include <QDebug>

namespace vn::da {

const QString kConnectionLost = QStringLiteral("connection to the database lost");

bool mayBeLost(const QSqlError &e)
{
    // The native code is text, so it is compared as a string; an error that is not valid never
    // counts as a lost connection.
    return e.isValid() && e.nativeErrorCode() == QStringLiteral("-902");
}

QString errorText(const QSqlError &e)
{
    QString db = e.databaseText().trimmed();
    const QString drv = e.driverText().trimmed();
    if (db.isEmpty())
        return drv.isEmpty() ? QStringLiteral("Unknown database error.") : drv;
    // A row another connection held past the lock timeout, or changed after
    // this transaction began: say so in words, then the database's own text.
    if (db.contains(QLatin1String("update conflicts with concurrent update"), Qt::CaseInsensitive)
        || db.contains(QLatin1String("lock time-out on wait transaction"), Qt::CaseInsensitive))
        return QStringLiteral("Another workstation is changing the same data, or has just changed it, so nothing "
                              "was changed here (a row in use is waited for LOCK_TIMEOUT seconds, section "
                              "[DATABASE] of the settings file). Try again.\n")
               + db;
    return db;
}

void report(bool show, const QString &text)
{
    qWarning().noquote() << "teDataAccess:" << text;
    if (show)
        vn::showMessage(text, vn::mkError, vn::mbOK);
}

void report(bool show, const QSqlError &e)
{
    report(show, errorText(e));
}

} // namespace vn::da
