// The data access contract against a Firebird server on loopback (started by
// scripts/fbserver.sh, as test.sh does). Without the server these tests fail.
#include "bind/teDaHeader.h"
#include "cmdline_watch.h"
#include "dbcreate.h"
#include "fbdb.h"
#include "vn/dataset.h"
#include "vn/loader.h"
#include "vn/messages.h"
#include "vn/sql.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The static members are filled once for the suite and shared by its tests, so rows that one test
// inserts are still there for the next. A test therefore finds its own rows by the id or name it
// has just used, not by counting a whole table.
class ServerDataAccess : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without a server the function returns with handle still -1 and iniDir still null. SetUp
        // then fails the test with server->error, and TearDownTestSuite can run as it stands,
        // since deleting a null pointer does nothing.
        server = new vntest::ServerInfo(vntest::fbServer());
        if (!server->ok)
            return;
        // A short lock timeout for this process, read with its first
        // connection.
        iniDir = new QTemporaryDir;
        QFile ini(iniDir->filePath(QStringLiteral("vantrel.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[DATABASE]\nLOCK_TIMEOUT=2\n");
        ini.close();
        // Must come before createDatabase and ConnectDB. The settings are read with the first
        // connection, so a later change would miss it and the lock test would not find its timeout
        // of 2.
        qputenv("VANTREL_INI", ini.fileName().toLocal8Bit());
        // Id128 gives 32 hex digits without braces or hyphens. The random part keeps a file left
        // by an aborted run from colliding with this one.
        const QString file = QStringLiteral("da_%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128));
        target.location = server->location(file);
        target.user = server->user;
        target.password = server->password;
        // The result is stored, not asserted, so that SetUp can report createError in the tests
        // themselves.
        created = vn::dbinit::createDatabase(target, vntest::sqlDir(), &createError);
        // The same file under its second name: target.location is what clients connect to,
        // filePath is the path on disk used to remove it.
        filePath = QDir(server->dataDir).filePath(file);
    }
    static void TearDownTestSuite()
    {
        // Disconnects first, so that this connection no longer uses the file when it is removed.
        if (handle >= 0)
            teDaHeader.DisconnectDB(handle, false);
        handle = -1;
        QFile::remove(filePath);
        delete server;
        delete iniDir;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->ok) << server->error.toStdString();
        ASSERT_TRUE(created) << "creating a database on the server failed: " << createError.toStdString();
        // The functions of teDaHeader are pointers filled by bind(), hence the null check before
        // the first call through one.
        if (!teDaHeader.binding.loaded())
            teDaHeader.binding.bind();
        ASSERT_NE(teDaHeader.ConnectDB, nullptr);
        // A failed connect leaves handle negative, so the SetUp of the next test tries again.
        if (handle < 0)
            handle = teDaHeader.ConnectDB(target.location, target.user, target.password, 0, true);
        ASSERT_GE(handle, 0) << messages.texts().join('\n').toStdString();
    }
    QStringList errors() const
    {
        QStringList out;
        for (const auto &e : messages.entries())
            if (e.kind == vn::mkError)
                out << e.text;
        return out;
    }

    static vntest::ServerInfo *server;
    static QTemporaryDir *iniDir;
    static vn::dbinit::Target target;
    static bool created;
    static QString createError, filePath;
    static int handle;
    // gtest builds a new fixture object for each test, so the recorded messages start out empty.
    // Members are destroyed in reverse order: scoped has to stay declared after messages, or it
    // would outlive the recorder it points to.
    vn::RecordingPresenter messages;
    vn::ScopedPresenter scoped{&messages};
};
vntest::ServerInfo *ServerDataAccess::server = nullptr;
QTemporaryDir *ServerDataAccess::iniDir = nullptr;
vn::dbinit::Target ServerDataAccess::target;
bool ServerDataAccess::created = false;
QString ServerDataAccess::createError, ServerDataAccess::filePath;
int ServerDataAccess::handle = -1;

