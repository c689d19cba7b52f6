// The host functions in simulation mode and their database writes, on real
// scripts through the executor against a real database.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "bind/teDaHeader.h"
#include "engine_env.h"
#include "jpeg_sample.h"
#include "data/execution_ids.h"
#include "library/text_values.h"
#include "modal.h"
#include "state/module_state.h"
#include "vn/dataset.h"
#include "vn/sql.h"
#include "gui/scaled_picture.h"

using namespace enginetest;
using vn::process::TdmScriptExecutor;

// The fixture adds nothing to ScriptTest. Its tests call run without the third argument and so
// stay off the bus, while events, messages and database rows are still produced and checked.
class LibrarySimulated : public ScriptTest {};

// The same script is written in three dialects and must give identical events, results and rows.
// It covers the simulated answers of SendCmd, ReadValue, ReadResponse and Reset.
TEST_F(LibrarySimulated, SimulationValuesInEveryDialect)
{
    struct Case { QString dialect; QString text; };
    const Case cases[] = {
        {TdmScriptExecutor::kPascal, QStringLiteral(
             "var v: Variant; d: Double;\n"
             "begin\n"
             "  if SendCmd(2, 'FREQ 1 MHZ') then d := ReadValue(2, 'MEAS?', 3);\n"
             "  v := Split(ReadResponse(2, '*IDN?') + ',' + FloatToStr(d));\n"
             "  Reset(2);\n"
             "  SaveResult(v, True);\n"
             "end.\n")},
        {TdmScriptExecutor::kCpp, QStringLiteral(
             "Variant v; double d;\n"
             "{\n"
             "  if (SendCmd(2, \"FREQ 1 MHZ\")) d = ReadValue(2, \"MEAS?\", 3);\n"
             "  v = Split(ReadResponse(2, \"*IDN?\") + \",\" + FloatToStr(d));\n"
             "  Reset(2);\n"
             "  SaveResult(v, true);\n"
             "}\n")},
        {TdmScriptExecutor::kBasic, QStringLiteral(
             "Dim v, d\n"
             "If SendCmd(2, \"FREQ 1 MHZ\") Then d = ReadValue(2, \"MEAS?\", 3)\n"
             "v = Split(ReadResponse(2, \"*IDN?\") & \",\" & FloatToStr(d))\n"
             "Reset(2)\n"
             "SaveResult(v, True)\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialect.toStdString());
        // The sink collects across runs, so it is emptied to let each dialect be compared with the
        // same complete list.
        sink.events.clear();
        sink.results.clear();
        ASSERT_TRUE(run(c.dialect, c.text)) << messages().join('\n').toStdString();
        // A count of 3 gives this event three times. In simulation ReadResponse leaves no event,
        // and Reset leaves only its "done" event without a sending event.
        const QString value = QStringLiteral("Value 0 read from Equipment 2 with command 'MEAS?'");
        EXPECT_EQ(sink.texts(), (QStringList{QStringLiteral("Sending command 'FREQ 1 MHZ' to Equipment 2"), value, value,
                                             value, QStringLiteral("Reset Equipment 2 done")}));
        // ReadResponse answers 1 and ReadValue 0 in simulation, so the script splits '1,0' into
        // two elements.
        EXPECT_EQ(sink.results, QStringList{QStringLiteral("1, 0")});
        EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
    }
    // Every run saved three zero readings and one line, each run under its own id.
    const auto readings = rows(QStringLiteral("SELECT READING_NO, TOTAL_READINGS, READING_VALUE, EXECUTION_ID "
                                              "FROM CALIBRATION_DATA_READINGS WHERE CALIBRATION_HISTORY_ID = %1 "
                                              "AND CALIBRATION_STEP_ID = %2 ORDER BY ID")
                                   .arg(historyId)
                                   .arg(stepId));
    // Three dialects with three readings each.
    ASSERT_EQ(readings.size(), 9);
    for (int i = 0; i < 9; ++i) {
        // Ordering by ID keeps the rows in the order they were saved, so the numbering restarts
        // with each run: index 5 is 5 % 3 + 1 = 3, the last reading of the second run.
        EXPECT_EQ(readings[i][0].toInt(), i % 3 + 1);
        EXPECT_EQ(readings[i][1].toInt(), 3);
        EXPECT_EQ(readings[i][2].toDouble(), 0.0);
    }
    const auto data = rows(QStringLiteral("SELECT EXECUTION_ID, RESULT, FIELD1, FIELD2 FROM CALIBRATION_DATA "
                                          "WHERE CALIBRATION_HISTORY_ID = %1 ORDER BY ID").arg(historyId));
    ASSERT_EQ(data.size(), 3);
    // Readings are matched to their result row by position: the second result row (index 1)
    // belongs to readings 3 to 5.
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(data[run][1], QStringLiteral("1"));
        EXPECT_EQ(data[run][2], QStringLiteral("1"));
        EXPECT_EQ(data[run][3], QStringLiteral("0"));
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(readings[run * 3 + r][3].toDouble(), data[run][0].toDouble());
    }
    // The runs follow each other quickly, yet each must have an id of its own.
    EXPECT_EQ(executionIds(QStringLiteral("CALIBRATION_DATA")).size(), 3);
}

TEST_F(LibrarySimulated, ExecutionIdIsTheStartMomentAsDayCount)
{
    // The run is bracketed by two clock readings, so the saved id can be checked without knowing
    // the exact start.
    const double before = vn::process::dayCount(QDateTime::currentDateTime());
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, QStringLiteral("begin\n  SaveResult(Split('a'), False);\nend.\n")));
    const double after = vn::process::dayCount(QDateTime::currentDateTime());
    const QStringList ids = executionIds(QStringLiteral("CALIBRATION_DATA"));
    ASSERT_EQ(ids.size(), 1);
    // The slack of 1e-8 days is a little under a millisecond and absorbs the rounding of the id to
    // text.
    EXPECT_GE(ids.first().toDouble(), before - 1e-8);
    EXPECT_LE(ids.first().toDouble(), after + 1e-8);
    // Saved as the general-format text of the start moment (15 digits).
    EXPECT_DOUBLE_EQ(ids.first().toDouble(), vn::process::floatText(ex.ExecutionStart).toDouble());
    // The script passed False, which is stored as 0.
    EXPECT_EQ(scalar(QStringLiteral("SELECT RESULT FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1").arg(historyId)),
              QStringLiteral("0"));
}

