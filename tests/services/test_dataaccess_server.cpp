// The data access contract against a Firebird server on loopback (started by
// scripts/fbserver.sh, as test.sh does). Without the server these tests fail.
#include "bind/teDaHeader.h"
#include "dbcreate.h"
#include "fbdb.h"
#include "vn/dataset.h"
#include "vn/loader.h"
#include "vn/messages.h"
#include "vn/sql.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ServerDataAccess : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new vntest::ServerInfo(vntest::fbServer());
        if (!server->ok)
            return;
        const QString file = QStringLiteral("da_%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128));
        target.location = server->location(file);
        target.user = server->user;
        target.password = server->password;
        created = vn::dbinit::createDatabase(target, vntest::sqlDir(), &createError);
        filePath = QDir(server->dataDir).filePath(file);
    }
    static void TearDownTestSuite()
    {
        if (handle >= 0)
            teDaHeader.DisconnectDB(handle, false);
        handle = -1;
        QFile::remove(filePath);
        delete server;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->ok) << server->error.toStdString();
        ASSERT_TRUE(created) << "creating a database on the server failed: " << createError.toStdString();
        if (!teDaHeader.binding.loaded())
            teDaHeader.binding.bind();
        ASSERT_NE(teDaHeader.ConnectDB, nullptr);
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
    static vn::dbinit::Target target;
    static bool created;
    static QString createError, filePath;
    static int handle;
    vn::RecordingPresenter messages;
    vn::ScopedPresenter scoped{&messages};
};
vntest::ServerInfo *ServerDataAccess::server = nullptr;
vn::dbinit::Target ServerDataAccess::target;
bool ServerDataAccess::created = false;
QString ServerDataAccess::createError, ServerDataAccess::filePath;
int ServerDataAccess::handle = -1;

TEST_F(ServerDataAccess, InsertsQueriesAndKeyedIdsThroughTheServer)
{
    EXPECT_TRUE(teDaHeader.IsConnected(handle));
    EXPECT_EQ(teDaHeader.QueryIfRecordExists(handle, "SELECT ID FROM FEATURE WHERE FEATURE_CODE = 'PROCESS'", true), 1);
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

TEST_F(ServerDataAccess, TheToolCreatesADemoDatabaseOnTheServer)
{
    QProcess p;
    const QString file = QStringLiteral("tool_%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128));
    const QString location = server->location(file);
    p.start(QDir(vn::programFolder()).filePath("vantrel-dbinit"),
            {location, "--user", server->user, "--password", server->password, "--demo"});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const int h = teDaHeader.ConnectDB(location, server->user, server->password, 0, true);
    ASSERT_GE(h, 0);
    EXPECT_EQ(teDaHeader.QueryIfRecordExists(h, "SELECT ID FROM EQUIPMENT_CATEGORY", true), 2);
    teDaHeader.DisconnectDB(h, true);
    QFile::remove(QDir(server->dataDir).filePath(file));
}

} // namespace