TEST_F(ServerDataAccess, InsertsQueriesAndKeyedIdsThroughTheServer)
{
    EXPECT_TRUE(teDaHeader.IsConnected(handle));
    EXPECT_EQ(teDaHeader.QueryIfRecordExists(handle, "SELECT ID FROM FEATURE WHERE FEATURE_CODE = 'PROCESS'", true), 1);
    // The quote would end a literal that the text was pasted into. Passed as a value to
    // InsertRecord it must come back unchanged, and sqlQuote must turn it into a condition that
    // matches this one row.
    const QString hostile = "Server'; DELETE FROM CUSTOMER; --";
    ASSERT_EQ(teDaHeader.InsertRecord(handle, "CUSTOMER", {"COMPANY_NAME", "CREDIT_LIMIT"}, {hostile, "99.95"}, true), 1);
    const qint64 id = teDaHeader.GetLastInsertID(handle);
    ASSERT_GT(id, 0);
    vn::DataSet *raw = nullptr;
    teDaHeader.QueryRecords(handle, QString("SELECT COMPANY_NAME, CREDIT_LIMIT FROM CUSTOMER WHERE ID = %1").arg(id), &raw, true);
    std::unique_ptr<vn::DataSet> ds(raw);
    ASSERT_TRUE(ds && !ds->eof());
    EXPECT_EQ(ds->asString("COMPANY_NAME"), hostile);
    EXPECT_DOUBLE_EQ(ds->asFloat("CREDIT_LIMIT"), 99.95);
    EXPECT_EQ(teDaHeader.QueryIfRecordExists(handle, "SELECT ID FROM CUSTOMER WHERE COMPANY_NAME = " + vn::sqlQuote(hostile), true), 1);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(ServerDataAccess, BlobRoundTripAndSettings)
{
    ASSERT_EQ(teDaHeader.InsertRecord(handle, "TEST_SETUP", {"NAME"}, {"Server Setup"}, true), 1);
    const qint64 id = teDaHeader.GetLastInsertID(handle);
    // The pattern runs from 255 down to 0 and starts again at index 256, so zero bytes and bytes
    // above 127 both occur. At 70000 bytes the value is also longer than a 16-bit length can
    // express (65535).
    QByteArray diagram(70000, '\0');
    for (int i = 0; i < diagram.size(); ++i)
        diagram[i] = char(255 - i % 256);
    const QString sql = QString("SELECT ID, DIAGRAM FROM TEST_SETUP WHERE ID = %1").arg(id);
    vn::DataSet *raw = nullptr;
    teDaHeader.QueryRecordsEx(handle, sql, &raw, true);
    std::unique_ptr<vn::DataSet> edit(raw);
    ASSERT_TRUE(edit && !edit->eof());
    ASSERT_TRUE(edit->setValue("DIAGRAM", diagram));
    EXPECT_EQ(edit->applyUpdates(), 0) << edit->lastError().toStdString();
    // Read again with a new query, because the edited set would show the new value even if nothing
    // had reached the database. Reusing raw loses nothing, as edit already owns the first set.
    teDaHeader.QueryRecords(handle, sql, &raw, true);
    std::unique_ptr<vn::DataSet> back(raw);
    ASSERT_TRUE(back && !back->eof());
    EXPECT_EQ(back->asBlob("DIAGRAM"), diagram);

    EXPECT_EQ(teDaHeader.SetSettingValue(handle, "EVENTLOG_RECORDS_EXPIRY_MONTHS", "6", true), 0);
    QString v;
    teDaHeader.GetSettingValue(handle, "EVENTLOG_RECORDS_EXPIRY_MONTHS", true, &v);
    EXPECT_EQ(v, "6");
}

TEST_F(ServerDataAccess, WrongCredentialsAndMissingDatabasesAreRefusedWithTheServersText)
{
    messages.clear();
    EXPECT_LT(teDaHeader.ConnectDB(target.location, target.user, "not-the-password", 0, true), 0);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].contains("password", Qt::CaseInsensitive)) << errors()[0].toStdString();

    messages.clear();
    EXPECT_LT(teDaHeader.ConnectDB(server->location("no_such_database.fdb"), target.user, target.password, 0, true), 0);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].contains("no_such_database.fdb")) << errors()[0].toStdString();
    // Two refused connections must leave the suite's own connection usable.
    EXPECT_TRUE(teDaHeader.IsConnected(handle));
}

TEST_F(ServerDataAccess, CreatingOverAnExistingServerDatabaseIsRefused)
{
    QString error;
    EXPECT_TRUE(vn::dbinit::databaseExists(target));
    EXPECT_FALSE(vn::dbinit::createDatabase(target, vntest::sqlDir(), &error));
    EXPECT_TRUE(error.contains("already exists")) << error.toStdString();
    // Still the same database with its rows.
    EXPECT_EQ(teDaHeader.QueryIfRecordExists(handle, "SELECT ID FROM USER_LEVEL WHERE NAME = 'Administrator'", true), 1);
}

