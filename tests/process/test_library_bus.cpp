// The host functions with real bus traffic: the instrument simulator over
// loopback sockets, results saved in a real database.
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include "engine_env.h"
#include "gpib/gpib.h"
#include "instruments/bus_factory.h"
#include "sim_process.h"
#include "vn/ini.h"
#include "vn/sql.h"

using namespace enginetest;
using vn::process::TdmScriptExecutor;

namespace {

// One simulator process serves the whole suite, so instrument state set by one test is still there
// in the next. SetUpTestSuite creates it and TearDownTestSuite deletes it.
vntest::SimProcess *g_sim = nullptr;

// The environment variable wins over the compiled-in path of the same name, so a moved source tree
// can still supply the definition.
QString quirkyDefinition()
{
    return QDir(qEnvironmentVariable("VANTREL_SOURCE_DIR", QStringLiteral(VANTREL_SOURCE_DIR)))
        .filePath(QStringLiteral("tests/process/defs/quirky.json"));
}

} // namespace

// Scripts here run through the installed bus instead of simulation mode. The suite shares one
// simulator and one board, while ScriptTest::SetUp runs again for each test.
class LibraryBus : public ScriptTest {
protected:
    // The order is fixed: the settings are written from the running simulator, the board is built
    // from the loaded settings, and only then does it become the bus of the host functions. A
    // fatal assertion leaves this function early, so no bus is installed after a failed start.
    static void SetUpTestSuite()
    {
        g_sim = new vntest::SimProcess;
        ASSERT_TRUE(g_sim->start({QStringLiteral("siggen"), QStringLiteral("counter"), quirkyDefinition()}))
            << g_sim->errorString().toStdString();
        // Scripts reach the three instruments at addresses 5, 10 and 7. Address 20 must stay
        // unassigned, because SendErrorIsReportedAndTerminates relies on getting no listener
        // there.
        const QString ini = vntest::writeSimSettings(
            database().folder() + QStringLiteral("/bus.ini"), *g_sim,
            {{5, QStringLiteral("siggen")}, {10, QStringLiteral("counter")}, {7, QStringLiteral("quirky")}},
            {QStringLiteral("GPIB/TIMEOUT=1500")});
        vn::IniFile settings(ini);
        ASSERT_TRUE(settings.load());
        vn::process::setGpibBus(vn::instruments::createBoard(settings));
    }
    static void TearDownTestSuite()
    {
        // The board is taken out of use while the simulator behind its sockets still exists;
        // deleting the simulator first would leave an installed bus with nobody at the other end.
        vn::process::setGpibBus(nullptr);
        delete g_sim;
        g_sim = nullptr;
    }
    void SetUp() override
    {
        // The base fixture is prepared first. The check after it makes a test fail at once when
        // the simulator is gone, instead of through a chain of bus errors.
        ScriptTest::SetUp();
        ASSERT_TRUE(g_sim && g_sim->running());
    }
    // The last argument switches simulation off. Tests that call run without it get simulated
    // values and no bus traffic.
    bool runLive(const QString &dialect, const QString &text) { return run(dialect, text, false); }
};

