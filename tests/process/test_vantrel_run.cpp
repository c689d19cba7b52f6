// vantrel-run end to end: the demo procedure's three step scripts (one per
// dialect) against a demo database and the instrument simulator, checked
// afterwards with isql-fb; simulation without any socket traffic; exit
// codes for compile, usage and database errors.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <csignal>
#include <sys/stat.h>

#include "fbdb.h"
#include "sim_process.h"

namespace {

// The programs under test are taken from VANTREL_BIN_DIR when it is set, else from the directory
// of the test program itself.
QString binDir()
{
    const QString env = qEnvironmentVariable("VANTREL_BIN_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

struct Outcome {
    // Stays -1 when the program did not start or ended by a crash or signal, so it can never be
    // mistaken for one of the runner's own exit codes.
    int exitCode = -1;
    QStringList out;
    QString err;
};

// Runs isql-fb on the database with `sql`; the output lines, trimmed, empty ones dropped.
QStringList isql(const QString &db, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-q"), db});
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "isql-fb did not start: " << p.errorString().toStdString();
        return {};
    }
    // Headings are switched off before the caller's SQL, so that the output lines are values and
    // the first one can be taken as the result of a query.
    p.write((QStringLiteral("SET HEADING OFF;\n") + sql + QStringLiteral("\nEXIT;\n")).toUtf8());
    // End of input lets isql-fb finish even if the SQL text leaves it waiting for more, for
    // instance after a missing semicolon.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The exit code is not looked at; any text on the error stream counts as a failed statement
    // and fails the test, with the SQL in the message. The lines read so far are still returned.
    EXPECT_TRUE(err.trimmed().isEmpty()) << err.toStdString() << " for " << sql.toStdString();
    QStringList lines;
    for (const QString &l : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            lines << l.trimmed();
    return lines;
}

// The first output line, or an empty string when the query gives no row. Callers that go on with
// toInt() then get 0, which is why the IDs read in the suite set-up are checked to be above zero.
QString isqlValue(const QString &db, const QString &sql)
{
    const QStringList l = isql(db, sql);
    return l.isEmpty() ? QString() : l.first();
}

// Runs the real runner program as a child process and judges it by exit code, output and database
// rows. The database, the simulator, the settings file and the demo history are made once and
// shared by all tests of the suite, so rows pile up from test to test: a test either compares
// counts before and after, narrows its queries to one execution, or works on a procedure of its
// own. Script and answers files live in a directory that each test gets anew.
class VantrelRun : public ::testing::Test {
protected:
    // The order matters: the settings file is written into the database's folder and needs the
    // running simulator, and the step IDs are found through the history inserted last. A failed
    // ASSERT leaves the later members at their initial values.
    static void SetUpTestSuite()
    {
        db_ = new vntest::TempDatabase(true);
        ASSERT_TRUE(db_->ok()) << db_->error().toStdString();
        sim_ = new vntest::SimProcess;
        ASSERT_TRUE(sim_->start({QStringLiteral("siggen"), QStringLiteral("counter"), QStringLiteral("powermeter")}))
            << sim_->errorString().toStdString();
        // Maps the primary addresses 5, 10 and 13 to the simulated signal generator, counter and
        // power meter; the answers given in the tests use these numbers.
        ini_ = vntest::writeSimSettings(db_->folder() + QStringLiteral("/vantrel.ini"), *sim_,
                                        {{5, QStringLiteral("siggen")}, {10, QStringLiteral("counter")},
                                         {13, QStringLiteral("powermeter")}},
                                        {QStringLiteral("GPIB/TIMEOUT=2000")});
        // A calibration history of the first SG-3000 unit under the demo procedure.
        const QString path = db_->path();
        // Joining units to calibrations over the equipment makes the history fit a procedure of
        // the same model as the unit, and the order by unit ID picks the lowest unit that has one.
        isql(path, QStringLiteral(
            "INSERT INTO CALIBRATION_HISTORY (EQUIPMENT_UNIT_ID, CALIBRATION_ID, CALIBRATION_DATE, TEST_TYPE) "
            "SELECT FIRST 1 U.ID, C.ID, CURRENT_DATE, '1' FROM EQUIPMENT_UNIT U JOIN CALIBRATION C "
            "ON C.EQUIPMENT_ID = U.EQUIPMENT_ID ORDER BY U.ID; COMMIT;"));
        // The highest ID is the row just inserted, since nothing else writes to this database
        // during the set-up.
        history_ = isqlValue(path, QStringLiteral("SELECT MAX(ID) FROM CALIBRATION_HISTORY;")).toInt();
        for (int i = 1; i <= 3; ++i)
            steps_[i] = isqlValue(path, QStringLiteral("SELECT S.ID FROM CALIBRATION_STEP S JOIN CALIBRATION_HISTORY H "
                                                       "ON H.CALIBRATION_ID = S.CALIBRATION_ID WHERE H.ID = %1 "
                                                       "AND S.INDEX_NO = '%2';").arg(history_).arg(i))
                            .toInt();
        // Catches both the initial -1 and the 0 that an empty query result turns into.
        ASSERT_GT(history_, 0);
        for (int i = 1; i <= 3; ++i)
            ASSERT_GT(steps_[i], 0) << "step " << i;
    }
    // Also runs after a set-up that failed half way; deleting a pointer that is still null does
    // nothing.
    static void TearDownTestSuite()
    {
        delete sim_;
        delete db_;
    }

    // Runs vantrel-run to its end. The answers go into a file passed with --answers, one per line;
    // with an empty list the option is left out altogether, so a run without an answers file and a
    // run with an empty one are not the same thing here. An empty `ini` means the settings file of
    // the suite.
    Outcome runner(const QStringList &args, const QStringList &answers = {}, const QString &ini = QString())
    {
        QStringList all = args;
        if (!answers.isEmpty()) {
            // Numbering the files gives each run within a test its own, so a later run does not
            // overwrite the answers of an earlier one.
            const QString file = dir_.filePath(QStringLiteral("answers%1.txt").arg(++answerFiles_));
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write((answers.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
            f.close();
            all << QStringLiteral("--answers") << file;
        }
        return launch(binDir() + QStringLiteral("/vantrel-run"), all, ini);
    }
    // Starts `program` (vantrel-run, or a shell that starts it) with the
    // settings file in VANTREL_INI and `input` on its standard input.
    Outcome launch(const QString &program, const QStringList &args, const QString &ini = QString(),
                   const QByteArray &input = QByteArray())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set explicitly for every child, so a VANTREL_INI in the environment of the developer or
        // build machine has no effect.
        env.insert(QStringLiteral("VANTREL_INI"), ini.isEmpty() ? ini_ : ini);
        p.setProcessEnvironment(env);
        p.start(program, args);
        Outcome o;
        if (!p.waitForStarted(10000)) {
            ADD_FAILURE() << "vantrel-run did not start: " << p.errorString().toStdString();
            return o;
        }
        p.write(input);
        // Closing the channel gives the child an end of file on standard input. A run that reads
        // its answers from /dev/stdin needs it to know that there are no more lines.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(180000));
        // A crash has no meaningful exit code, so it is reported as -1 and fails every comparison
        // with an expected status.
        o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        o.err = QString::fromUtf8(p.readAllStandardError());
        return o;
    }
    // `index` is the step's index number in the demo procedure, 1 to 3, and not its database ID.
    QStringList stepArgs(int index) const
    {
        return {QStringLiteral("--db"), db_->location(), QStringLiteral("--history"), QString::number(history_),
                QStringLiteral("--step"), QString::number(steps_[index])};
    }
    // Starts with a blank and has no closing semicolon, so it can follow a table name or alias
    // directly, be extended with further AND conditions, or stand inside a subquery.
    QString where(int index) const
    {
        return QStringLiteral(" WHERE CALIBRATION_HISTORY_ID = %1 AND CALIBRATION_STEP_ID = %2")
            .arg(history_)
            .arg(steps_[index]);
    }
    // A script file of this test, with the given text.
    QString writeScript(const QString &name, const QByteArray &text)
    {
        // An existing file of that name is replaced. The file is closed when f goes out of scope,
        // so a runner started after the return reads the complete text.
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // The text added to failed checks: everything the runner printed, with the error stream set
    // apart.
    static QString dump(const Outcome &o) { return o.out.join('\n') + QStringLiteral("\n--- stderr:\n") + o.err; }

    static vntest::TempDatabase *db_;
    static vntest::SimProcess *sim_;
    static QString ini_;
    static int history_;
    // Four places for three steps: place 0 stays unused, so that the index number of a step is
    // also its place.
    static int steps_[4];
    // Belongs to the fixture object, which exists once per test; the directory and its files go
    // when the test ends.
    QTemporaryDir dir_;
    int answerFiles_ = 0;
};

vntest::TempDatabase *VantrelRun::db_ = nullptr;
vntest::SimProcess *VantrelRun::sim_ = nullptr;
QString VantrelRun::ini_;
int VantrelRun::history_ = -1;
int VantrelRun::steps_[4] = {-1, -1, -1, -1};

// The form of an event line: date, 24-hour time, a level from 1 to 3 in brackets, then some text.
const QRegularExpression kEventLine(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\[[123]\\] .+$"));

} // namespace

// Runs the three demo steps with real bus traffic to the simulator and then checks what they
// stored. It counts exactly one execution per step, so it must find these steps untouched: it has
// to come before the other tests that save to the demo history, which the order of definition
// gives by default.
TEST_F(VantrelRun, DemoStepsRunAgainstTheSimulator)
{
    const QString dbPath = db_->path();

    // Step 1 (PascalScript): identity and options of the unit at address 5.
    Outcome o = runner(stepArgs(1), {QStringLiteral("5")});
    ASSERT_EQ(o.exitCode, 0) << dump(o).toStdString();
    // The line end of the reply appears in the event as the two characters backslash and n, so an
    // event stays on one output line.
    EXPECT_FALSE(o.out.filter(QStringLiteral("Received response 'VANTREL INSTRUMENTS,SG-3020,SG2041187,2.14\\n' from Equipment 5")).isEmpty())
        << dump(o).toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("RESULT Identity, VANTREL INSTRUMENTS,SG-3020,SG2041187,2.14, VANTREL INSTRUMENTS,SG-3020")))
        << dump(o).toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("RESULT Options, 0,1,0,B10, reported"))) << dump(o).toStdString();
    // A single-step run prints nothing but results, messages and events, so each remaining line
    // has to match the event pattern.
    for (const QString &line : o.out)
        if (!line.startsWith(QStringLiteral("RESULT ")) && !line.startsWith(QStringLiteral("MSG ")))
            EXPECT_TRUE(kEventLine.match(line).hasMatch()) << line.toStdString();
    // The first step does not just print the options it read; it also writes them into the history
    // row.
    EXPECT_EQ(isqlValue(dbPath, QStringLiteral("SELECT OPTIONAL_MODULES FROM CALIBRATION_HISTORY WHERE ID = %1;").arg(history_)),
              QStringLiteral("0,1,0,B10"));

    // Step 2 (C++Script): test setup confirmed, DUT 5, counter 10.
    o = runner(stepArgs(2), {QStringLiteral("OK"), QStringLiteral("5"), QStringLiteral("10")});
    ASSERT_EQ(o.exitCode, 0) << dump(o).toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("MSG testsetup Frequency Setup: Connect the RF output of the unit to the "
                                              "frequency counter input with a 50 ohm cable. Connect the counter's "
                                              "reference input to the 10 MHz house standard.")))
        << dump(o).toStdString();
    // The simulated counter may read just below or just above 10 MHz, as 9.99...E06 or 1.00...E07,
    // so the pattern takes both exponents. Five readings are requested, hence five events.
    EXPECT_EQ(o.out.filter(QRegularExpression(QStringLiteral("\\[1\\] Value \\d\\.\\d+E0[67] read from Equipment 10"))).size(), 5)
        << dump(o).toStdString();

    // Step 3 (BasicScript): test setup, DUT 5, power meter 13, instruction OK.
    o = runner(stepArgs(3), {QStringLiteral("OK"), QStringLiteral("5"), QStringLiteral("13"), QStringLiteral("OK")});
    ASSERT_EQ(o.exitCode, 0) << dump(o).toStdString();
    EXPECT_FALSE(o.out.filter(QStringLiteral("RESULT 1.25 dBm, 1.25, 1.23")).isEmpty()) << dump(o).toStdString();

    // Every step passed, each run saved its lines and readings under one execution id.
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(isqlValue(dbPath, QStringLiteral("SELECT COUNT(DISTINCT EXECUTION_ID) FROM CALIBRATION_DATA") + where(step) + ';'),
                  QStringLiteral("1"));
        // Counts the lines that are not a pass; a line with a NULL result would not be counted by
        // this comparison.
        EXPECT_EQ(isqlValue(dbPath, QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA") + where(step) + QStringLiteral(" AND RESULT <> 1;")),
                  QStringLiteral("0"));
    }
    // Selecting the readings by the execution ID of the saved lines proves that both tables got
    // the same ID; readings stored under an ID of their own would give 0.
    EXPECT_EQ(isqlValue(dbPath, QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA_READINGS R") + where(2)
                                    + QStringLiteral(" AND R.EXECUTION_ID = (SELECT MAX(EXECUTION_ID) FROM CALIBRATION_DATA") + where(2) + QStringLiteral(");")),
              QStringLiteral("5"));
    EXPECT_EQ(isqlValue(dbPath, QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA_READINGS") + where(3) + ';'),
              QStringLiteral("3"));
    // The same count as without the range means that all three readings lie within it.
    EXPECT_EQ(isqlValue(dbPath, QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA_READINGS") + where(3)
                                    + QStringLiteral(" AND READING_VALUE BETWEEN 1.2 AND 1.27;")),
              QStringLiteral("3"));

    // A second run of step 2 is a second execution, with its own id.
    o = runner(stepArgs(2), {QStringLiteral("OK"), QStringLiteral("5"), QStringLiteral("10")});
    ASSERT_EQ(o.exitCode, 0) << dump(o).toStdString();
    // Both tables must show two IDs now: a rerun adds an execution and leaves the rows of the
    // first one in place.
    EXPECT_EQ(isqlValue(dbPath, QStringLiteral("SELECT COUNT(DISTINCT EXECUTION_ID) FROM CALIBRATION_DATA") + where(2) + ';'),
              QStringLiteral("2"));
    EXPECT_EQ(isqlValue(dbPath, QStringLiteral("SELECT COUNT(DISTINCT EXECUTION_ID) FROM CALIBRATION_DATA_READINGS") + where(2) + ';'),
              QStringLiteral("2"));
}

