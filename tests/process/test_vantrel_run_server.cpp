// Runs that start together on one Firebird server (scripts/fbserver.sh):
// every execution of a step in a history gets an EXECUTION_ID of its own,
// however many workstations start it at the same moment.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "fbdb.h"

namespace {

// VANTREL_BIN_DIR wins when it is set and not empty; otherwise vantrel-run is expected in the
// folder of the test binary.
QString binDir()
{
    const QString env = qEnvironmentVariable("VANTREL_BIN_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

// An open connection to the test database under a name of its own.
QSqlDatabase openConnection(const vntest::ServerInfo &server, const vntest::ServerDatabase &database,
                            const QString &name)
{
    // Qt keeps connections by name, and adding a name that already exists replaces the old
    // connection, so connections open at the same time need different names.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
    db.setDatabaseName(database.location());
    db.setUserName(server.user);
    db.setPassword(server.password);
    // A failed open still returns a handle; the callers check isOpen() on it.
    db.open();
    return db;
}

// A procedure with one step and a history of it, committed.
void addStepAndHistory(QSqlDatabase &db, int *step, int *history)
{
    // ASSERT_TRUE needs a function that returns void, so the new IDs come back through pointers.
    // No transaction is opened here, so Qt's auto-commit makes the rows visible to other
    // connections.
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO CALIBRATION (EQUIPMENT_ID, NAME) VALUES (1, 'P') RETURNING ID")) && q.next());
    const int calibration = q.value(0).toInt();
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO CALIBRATION_STEP (CALIBRATION_ID, INDEX_NO, NAME) "
                                      "VALUES (%1, '1', 'S') RETURNING ID").arg(calibration)) && q.next());
    *step = q.value(0).toInt();
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO CALIBRATION_HISTORY (EQUIPMENT_UNIT_ID, CALIBRATION_ID) "
                                      "VALUES (1, %1) RETURNING ID").arg(calibration)) && q.next());
    *history = q.value(0).toInt();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // WriteOnly empties an existing file, so writing vantrel.ini a second time replaces its
    // settings. The file is flushed and closed when f goes out of scope, before the caller starts
    // a process that reads it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Twelve rounds of six processes run the same one-result script on the same step and history, so
// the table must end with 72 rows and 72 different execution IDs.
TEST(VantrelRunServer, SimultaneousRunsGetDistinctExecutionIds)
{
    const vntest::ServerInfo server = vntest::fbServer();
    ASSERT_TRUE(server.ok) << server.error.toStdString();
    vntest::ServerDatabase database(server, QStringLiteral("runids"));
    ASSERT_TRUE(database.ok()) << database.error().toStdString();

    int history = -1, step = -1;
    {
        // The block ends the life of this handle before removeDatabase(), which expects that no
        // copy of the connection is left.
        QSqlDatabase db = openConnection(server, database, QStringLiteral("runids_setup"));
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        addStepAndHistory(db, &step, &history);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("runids_setup"));

    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("one.vqp"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One SaveResult call per run: the row count expected at the end rests on a run adding
        // exactly one row.
        f.write("begin\n  SaveResult(Split('done'), True);\nend.\n");
    }
    {
        QFile ini(dir.filePath(QStringLiteral("vantrel.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SECURITY]\nKEY=4660\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_INI"), dir.filePath(QStringLiteral("vantrel.ini")));
    // The Firebird client takes its login from ISC_USER and ISC_PASSWORD when none is given, so
    // the argument list carries no credentials.
    env.insert(QStringLiteral("ISC_USER"), server.user);
    env.insert(QStringLiteral("ISC_PASSWORD"), server.password);
    const QStringList args = {QStringLiteral("--db"), database.location(), QStringLiteral("--history"),
                              QString::number(history), QStringLiteral("--step"), QString::number(step),
                              QStringLiteral("--simulate"), QStringLiteral("--script"), script};

    constexpr int kRounds = 12, kRunsPerRound = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // QProcess can be neither copied nor moved, so the vector holds pointers. If an assertion
        // leaves the test early, destroying them also ends the processes still running.
        std::vector<std::unique_ptr<QProcess>> runs;
        // start() does not wait for the process to finish, so the six runs overlap. Waiting inside
        // this loop would run them one after the other, and the test would say nothing about
        // simultaneous starts.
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
        // A shared ID shows as a gap between the two counts: if two of the 72 runs got the same
        // one, the result would be 72 and 71.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT EXECUTION_ID) FROM CALIBRATION_DATA "
                                          "WHERE CALIBRATION_HISTORY_ID = %1 AND CALIBRATION_STEP_ID = %2")
                               .arg(history)
                               .arg(step)));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), kRounds * kRunsPerRound);
        EXPECT_EQ(q.value(1).toInt(), kRounds * kRunsPerRound);
    }
    db.close();
    // Assigning an empty handle drops the reference that db holds, so that removeDatabase() finds
    // the connection unused; the query has already ended with its block.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("runids_check"));
}