// A start moment that another execution of the step already has (reserved,
// or used by rows saved before reservations existed) moves forward by the
// smallest step its stored text can show; another step or history keeps it.
TEST_F(LibrarySimulated, TakenExecutionIdsMoveForwardToTheNextFreeOne)
{
    using vn::process::floatText;
    using vn::process::nextExecutionId;
    using vn::process::reserveExecutionId;
    // The value has 14 significant digits, so the last place of its 15-digit text is still free
    // and one step is 0.0000000001.
    const double start = 46007.123456789;
    // Nobody holds this moment yet, so the reservation returns it unchanged.
    const double first = reserveExecutionId(start, historyId, stepId);
    EXPECT_EQ(floatText(first), floatText(start));
    // The same start for the same step and history is now taken. The comparison of texts below
    // matters because the id is stored as text: two doubles that differ but print alike would
    // still collide.
    const double second = reserveExecutionId(start, historyId, stepId);
    EXPECT_EQ(second, nextExecutionId(first));
    EXPECT_GT(second, first);
    EXPECT_NE(floatText(second), floatText(first));
    EXPECT_EQ(floatText(second), QStringLiteral("46007.1234567891"));
    // Another step of the same history is free to take the moment.
    EXPECT_EQ(reserveExecutionId(start, historyId, stepId + 1000), first);

    // A row saved without a reservation holds the next value: it is skipped.
    insertRow(QStringLiteral("CALIBRATION_DATA"),
              {QStringLiteral("CALIBRATION_STEP_ID"), QStringLiteral("CALIBRATION_HISTORY_ID"),
               QStringLiteral("EXECUTION_ID"), QStringLiteral("RESULT")},
              {QString::number(stepId), QString::number(historyId), floatText(nextExecutionId(second)),
               QStringLiteral("1")});
    // The texts ending in 7890 and 7891 are reserved and 7892 is held by the inserted row, so the
    // search has to pass all three and return the one ending in 7893.
    EXPECT_EQ(reserveExecutionId(start, historyId, stepId), nextExecutionId(nextExecutionId(second)));
}

