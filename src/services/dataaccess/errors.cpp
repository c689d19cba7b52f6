#include "errors.h"

#include "vn/messages.h"

#include <QDebug>

namespace vn::da {

QString errorText(const QSqlError &e)
{
    QString db = e.databaseText().trimmed();
    const QString drv = e.driverText().trimmed();
    if (db.isEmpty())
        return drv.isEmpty() ? QStringLiteral("Unknown database error.") : drv;
    // A row another connection holds and did not release within the lock
    // timeout: say so in words, then the database's own text.
    if (db.contains(QLatin1String("lock time-out on wait transaction"), Qt::CaseInsensitive))
        return QStringLiteral("Another workstation is changing the same data and did not finish within the lock "
                              "timeout (LOCK_TIMEOUT in section [DATABASE] of the settings file); nothing was "
                              "changed. Try again.\n")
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
