// Runs that start together on one Firebird server (scripts/fbserver.sh):
// every execution of a step in a history gets an EXECUTION_ID of its own,
// however many workstations start it at the same moment.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "fbdb.h"

namespace {

QString binDir()
{
    const QString env = qEnvironmentVariable("VANTREL_BIN_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

} // namespace

TEST(VantrelRunServer, SimultaneousRunsGetDistinctExecutionIds)
{
    const vntest::ServerInfo server = vntest::fbServer();
    ASSERT_TRUE(server.ok) << server.error.toStdString();
    vntest::ServerDatabase database(server, QStringLiteral("runids"));
    ASSERT_TRUE(database.ok()) << database.error().toStdString();

    int history = -1, step = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("runids_setup"));
        db.setDatabaseName(database.location());
        db.setUserName(server.user);
        db.setPassword(server.password);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        ASSERT_TRUE(db.transaction());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO CALIBRATION (EQUIPMENT_ID, NAME) VALUES (1, 'P') RETURNING ID")));
        ASSERT_TRUE(q.next());
        const int calibration = q.value(0).toInt();
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO CALIBRATION_STEP (CALIBRATION_ID, INDEX_NO, NAME) "
                                          "VALUES (%1, '1', 'S') RETURNING ID").arg(calibration)));
        ASSERT_TRUE(q.next());
        step = q.value(0).toInt();
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO CALIBRATION_HISTORY (EQUIPMENT_UNIT_ID, CALIBRATION_ID) "
                                          "VALUES (1, %1) RETURNING ID").arg(calibration)));
        ASSERT_TRUE(q.next());
        history = q.value(0).toInt();
        q.finish();
        ASSERT_TRUE(db.commit()) << db.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("runids_setup"));

    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("one.vqp"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("begin\n  SaveResult(Split('done'), True);\nend.\n");
    }
    {
        QFile ini(dir.filePath(QStringLiteral("vantrel.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SECURITY]\nKEY=4660\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_INI"), dir.filePath(QStringLiteral("vantrel.ini")));
    env.insert(QStringLiteral("ISC_USER"), server.user);
    env.insert(QStringLiteral("ISC_PASSWORD"), server.password);
    const QStringList args = {QStringLiteral("--db"), database.location(), QStringLiteral("--history"),
                              QString::number(history), QStringLiteral("--step"), QString::number(step),
                              QStringLiteral("--simulate"), QStringLiteral("--script"), script};

    constexpr int kRounds = 12, kRunsPerRound = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < kRunsPerRound; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->setProcessEnvironment(env);
            runs.back()->start(binDir() + QStringLiteral("/vantrel-run"), args);
        }
        for (auto &p : runs) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString()
                                        << p->readAllStandardError().toStdString();
        }
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("runids_check"));
    db.setDatabaseName(database.location());
    db.setUserName(server.user);
    db.setPassword(server.password);
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT EXECUTION_ID) FROM CALIBRATION_DATA "
                                          "WHERE CALIBRATION_HISTORY_ID = %1 AND CALIBRATION_STEP_ID = %2")
                               .arg(history)
                               .arg(step)));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), kRounds * kRunsPerRound);
        EXPECT_EQ(q.value(1).toInt(), kRounds * kRunsPerRound);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("runids_check"));
}