// Array elements go to the FIELD columns in order, element 0 to FIELD1, whatever their type.
TEST_F(LibrarySimulated, SaveResultMapsElementsToFields)
{
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, QStringLiteral(
        "var v: Variant;\n"
        "begin\n"
        "  v := VarArrayCreate([0, 2], varVariant);\n"
        "  v[0] := 1.5; v[1] := 'OK'; v[2] := 3;\n"
        "  SaveResult(v, True);\n"
        "end.\n")));
    EXPECT_EQ(sink.results, QStringList{QStringLiteral("1.5, OK, 3")});
    const auto data = rows(QStringLiteral("SELECT CALIBRATION_STEP_ID, RESULT, FIELD1, FIELD2, FIELD3, FIELD4 "
                                          "FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1").arg(historyId));
    ASSERT_EQ(data.size(), 1);
    // FIELD4 has no element and reads back as an empty string.
    EXPECT_EQ(data[0], (QStringList{QString::number(stepId), QStringLiteral("1"), QStringLiteral("1.5"),
                                    QStringLiteral("OK"), QStringLiteral("3"), QString()}));
}

TEST_F(LibrarySimulated, SaveFailureIsRecordedShownAndTheScriptGoesOn)
{
    // 41 values: one more FIELD column than the table has.
    const QString text = QStringLiteral(
        "var v: Variant; i: Integer; first, second, third: Boolean;\n"
        "begin\n"
        "  first := SaveResult(Split('kept'), True);\n"
        "  v := VarArrayCreate([0, 40], varVariant);\n"
        "  for i := 0 to 40 do v[i] := i;\n"
        "  second := SaveResult(v, False);\n"
        "  third := SaveResult(Split('after'), True);\n"
        "end.\n");
    // The failed save in the middle makes SaveResult return False, but it neither ends the script
    // nor makes run fail.
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, text));
    vnscript::Value first, second, third;
    ex.fsScript().getGlobal("first", first);
    ex.fsScript().getGlobal("second", second);
    ex.fsScript().getGlobal("third", third);
    EXPECT_TRUE(first.toBool());
    EXPECT_FALSE(second.toBool());
    EXPECT_TRUE(third.toBool());

    // Rebuilds the values 0 to 40 as the messages quote them, joined by a bare comma, unlike the
    // sink, which adds a space.
    QStringList numbers;
    for (int i = 0; i <= 40; ++i)
        numbers << QString::number(i);
    const QString joined = numbers.join(',');
    EXPECT_TRUE(messages().contains(QStringLiteral("Error occurred while saving Calibration data '%1'!").arg(joined)))
        << messages().join('\n').toStdString();
    // The logged wording differs from the message shown to the operator, and the event must be
    // there exactly once.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTLOG WHERE EVENT = ")
                     + vn::sqlQuote(QStringLiteral("Error while saving Calibration data '%1'.").arg(joined))
                     + QStringLiteral(" AND MODULE = 'Calibration Executor' AND EVENT_TYPE = 3")),
              QStringLiteral("1"));
    // Only the two good saves leave rows. The rejected one leaves no partial row and does not
    // disturb the save after it.
    EXPECT_EQ(rows(QStringLiteral("SELECT FIELD1 FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1 ORDER BY ID")
                       .arg(historyId)),
              (QList<QStringList>{{QStringLiteral("kept")}, {QStringLiteral("after")}}));
}