TEST_F(VantrelRun, SimulateSavesSimulatedValuesWithoutSocketTraffic)
{
    // Every address maps to a listener of this test: any bus call would connect.
    QTcpServer listener;
    // No port is given, so the system picks a free one; the settings below take it from
    // serverPort().
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const QString ini = dir_.filePath(QStringLiteral("trap.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Covers the addresses of the simulated equipment (1, 2, 3) as well as those of the demo
        // instruments (5, 10, 13), so a call to any of them would end up at the listener.
        for (int pad : {1, 2, 3, 5, 10, 13})
            f.write(QStringLiteral("[INSTRUMENTS]\n%1=TCPIP::127.0.0.1::%2::SOCKET\n").arg(pad).arg(listener.serverPort()).toUtf8());
    }
    // Earlier tests may have left readings behind, so only the growth of the table is checked.
    const QString before = isqlValue(db_->path(), QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA_READINGS;"));
    Outcome o = runner(stepArgs(2) << QStringLiteral("--simulate"), {QStringLiteral("OK"), QStringLiteral("1"), QStringLiteral("2")}, ini);
    ASSERT_EQ(o.exitCode, 0) << dump(o).toStdString();
    // In simulation the choice is not taken from the settings: three made-up instruments are
    // offered, which is why the answers here are 1 and 2 and not 5 and 10.
    EXPECT_TRUE(o.out.contains(QStringLiteral("MSG select Select DUT: Select the signal generator under test. [1 - Simulated Equipment 1; "
                                              "2 - Simulated Equipment 2; 3 - Simulated Equipment 3]")))
        << dump(o).toStdString();
    EXPECT_EQ(o.out.filter(QStringLiteral("[1] Value 0 read from Equipment 2 with command 'MEAS:FREQ?'")).size(), 5)
        << dump(o).toStdString();
    // The simulated reading 0 is far below the lower limit: Fail, with U from the budget alone.
    EXPECT_TRUE(o.out.contains(QStringLiteral("RESULT 10 MHz, 10000000, 0, Hz, 9999990, 10000010, 0.0021, 2.00, Fail")))
        << dump(o).toStdString();
    // A connection made during the run may still sit in the socket's backlog, where the first
    // check does not see it, so the second one polls for it for up to 200 ms.
    EXPECT_FALSE(listener.hasPendingConnections());
    EXPECT_FALSE(listener.waitForNewConnection(200));
    // Simulated readings are stored like real ones: the five readings of the step add five rows.
    EXPECT_EQ(isqlValue(db_->path(), QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA_READINGS;")).toInt(), before.toInt() + 5);
    // Looks at the newest execution of the step alone, because the real runs of the same step
    // stored readings that are not 0.
    EXPECT_EQ(isqlValue(db_->path(), QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA_READINGS") + where(2)
                                         + QStringLiteral(" AND READING_VALUE <> 0 AND EXECUTION_ID = (SELECT MAX(EXECUTION_ID) FROM CALIBRATION_DATA_READINGS") + where(2) + QStringLiteral(");")),
              QStringLiteral("0"));
}

// The operator's Cancel ends the script, read from a file or from a pipe
// (/dev/stdin, a shell's <(...)) alike; --defaults never turns it into the
// default answer.
TEST_F(VantrelRun, CancelTerminatesButTheRunStillCounts)
{
    const QString count = QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA") + where(2) + ';';
    const QString program = binDir() + QStringLiteral("/vantrel-run");
    const QStringList step2 = stepArgs(2) << QStringLiteral("--simulate");
    // The copy is needed because << appends to the list it is applied to, and the plain arguments
    // are still used without --defaults.
    const QStringList defaults = QStringList(step2) << QStringLiteral("--defaults");
    const struct {
        const char *how;
        // The run is held as a function, so it starts inside the loop, after the row count to
        // compare with has been read.
        std::function<Outcome()> run;
    } cases[] = {
        {"answers file", [&] { return runner(step2, {QStringLiteral("Cancel")}); }},
        {"answers file with --defaults", [&] { return runner(defaults, {QStringLiteral("Cancel")}); }},
        {"/dev/stdin", [&] {
             // Bypasses runner(), which would put the answers into a regular file; here the answer
             // arrives on the pipe that launch() feeds and closes.
             return launch(program, QStringList(defaults) << QStringLiteral("--answers") << QStringLiteral("/dev/stdin"),
                           QString(), "Cancel\n");
         }},
        {"process substitution", [&] {
             // bash takes the first argument after the command text as $0, here the runner, and
             // the others as $@. With exec the runner replaces the shell, so the exit status and
             // the output are the runner's own, while <(...) hands it the path of a pipe.
             return launch(QStringLiteral("bash"),
                           QStringList{QStringLiteral("-c"),
                                       QStringLiteral("exec \"$0\" \"$@\" --answers <(printf 'Cancel\\n')"), program}
                               + defaults);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        const QString before = isqlValue(db_->path(), count);
        const Outcome o = c.run();
        EXPECT_EQ(o.exitCode, 3) << dump(o).toStdString();
        // The refusal ended the script (the branch did not run); no instrument was chosen.
        EXPECT_TRUE(o.out.filter(QStringLiteral("MSG select")).isEmpty()) << dump(o).toStdString();
        // A cancelled run adds no result line, whatever way the answer came in.
        EXPECT_EQ(isqlValue(db_->path(), count), before);
    }
}

// Walks through the statuses for runs that do not succeed: 2 for a script that does not compile, 1
// when nothing could be started (arguments, database, history, script file or answers file), and 4
// for a script stopped by a run-time error.
TEST_F(VantrelRun, ExitCodes)
{
    const QString bad = dir_.filePath(QStringLiteral("bad.vqp"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("begin\n  SendCmd(5, 'X')\n  Wait(1);\nend.\n");
    }
    Outcome o = runner(stepArgs(1) << QStringLiteral("--simulate") << QStringLiteral("--script") << bad);
    EXPECT_EQ(o.exitCode, 2) << dump(o).toStdString();
    // The compiler's own message must appear exactly once; its column is left open here and pinned
    // by the summary message checked next.
    EXPECT_TRUE(o.out.filter(QRegularExpression(QStringLiteral("^MSG message .* at Line 3 Char \\d+$"))).size() == 1)
        << dump(o).toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("MSG error Error in script'%1' for Calibration Step '1' at Line 3, Char 3!").arg(bad)))
        << dump(o).toStdString();

    // Garbage bytes are a script that does not compile, not a crash.
    const QString garbage = dir_.filePath(QStringLiteral("garbage.vqc"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes;
        // Since 7919 is odd, 256 steps in a row give each byte value once, NUL included, and 4096
        // bytes repeat that sequence 16 times. The content is the same in every run, so a failure
        // can be repeated.
        for (int i = 0; i < 4096; ++i)
            bytes.append(char((i * 7919 + 13) % 256));
        f.write(bytes);
    }
    o = runner(stepArgs(1) << QStringLiteral("--simulate") << QStringLiteral("--script") << garbage);
    EXPECT_EQ(o.exitCode, 2) << dump(o).toStdString();

    // An empty or missing script file: nothing runs.
    const QString empty = dir_.filePath(QStringLiteral("empty.vqb"));
    {
        // Opening for writing is enough to create the file with a length of zero.
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    o = runner(stepArgs(1) << QStringLiteral("--script") << empty);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains(QStringLiteral("for Calibration Step '1' is empty yet!"))) << o.err.toStdString();
    o = runner(stepArgs(1) << QStringLiteral("--script") << dir_.filePath(QStringLiteral("gone.vqp")));
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains(QStringLiteral("cannot read the script"))) << o.err.toStdString();
    // A FIFO would block the runner for ever: it is refused unread.
    const QString fifo = dir_.filePath(QStringLiteral("fifo.vqp"));
    // Nobody ever opens the other end, so a runner that did open and read this path would hang
    // until the time limit in launch().
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    o = runner(stepArgs(1) << QStringLiteral("--script") << fifo);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains(QStringLiteral("not a regular file"))) << o.err.toStdString();

    // A run-time error stops the script: status 4, not a completed run.
    const QString failing = writeScript(QStringLiteral("failing.vqp"),
                                        "var a: Integer;\nbegin\n  a := 0;\n  a := 1 div a;\nend.\n");
    o = runner(stepArgs(1) << QStringLiteral("--simulate") << QStringLiteral("--script") << failing);
    // Differs from 2: the script compiled and started, then failed while running.
    EXPECT_EQ(o.exitCode, 4) << dump(o).toStdString();

    // Without --db there is nothing to run against, and the next call has a history that is no
    // number; both end with the usage status.
    EXPECT_EQ(runner({QStringLiteral("--history"), QStringLiteral("1"), QStringLiteral("--step"), QStringLiteral("1")}).exitCode, 1);
    EXPECT_EQ(runner({QStringLiteral("--db"), db_->location(), QStringLiteral("--history"), QStringLiteral("x"),
                      QStringLiteral("--step"), QStringLiteral("1")}).exitCode, 1);
    // The step exists but the history does not, and the message has to name the missing history.
    o = runner({QStringLiteral("--db"), db_->location(), QStringLiteral("--history"), QStringLiteral("99999"),
                QStringLiteral("--step"), QString::number(steps_[1])});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains(QStringLiteral("no calibration history 99999"))) << o.err.toStdString();
    o = runner({QStringLiteral("--db"), dir_.filePath(QStringLiteral("missing.fdb")), QStringLiteral("--history"),
                QStringLiteral("1"), QStringLiteral("--step"), QStringLiteral("1")});
    EXPECT_EQ(o.exitCode, 1) << dump(o).toStdString();
    // An answers file that cannot be read stops the run before the script starts; it is not
    // treated as an empty one.
    o = runner(stepArgs(1) << QStringLiteral("--answers") << dir_.filePath(QStringLiteral("none.txt")));
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains(QStringLiteral("answers file"))) << o.err.toStdString();
}

TEST_F(VantrelRun, AnswersFileDrivesTheScriptsOwnDialogs)
{
    const QString script = dir_.filePath(QStringLiteral("dialogs.vqp"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Three kinds of dialog in one script: a text input, a box with a single button and a
        // question with two buttons. The saved line carries the typed text and the number of the
        // pressed button.
        f.write("var s: String; r: Integer;\n"
                "begin\n"
                "  s := InputBox('Serial', 'Serial number of the unit:', 'none');\n"
                "  ShowMessage('Thank you');\n"
                "  r := MessageDlg('Is the fan running?', mtConfirmation, mbYes + mbNo, 0);\n"
                "  SaveResult(Split(s + ',' + IntToStr(r)), r = mrYes);\n"
                "end.\n");
    }
    const QStringList args = stepArgs(1) << QStringLiteral("--simulate") << QStringLiteral("--script") << script;
    // A single-button box takes no line: "No" answers the question.
    Outcome o = runner(args, {QStringLiteral("=SG-42"), QStringLiteral("No")});
    ASSERT_EQ(o.exitCode, 0) << dump(o).toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("MSG input Serial: Serial number of the unit:"))) << dump(o).toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("MSG message Thank you"))) << dump(o).toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("MSG confirmation Is the fan running?"))) << dump(o).toStdString();
    // The equals sign marks typed text and is not part of it. No gives 7 (mrNo), so the line is
    // saved as failed, and yet the exit code is 0: a single-step run reports that the script ended
    // normally, not what it measured.
    EXPECT_TRUE(o.out.contains(QStringLiteral("RESULT SG-42, 7"))) << dump(o).toStdString();

    // With --defaults an answer that does not fit is reported and the
    // default taken; with no line left the offered text stays.
    const QStringList lenient = QStringList(args) << QStringLiteral("--defaults");
    // OK accepts the input box as it stands, which leaves 'none'. 'Maybe' is no button of the
    // question, so its default, Yes, is taken: 6 (mrYes).
    o = runner(lenient, {QStringLiteral("OK"), QStringLiteral("Maybe")});
    ASSERT_EQ(o.exitCode, 0) << dump(o).toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("RESULT none, 6"))) << dump(o).toStdString();
    EXPECT_TRUE(o.err.contains(QStringLiteral("answers line 2: 'Maybe' does not answer this message; taking the default")))
        << o.err.toStdString();
    // No answers file at all: with --defaults each dialog takes its default, and the result line
    // is the same as before.
    o = runner(lenient);
    EXPECT_EQ(o.exitCode, 0) << dump(o).toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("RESULT none, 6"))) << dump(o).toStdString();
}

// Without --defaults an answers-file mistake ends the run where it happens,
// as the operator's Cancel would: nothing after it runs or is saved, the
// reason is printed and the status says so.
TEST_F(VantrelRun, AnswersFileMistakesEndTheRun)
{
    const QString count = QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA") + where(2) + ';';
    const QString dialogs = writeScript(QStringLiteral("dialogs.vqp"),
                                        "var s: String; r: Integer;\n"
                                        "begin\n"
                                        "  s := InputBox('Serial', 'Serial number of the unit:', 'none');\n"
                                        "  r := MessageDlg('Is the safety cover closed?', mtConfirmation, mbYes + mbNo, 0);\n"
                                        "  SaveResult(Split(s + ',' + IntToStr(r)), r = mrYes);\n"
                                        "end.\n");
    struct Case {
        const char *name;
        QStringList args;
        QStringList answers;
        // The reason up to the closing words, which are the same for all cases and are added at
        // the check.
        QString why;
    };
    const QStringList step2 = stepArgs(2) << QStringLiteral("--simulate");
    // Also saves to step 2, so one row count serves the demo script and this script alike.
    const QStringList own = stepArgs(2) << QStringLiteral("--simulate") << QStringLiteral("--script") << dialogs;
    const Case cases[] = {
        {"mistyped address", step2, {QStringLiteral("OK"), QStringLiteral("1"), QStringLiteral("21")},
         QStringLiteral("answers line 3: '21' does not answer the equipment selection (a listed primary address or Cancel)")},
        {"file ends before the safety prompt", own, {QStringLiteral("=SG-42")},
         QStringLiteral("the answers file has no line left for this message")},
        {"word that is no button", own, {QStringLiteral("=SG-42"), QStringLiteral("Maybe")},
         QStringLiteral("answers line 2: 'Maybe' does not answer this message")},
        {"no answers file at all", step2, {}, QStringLiteral("the answers file has no line left for this message")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = isqlValue(db_->path(), count);
        const Outcome o = runner(c.args, c.answers);
        // A status of its own, apart from the 3 of a Cancel that was really answered.
        EXPECT_EQ(o.exitCode, 5) << dump(o).toStdString();
        EXPECT_TRUE(o.err.contains(c.why + QStringLiteral("; the run ends here"))) << o.err.toStdString();
        // Neither a printed result nor a new row may exist, since the mistake comes before the
        // first save in every case.
        EXPECT_TRUE(o.out.filter(QStringLiteral("RESULT ")).isEmpty()) << dump(o).toStdString();
        EXPECT_EQ(isqlValue(db_->path(), count), before);
    }
}

namespace {

// A procedure of the demo model with steps (index number, script file) and
// a history for it; fills the step IDs in the order given.
int makeStepsProcedure(const QString &db, const QList<QPair<QString, QString>> &steps, QList<int> &stepIds)
{
    // The time in milliseconds makes the name different for each call, because the new
    // calibration's ID is found again by this name.
    const QString name = QStringLiteral("Steps %1").arg(QDateTime::currentMSecsSinceEpoch());
    isql(db, QStringLiteral("INSERT INTO CALIBRATION (EQUIPMENT_ID, NAME) SELECT FIRST 1 EQUIPMENT_ID, '%1' FROM EQUIPMENT_UNIT "
                            "ORDER BY ID; COMMIT;").arg(name));
    const QString calibration = isqlValue(db, QStringLiteral("SELECT ID FROM CALIBRATION WHERE NAME = '%1';").arg(name));
    QString sql;
    // The index number and the path go into the SQL text as they are, so they must not contain a
    // single quote. An empty script file is stored as an empty string and makes a step without a
    // script.
    for (const auto &s : steps)
        sql += QStringLiteral("INSERT INTO CALIBRATION_STEP (CALIBRATION_ID, INDEX_NO, NAME, SCRIPT_FILE) VALUES (%1, '%2', 'S', '%3');\n")
                   .arg(calibration, s.first, s.second);
    // The closing COMMIT covers the steps and the history together; the runner is a separate
    // connection and would not see uncommitted rows.
    sql += QStringLiteral("INSERT INTO CALIBRATION_HISTORY (EQUIPMENT_UNIT_ID, CALIBRATION_ID) SELECT FIRST 1 ID, %1 FROM "
                          "EQUIPMENT_UNIT ORDER BY ID; COMMIT;").arg(calibration);
    isql(db, sql);
    // IDs are looked up by index number, so the index numbers of one call have to differ;
    // stepIds[i] then belongs to steps[i], whatever order the database assigned.
    for (const auto &s : steps)
        stepIds << isqlValue(db, QStringLiteral("SELECT ID FROM CALIBRATION_STEP WHERE CALIBRATION_ID = %1 AND INDEX_NO = '%2';")
                                     .arg(calibration, s.first)).toInt();
    // The history just made, as the calibration is new and has no other; 0 if the insert failed.
    return isqlValue(db, QStringLiteral("SELECT MAX(ID) FROM CALIBRATION_HISTORY WHERE CALIBRATION_ID = %1;").arg(calibration)).toInt();
}

// Does the same as the fixture's writeScript, with the directory passed in. A second call with the
// same name replaces the file.
QString scriptFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

} // namespace

// SIGINT and SIGTERM during a long run against the simulator: the script
// ends at its next line (also in the middle of a long Wait), the runner says
// so and exits 130 or 143, and every result line it printed has its row.
TEST_F(VantrelRun, SignalsEndTheRunAndKeepWhatWasSaved)
{
    // Each turn makes one bus query and saves one line, so a signal can arrive during either; a
    // million turns make sure that the script does not end by itself first.
    const QString busy = writeScript(QStringLiteral("busy.vqp"),
                                     "var i: Integer; r: String;\n"
                                     "begin\n"
                                     "  for i := 1 to 1000000 do\n"
                                     "  begin\n"
                                     "    r := Trim(ReadResponse(5, 'FREQ?'));\n"
                                     "    SaveResult(Split(IntToStr(i) + ',' + r), True);\n"
                                     "  end;\n"
                                     "end.\n");
    // The wait is 600,000 ms, ten minutes, far beyond the 30 seconds allowed below. A signal that
    // took effect only after the wait would fail the test.
    const QString sleepy = writeScript(QStringLiteral("sleepy.vqp"),
                                       "begin\n"
                                       "  SaveResult(Split('before'), True);\n"
                                       "  Wait(600000);\n"
                                       "  SaveResult(Split('after'), True);\n"
                                       "end.\n");
    // The same loop saving as fast as the database takes it (no bus), run
    // as a step of a procedure.
    const QString saving = writeScript(QStringLiteral("saving.vqp"),
                                       "var i: Integer;\n"
                                       "begin\n"
                                       "  for i := 1 to 1000000 do\n"
                                       "    SaveResult(Split(IntToStr(i) + ',fast'), True);\n"
                                       "end.\n");
    QList<int> ids;
    const int history = makeStepsProcedure(db_->path(), {{"1", saving}}, ids);
    // Uses --steps all, so this run goes through the procedure loop and must also print a STEP and
    // a STATUS line after the signal.
    const QStringList steps = {QStringLiteral("--db"), db_->location(), QStringLiteral("--history"),
                               QString::number(history), QStringLiteral("--simulate"), QStringLiteral("--steps"),
                               QStringLiteral("all")};
    const QString busyStep = where(1);
    // The counterpart of where() for the new history, which the fixture's helper does not know.
    const QString stepsStep = QStringLiteral(" WHERE CALIBRATION_HISTORY_ID = %1 AND CALIBRATION_STEP_ID = %2")
                                  .arg(history)
                                  .arg(ids[0]);
    struct Case {
        const char *name;
        QStringList args;
        QString where;   // the step's rows
        int signo;
        // Waiting for results first makes sure that the script is running and has saved something
        // when the signal arrives.
        int results;   // RESULT lines to wait for before the signal
        int status;
        const char *said;
        int times = 1;
        QStringList lines = {};   // further lines of the output
    };
    const Case cases[] = {
        {"SIGTERM while the bus is busy", stepArgs(1) << QStringLiteral("--script") << busy, busyStep, SIGTERM, 20, 143,
         "interrupted by SIGTERM"},
        {"SIGINT in a long wait", stepArgs(1) << QStringLiteral("--script") << sleepy, busyStep, SIGINT, 1, 130,
         "interrupted by SIGINT"},
        // The embedded engine, detaching after the signal, once spun for
        // minutes: the runs must end every time.
        {"SIGTERM in simulation on a file database", stepArgs(1) << QStringLiteral("--simulate") << QStringLiteral("--script") << saving,
         busyStep, SIGTERM, 5, 143, "interrupted by SIGTERM", 20},
        {"SIGINT in a step of a procedure", steps, stepsStep, SIGINT, 5, 130, "interrupted by SIGINT", 1,
         {"STEP 1 Interrupted", "STATUS total=1 completed=0 remaining=1"}},
    };
    for (const Case &c : cases)
    for (int time = 1; time <= c.times; ++time) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(time);
        // Started by hand and not through launch(), which waits for the end: here the process has
        // to be watched and signalled while it runs.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VANTREL_INI"), ini_);
        p.setProcessEnvironment(env);
        p.start(binDir() + QStringLiteral("/vantrel-run"), c.args);
        ASSERT_TRUE(p.waitForStarted(10000));
        QByteArray out;
        // Counting "RESULT " after a line break misses one at the very start of the output, which
        // startsWith adds. The state check ends the loop if the runner dies early, so it cannot
        // wait for ever.
        while (out.count("\nRESULT ") + (out.startsWith("RESULT ") ? 1 : 0) < c.results && p.state() == QProcess::Running) {
            p.waitForReadyRead(1000);
            out += p.readAllStandardOutput();
        }
        // If the runner has ended by itself, the output so far explains why, and a signal would
        // reach nothing.
        ASSERT_EQ(p.state(), QProcess::Running) << out.toStdString();
        ::kill(pid_t(p.processId()), c.signo);
        // It ends in its own time (the script stops at its next line), not
        // after the million readings or the ten-minute wait.
        ASSERT_TRUE(p.waitForFinished(30000)) << "still running after the signal";
        out += p.readAllStandardOutput();
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // The runner must handle the signal and leave by its own exit, not be killed by it. The
        // status follows the shell convention of 128 plus the signal number: 128 + 2 = 130 for
        // SIGINT, 128 + 15 = 143 for SIGTERM.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.status) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.said))) << err.toStdString();
        const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
        EXPECT_TRUE(lines.contains(QStringLiteral("MSG warning Execution terminated!"))) << out.toStdString();
        // Counted again over the complete output, because the script may save more lines between
        // the last read and the moment the signal takes effect.
        const int printed = int(lines.filter(QRegularExpression(QStringLiteral("^RESULT "))).size());
        EXPECT_GE(printed, c.results);
        // Printed lines and stored rows must agree exactly: a line printed before its row was
        // safely stored, or a row stored without being printed, would make the numbers differ.
        // Only the newest execution counts, as the same step is run up to 20 times.
        EXPECT_EQ(isqlValue(db_->path(), QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA") + c.where
                                             + QStringLiteral(" AND EXECUTION_ID = (SELECT MAX(EXECUTION_ID) FROM CALIBRATION_DATA")
                                             + c.where + QStringLiteral(");")),
                  QString::number(printed));
        // The execution is recorded as interrupted, not as a normal end.
        EXPECT_EQ(isqlValue(db_->path(), QStringLiteral("SELECT END_STATE FROM EXECUTION_RESERVATION") + c.where
                                             + QStringLiteral(" ORDER BY EXECUTION_ID DESC ROWS 1;")),
                  QStringLiteral("INTERRUPTED"));
        // Filled for the procedure case alone: the interrupted step is reported as such and does
        // not count as completed.
        for (const QString &line : c.lines)
            EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << out.toStdString();
        EXPECT_FALSE(err.contains(QLatin1String("shutdown"))) << err.toStdString();
    }
}

// A settings path that names something other than a settings file (here a
// copy of a Firebird database) is read as no settings and never rewritten:
// the file stays byte-identical and the runner says which file and why.
TEST_F(VantrelRun, SettingsPathNamingADatabaseLeavesItIntact)
{
    const QString copy = dir_.filePath(QStringLiteral("copy.fdb"));
    ASSERT_TRUE(QFile::copy(db_->path(), copy));
    auto hash = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
    };
    // Taken before the run, so that any write by the runner, even one of the same length, changes
    // the comparison.
    const QByteArray before = hash(copy);
    const Outcome o = runner(stepArgs(1) << QStringLiteral("--simulate"), {}, copy);
    EXPECT_EQ(hash(copy), before);
    // Filtering twice asks for one line that holds both the path and the reason, and the size
    // check allows no repetition.
    EXPECT_TRUE(o.out.filter(copy).filter(QStringLiteral("is not a text settings file (it holds NUL bytes)")).size() == 1)
        << dump(o).toStdString();
}


TEST_F(VantrelRun, StepsAllStopsAfterTheSecondOfThreeStepsFails)
{
    // The three steps mix two dialects: the scripts that pass are PascalScript and the failing one
    // is C++Script.
    const QString pass = scriptFile(dir_, QStringLiteral("pass.vqp"), "begin SaveResult('ok', True); end.");
    const QString fail = scriptFile(dir_, QStringLiteral("fail.vqc"), "{ SaveResult(\"bad\", false); }");
    QList<int> ids;
    const int history = makeStepsProcedure(db_->path(), {{"1", pass}, {"2", fail}, {"3", pass}}, ids);
    const Outcome o = runner({QStringLiteral("--db"), db_->location(), QStringLiteral("--history"), QString::number(history),
                              QStringLiteral("--steps"), QStringLiteral("all"), QStringLiteral("--simulate")});
    EXPECT_EQ(o.exitCode, 4) << dump(o).toStdString();
    // The failed step ran to its end and counts as completed, so two are complete and the one
    // never started remains.
    EXPECT_EQ(o.out.filter(QRegularExpression(QStringLiteral("^(STEP|STATUS) "))),
              QStringList({"STEP 1 Passed", "STEP 2 Failed", "STATUS total=3 completed=2 remaining=1"}))
        << dump(o).toStdString();
    // No STEP line for step 3 could also mean that it ran silently; the missing rows show that it
    // did not run.
    EXPECT_EQ(isqlValue(db_->path(), QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1 "
                                                    "AND CALIBRATION_STEP_ID = %2;").arg(history).arg(ids[2])),
              QStringLiteral("0"));
    // One line from the passing step and one from the failing step: a failing result is stored as
    // well.
    EXPECT_EQ(isqlValue(db_->path(), QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1;")
                                         .arg(history)),
              QStringLiteral("2"));
}

TEST_F(VantrelRun, StepsRunInTheStatusListOrder)
{
    const QString pass = scriptFile(dir_, QStringLiteral("pass.vqp"), "begin SaveResult('ok', True); end.");
    QList<int> ids;
    const int history = makeStepsProcedure(db_->path(), {{"3.2", pass}, {"3.10", pass}, {"4", pass}}, ids);
    // The IDs are passed with 3.2 first, but the steps run in the order of the status list, where
    // 3.10 reads as the number 3.1 and comes before 3.2. Step 4 is not selected, yet the totals
    // count it, which leaves one remaining.
    const Outcome o = runner({QStringLiteral("--db"), db_->location(), QStringLiteral("--history"), QString::number(history),
                              QStringLiteral("--steps"), QStringLiteral("%1,%2").arg(ids[0]).arg(ids[1]),
                              QStringLiteral("--simulate")});
    EXPECT_EQ(o.exitCode, 0) << dump(o).toStdString();
    EXPECT_EQ(o.out.filter(QRegularExpression(QStringLiteral("^(STEP|STATUS) "))),
              QStringList({"STEP 3.10 Passed", "STEP 3.2 Passed", "STATUS total=3 completed=2 remaining=1"}))
        << dump(o).toStdString();
}

TEST_F(VantrelRun, StepsExitStatuses)
{
    const QString pass = scriptFile(dir_, QStringLiteral("pass.vqp"), "begin SaveResult('ok', True); end.");
    const QString broken = scriptFile(dir_, QStringLiteral("broken.vqp"), "begin\n  x := ;\nend.");
    // A FIFO would block the step loop for ever, a device never end: both
    // are refused unread, as a single step's script is.
    const QString fifo = dir_.filePath(QStringLiteral("fifo.vqp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A path that can be read for ever without reaching an end; trying to load it whole would
    // exhaust memory.
    const QString device = QStringLiteral("/dev/zero");
    QList<int> ids;
    const int history = makeStepsProcedure(db_->path(), {{"1", pass}, {"2", broken}, {"3", QString()}, {"4", fifo},
                                                         {"5", device}}, ids);
    // Ends with --steps, so each run only has to append the value of that option.
    const QStringList base = {QStringLiteral("--db"), db_->location(), QStringLiteral("--history"), QString::number(history),
                              QStringLiteral("--simulate"), QStringLiteral("--steps")};
    const struct {
        QString steps;
        int exit;
        // File paths are escaped in these patterns, since their dots and other signs would
        // otherwise act as pattern characters.
        QString expected;   // a line of the output (a pattern)
    } cases[] = {
        {QString::number(ids[1]), 2,
         "^MSG error Error in script'" + QRegularExpression::escape(broken) + "' for Calibration Step '2' at Line 2, Char \\d+!$"},
        {QString::number(ids[2]), 4, "^MSG error Script for Calibration Step '3' is not configured yet!$"},
        {QString::number(ids[3]), 4,
         "^MSG error Script '" + QRegularExpression::escape(fifo) + "' for Calibration Step '4' cannot be read: not a regular file"},
        {QString::number(ids[4]), 4,
         "^MSG error Script '" + QRegularExpression::escape(device) + "' for Calibration Step '5' cannot be read: not a regular file"},
        {QString::number(ids[0]), 0, "^STEP 1 Passed$"},
    };
    // Each case selects one step by its ID, so the steps that cannot run do not hold up the
    // others. A compile error gives 2 as in a single-step run; a step with no script or an
    // unreadable one gives 4.
    for (const auto &c : cases) {
        const Outcome o = runner(base + QStringList{c.steps});
        EXPECT_EQ(o.exitCode, c.exit) << dump(o).toStdString();
        EXPECT_EQ(o.out.filter(QRegularExpression(c.expected)).size(), 1) << dump(o).toStdString();
        // The closing status line is printed even when the selected step could not run, and it
        // counts all five steps.
        EXPECT_FALSE(o.out.filter(QRegularExpression(QStringLiteral("^STATUS total=5 "))).isEmpty()) << dump(o).toStdString();
    }
    // Usage: an ID of another procedure, a malformed list, --steps with --step.
    EXPECT_EQ(runner(base + QStringList{QString::number(steps_[1])}).exitCode, 1);
    EXPECT_EQ(runner(base + QStringList{QStringLiteral("1;2")}).exitCode, 1);
    EXPECT_EQ(runner(base + QStringList{QStringLiteral("all"), QStringLiteral("--step"), QString::number(ids[0])}).exitCode, 1);
}

namespace {

// Four measurements of the counter, each from five readings with the same
// three Type B contributions; the tolerance of each is set about its own
// measured value m: wide, upper limit 0.1 above m, 0.1 below m, 0.5 below m.
// The timebase (u = 0.1 Hz, 10 degrees of freedom) dominates, so nu_eff
// lies in [10, 11) and U is about 0.23 Hz whatever the readings.
const QByteArray kMeasurementScript =
    "var counter, i: Integer; m, hi: Double; s: String;\n"
    "begin\n"
    "  counter := SelectEquipment('Select the frequency counter.');\n"
    "  for i := 1 to 4 do\n"
    "  begin\n"
    "    m := ReadValue(counter, 'MEAS:FREQ?', 5);\n"
    "    AddUncertainty('Reference timebase', 0.2, 'normal', 1, 10);\n"
    "    AddUncertainty('Counter resolution', 0.001, 'rectangular');\n"
    "    AddUncertainty('Trigger error', 0.002, 'triangular');\n"
    "    if i = 1 then hi := m + 1\n"
    "    else if i = 2 then hi := m + 0.1\n"
    "    else if i = 3 then hi := m - 0.1\n"
    "    else hi := m - 0.5;\n"
    "    s := SaveMeasurement('10 MHz', 10000000, m, 'Hz', m - 1, hi);\n"
    "  end;\n"
    "end.\n";

// Relative comparison, scaled by the larger of the two magnitudes. Two zeros are near each other,
// but no other value is near zero, however small it is.
bool near(double a, double b, double relative = 1e-9)
{
    return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

} // namespace

// Runs the same four measurements under each decision rule, works out the uncertainty budget from
// the stored readings independently, and compares it with the stored measurement rows. The
// readings come from the simulator and differ from run to run, so the expected values are computed
// here and not written down.
TEST_F(VantrelRun, MeasurementsStoreTheirBudgetAndTheStatementOfEachRule)
{
    const QString db = db_->path();
    const QString script = writeScript(QStringLiteral("measure.vqp"), kMeasurementScript);
    // Used as a subquery in the updates, because the test knows the step's ID but not that of its
    // procedure.
    const QString procedure = QStringLiteral("(SELECT CALIBRATION_ID FROM CALIBRATION_STEP WHERE ID = %1)").arg(steps_[2]);
    const double kAt10 = 2.2836782024779304791;   // Student's t, 95.45 %, 10 degrees of freedom
    // The rule is the step's, else the procedure's, else simple.
    const struct {
        // These two are SQL text, quotes included, so that NULL can be written as well as a
        // string. The blanks and the capital in ' Guarded ' show that the stored rule is a tidied
        // form.
        const char *stepRule;
        const char *procedureRule;
        const char *stored;
        // With U about 0.23, the second value lies 0.1 inside the limit: a pass under simple,
        // conditional under nonbinary, a fail with the full guard band, and a pass with 0.25 x
        // 0.23 = 0.06. The third is 0.1 outside, less than U, hence the conditional fail; the
        // fourth is 0.5 outside and fails under every rule.
        QStringList conformity;   // of the four measurements
        // The guard band as a share of the expanded uncertainty; 0 means that the limits are used
        // as they are.
        double guardFactor;
    } cases[] = {
        {"NULL", "NULL", "simple", {"pass", "pass", "fail", "fail"}, 0},
        {"NULL", "'nonbinary'", "nonbinary", {"pass", "conditionalPass", "conditionalFail", "fail"}, 1},
        {"' Guarded '", "'nonbinary'", "guarded", {"pass", "fail", "fail", "fail"}, 1},
        {"'guarded:0.25'", "NULL", "guarded:0.25", {"pass", "pass", "fail", "fail"}, 0.25},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        isql(db, QStringLiteral("UPDATE CALIBRATION_STEP SET DECISION_RULE = %1 WHERE ID = %2; "
                                "UPDATE CALIBRATION SET DECISION_RULE = %3 WHERE ID = %4; COMMIT;")
                     .arg(QLatin1String(c.stepRule)).arg(steps_[2]).arg(QLatin1String(c.procedureRule), procedure));
        // The highest line ID before the run marks the boundary: every later query takes the rows
        // above it as those of this run. COALESCE gives 0 for an empty table.
        const QString lastLine = isqlValue(db, QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM CALIBRATION_DATA;"));
        const Outcome o = runner(stepArgs(2) << QStringLiteral("--script") << script, {QStringLiteral("10")});
        // Failing measurements do not change the status of a single-step run, so 0 is expected
        // even though some of the four fail.
        EXPECT_EQ(o.exitCode, 0) << dump(o).toStdString();

        // The readings of this run, five per measurement.
        const QString execution = QStringLiteral("(SELECT EXECUTION_ID FROM CALIBRATION_DATA WHERE ID = "
                                                 "(SELECT MIN(ID) FROM CALIBRATION_DATA WHERE ID > %1))")
                                      .arg(lastLine);
        const QStringList readings = isql(db, QStringLiteral("SELECT READING_VALUE FROM CALIBRATION_DATA_READINGS")
                                                  + where(2) + QStringLiteral(" AND EXECUTION_ID = ") + execution
                                                  + QStringLiteral(" ORDER BY ID;"));
        // Four measurements of five readings. It must hold before the loop below, which reads
        // positions up to 5 * 3 + 4 = 19.
        ASSERT_EQ(readings.size(), 20) << dump(o).toStdString();
        // Joining the columns with a bar gives one output line per measurement. In SQL a NULL in
        // any part makes the whole text NULL, so a missing value shows up as a wrong number of
        // fields.
        const QStringList rows = isql(
            db, QStringLiteral("SELECT M.MEASURED || '|' || M.STD_UNCERTAINTY || '|' || M.DOF || '|' || "
                               "M.COVERAGE_FACTOR || '|' || M.EXPANDED_UNCERTAINTY || '|' || M.GUARD_BAND || '|' || "
                               "M.CONFORMITY || '|' || M.DECISION_RULE || '|' || D.RESULT || '|' || "
                               "(SELECT COUNT(*) FROM UNCERTAINTY_COMPONENT U WHERE U.MEASUREMENT_ID = M.ID) || '|' || "
                               "D.FIELD8 || '|' || D.FIELD9 "
                               "FROM MEASUREMENT M JOIN CALIBRATION_DATA D ON D.ID = M.CALIBRATION_DATA_ID "
                               "WHERE D.ID > %1 ORDER BY M.ID;")
                         .arg(lastLine));
        ASSERT_EQ(rows.size(), 4) << rows.join('\n').toStdString();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i + 1);
            // By hand: the mean and the experimental standard deviation of
            // the five readings, then the budget.
            double mean = 0, squares = 0;
            for (int r = 0; r < 5; ++r)
                mean += readings[5 * i + r].toDouble() / 5;
            // Needs the finished mean, hence a second pass over the same five readings.
            for (int r = 0; r < 5; ++r)
                squares += std::pow(readings[5 * i + r].toDouble() - mean, 2);
            // Type A: the squares are divided by 5 - 1 = 4 for the standard deviation of the
            // readings, and the root of 5 makes it that of their mean.
            const double uA = std::sqrt(squares / 4) / std::sqrt(5.0);
            // Each Type B value is reduced to a standard uncertainty by its distribution: the
            // normal one by 2 (0.2 becomes 0.1), the rectangular one by the root of 3 and the
            // triangular one by the root of 6.
            const double uB[3] = {0.2 / 2, 0.001 / std::sqrt(3.0), 0.002 / std::sqrt(6.0)};
            const double uc = std::sqrt(uB[0] * uB[0] + uB[1] * uB[1] + uB[2] * uB[2] + uA * uA);
            // The Welch-Satterthwaite formula. The timebase has 10 degrees of freedom and the
            // readings have 4; the other two contributions have infinitely many, so their terms in
            // the denominator are zero.
            const double nu = std::pow(uc, 4) / (std::pow(uB[0], 4) / 10 + std::pow(uA, 4) / 4);
            // The expected coverage factor belongs to 10 degrees of freedom, that is to nu cut
            // down to a whole number. Outside [10, 11) the checks on k and U below would compare
            // with the wrong factor.
            ASSERT_GE(nu, 10);
            ASSERT_LT(nu, 11);
            const QStringList got = rows[i].split(QLatin1Char('|'));
            ASSERT_EQ(got.size(), 12) << rows[i].toStdString();
            EXPECT_TRUE(near(got[0].toDouble(), mean)) << got[0].toStdString() << " vs " << mean;
            EXPECT_TRUE(near(got[1].toDouble(), uc)) << got[1].toStdString() << " vs " << uc;
            // A looser limit than the others, because the fourth powers multiply the rounding
            // errors of the values they are built from.
            EXPECT_TRUE(near(got[2].toDouble(), nu, 1e-8)) << got[2].toStdString() << " vs " << nu;
            EXPECT_TRUE(near(got[3].toDouble(), kAt10)) << got[3].toStdString();
            EXPECT_TRUE(near(got[4].toDouble(), kAt10 * uc)) << got[4].toStdString() << " vs " << kAt10 * uc;
            // The guard band is the rule's share of U: the full U for nonbinary and guarded, a
            // quarter for guarded:0.25 and zero for simple.
            EXPECT_TRUE(near(got[5].toDouble(), c.guardFactor * kAt10 * uc) || (c.guardFactor == 0 && got[5].toDouble() == 0))
                << got[5].toStdString();
            EXPECT_EQ(got[6], c.conformity[i]);
            EXPECT_EQ(got[7], QLatin1String(c.stored));
            // The stored result knows just pass and fail, so the conditional statements fall to
            // their own side: a conditional pass is saved as 1, a conditional fail as 0.
            const bool lineFails = c.conformity[i] == QLatin1String("fail") || c.conformity[i] == QLatin1String("conditionalFail");
            EXPECT_EQ(got[8], lineFails ? QStringLiteral("0") : QStringLiteral("1"));
            EXPECT_EQ(got[9], QStringLiteral("4"));   // three Type B and the Type A
            EXPECT_EQ(got[10], QStringLiteral("2.28"));   // k on the result line
            // The result line carries the statement in words, while the measurement row holds the
            // code name; an unknown code would give an empty text and fail the check.
            static const QHash<QString, QString> texts = {{"pass", "Pass"}, {"conditionalPass", "Conditional Pass"},
                                                          {"conditionalFail", "Conditional Fail"}, {"fail", "Fail"}};
            EXPECT_EQ(got[11], texts.value(c.conformity[i]));   // the statement on the result line
        }
    }
    // The procedure and step are shared with other tests, which expect no rule to be set.
    isql(db, QStringLiteral("UPDATE CALIBRATION_STEP SET DECISION_RULE = NULL WHERE ID = %1; "
                            "UPDATE CALIBRATION SET DECISION_RULE = NULL WHERE ID = %2; COMMIT;")
                 .arg(steps_[2]).arg(procedure));

    // The budget rows of the last measurement, in the order given, Type A last.
    EXPECT_EQ(isql(db, QStringLiteral("SELECT NAME || '|' || DISTRIBUTION || '|' || KIND || '|' || COALESCE(DOF, 'inf') "
                                      "FROM UNCERTAINTY_COMPONENT WHERE MEASUREMENT_ID = (SELECT MAX(ID) FROM MEASUREMENT) "
                                      "ORDER BY ID;")),
              (QStringList{"Reference timebase|normal|B|10.00000000000000", "Counter resolution|rectangular|B|inf",
                           "Trigger error|triangular|B|inf", "Repeatability|standard|A|4.000000000000000"}));
    // The counter is the measuring equipment of the run, with its identity.
    EXPECT_EQ(isqlValue(db, QStringLiteral("SELECT ADDRESS || ' ' || IDENTIFICATION FROM RUN_INSTRUMENT") + where(2)
                                + QStringLiteral(" AND ID = (SELECT MAX(ID) FROM RUN_INSTRUMENT);")),
              QStringLiteral("10 VANTREL INSTRUMENTS,FC-1310,FC1310-0457,1.02"));
}

TEST_F(VantrelRun, BadMeasurementInputIsAScriptErrorAndStoresNothing)
{
    const QString db = db_->path();
    // Three counts in one text, so a single comparison covers all the tables a measurement writes
    // to. RDB$DATABASE is Firebird's system table with exactly one row, which makes the query
    // return one line.
    const QString counts = QStringLiteral("SELECT (SELECT COUNT(*) FROM CALIBRATION_DATA) || ' ' || "
                                          "(SELECT COUNT(*) FROM MEASUREMENT) || ' ' || "
                                          "(SELECT COUNT(*) FROM UNCERTAINTY_COMPONENT) FROM RDB$DATABASE;");
    // One character more than the 255 allowed for a quantity.
    const QString longText = QString(256, QLatin1Char('q'));
    const struct {
        // QQ and LONG are placeholders filled in below, which keeps the table readable. Power(10,
        // 400) is beyond the range of a double, so it tests a measured value that is not finite.
        const char *call;
        // A part of the expected message: it names the function and the parameter at fault.
        const char *says;
    } cases[] = {
        {"AddUncertainty('a', -1, 'normal')", "AddUncertainty: Value must be a finite number >= 0 (got -1)"},
        {"AddUncertainty('a', 1, 'gaussian')", "AddUncertainty: Distribution"},
        {"AddUncertainty('a', 1, 'normal', 1, 0.5)", "AddUncertainty: DOF"},
        {"s := SaveMeasurement('f', 1, 1, 'Hz', 2, 1)", "SaveMeasurement: Lower"},
        {"s := SaveMeasurement('f', 1, 1, 'Hz', 'x', Null)", "SaveMeasurement: Lower must be a number or Null"},
        {"s := SaveMeasurement('f', 1, Power(10, 400), 'Hz', 0, 2)", "SaveMeasurement: Measured"},
        {"s := SaveMeasurement('f', 1, 1, '" "QQ" "', 0, 2)", "SaveMeasurement: Unit must be at most 64 characters"},
        {"s := SaveMeasurement('" "LONG" "', 1, 1, 'Hz', 0, 2)", "SaveMeasurement: Quantity must be at most 255"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        QString call = QString::fromLatin1(c.call);
        // The unit becomes 65 characters, one above the limit of 64, and the quantity 256.
        call.replace(QStringLiteral("QQ"), QString(65, QLatin1Char('u'))).replace(QStringLiteral("LONG"), longText);
        // A valid contribution comes before each bad call. It is still waiting for a measurement
        // when the script fails, so the unchanged counts also show that it is not stored on its
        // own.
        const QString script = writeScript(QStringLiteral("bad.vqp"),
                                           (QStringLiteral("var s: String;\nbegin\n  AddUncertainty('ok', 1, 'normal');\n  ")
                                            + call + QStringLiteral(";\nend.\n")).toUtf8());
        const QString before = isqlValue(db, counts);
        const Outcome o = runner(stepArgs(2) << QStringLiteral("--simulate") << QStringLiteral("--script") << script);
        // Any failure status will do here; the message and the unchanged counts are what the case
        // is about.
        EXPECT_NE(o.exitCode, 0) << dump(o).toStdString();
        EXPECT_FALSE(o.out.filter(QString::fromLatin1(c.says)).isEmpty()) << dump(o).toStdString();
        EXPECT_EQ(isqlValue(db, counts), before);
    }
}

// Steps whose execution did not store what it should, or did not end
// normally: never Passed, never completed, exit 4; every RESULT line
// printed has its row, and the event log tells the run and the failure.
TEST_F(VantrelRun, StepsThatDidNotStoreTheirResultsAreNoPass)
{
    const QString pass = scriptFile(dir_, QStringLiteral("pass.vqp"), "begin SaveResult('ok', True); end.");
    // The first script fails while saving, at a value of 300 characters, and the second one stops
    // at a division by zero after a good save. Their statuses differ, Failed and Error, but
    // neither step may count as completed.
    const struct {
        const char *name;
        QByteArray script;
        QString status;
        QString event;   // a failure event of the run
    } cases[] = {
        {"a value too long for its field",
         "begin\n  SaveResult('first', True);\n  SaveResult(StringOfChar('x', 300), True);\n"
         "  SaveResult('third', True);\nend.\n",
         "Failed", "Error while saving Calibration data '" + QString(300, QLatin1Char('x')) + "'."},
        {"a run-time error after a save",
         "var a: Integer;\nbegin\n  SaveResult('first', True);\n  a := 0;\n  a := 1 div a;\nend.\n", "Error",
         "Calibration Step '2': Error."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, as makeStepsProcedure appends to the list and ids[1] must be
        // the step of this case.
        QList<int> ids;
        const QString hostile = scriptFile(dir_, QStringLiteral("hostile.vqp"), c.script);
        const int history = makeStepsProcedure(db_->path(), {{"1", pass}, {"2", hostile}}, ids);
        const QStringList args = {QStringLiteral("--db"), db_->location(), QStringLiteral("--history"),
                                  QString::number(history), QStringLiteral("--simulate"), QStringLiteral("--steps")};
        // Step 2 passes once with the plain script, then reruns with the hostile one.
        const QString rows = QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1 "
                                            "AND CALIBRATION_STEP_ID = %2;").arg(history).arg(ids[1]);
        // Step 2 gets the passing script first, so that an earlier pass is on record. Without it
        // the test could not show that an old pass no longer counts after a bad rerun.
        isql(db_->path(), QStringLiteral("UPDATE CALIBRATION_STEP SET SCRIPT_FILE = '%1' WHERE ID = %2; COMMIT;")
                              .arg(pass).arg(ids[1]));
        Outcome o = runner(args + QStringList{QStringLiteral("all")});
        ASSERT_EQ(o.exitCode, 0) << dump(o).toStdString();
        isql(db_->path(), QStringLiteral("UPDATE CALIBRATION_STEP SET SCRIPT_FILE = '%1' WHERE ID = %2; COMMIT;")
                              .arg(hostile).arg(ids[1]));
        // Read after the passing run, so the difference below is what the rerun alone has stored.
        const int before = isqlValue(db_->path(), rows).toInt();
        const QString events = QStringLiteral("SELECT COUNT(*) FROM EVENTLOG WHERE EVENT = '%1';");
        // The event texts contain single quotes, which must be doubled inside an SQL string
        // literal.
        const QString event = QString(c.event).replace(QLatin1Char('\''), QStringLiteral("''"));
        const int eventsBefore = isqlValue(db_->path(), events.arg(event)).toInt();
        o = runner(args + QStringList{QString::number(ids[1])});
        EXPECT_EQ(o.exitCode, 4) << dump(o).toStdString();
        // Only step 1 is still completed: the rerun of step 2 takes away the completion that its
        // first run had earned.
        EXPECT_EQ(o.out.filter(QRegularExpression(QStringLiteral("^(STEP|STATUS) "))),
                  QStringList({"STEP 2 " + c.status, "STATUS total=2 completed=1 remaining=1"}))
            << dump(o).toStdString();
        const int printed = int(o.out.filter(QRegularExpression(QStringLiteral("^RESULT "))).size());
        // Whatever the script managed to save, the number of printed results equals the number of
        // new rows.
        EXPECT_EQ(isqlValue(db_->path(), rows).toInt() - before, printed) << dump(o).toStdString();
        // The value that could not be stored must not be shown as a result either.
        EXPECT_FALSE(o.out.filter(QRegularExpression(QStringLiteral("^RESULT x{300}$"))).size()) << dump(o).toStdString();
        // Exactly one more than before: the failure is logged, and it is logged once.
        EXPECT_EQ(isqlValue(db_->path(), events.arg(event)).toInt(), eventsBefore + 1) << c.event.toStdString();
        // The first run covered two steps and was logged with that number, so the text with one
        // step belongs to the rerun and is found once.
        EXPECT_EQ(isqlValue(db_->path(), events.arg(QStringLiteral("Calibration run of history %1 started: 1 step(s).").arg(history))),
                  QStringLiteral("1"));
        EXPECT_EQ(isqlValue(db_->path(), events.arg(QStringLiteral("Calibration run of history %1 ended: a step failed, "
                                                                   "1 step(s) executed.").arg(history))),
                  QStringLiteral("1"));
    }
}

// A full disk under a file database: the rerun of a step that passed
// before stores only some of its lines, prints only those as results, and
// is no Pass. The disk is a small tmpfs of this test, a few megabytes more
// than the database; where mounting is not allowed, a file size limit on
// the runner makes the same full disk.
TEST_F(VantrelRun, AFullDiskMakesNoPass)
{
    const QString mnt = dir_.filePath(QStringLiteral("mnt"));
    ASSERT_TRUE(QDir().mkpath(mnt));
    const qint64 room = 4 << 20;
    // The file system is sized to the present database plus 4 MiB, so the copy fits and the first,
    // small run still has room.
    const qint64 size = QFileInfo(db_->path()).size() + room;
    // Mounting usually needs root rights; any status but 0 selects the way with the file size
    // limit below.
    const bool mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                                     QStringLiteral("-o"), QStringLiteral("size=%1").arg(size),
                                                                     QStringLiteral("tmpfs"), mnt}) == 0;
    // Unmounts in its destructor, so that it also happens when an ASSERT leaves the test early,
    // and before the fixture removes the directory around the mount point. The lazy option
    // detaches the file system even while something still holds it open.
    struct Unmount {
        QString path;
        bool on;
        ~Unmount() { if (on) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), path}); }
    } unmount{mnt, mounted};
    const QString db = mnt + QStringLiteral("/full.fdb");
    // A copy, because filling the shared database would disturb the other tests. If the mount
    // failed, it lands in the ordinary directory of the same name.
    ASSERT_TRUE(QFile::copy(db_->path(), db));
    // 3,000 lines of 10 kB that the database cannot compress: far more
    // than the room left.
    const QString wide = scriptFile(dir_, QStringLiteral("wide.vqp"),
                                    "var i, j, k: Integer; a: Variant; s: String;\n"
                                    "begin\n"
                                    "  a := VarArrayCreate([0, 39], varVariant);\n"
                                    "  for j := 0 to 39 do\n"
                                    "  begin\n"
                                    "    s := '';\n"
                                    "    for k := 1 to 250 do s := s + Chr(65 + Trunc(Random * 26));\n"
                                    "    a[j] := s;\n"
                                    "  end;\n"
                                    "  for i := 1 to 3000 do SaveResult(a, True);\n"
                                    "end.\n");
    const QString pass = scriptFile(dir_, QStringLiteral("pass.vqp"), "begin SaveResult('ok', True); end.");
    QList<int> ids;
    const int history = makeStepsProcedure(db, {{"1", pass}}, ids);
    // Names the copy by its path; the location of the shared database that stepArgs() passes would
    // miss the full disk.
    const QStringList args = {QStringLiteral("--db"), db, QStringLiteral("--history"), QString::number(history),
                              QStringLiteral("--simulate"), QStringLiteral("--steps"), QStringLiteral("all")};
    Outcome o = runner(args);
    // The earlier pass is a precondition: the point is that the later failure overrides it.
    ASSERT_EQ(o.exitCode, 0) << dump(o).toStdString();
    ASSERT_TRUE(o.out.contains(QStringLiteral("STEP 1 Passed"))) << dump(o).toStdString();
    isql(db, QStringLiteral("UPDATE CALIBRATION_STEP SET SCRIPT_FILE = '%1' WHERE ID = %2; COMMIT;").arg(wide).arg(ids[0]));

    const QString rows = QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1;").arg(history);
    // Counted after the passing run, which leaves the rows stored by the wide script as the
    // difference.
    const int before = isqlValue(db, rows).toInt();
    if (mounted) {
        o = runner(args);
    } else {
        // The database file may not grow past the room: writes past it fail.
        const qint64 blocks = (QFileInfo(db).size() + room) / 1024;
        // bash counts the limit in blocks of 1024 bytes. Exceeding it normally kills the process
        // with SIGXFSZ; the ignored signal is inherited through exec, so the runner gets a failed
        // write instead, as on a full disk.
        o = launch(QStringLiteral("bash"), QStringList{QStringLiteral("-c"),
                                                       QStringLiteral("ulimit -f %1; trap '' XFSZ; exec \"$0\" \"$@\"").arg(blocks),
                                                       binDir() + QStringLiteral("/vantrel-run")}
                                               + args);
    }
    EXPECT_EQ(o.exitCode, 4) << dump(o).toStdString();
    EXPECT_TRUE(o.out.filter(QRegularExpression(QStringLiteral("^STEP 1 Passed$"))).isEmpty()) << dump(o).toStdString();
    // The one step has an earlier pass and many stored lines and still does not count as
    // completed.
    EXPECT_TRUE(o.out.contains(QStringLiteral("STATUS total=1 completed=0 remaining=1"))) << dump(o).toStdString();
    const int printed = int(o.out.filter(QRegularExpression(QStringLiteral("^RESULT "))).size());
    // Lines refused by the full disk must not be printed as results, and lines that were stored
    // must not be missing.
    EXPECT_EQ(isqlValue(db, rows).toInt() - before, printed) << dump(o).toStdString();
    // Guards the set-up itself: 3,000 lines of 10 kB are about 30 MB against 4 MiB of room, so if
    // all were printed, the limit did not work and the checks above proved nothing.
    EXPECT_LT(printed, 3000) << "the disk never filled";
}