// One ReadValue call with a count of 3 must produce three events and three reading rows, and
// return their mean. The reading rows and the result row are tied together by the execution id.
TEST_F(LibraryBus, ReadingsFromTheCounterShareOneExecutionId)
{
    // The pass flag is computed in the script, so RESULT is 1 only if the mean lies strictly
    // between 9999999 and 10000001.
    ASSERT_TRUE(runLive(TdmScriptExecutor::kPascal, QStringLiteral(
        "var d: Double;\n"
        "begin\n"
        "  d := ReadValue(10, 'MEAS:FREQ?', 3);\n"
        "  SaveResult(Split(FloatToStr(d)), (d > 9999999) and (d < 10000001));\n"
        "end.\n")))
        << messages().join('\n').toStdString();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();

    // The event must quote the reading in the instrument's own notation with eleven decimals, not
    // reformatted as a number. The question mark is escaped because it belongs to the command.
    const QRegularExpression valueEvent(
        QStringLiteral("^Value (\\d\\.\\d{11}E07) read from Equipment 10 with command 'MEAS:FREQ\\?'$"));
    const QStringList values = sink.texts().filter(QStringLiteral("Value "));
    // The count is asserted before the loop, which would otherwise pass on an empty list.
    ASSERT_EQ(values.size(), 3) << sink.texts().join('\n').toStdString();
    for (const QString &v : values)
        EXPECT_TRUE(valueEvent.match(v).hasMatch()) << v.toStdString();

    const auto readings = rows(QStringLiteral("SELECT READING_VALUE, EXECUTION_ID FROM CALIBRATION_DATA_READINGS "
                                              "WHERE CALIBRATION_HISTORY_ID = %1 ORDER BY READING_NO").arg(historyId));
    ASSERT_EQ(readings.size(), 3);
    double sum = 0;
    for (const auto &r : readings) {
        EXPECT_NEAR(r[0].toDouble(), 1e7, 1.0);
        sum += r[0].toDouble();
    }
    const auto data = rows(QStringLiteral("SELECT FIELD1, RESULT, EXECUTION_ID FROM CALIBRATION_DATA "
                                          "WHERE CALIBRATION_HISTORY_ID = %1").arg(historyId));
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data[0][1], QStringLiteral("1"));
    // The mean is recomputed from the stored rows. FIELD1 went through FloatToStr, so it is
    // compared with a tolerance rather than exactly.
    EXPECT_NEAR(data[0][0].toDouble(), sum / 3, 1e-6);
    for (const auto &r : readings)
        EXPECT_EQ(r[1], data[0][2]);
    // Three rows give a list of one, because the helper returns each id once.
    EXPECT_EQ(executionIds(QStringLiteral("CALIBRATION_DATA_READINGS")).size(), 1);
}