// Values that SQL text cannot carry reach the database as they are: a NUL
// character is stored as given, numbers that are not finite are stored as
// their text with an event saying so, a NUL in the optional modules is left
// out and reported, and the failure event of a value too long for its
// column is recorded shortened instead of being lost.
TEST_F(LibrarySimulated, AwkwardValuesAreStoredOrTheirFailureRecorded)
{
    // The array holds a string with a NUL in the middle, a not-a-number from the root of -1, minus
    // infinity from the logarithm of 0, and an ordinary number as control. The long string
    // contains no comma, so Split keeps it as one element.
    const QString text = QStringLiteral(
        "var v: Variant; s: String; i: Integer; saved, long, opts: Boolean;\n"
        "begin\n"
        "  v := VarArrayCreate([0, 3], varVariant);\n"
        "  v[0] := 'A' + Chr(0) + 'B'; v[1] := Power(-1, 0.5); v[2] := Log10(0); v[3] := 1.5;\n"
        "  saved := SaveResult(v, True);\n"
        "  s := '';\n"
        "  for i := 1 to 10000 do s := s + 'x';\n"
        "  long := SaveResult(Split(s), False);\n"
        "  opts := SaveOptionalModules('B10' + Chr(0) + ',C');\n"
        "end.\n");
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, text)) << messages().join('\n').toStdString();
    // The script variable is named long, which is a keyword in C++, hence the different name here.
    vnscript::Value saved, longSaved, opts;
    ex.fsScript().getGlobal("saved", saved);
    ex.fsScript().getGlobal("long", longSaved);
    ex.fsScript().getGlobal("opts", opts);
    EXPECT_TRUE(saved.toBool());
    EXPECT_FALSE(longSaved.toBool());
    EXPECT_TRUE(opts.toBool());

    // Three characters long: the NUL must survive between the two letters instead of ending the
    // text.
    const QString nul = QStringLiteral("A") + QChar(0) + QStringLiteral("B");
    // There is a single row, because the save of the long string failed. The odd values do not
    // keep 1.5 or RESULT from being stored normally.
    EXPECT_EQ(rows(QStringLiteral("SELECT FIELD1, FIELD2, FIELD3, FIELD4, RESULT FROM CALIBRATION_DATA "
                                  "WHERE CALIBRATION_HISTORY_ID = %1").arg(historyId)),
              (QList<QStringList>{{nul, QStringLiteral("NAN"), QStringLiteral("-INF"), QStringLiteral("1.5"),
                                   QStringLiteral("1")}}));
    // The event names columns, not array indexes: elements 1 and 2 appear as FIELD2 and FIELD3.
    const QString notFinite =
        QStringLiteral("Result values that are not finite numbers were saved as text: FIELD2 = NAN, FIELD3 = -INF.");
    EXPECT_TRUE(sink.textsOfKind(3).contains(notFinite)) << sink.texts().join('\n').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTLOG WHERE EVENT = ") + vn::sqlQuote(notFinite)),
              QStringLiteral("1"));

    // The failed save of 10,000 characters: its event is there, cut to the column.
    const auto failure = rows(QStringLiteral("SELECT EVENT, EVENT_TYPE FROM EVENTLOG WHERE MODULE = 'Calibration Executor' "
                                             "AND EVENT STARTING WITH 'Error while saving Calibration data ''xxxx'"));
    // The search uses the start of the text only, since the end is cut off. The doubled quotes are
    // SQL for one quote inside the literal.
    ASSERT_EQ(failure.size(), 1);
    // The limit of 4000 includes the ellipsis checked below, which leaves 3999 characters of the
    // original message.
    EXPECT_EQ(failure[0][0].size(), 4000);
    EXPECT_TRUE(failure[0][0].startsWith(QStringLiteral("Error while saving Calibration data 'xxxx")));
    EXPECT_TRUE(failure[0][0].endsWith(QChar(0x2026)));
    EXPECT_EQ(failure[0][1], QStringLiteral("3"));

    // Only the NUL is dropped; the comma and the module after it are kept.
    EXPECT_EQ(scalar(QStringLiteral("SELECT OPTIONAL_MODULES FROM CALIBRATION_HISTORY WHERE ID = %1").arg(historyId)),
              QStringLiteral("B10,C"));
    EXPECT_TRUE(sink.textsOfKind(3).contains(
        QStringLiteral("NUL characters were left out of the optional modules 'B10,C' before saving.")))
        << sink.texts().join('\n').toStdString();
}

TEST_F(LibrarySimulated, SaveOptionalModules)
{
    // The doubled quote is Pascal for a single one. The name must reach the database with its
    // apostrophe, which tests the quoting of the update as well.
    const QString text = QStringLiteral("var b: Boolean;\nbegin\n  b := SaveOptionalModules('B10,O''Hare 1');\nend.\n");
    // With no calibration history set, the function has to return False without a message and
    // without changing a row.
    ex.CalibrationHistoryId = -1;
    const QString written = QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_HISTORY WHERE OPTIONAL_MODULES IS NOT NULL");
    // Other histories may already have modules, so the count is compared before and after instead
    // of with zero.
    const QString before = scalar(written);
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, text));
    vnscript::Value b;
    ex.fsScript().getGlobal("b", b);
    EXPECT_FALSE(b.toBool());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(scalar(written), before);

    // The same script now has a history to write to and must return True.
    ex.CalibrationHistoryId = historyId;
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, text));
    ex.fsScript().getGlobal("b", b);
    EXPECT_TRUE(b.toBool());
    EXPECT_EQ(scalar(QStringLiteral("SELECT OPTIONAL_MODULES FROM CALIBRATION_HISTORY WHERE ID = %1").arg(historyId)),
              QStringLiteral("B10,O'Hare 1"));
}

