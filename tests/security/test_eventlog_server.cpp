// The row count of EVENTLOG that the database keeps, with several
// workstations writing at once: separate processes (event_writer) record
// events through teSecurity against a Firebird server on loopback (started by
// scripts/fbserver.sh, as test.sh does). Without the server these tests fail.
#include "fbdb.h"
#include "vn/loader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class EventCountServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new vntest::ServerInfo(vntest::fbServer());
        database = new vntest::ServerDatabase(*server, QStringLiteral("evcount"));
    }
    static void TearDownTestSuite()
    {
        for (const char *name : {"evcount_check", "evcount_holder"}) {
            QSqlDatabase::database(QString::fromLatin1(name), false).close();
            QSqlDatabase::removeDatabase(QString::fromLatin1(name));
        }
        delete database;
        delete server;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->ok) << server->error.toStdString();
        ASSERT_TRUE(database->ok()) << "creating a database on the server failed: " << database->error().toStdString();
        ASSERT_TRUE(open("evcount_check").isOpen());
        ASSERT_TRUE(open("evcount_holder").isOpen());
    }
    static QSqlDatabase open(const char *name)
    {
        const QString n = QString::fromLatin1(name);
        if (QSqlDatabase::contains(n))
            return QSqlDatabase::database(n);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), n);
        db.setDatabaseName(database->location());
        db.setUserName(server->user);
        db.setPassword(server->password);
        db.open();
        return db;
    }
    static QSqlDatabase check() { return QSqlDatabase::database(QStringLiteral("evcount_check")); }
    static qint64 scalar(QSqlDatabase db, const QString &sql)
    {
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return -1;
        }
        return q.value(0).toLongLong();
    }
    // The counted rows against the real ones, read in one transaction.
    static void expectCountExact()
    {
        QSqlDatabase db = check();
        ASSERT_TRUE(db.transaction());
        const qint64 rows = scalar(db, QStringLiteral("SELECT COUNT(*) FROM EVENTLOG"));
        const qint64 counted = scalar(db, QStringLiteral("SELECT COALESCE(SUM(DELTA), 0) FROM EVENTLOG_COUNT"));
        db.commit();
        EXPECT_EQ(counted, rows);
    }
    // The next transaction that starts a row in EVENTLOG_COUNT with an insert
    // is one that folds.
    static void nextWriterFolds()
    {
        scalar(check(), QStringLiteral("SELECT GEN_ID(EVENTLOG_COUNT_SEQ, 63 - MOD(GEN_ID(EVENTLOG_COUNT_SEQ, 0), 64)) "
                                       "FROM RDB$DATABASE"));
    }
    static std::unique_ptr<QProcess> startWriter(int events)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VANTREL_TEST_FB_PASSWORD"), server->password);
        p->setProcessEnvironment(env);
        p->start(QDir(vn::programFolder()).filePath(QStringLiteral("event_writer")),
                 {database->location(), server->user, QString::number(events)});
        return p;
    }
    static void expectWriterSucceeded(QProcess &p)
    {
        ASSERT_TRUE(p.waitForFinished(120000)) << "event_writer did not finish";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString() << p.readAllStandardError().toStdString();
    }

    static vntest::ServerInfo *server;
    static vntest::ServerDatabase *database;
};
vntest::ServerInfo *EventCountServer::server = nullptr;
vntest::ServerDatabase *EventCountServer::database = nullptr;

TEST_F(EventCountServer, WritersInSeveralProcessesAllSucceedAndTheCountStaysExact)
{
    const qint64 before = scalar(check(), QStringLiteral("SELECT COUNT(*) FROM EVENTLOG"));
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int i = 0; i < 3; ++i)
        writers.push_back(startWriter(300));
    for (auto &w : writers)
        expectWriterSucceeded(*w);
    EXPECT_EQ(scalar(check(), QStringLiteral("SELECT COUNT(*) FROM EVENTLOG")), before + 900);
    expectCountExact();
    // The writers folded the rows of finished transactions as they went.
    EXPECT_LT(scalar(check(), QStringLiteral("SELECT COUNT(*) FROM EVENTLOG_COUNT")), 300);
}

TEST_F(EventCountServer, AWriterWhoseFoldCollidesStillRecordsItsEvent)
{
    // Rows of finished transactions to fold.
    auto first = startWriter(5);
    expectWriterSucceeded(*first);

    // A transaction left open after folding them, as a long purge or import
    // would hold them...
    QSqlDatabase holder = QSqlDatabase::database(QStringLiteral("evcount_holder"));
    nextWriterFolds();
    ASSERT_TRUE(holder.transaction());
    QSqlQuery q(holder);
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO EVENTLOG (EVENT, MODULE, EVENT_TYPE) VALUES ('held', 'Test', 1)")))
        << q.lastError().text().toStdString();
    EXPECT_EQ(scalar(holder, QStringLiteral("SELECT COUNT(*) FROM EVENTLOG_COUNT")), 1) << "the holder did not fold";

    // ...while another workstation's event starts a fold over the same rows.
    nextWriterFolds();
    QElapsedTimer t;
    t.start();
    auto second = startWriter(1);
    const bool waited = !second->waitForFinished(3000);
    ASSERT_TRUE(holder.commit());
    expectWriterSucceeded(*second);
    // The driver starts its transactions in wait mode: the writer's fold
    // waited for the holder, then met the conflict that its trigger absorbs.
    EXPECT_TRUE(waited) << "the writer's fold did not collide with the held one (" << t.elapsed() << " ms)";
    expectCountExact();
}

TEST_F(EventCountServer, UndoneWorkLeavesTheCountAlone)
{
    QSqlDatabase holder = QSqlDatabase::database(QStringLiteral("evcount_holder"));
    auto counted = [] { return scalar(check(), QStringLiteral("SELECT COALESCE(SUM(DELTA), 0) FROM EVENTLOG_COUNT")); };
    const qint64 before = counted();
    // A transaction rolled back after an insert and a delete.
    ASSERT_TRUE(holder.transaction());
    QSqlQuery q(holder);
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO EVENTLOG (EVENT) VALUES ('gone')")));
    ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM EVENTLOG WHERE EVENT <> 'gone'")));
    ASSERT_TRUE(holder.rollback());
    EXPECT_EQ(counted(), before);
    expectCountExact();
    // A committed transaction holding a statement that failed after its
    // first row had gone in: only the statement is undone.
    ASSERT_TRUE(holder.transaction());
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO EVENTLOG (EVENT) VALUES ('kept')")));
    EXPECT_FALSE(q.exec(QStringLiteral("INSERT INTO EVENTLOG (ID, EVENT) SELECT 2000000000, 'twice' FROM RDB$DATABASE "
                                       "UNION ALL SELECT 2000000000, 'twice' FROM RDB$DATABASE")));
    ASSERT_TRUE(holder.commit());
    EXPECT_EQ(counted(), before + 1);
    expectCountExact();
}

} // namespace