// A run whose update meets a row that another workstation holds: it gives up
// after the settings file's lock timeout with the reason, and a SIGTERM while
// it waits ends it at once with its "interrupted" line.
TEST(VantrelRunServer, AHeldRowEndsInTheLockTimeoutOrAtSigterm)
{
    const vntest::ServerInfo server = vntest::fbServer();
    ASSERT_TRUE(server.ok) << server.error.toStdString();
    vntest::ServerDatabase database(server, QStringLiteral("heldrow"));
    ASSERT_TRUE(database.ok()) << database.error().toStdString();

    int history = -1, step = -1;
    QSqlDatabase holder = openConnection(server, database, QStringLiteral("heldrow_holder"));
    ASSERT_TRUE(holder.isOpen()) << holder.lastError().text().toStdString();
    // This has to come before transaction(): rows added inside the open transaction would stay
    // invisible to the runs.
    addStepAndHistory(holder, &step, &history);
    // The other workstation: the history row, changed and not committed.
    ASSERT_TRUE(holder.transaction());
    QSqlQuery hold(holder);
    // The transaction stays open through both parts below, so another update of this row has to
    // wait or give up until the rollback at the end.
    ASSERT_TRUE(hold.exec(QStringLiteral("UPDATE CALIBRATION_HISTORY SET REMARK = 'held' WHERE ID = %1").arg(history)));

    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("modules.vqp"));
    writeFile(script, "begin\n  SaveOptionalModules('B10');\n  SaveResult(Split('done'), True);\nend.\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_INI"), dir.filePath(QStringLiteral("vantrel.ini")));
    env.insert(QStringLiteral("ISC_USER"), server.user);
    env.insert(QStringLiteral("ISC_PASSWORD"), server.password);
    const QStringList args = {QStringLiteral("--db"), database.location(), QStringLiteral("--history"),
                              QString::number(history), QStringLiteral("--step"), QString::number(step),
                              QStringLiteral("--simulate"), QStringLiteral("--script"), script};
    // Whether some statement is waiting on the server for a lock (seen
    // through the monitoring tables, a fresh snapshot each time).
    QSqlDatabase monitor = openConnection(server, database, QStringLiteral("heldrow_monitor"));
    ASSERT_TRUE(monitor.isOpen());
    auto waiting = [&] {
        QSqlQuery q(monitor);
        // MON$STATE 1 marks a statement being executed. The own connection is left out because the
        // text of this very query contains OPTIONAL_MODULES and would be counted. A failed query
        // counts as not waiting.
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                                     "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                                     "MON$SQL_TEXT CONTAINING 'OPTIONAL_MODULES'"))
               && q.next() && q.value(0).toInt() > 0;
    };

    {
        SCOPED_TRACE("lock timeout");
        writeFile(dir.filePath(QStringLiteral("vantrel.ini")), "[DATABASE]\nLOCK_TIMEOUT=2\n");
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer t;
        t.start();
        run.start(binDir() + QStringLiteral("/vantrel-run"), args);
        ASSERT_TRUE(run.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(run.readAll());
        // The limit leaves ample time for start-up on top of the 2 second lock timeout, yet lies
        // below the 60 seconds of waitForFinished, so a slow run fails here and its output is
        // still checked.
        EXPECT_LT(t.elapsed(), 30000);
        EXPECT_TRUE(out.contains(QStringLiteral("Another workstation is changing the same data"))) << out.toStdString();
    }
    {
        SCOPED_TRACE("SIGTERM while waiting");
        // 120 seconds is longer than the test waits for the run after the signal, so an end within
        // the limit below comes from SIGTERM and not from the lock timeout.
        writeFile(dir.filePath(QStringLiteral("vantrel.ini")), "[DATABASE]\nLOCK_TIMEOUT=120\n");
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(binDir() + QStringLiteral("/vantrel-run"), args);
        ASSERT_TRUE(run.waitForStarted());
        QElapsedTimer t;
        t.start();
        // Signalling too early would test the start-up instead of the lock wait. The loop also
        // ends after 60 seconds or when the run has exited, which the assertion after it turns
        // into a failure.
        while (!waiting() && t.elapsed() < 60000 && run.state() == QProcess::Running)
            QThread::msleep(50);
        ASSERT_TRUE(waiting()) << run.readAll().toStdString();
        // The clock starts again so that the 5 second limit covers just the time from signal to
        // exit.
        t.restart();
        ::kill(pid_t(run.processId()), SIGTERM);
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_LT(t.elapsed(), 5000);
        const QString out = QString::fromLocal8Bit(run.readAll());
        // A process killed by the signal itself would report CrashExit; NormalExit shows that the
        // run handled SIGTERM and left by its own exit. The code 143 is 128 plus 15, the number of
        // SIGTERM.
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 143) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("interrupted by SIGTERM"))) << out.toStdString();
    }
    holder.rollback();
    // The query refers to the connection too, so it is emptied along with the handles before
    // removeDatabase().
    hold = QSqlQuery();
    holder.close();
    monitor.close();
    holder = QSqlDatabase();
    monitor = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("heldrow_holder"));
    QSqlDatabase::removeDatabase(QStringLiteral("heldrow_monitor"));
}