// A count of 0 would leave nothing to average, so ReadValue reports an error and terminates before
// a reading or a result is saved.
TEST_F(LibrarySimulated, ReadValueWithoutReadingsTerminates)
{
    ASSERT_TRUE(run(TdmScriptExecutor::kBasic, QStringLiteral(
        "x = ReadValue(3, \"MEAS?\", 0)\n"
        "SaveResult(Split(\"never\"), True)\n")));
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("nReadings must be more than zero for ReadValueWithReadings()!"),
                                       QStringLiteral("Execution terminated!")}));
    // The first entry is the error itself; the termination notice comes after it.
    EXPECT_EQ(presenter.entries().front().kind, vn::mkError);
    EXPECT_TRUE(executionIds(QStringLiteral("CALIBRATION_DATA")).isEmpty());
    EXPECT_TRUE(executionIds(QStringLiteral("CALIBRATION_DATA_READINGS")).isEmpty());
}

// Unit prefixes scale the number: 10 MHz becomes 10000000 and 5ms becomes 0.005. An exponent is
// read as part of the number, so 2.5E+06Hz is 2500000.
TEST_F(LibrarySimulated, ParseToFloatExamples)
{
    // The values are joined and split with a semicolon passed as the second argument. Note that
    // -12.5 mV becomes -0.0125 here, whereas ReadValue in the bus test returns -12.5 for such an
    // answer.
    ASSERT_TRUE(run(TdmScriptExecutor::kCpp, QStringLiteral(
        "{\n"
        "  SaveResult(Split(FloatToStr(ParseToFloat(\"10 MHz\")) + \";\" + FloatToStr(ParseToFloat(\"2.5E+06Hz\")) + \";\" +\n"
        "    FloatToStr(ParseToFloat(\"5ms\")) + \";\" + FloatToStr(ParseToFloat(\"-12.5 mV\")) + \";\" +\n"
        "    FloatToStr(ParseToFloat(\"1.5e3\")) + \";\" + FloatToStr(ParseToFloat(\"-30dBc\")) + \";\" +\n"
        "    FloatToStr(ParseToFloat(\"abc\")), \";\"), true);\n"
        "}\n")));
    ASSERT_EQ(sink.results.size(), 1);
    EXPECT_EQ(sink.results.first(), QStringLiteral("10000000, 2500000, 0.005, -0.0125, 1500, -0.3, 0"));
    // Text without a number gives 0 and one error message, while the other six conversions stay
    // silent.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Parsing string 'abc' to float error!")});
    EXPECT_EQ(presenter.entries().front().kind, vn::mkError);
    EXPECT_EQ(ex.lastRun().status, vnscript::RunResult::Finished);   // not terminated
}

// Empty pieces count as elements: 'a,b,,c' has four and 'a,b,' has three. An empty string still
// gives one element, and an empty separator keeps the whole text together.
TEST_F(LibrarySimulated, SplitShapes)
{
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, QStringLiteral(
        "var a, b, c, d, e: Variant;\n"
        "begin\n"
        "  a := Split('1,0,2', ',');\n"
        "  b := Split('a,b,,c');\n"
        "  c := Split('a,b,');\n"
        "  d := Split('');\n"
        "  e := Split('a,b', '');\n"
        "  SaveResult(Split(IntToStr(Length(a)) + ',' + IntToStr(Length(b)) + ',' + IntToStr(Length(c)) + ',' +\n"
        "    IntToStr(Length(d)) + ',' + IntToStr(Length(e)) + ',' + b[2] + '|' + c[2] + '|' + e[0]), True);\n"
        "end.\n")));
    // The script splits its own summary again at commas. The text is '3,4,3,1,1,||a,b', because
    // b[2] and c[2] are empty, and the comma inside e[0] separates the last two elements.
    EXPECT_EQ(sink.results, QStringList{QStringLiteral("3, 4, 3, 1, 1, ||a, b")});
    vnscript::Value a;
    ASSERT_TRUE(ex.fsScript().getGlobal("a", a));
    // The array starts at index 0, so three pieces have the bounds 0 and 2.
    EXPECT_EQ(a.lowBound(), 0);
    EXPECT_EQ(a.highBound(), 2);
}