TEST_F(LibraryBus, CommandsResponsesAndReset)
{
    // Variables declared before the block are script globals, which is why getGlobal can read them
    // after the run.
    ASSERT_TRUE(runLive(TdmScriptExecutor::kCpp, QStringLiteral(
        "string before, after, level; bool sent;\n"
        "{\n"
        "  sent = SendCmd(5, \"FREQ 10 MHZ\");\n"
        "  before = ReadResponse(5, \"FREQ?\");\n"
        "  Reset(5);\n"
        "  after = ReadResponse(5, \"FREQ?\");\n"
        "  level = FloatToStr(ReadValue(7, \"LEVEL?\", 1));\n"
        "}\n")))
        << messages().join('\n').toStdString();
    vnscript::Value sent, before, after, level;
    ex.fsScript().getGlobal("sent", sent);
    ex.fsScript().getGlobal("before", before);
    ex.fsScript().getGlobal("after", after);
    ex.fsScript().getGlobal("level", level);
    EXPECT_TRUE(sent.toBool());
    // ReadResponse hands over the answer with its line feed; nothing is trimmed.
    EXPECT_EQ(before.toString(), "+1.00000000E+07\n");
    EXPECT_EQ(after.toString(), "+1.00000000E+06\n");   // *RST restored the initial frequency
    // "  -12.5 mV" filters to "-12.5" and converts directly.
    EXPECT_EQ(level.toString(), "-12.5");
    EXPECT_TRUE(sink.texts().contains(QStringLiteral("Reset Equipment 5 done")));
    // Reset is an ordinary send of this command string, so it leaves a sending event as well as
    // its own "done" event.
    EXPECT_TRUE(sink.texts().contains(QStringLiteral("Sending command '*RST;*CLS;' to Equipment 5")));
    EXPECT_TRUE(sink.texts().contains(QStringLiteral("Value -12.5 read from Equipment 7 with command 'LEVEL?'")));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

// SendCmd appends ;*OPC? to the command and takes only the answer 1 as success. ARM on the quirky
// instrument answers something else, so the script must stop before SaveResult.
TEST_F(LibraryBus, CompletionAnswerOtherThanOneTerminates)
{
    // run still returns true: a script ended by a host function does not count as a failed run.
    ASSERT_TRUE(runLive(TdmScriptExecutor::kBasic, QStringLiteral(
        "ok = SendCmd(7, \"ARM\")\n"
        "SaveResult(Split(\"never\"), True)\n")));
    // Kind 3 is the event kind these tests expect for failures; the same number appears as
    // EVENT_TYPE in EVENTLOG.
    EXPECT_TRUE(sink.textsOfKind(3).contains(QStringLiteral("Command 'ARM;*OPC?' failed to send to Equipment 7")))
        << sink.texts().join('\n').toStdString();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Execution terminated!")});
    // No execution id in the table proves that the SaveResult line was not reached.
    EXPECT_TRUE(executionIds(QStringLiteral("CALIBRATION_DATA")).isEmpty());
}

TEST_F(LibraryBus, SendErrorIsReportedAndTerminates)
{
    // Nothing listens at address 20.
    ASSERT_TRUE(runLive(TdmScriptExecutor::kPascal, QStringLiteral(
        "var ok: Boolean;\n"
        "begin\n"
        "  ok := Reset(20);\n"
        "  SaveResult(Split('never'), True);\n"
        "end.\n")));
    // The order is the bus status, the message of the failed function, then the termination
    // notice. The exact count also guards the indexes used below.
    ASSERT_EQ(messages().size(), 3) << messages().join('\n').toStdString();
    EXPECT_TRUE(presenter.entries()[0].plain);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Send Error  ibsta = $"))) << messages()[0].toStdString();
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("ibsta ===>   ERR"))) << messages()[0].toStdString();
    EXPECT_EQ(messages()[1], QStringLiteral("Reset failed for Equipment 20"));
    EXPECT_EQ(presenter.entries()[1].kind, vn::mkError);
    EXPECT_EQ(messages()[2], QStringLiteral("Execution terminated!"));
    EXPECT_TRUE(sink.textsOfKind(3).contains(QStringLiteral("Reset failed for Equipment 20")));
    EXPECT_TRUE(executionIds(QStringLiteral("CALIBRATION_DATA")).isEmpty());
}

TEST_F(LibraryBus, SilentInstrumentEndsInTimeoutWithoutTerminating)
{
    // The limit of 30 seconds only catches a hang; it does not measure the configured timeout.
    QElapsedTimer clock;
    clock.start();
    // With an empty answer the text to split is 'after,', which gives two elements, the second one
    // empty.
    ASSERT_TRUE(runLive(TdmScriptExecutor::kPascal, QStringLiteral(
        "var r: String;\n"
        "begin\n"
        "  r := ReadResponse(7, 'HANG?');\n"
        "  SaveResult(Split('after,' + r), True);\n"
        "end.\n")));
    EXPECT_LT(clock.elapsed(), 30000);
    ASSERT_GE(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Receive Error  ibsta = $"))) << messages()[0].toStdString();
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("  TMO"))) << messages()[0].toStdString();
    // A missing answer differs from a failed send: the function returns an empty string and the
    // script carries on to SaveResult.
    EXPECT_FALSE(messages().contains(QStringLiteral("Execution terminated!")));
    EXPECT_TRUE(sink.texts().contains(QStringLiteral("Received response '' from Equipment 7")));
    // The sink joins elements with a comma and a space, so the empty second element shows as a
    // trailing space.
    EXPECT_EQ(sink.results, QStringList{QStringLiteral("after, ")});
}

