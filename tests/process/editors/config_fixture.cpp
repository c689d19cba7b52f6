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
    if (teScHeader.Logout && !teScHeader.GetSessionUserID().isEmpty())
        teScHeader.Logout();
    EditorTest::TearDown();
}

void ConfigTest::loginAtLevel(const QString &user, int level)
{
    // The cipher key goes beside the test database, not beside the program.
    if (qEnvironmentVariableIsEmpty("VANTREL_INI"))
        qputenv("VANTREL_INI", QDir(enginetest::database().folder()).filePath(QStringLiteral("vantrel.ini")).toLocal8Bit());
    const QString password = user + QStringLiteral("Pw1");
    if (enginetest::scalar(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USER_ID = ") + vn::sqlQuote(user)) == QLatin1String("0"))
        enginetest::insertRow(QStringLiteral("USERS"),
                              {QStringLiteral("USER_ID"), QStringLiteral("USER_PASSWORD"), QStringLiteral("USER_LEVEL_ID"),
                               QStringLiteral("ACCOUNT_DISABLED")},
                              {user, teScHeader.Encrypt(password), QString::number(level), QStringLiteral("0")});
    vntest::onNextModal([&](QWidget *dlg) {
        vntest::setText(dlg, QStringLiteral("edtUserID"), user);
        vntest::setText(dlg, QStringLiteral("edtPassword"), password);
        vntest::click(dlg, QStringLiteral("bbLogin"));
    });
    ASSERT_TRUE(teScHeader.ShowLogin(0));
    ASSERT_EQ(teScHeader.GetSessionUserID(), user);
    presenter.clear();
}

QString ConfigTest::uniqueName(const QString &stem)
{
    return stem + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

void ConfigTest::exec(const QString &sql)
{
    QSqlQuery q(teDaHeader.GetConnection(0, true));
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

qint64 ConfigTest::lastEventId()
{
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
        dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        return;
    }
    b->click();
}

} // namespace configtest