TEST_F(LibrarySimulated, OperatorPrompts)
{
    const QString text = QStringLiteral(
        "var r: String;\n"
        "begin\n"
        "  if Instruction('Connect the cable.') then r := 'I';\n"
        "  if ManualCheck('Is the LED green?') then r := r + 'Y' else r := r + 'N';\n"
        "  if ManualCheck('Is the LED red?') then r := r + 'Y' else r := r + 'N';\n"
        "  r := r + '.';\n"
        "end.\n");
    // OK, Yes, No: all lines run.
    presenter.queueAnswer(vn::mrOk);
    // Queued answers are used in the order of the prompts, so there must be one for each prompt
    // that will appear.
    presenter.queueAnswer(vn::mrYes);
    presenter.queueAnswer(vn::mrNo);
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, text));
    vnscript::Value r;
    ex.fsScript().getGlobal("r", r);
    EXPECT_EQ(r.toString(), "IYN.");
    // Instruction offers no refusal other than Cancel. ManualCheck needs Cancel besides Yes and
    // No, so that No can remain an ordinary answer for the script.
    EXPECT_EQ(presenter.entries()[0].buttons, vn::mbOK | vn::mbCancel);
    EXPECT_EQ(presenter.entries()[0].kind, vn::mkInformation);
    EXPECT_EQ(presenter.entries()[1].buttons, vn::mbYes | vn::mbNo | vn::mbCancel);
    EXPECT_EQ(presenter.entries()[1].kind, vn::mkConfirmation);

    // Cancel in ManualCheck terminates: the else branch is the next
    // statement and does not run.
    presenter.clear();
    presenter.queueAnswer(vn::mrOk);
    presenter.queueAnswer(vn::mrCancel);
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, text));
    ex.fsScript().getGlobal("r", r);
    // Neither N nor the dot was added, so the cancelled question did not count as No.
    EXPECT_EQ(r.toString(), "I");
    EXPECT_EQ(presenter.texts().last(), QStringLiteral("Execution terminated!"));

    // Cancel in Instruction terminates.
    presenter.clear();
    presenter.queueAnswer(vn::mrCancel);
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, text));
    ex.fsScript().getGlobal("r", r);
    EXPECT_EQ(r.toString(), "");
    EXPECT_EQ(presenter.texts().last(), QStringLiteral("Execution terminated!"));

    // The same test setup as the step before: Instruction shows nothing.
    presenter.clear();
    vn::process::moduleState().SameTestSetup = true;
    presenter.queueAnswer(vn::mrYes);
    presenter.queueAnswer(vn::mrYes);
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, text));
    ex.fsScript().getGlobal("r", r);
    EXPECT_EQ(r.toString(), "IYY.");
    // Both questions are still asked: the flag skips setup instructions, not checks.
    EXPECT_EQ(presenter.texts(), (QStringList{QStringLiteral("Is the LED green?"), QStringLiteral("Is the LED red?")}));
}

// The results must print without rounding noise: the logarithm of 1000 as 3, and 10 to the power
// of -2 as 0.01.
TEST_F(LibrarySimulated, MathFunctions)
{
    ASSERT_TRUE(run(TdmScriptExecutor::kBasic, QStringLiteral(
        "SaveResult(Split(FloatToStr(Log10(1000)) & \",\" & FloatToStr(Power(2, 10)) & \",\" & FloatToStr(Power(10, -2))), True)\n")));
    EXPECT_EQ(sink.results, QStringList{QStringLiteral("3, 1024, 0.01")});
}