// The server drops the runner's attachment in the middle of a run: the run
// stops at once and says why, instead of going on with failing saves and a
// misleading later error; every result line it printed has its row.
TEST(VantrelRunServer, ALostConnectionStopsTheRunAtOnce)
{
    const vntest::ServerInfo server = vntest::fbServer();
    ASSERT_TRUE(server.ok) << server.error.toStdString();
    vntest::ServerDatabase database(server, QStringLiteral("runlost"));
    ASSERT_TRUE(database.ok()) << database.error().toStdString();
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("many.vqp"));
    // A million iterations go far beyond the 20 results the test waits for, so that the connection
    // is lost in the middle of the loop.
    writeFile(script, "var i: Integer;\nbegin\n  for i := 1 to 1000000 do\n    SaveResult(Split(IntToStr(i)), True);\nend.\n");
    QSqlDatabase db = openConnection(server, database, QStringLiteral("runlost"));
    ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
    int history = -1, step = -1;
    addStepAndHistory(db, &step, &history);
    {
        QSqlQuery q(db);
        // This run is started with --steps all and without --script, so the step itself has to
        // name the script.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE CALIBRATION_STEP SET SCRIPT_FILE = '%1' WHERE ID = %2").arg(script).arg(step)));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_INI"), dir.filePath(QStringLiteral("vantrel.ini")));
    env.insert(QStringLiteral("ISC_USER"), server.user);
    env.insert(QStringLiteral("ISC_PASSWORD"), server.password);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(binDir() + QStringLiteral("/vantrel-run"),
            {QStringLiteral("--db"), database.location(), QStringLiteral("--history"), QString::number(history),
             QStringLiteral("--simulate"), QStringLiteral("--steps"), QStringLiteral("all")});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out;
    // Twenty printed results show that saving is under way. waitForReadyRead() gives up after a
    // second, so the state of a silent run is still checked again.
    while (out.count("RESULT ") < 20 && p.state() == QProcess::Running) {
        p.waitForReadyRead(1000);
        out += p.readAllStandardOutput();
    }
    ASSERT_EQ(p.state(), QProcess::Running) << out.toStdString();
    // The server ends every other attachment to the database.
    {
        QSqlQuery q(db);
        // Firebird ends an attachment when its row is deleted from MON$ATTACHMENTS. The test's own
        // connection is spared because it counts the saved rows afterwards.
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION")))
            << q.lastError().text().toStdString();
    }
    ASSERT_TRUE(p.waitForFinished(30000)) << "still running after the connection was lost";
    // Results printed between the loop and the end of the run belong to the count too.
    out += p.readAllStandardOutput();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
    EXPECT_EQ(p.exitCode(), 4) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("MSG error connection to the database lost"))) << out.toStdString();
    EXPECT_FALSE(out.contains("Table unknown") || err.contains(QStringLiteral("Table unknown"))) << err.toStdString();
    const int printed = int(lines.filter(QRegularExpression(QStringLiteral("^RESULT "))).size());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1").arg(history)));
    ASSERT_TRUE(q.next());
    // Equality works both ways: a printed result without a row fails, and so does a row whose
    // result line was not printed.
    EXPECT_EQ(q.value(0).toInt(), printed);
    q.finish();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("runlost"));
}
