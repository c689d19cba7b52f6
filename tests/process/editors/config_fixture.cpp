/*
 * Ties the editor tests to the engine tests' database: the base set-up installs chooser and
 * presenter, then the database is checked. The data outlives a test, so the helpers make fresh
 * names and read the event log from a remembered ID onwards.
 */
#include "config_fixture.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include "bind/teDaHeader.h"
#include "bind/teScHeader.h"
#include "modal.h"
#include "vn/sql.h"

namespace configtest {

void ConfigTest::SetUp()
{
    EditorTest::SetUp();
    ASSERT_TRUE(enginetest::database().ok());
}

void ConfigTest::TearDown()
{
    // Logs out while the test's presenter is still installed.
    enginetest::logout();
    EditorTest::TearDown();
}

void ConfigTest::loginAtLevel(const QString &user, int level)
{
    enginetest::loginAtLevel(user, level);
    presenter.clear();
}

QString ConfigTest::uniqueName(const QString &stem)
{
    // Eight hex digits of a random UUID follow the stem, as in "Cat 1f3a9c02".
    return stem + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

void ConfigTest::exec(const QString &sql)
{
    QSqlQuery q(teDaHeader.GetConnection(0, true));
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

qint64 ConfigTest::lastEventId()
{
    // An empty log gives 0, which lies before the first row.
    return enginetest::scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM EVENTLOG")).toLongLong();
}

QStringList ConfigTest::eventsAfter(qint64 afterId)
{
    QStringList out;
    for (const QStringList &r : enginetest::rows(
             QStringLiteral("SELECT EVENT_TYPE, MODULE, EVENT FROM EVENTLOG WHERE ID > %1 ORDER BY ID").arg(afterId)))
        out << r[0] + QLatin1Char(' ') + r[1] + QStringLiteral(": ") + r[2];
    return out;
}

void clickIfEnabled(QWidget *dlg, const char *button)
{
    auto *b = dlg->findChild<QPushButton *>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    if (!b->isEnabled()) {
        ADD_FAILURE() << button << " is disabled";
        // Cancelling ends the modal dialog, which would otherwise keep the test waiting.
        dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        return;
    }
    b->click();
}

} // namespace configtest
