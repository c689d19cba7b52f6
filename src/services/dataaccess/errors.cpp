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