TEST_F(LibraryBus, LongAndUnterminatedAnswersDoNotShiftTheNextOnes)
{
    // A 155-byte answer is read 100 bytes at a time and one answer lacks its
    // line feed; each query after them still gets its own answer.
    ASSERT_TRUE(runLive(TdmScriptExecutor::kPascal, QStringLiteral(
        "var trace, first, raw, second: String;\n"
        "begin\n"
        "  trace := ReadResponse(7, 'TRACE?');\n"
        "  first := ReadResponse(7, '*IDN?');\n"
        "  raw := ReadResponse(7, 'RAW?');\n"
        "  second := ReadResponse(7, '*IDN?');\n"
        "end.\n")));
    vnscript::Value trace, first, raw, second;
    ex.fsScript().getGlobal("trace", trace);
    ex.fsScript().getGlobal("first", first);
    ex.fsScript().getGlobal("raw", raw);
    ex.fsScript().getGlobal("second", second);
    // The script gets the first 100 of the 155 bytes. The other 55 must be discarded before the
    // next query, or they would turn up at the start of the *IDN? answer.
    EXPECT_EQ(trace.toString().size(), 100);
    EXPECT_TRUE(trace.toString().starts_with("1.001,1.002,")) << trace.toString();
    EXPECT_EQ(first.toString(), "VANTREL TEST,QUIRKY,0001,1.0\n");
    // The read ends in a timeout, yet the bytes that did arrive are returned.
    EXPECT_EQ(raw.toString(), "12.7");
    EXPECT_EQ(second.toString(), "VANTREL TEST,QUIRKY,0001,1.0\n");
    // Only the unterminated answer is a receive error (its timeout).
    ASSERT_EQ(messages().size(), 1) << messages().join('\n').toStdString();
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Receive Error"))) << messages()[0].toStdString();
}

// A reading that was not measured (the instrument did not answer) keeps its
// zero in the mean the script gets, but stores no reading row: an event names
// it instead. A reading that is not a finite number is stored without a value.
TEST_F(LibraryBus, ReadingsThatAreNotMeasurementsStoreNoValue)
{
    // HANG? fails twice, so the mean is (0 + 0) / 2 = 0 and the script's comparison holds. HUGE?
    // delivers one value that is infinite.
    ASSERT_TRUE(runLive(TdmScriptExecutor::kPascal, QStringLiteral(
        "var silent, huge: Double;\n"
        "begin\n"
        "  silent := ReadValue(7, 'HANG?', 2);\n"
        "  huge := ReadValue(7, 'HUGE?', 1);\n"
        "  SaveResult(Split(FloatToStr(silent)), silent = 0);\n"
        "end.\n")))
        << messages().join('\n').toStdString();
    // The leading space matters, because this is appended to complete SELECT texts.
    const QString where = QStringLiteral(" WHERE CALIBRATION_HISTORY_ID = %1").arg(historyId);
    // COALESCE makes a NULL visible as the word null, apart from an empty string. The only row is
    // that of HUGE?, number 1 of 1; the two HANG? attempts left none.
    EXPECT_EQ(rows(QStringLiteral("SELECT COALESCE(CAST(READING_VALUE AS VARCHAR(30)), 'null'), READING_NO, "
                                  "TOTAL_READINGS FROM CALIBRATION_DATA_READINGS") + where),
              (QList<QStringList>{{QStringLiteral("null"), QStringLiteral("1"), QStringLiteral("1")}}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT FIELD1 FROM CALIBRATION_DATA") + where), QStringLiteral("0"));
    // Each failed attempt is named by its own number, once in the sink and exactly once in
    // EVENTLOG.
    for (int i = 1; i <= 2; ++i) {
        const QString failed = QStringLiteral("Reading %1 of 2 from Equipment 7 with command 'HANG?' failed; "
                                              "no reading was saved for it.").arg(i);
        EXPECT_TRUE(sink.textsOfKind(3).contains(failed)) << sink.texts().join('\n').toStdString();
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTLOG WHERE EVENT_TYPE = 3 AND MODULE = 'Script Library' "
                                        "AND EVENT = ") + vn::sqlQuote(failed)),
                  QStringLiteral("1"));
    }
    EXPECT_TRUE(sink.textsOfKind(3).contains(QStringLiteral(
        "Reading 1 of 1 from Equipment 7 with command 'HUGE?' is not a finite number (INF); it was saved without a value.")))
        << sink.texts().join('\n').toStdString();
}