// The server's password reaches the tool in ISC_PASSWORD, never on its
// command line.
TEST_F(ServerDataAccess, TheToolCreatesADemoDatabaseOnTheServer)
{
    QProcess p;
    const QString file = QStringLiteral("tool_%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128));
    const QString location = server->location(file);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_USER", server->user);
    env.insert("ISC_PASSWORD", server->password);
    p.setProcessEnvironment(env);
    // Created before the tool starts, so that the command line can be observed from the beginning.
    vntest::CmdlineWatch watch({server->password}, {QStringLiteral("vantrel-dbinit")});
    p.start(QDir(vn::programFolder()).filePath("vantrel-dbinit"), {location, "--demo"});
    ASSERT_TRUE(p.waitForFinished(120000));
    watch.stop();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Guards the next check: an empty leaks() would prove nothing if the watch had missed the
    // process.
    EXPECT_EQ(watch.seen(), QStringList{QStringLiteral("vantrel-dbinit")});
    EXPECT_TRUE(watch.leaks().isEmpty()) << watch.leaks().join('\n').toStdString();
    const int h = teDaHeader.ConnectDB(location, server->user, server->password, 0, true);
    ASSERT_GE(h, 0);
    // The result is a row count, not a flag: the demo has two equipment categories.
    EXPECT_EQ(teDaHeader.QueryIfRecordExists(h, "SELECT ID FROM EQUIPMENT_CATEGORY", true), 2);
    teDaHeader.DisconnectDB(h, true);
    QFile::remove(QDir(server->dataDir).filePath(file));
}

// Two connections: one holds a row in an open transaction, the other's
// update of it gives up after the lock timeout of the settings file with a
// message that says what happened, instead of waiting for ever. Every
// transaction the library starts carries that timeout.
TEST_F(ServerDataAccess, ARowHeldByAnotherConnectionTimesOutWithAClearMessage)
{
    ASSERT_EQ(teDaHeader.InsertRecord(handle, "CUSTOMER", {"COMPANY_NAME"}, {"Held Row Ltd"}, true), 1);
    const qint64 id = teDaHeader.GetLastInsertID(handle);
    const QString timeoutOfThisTransaction =
        "SELECT MON$LOCK_TIMEOUT FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION";
    auto lockTimeout = [&] {
        vn::DataSet *raw = nullptr;
        teDaHeader.QueryRecords(handle, timeoutOfThisTransaction, &raw, true);
        std::unique_ptr<vn::DataSet> ds(raw);
        // -100 stands for a failed query. It cannot be mistaken for a real setting, since Firebird
        // reports -1 for an endless wait and 0 for no wait.
        return ds && !ds->eof() ? ds->asInteger("MON$LOCK_TIMEOUT") : -100;
    };
    EXPECT_EQ(lockTimeout(), 2);
    // The timeout is read twice, first in the transaction the library opens for a query by itself,
    // then in one started explicitly.
    ASSERT_TRUE(teDaHeader.StartTransaction(handle, true));
    EXPECT_EQ(lockTimeout(), 2);
    teDaHeader.RollbackTransaction(handle);

    // The holder uses Qt's driver directly. The inner block ends the life of holder and hold
    // before removeDatabase, which Qt requires to be called with no connection object or query
    // left.
    const QString name = QStringLiteral("holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase("QIBASE", name);
        holder.setDatabaseName(target.location);
        holder.setUserName(target.user);
        holder.setPassword(target.password);
        ASSERT_TRUE(holder.open()) << holder.lastError().text().toStdString();
        ASSERT_TRUE(holder.transaction());
        QSqlQuery hold(holder);
        // Left uncommitted, this update keeps the row locked until the rollback further down.
        ASSERT_TRUE(hold.exec(QString("UPDATE CUSTOMER SET REMARK = 'held' WHERE ID = %1").arg(id)));

        messages.clear();
        QElapsedTimer waited;
        waited.start();
        // A negative result means failure, while the retry after the rollback returns 1, the
        // number of rows changed. With a timeout of 2 seconds the wait is about 2000 ms, and the
        // limits of 1000 and 30000 leave room for a slow machine.
        EXPECT_LT(teDaHeader.UpdateRecords(handle, QString("UPDATE CUSTOMER SET REMARK = 'second' WHERE ID = %1").arg(id), true), 0);
        EXPECT_GE(waited.elapsed(), 1000);   // it did wait, about the timeout
        EXPECT_LT(waited.elapsed(), 30000);
        ASSERT_EQ(errors().size(), 1);
        EXPECT_TRUE(errors()[0].startsWith("Another workstation is changing the same data")) << errors()[0].toStdString();
        EXPECT_TRUE(errors()[0].contains("concurrent update")) << errors()[0].toStdString();   // the server's text

        // Released, the same update goes through.
        holder.rollback();
        messages.clear();
        EXPECT_EQ(teDaHeader.UpdateRecords(handle, QString("UPDATE CUSTOMER SET REMARK = 'second' WHERE ID = %1").arg(id), true), 1);
        EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace
