// The instrument simulator itself: number formats, seeded readings, the
// error queue, settings, and how it starts and stops.
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "sim_fixture.h"
#include "modal.h"
#include "vn/ini.h"

using namespace vn::instruments;
using vntest::SimProcess;
using vntest::SimTest;

namespace {

// Checks the simulator program that the other bus tests rely on, both through its replies and as a
// process. query() sends one command and reads its reply through a LanBoard, and the SimulatorTest
// cases use it on four instruments. The SimulatorProcess cases start the program themselves and
// look at its exit code, its output and the settings file it writes. Instrument state such as
// settings and queued errors lasts from one query to the next, so the order of the queries within
// a test matters.
QByteArray query(Board &b, int pad, const char *cmd)
{
    // A failure comes back as a marker text and not as an empty array, so a failed comparison
    // shows which half of the exchange went wrong.
    if (b.Send(0, Addr4882(pad), QByteArray(cmd), NLend).failed())
        return "<send failed>";
    QByteArray out;
    const BusResult r = b.Receive(0, Addr4882(pad), out, 100, STOPend);
    return r.failed() ? QByteArray("<receive failed>") : out;
}

class SimulatorTest : public SimTest {
protected:
    // local() is called while the fixture is being constructed, so the simulator has to be running
    // before that, not just by the time of SetUp.
    LanBoard board{{{1, local("bench")}, {2, local("counter")}, {3, local("powermeter")}, {4, local("siggen")}},
                   kTimeoutMs};
};

TEST_F(SimulatorTest, ReadingsUseTheInstrumentNumberFormat)
{
    EXPECT_EQ(query(board, 1, "READ?"), QByteArray("+1.23400E+00\n"));   // no noise
    // The fixed digits bound the noise: the counter has to read between 10000000.0000 and
    // 10000000.9999, and the meter below between 1.20000 and 1.29999. Just the last four digits
    // may vary.
    static const QRegularExpression counterForm(QStringLiteral("^\\+1\\.0000000\\d{4}E\\+07\n$"));
    static const QRegularExpression meterForm(QStringLiteral("^\\+1\\.2\\d{4}E\\+00\n$"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(counterForm.match(QString::fromLatin1(query(board, 2, "MEAS:FREQ?"))).hasMatch());
        EXPECT_TRUE(meterForm.match(QString::fromLatin1(query(board, 3, "READ?"))).hasMatch());
    }
}

TEST_F(SimulatorTest, ErrorQueueAndSettings)
{
    // *CLS empties the error queue first, so errors left by earlier commands cannot shift the
    // sequence below.
    EXPECT_EQ(query(board, 4, "*CLS;*OPC?"), QByteArray("1\n"));
    // Three bad commands in one message queue three errors: an unknown header, an unknown unit and
    // a value out of range. None of them stops the rest of the message, so *OPC? still answers.
    EXPECT_EQ(query(board, 4, "BOGUS;FREQ 5XHZ;POW 99;*OPC?"), QByteArray("1\n"));
    EXPECT_EQ(query(board, 4, "SYST:ERR?"), QByteArray("-113,\"Undefined header\"\n"));
    // The queue is read oldest first, one error per query, and the long form of the command reads
    // the same queue as the short one. Once it is empty the reply is "+0".
    EXPECT_EQ(query(board, 4, "SYSTEM:ERROR?"), QByteArray("-131,\"Invalid suffix\"\n"));
    EXPECT_EQ(query(board, 4, "SYST:ERR?"), QByteArray("-222,\"Data out of range\"\n"));
    EXPECT_EQ(query(board, 4, "SYST:ERR?"), QByteArray("+0,\"No error\"\n"));
    // Two queries in one message share one reply line, joined by a semicolon: -20 becomes
    // -2.00E+01 and 2.5GHZ becomes +2.50000000E+09.
    EXPECT_EQ(query(board, 4, "POW -20DBM;POW?;FREQ 2.5GHZ;FREQ?"), QByteArray("-2.00E+01;+2.50000000E+09\n"));
    EXPECT_EQ(query(board, 4, "*RST;FREQ?"), QByteArray("+1.00000000E+06\n"));
}

TEST_F(SimulatorTest, SeededReadingsRepeatInANewRun)
{
    // Two new processes are compared, since the fixture's shared simulator may already have given
    // out part of its sequence of readings.
    SimProcess second;
    ASSERT_TRUE(second.start({QStringLiteral("counter")}, 60)) << qPrintable(second.errorString());
    LanBoard fresh({{2, {QStringLiteral("127.0.0.1"), quint16(second.port("counter"))}}}, kTimeoutMs);
    SimProcess third;
    ASSERT_TRUE(third.start({QStringLiteral("counter")}, 60)) << qPrintable(third.errorString());
    LanBoard again({{2, {QStringLiteral("127.0.0.1"), quint16(third.port("counter"))}}}, kTimeoutMs);
    QByteArrayList a, b;
    for (int i = 0; i < 4; ++i) {
        a << query(fresh, 2, "READ?");
        b << query(again, 2, "READ?");
    }
    EXPECT_EQ(a, b);
    // Without this check, a counter that returned one constant value would pass the comparison
    // above.
    EXPECT_NE(a[0], a[1]);   // the noise is there
}

TEST(SimulatorProcess, StopsWhenToldOrAfterItsTime)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("siggen")}, 60)) << qPrintable(sim.errorString());
    LanBoard board({{5, {QStringLiteral("127.0.0.1"), quint16(sim.port("siggen"))}}}, 500);
    // The program exits on this command, so no reply is read; the end of the process is what gets
    // checked.
    ASSERT_FALSE(board.Send(0, 5, "SIM:QUIT", NLend).failed());
    EXPECT_TRUE(vntest::waitUntil([&] { return !sim.running(); }, 5000));

    QProcess p;
    p.start(SimProcess::program(), {QStringLiteral("--any-port"), QStringLiteral("--max-seconds"), QStringLiteral("1"),
                                    SimProcess::definitionsFolder()});
    // The program has to end by itself after one second. The 10 s limit leaves room for a slow
    // start and turns a hang into a failure.
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);   // the four demo instruments, then "ready"
    EXPECT_TRUE(lines[0].startsWith("counter "));
    EXPECT_EQ(lines[4], QStringLiteral("ready"));
}

TEST(SimulatorProcess, WritesTheDemoMappingIntoASettingsFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("vantrel.ini"));
    QProcess p;
    p.start(SimProcess::program(), {QStringLiteral("--any-port"), QStringLiteral("--max-seconds"), QStringLiteral("1"),
                                    QStringLiteral("--write-ini"), ini});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    vn::IniFile f(ini);
    ASSERT_TRUE(f.load());
    // In the order of the definition files: counter, modanalyzer, powermeter, siggen.
    EXPECT_EQ(f.keys(QStringLiteral("INSTRUMENTS")), (QStringList{"10", "14", "13", "5"}));
    // A missing key becomes an empty string, which the parser refuses, so this one check covers
    // both the presence and the form of the entry.
    EXPECT_TRUE(parseLanResource(f.value(QStringLiteral("INSTRUMENTS"), QStringLiteral("5")).value_or(QString())));
}

TEST(SimulatorProcess, BadDefinitionsAreRefusedWithAReason)
{
    QTemporaryDir dir;
    struct Case {
        const char *json;
        const char *reason;
    };
    const Case cases[] = {
        {"{ not json", "not a JSON object"},
        {R"({"name": "x"})", "\"identity\" is missing"},
        {R"({"name": "x y", "identity": "i"})", "\"name\" must be"},
        {R"({"name": "x", "identity": "i", "port": -3})", "\"port\" must be"},
        {R"({"name": "x", "identity": "i", "address": 31})", "\"address\" must be"},
        {R"({"name": "x", "identity": "i", "dialogues": [{"command": "(("}]})", "pattern \"((\""},
        {R"({"name": "x", "identity": "i", "readings": [{"command": "R\\?"}]})", "\"nominal\" must be a number"},
    };
    // The same file is overwritten for each case. It has to be closed before the program starts,
    // or the text might still sit in the write buffer.
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("bad.json"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.json);
        f.close();
        QProcess p;
        p.start(SimProcess::program(), {QStringLiteral("--any-port"), QStringLiteral("--max-seconds"),
                                        QStringLiteral("1"), path});
        ASSERT_TRUE(p.waitForFinished(10000));
        // Exit code 2 means the definition was refused. If a bad one were accepted, the one-second
        // limit would end the program and the check on the code would fail instead of the test
        // hanging.
        EXPECT_EQ(p.exitCode(), 2) << c.json;
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QLatin1String(c.reason)))
            << c.json;
    }
}

} // namespace
