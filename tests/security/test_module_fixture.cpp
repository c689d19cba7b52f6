/*
 * Gives the test suites of one program a single database and a single loaded module, built by the
 * first suite and kept until the program ends. The first set-up prepares the presenter and
 * settings path, connects the database, and only then binds the module; later suites find the
 * database in place and only set the presenter again. The SQL helpers share the module's
 * connection, so they see its rows directly, while logins are driven through the real dialog.
 */
#include "test_module_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "vn/loader.h"

namespace sctest {

namespace {
std::unique_ptr<vntest::TempDatabase> g_db;
vn::RecordingPresenter g_messages;
// The settings file with the cipher key, removed with the database.
std::unique_ptr<QTemporaryDir> g_iniDir;
QStringList g_loadOrder;

// Until the module is bound the function pointer is null; an invalid connection then makes the
// query fail instead of calling through it.
QSqlDatabase connection()
{
    return teDaHeader.GetConnection ? teDaHeader.GetConnection(0, true) : QSqlDatabase();
}

// The module works on connection 0, the first of the process, so every suite
// of a test program shares one database, removed when the program ends.
class DatabaseEnvironment : public ::testing::Environment {
public:
    // Logout comes first because it may still write to the database, which is removed next.
    void TearDown() override
    {
        if (teScHeader.Logout)
            teScHeader.Logout();
        g_db.reset();
        g_iniDir.reset();
    }
};
// GoogleTest takes ownership of the environment, so it must not be deleted here.
[[maybe_unused]] auto *const g_env = ::testing::AddGlobalTestEnvironment(new DatabaseEnvironment);
} // namespace

void SecurityDb::SetUpTestSuite()
{
    vn::setPresenter(&g_messages);
    if (!g_iniDir) {
        // The module reads (and on first use writes) its cipher key here.
        g_iniDir = std::make_unique<QTemporaryDir>();
        // Must precede the bind below, so that the module finds this path from the start.
        qputenv("VANTREL_INI", g_iniDir->filePath(QStringLiteral("vantrel.ini")).toLocal8Bit());
    }
    if (g_db)
        return;
    g_db = std::make_unique<vntest::TempDatabase>();
    ASSERT_TRUE(g_db->ok()) << g_db->error().toStdString();
    ASSERT_EQ(g_db->connect(), 0);
    // Drops earlier records, so that the load order holds only what the next bind brings in.
    vn::clearBindHistory();
    ASSERT_TRUE(teScHeader.binding.bind()) << "teSecurity.so not loadable";
    for (const vn::BindRecord &r : vn::bindHistory())
        g_loadOrder << r.fileName + (r.loaded ? QString() : QStringLiteral(" (failed)"));
    ASSERT_TRUE(teScHeader.binding.missingEntries().isEmpty())
        << teScHeader.binding.missingEntries().join(QLatin1Char(',')).toStdString();
}

void SecurityDb::TearDownTestSuite()
{
    if (teScHeader.Logout)
        teScHeader.Logout();
}

void SecurityDb::SetUp()
{
    ASSERT_TRUE(g_db && g_db->ok());
    g_messages.clear();
}

vn::RecordingPresenter &SecurityDb::messages() { return g_messages; }
QStringList SecurityDb::loadOrder() { return g_loadOrder; }
vntest::TempDatabase &SecurityDb::database() { return *g_db; }

void SecurityDb::exec(const QString &sql)
{
    QSqlQuery q(connection());
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

// A failed query or an empty result fails the test and yields an invalid value, which count()
// turns into 0. A NULL column is returned without a failure.
QVariant SecurityDb::scalar(const QString &sql)
{
    QSqlQuery q(connection());
    if (!q.exec(sql) || !q.next()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    return q.value(0);
}

QStringList SecurityDb::eventsAfter(qint64 afterId)
{
    QStringList out;
    QSqlQuery q(connection());
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT EVENT FROM EVENTLOG WHERE ID > %1 ORDER BY ID").arg(afterId)));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

qint64 SecurityDb::lastEventId()
{
    // MAX over an empty table is NULL, which becomes 0 here.
    return scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM EVENTLOG")).toLongLong();
}

void SecurityDb::addUser(const QString &userId, const QString &password, const QVariant &level,
                         const QVariant &disabled)
{
    // A null variant becomes the bare word NULL: level 2 with a null disabled flag ends the
    // statement in "2, NULL)".
    auto lit = [](const QVariant &v) { return v.isNull() ? QStringLiteral("NULL") : v.toString(); };
    exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_PASSWORD, USER_LEVEL_ID, ACCOUNT_DISABLED) "
                        "VALUES ('%1', '%2', %3, %4)")
             .arg(userId, teScHeader.Encrypt(password), lit(level), lit(disabled)));
}

void SecurityDb::loginAs(const QString &userId, const QString &password)
{
    withModal(
        [&](QWidget *dlg) {
            setText(dlg, "edtUserID", userId);
            setText(dlg, "edtPassword", password);
            click(dlg, "bbLogin");
        },
        [] { ASSERT_TRUE(teScHeader.ShowLogin(0)); });
    // The assertion inside the lambda leaves only the lambda, so the session user is checked here
    // as well.
    ASSERT_EQ(teScHeader.GetSessionUserID(), userId);
}

void setText(QWidget *dlg, const char *edit, const QString &value)
{
    vntest::setText(dlg, QString::fromLatin1(edit), value);
}

void click(QWidget *dlg, const char *button)
{
    vntest::click(dlg, QString::fromLatin1(button));
}

QString text(QWidget *dlg, const char *edit)
{
    return vntest::child<QLineEdit>(dlg, QString::fromLatin1(edit))->text();
}

} // namespace sctest