// Three cases share one test: a setup with a diagram and one without, a name that is not in the
// table, and the flag that skips the window.
TEST_F(LibrarySimulated, ShowTestSetupWindow)
{
    // A setup with a diagram, written the way the editor writes it.
    vn::DataSet *raw = nullptr;
    // The row is first inserted without its diagram; the picture is added through an editable data
    // set afterwards.
    ASSERT_GT(insertRow(QStringLiteral("TEST_SETUP"), {QStringLiteral("NAME"), QStringLiteral("REMARK")},
                        {QStringLiteral("Bench A"), QStringLiteral("Counter on RF OUT")}),
              0);
    teDaHeader.QueryRecordsEx(0, QStringLiteral("SELECT ID, DIAGRAM FROM TEST_SETUP WHERE NAME = 'Bench A'"), &raw, false);
    // The query hands the data set out through a raw pointer. The test takes ownership here, so
    // that it is freed even when an assertion below leaves the test.
    std::unique_ptr<vn::DataSet> ds(raw);
    ASSERT_TRUE(ds && !ds->eof());
    ASSERT_TRUE(ds->setValue(QStringLiteral("DIAGRAM"), jpegSample(120, 60)));
    // Setting the value changes only the data set; this call writes it to the database, and 0
    // means that no update failed.
    ASSERT_EQ(ds->applyUpdates(), 0);
    ds.reset();
    insertRow(QStringLiteral("TEST_SETUP"), {QStringLiteral("NAME"), QStringLiteral("REMARK")},
              {QStringLiteral("Bench B"), QString()});

    // Each letter is added only if its window was confirmed, and the dot only if the script ran to
    // its end.
    const QString text = QStringLiteral(
        "var r: String;\n"
        "begin\n"
        "  if ShowTestSetup('Bench A') then r := 'A';\n"
        "  if ShowTestSetup('Bench B') then r := r + 'B';\n"
        "  r := r + '.';\n"
        "end.\n");
    // The handlers fill these by reference while run is executing, so they have to be declared in
    // the scope of the test.
    QString seenName, seenRemark, seenPanel, seenPanelB;
    bool seenImage = false;
    vntest::onNextModal([&](QWidget *w) {
        seenName = w->findChild<QLabel *>(QStringLiteral("lblName"))->text();
        seenRemark = w->findChild<QPlainTextEdit *>(QStringLiteral("mmoRemark"))->toPlainText();
        seenPanel = w->findChild<QLabel *>(QStringLiteral("pnlPhoto"))->text();
        seenImage = w->findChild<vn::ScaledPicture *>(QStringLiteral("imgPhoto"))->hasImage();
        // Registered before OK is clicked below, because confirming the first window lets the
        // script open the second one. Its Cancel is what ends the script.
        vntest::onNextModal([&](QWidget *w2) {
            seenPanelB = w2->findChild<QLabel *>(QStringLiteral("pnlPhoto"))->text();
            w2->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        });
        w->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, text));
    EXPECT_EQ(seenName, QStringLiteral("Bench A"));
    EXPECT_EQ(seenRemark, QStringLiteral("Counter on RF OUT"));
    EXPECT_TRUE(seenImage);
    // The panel carries this text only when there is no picture, as the check for the second
    // window confirms.
    EXPECT_NE(seenPanel, QStringLiteral("No Diagram"));
    EXPECT_EQ(seenPanelB, QStringLiteral("No Diagram"));
    vnscript::Value r;
    ex.fsScript().getGlobal("r", r);
    EXPECT_EQ(r.toString(), "A");   // Cancel terminated before the last line
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Execution terminated!")});

    // An unknown name: not shown, reported, terminated.
    presenter.clear();
    // The assignment of False to b still completes, but the line after it does not run, so r stays
    // empty.
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, QStringLiteral(
        "var r: String; b: Boolean;\nbegin\n  b := ShowTestSetup('Bench Z');\n  r := 'after';\nend.\n")));
    vnscript::Value b;
    ex.fsScript().getGlobal("b", b);
    EXPECT_FALSE(b.toBool());
    ex.fsScript().getGlobal("r", r);
    EXPECT_EQ(r.toString(), "");
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Test Setup name 'Bench Z' does not exist!"),
                                       QStringLiteral("Execution terminated!")}));

    // The same test setup as the step before: nothing is shown.
    presenter.clear();
    // Both calls now return True without opening a window, and no modal handler is registered for
    // this run. The script therefore reaches its last line, which the cancelled run above did not.
    vn::process::moduleState().SameTestSetup = true;
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, text));
    ex.fsScript().getGlobal("r", r);
    EXPECT_EQ(r.toString(), "AB.");
    EXPECT_TRUE(messages().isEmpty());
}
