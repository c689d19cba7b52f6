// The executor: compile errors and their positions, the success message,
// pause, step mode, termination, re-entry and run-time errors, on real
// scripts in the three dialects.
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "engine_env.h"
#include "state/module_state.h"

using namespace enginetest;
using vn::process::TdmScriptExecutor;

namespace {

// Three assignments on lines 2, 3 and 4: the value of n tells how far a
// run got.
const QString kCounting = QStringLiteral(
    "var n: Integer;\n"
    "begin\n"
    "  n := 1;\n"
    "  n := 2;\n"
    "  n := 3;\n"
    "end.\n");

// Reads a script variable from the executor after the run, so the value left there shows the last
// assignment that ran. A missing name fails the test but does not stop it.
int globalInt(TdmScriptExecutor &ex, const char *name)
{
    vnscript::Value v;
    EXPECT_TRUE(ex.fsScript().getGlobal(name, v)) << name;
    return v.toInt();
}

// Records what the per-line callback asks of the run windows.
struct RecordedWindows : vn::process::RunLineObserver {
    // LED and selection calls share one list so that a test can compare their order. enableStop is
    // only counted, which keeps an entry per line out of that list.
    QStringList calls;
    int stops = 0;
    void enableStop() override { ++stops; }
    void setLedBlinking(bool on) override { calls << (on ? QStringLiteral("blink") : QStringLiteral("steady")); }
    void setLedOff() override { calls << QStringLiteral("off"); }
    void selectScriptLine(int line) override { calls << QStringLiteral("line %1").arg(line); }
    void normalSelection() override { calls << QStringLiteral("normal"); }
};

} // namespace

// Adds a recording observer to the script fixture, so that tests can compare what the executor
// asked of the windows with the messages it showed and the values the script left behind.
class ExecutorTest : public ScriptTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and taken down last, so the observer is added and
        // removed in between.
        ScriptTest::SetUp();
        ex.addObserver(&windows);
    }
    void TearDown() override
    {
        // The executor holds the address of windows, so it must be removed before that member is
        // destroyed.
        ex.removeObserver(&windows);
        ScriptTest::TearDown();
    }
    RecordedWindows windows;
};

TEST_F(ExecutorTest, CompileErrorShowsPositionAndRunsNothing)
{
    struct Case { QString dialect; QString text; int line; int column; };
    // Positions count from 1. In the first two scripts the undeclared y stands after four blanks,
    // at column 5; in the Basic one "Then" stands at column 8, where a condition is needed. Each
    // script begins with a valid SaveResult, which would leave a row if anything ran before the
    // error was found.
    const Case cases[] = {
        {TdmScriptExecutor::kPascal, QStringLiteral("begin\n  SaveResult(Split('a'), True);\n    y := 1;\nend.\n"), 3, 5},
        {TdmScriptExecutor::kCpp, QStringLiteral("{\n  SaveResult(Split(\"a\"), true);\n    y = 1;\n}\n"), 3, 5},
        {TdmScriptExecutor::kBasic, QStringLiteral("SaveResult(Split(\"a\"), True)\n\n    If Then\n"), 3, 8},
    };
    for (const Case &c : cases) {
        // All cases share one fixture, so the messages and events of the last case must go before
        // this one is counted.
        presenter.clear();
        sink.events.clear();
        EXPECT_FALSE(run(c.dialect, c.text)) << c.dialect.toStdString();
        EXPECT_EQ(errorLine, c.line) << c.dialect.toStdString();
        EXPECT_EQ(errorColumn, c.column) << c.dialect.toStdString();
        ASSERT_EQ(presenter.entries().size(), 1u) << c.dialect.toStdString();
        const auto &m = presenter.entries().front();
        EXPECT_TRUE(m.plain);
        EXPECT_TRUE(m.text.endsWith(QStringLiteral(" at Line %1 Char %2").arg(c.line).arg(c.column)))
            << m.text.toStdString();
        EXPECT_TRUE(sink.events.empty());
    }
    // No row for this history shows that the valid SaveResult ahead of each error was not
    // executed.
    EXPECT_TRUE(rows(QStringLiteral("SELECT ID FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1").arg(historyId))
                    .isEmpty());
}

TEST_F(ExecutorTest, HostFunctionsWithWrongTypesDoNotCompile)
{
    int line = 0, column = 0;
    ex.setDialect(TdmScriptExecutor::kPascal);
    // The three scripts fail in different ways: a string where a number is needed, a numeric
    // result assigned to a String, and a call without its required argument.
    EXPECT_FALSE(ex.Compile(QStringLiteral("begin\n  SendCmd('five', 'OUTP ON');\nend.\n"), line, column, false));
    EXPECT_EQ(line, 2);
    EXPECT_GT(column, 0);
    EXPECT_FALSE(ex.Compile(QStringLiteral("var s: String;\nbegin\n  s := ReadValue(1, 'X?', 3);\nend.\n"), line, column, false));
    EXPECT_EQ(line, 3);
    EXPECT_FALSE(ex.Compile(QStringLiteral("begin\n  Wait;\nend.\n"), line, column, false));
    EXPECT_EQ(line, 2);
}

TEST_F(ExecutorTest, SuccessMessageOnlyWhenAsked)
{
    // -7 cannot be a real position, so finding it again proves that Compile left both arguments
    // alone.
    int line = -7, column = -7;
    ex.setDialect(TdmScriptExecutor::kPascal);
    EXPECT_TRUE(ex.Compile(kCounting, line, column, false));
    EXPECT_TRUE(presenter.entries().empty());
    EXPECT_EQ(line, -7);   // not written on success
    EXPECT_TRUE(ex.Compile(kCounting, line, column, true));
    EXPECT_EQ(presenter.texts(), QStringList{QStringLiteral("Compile completed!")});
    EXPECT_EQ(presenter.entries().front().kind, vn::mkInformation);
}

TEST_F(ExecutorTest, EveryHostFunctionIsRegisteredInEachDialect)
{
    // This script is compiled but not run, so the calls need no equipment. Functions with optional
    // parameters appear with several argument counts, which also checks their defaults.
    const QString pascal = QStringLiteral(
        "var v: Variant; i: Integer; s: String; b: Boolean; d: Double;\n"
        "begin\n"
        "  i := SelectEquipment('m'); i := SelectEquipment('m', True);\n"
        "  b := SendCmd(1, 'X'); s := ReadResponse(1); s := ReadResponse(1, 'Q?'); s := ReadResponse(1, 'Q?', False);\n"
        "  b := Reset(1); d := ReadValue(1, 'Q?', 1); b := Instruction('m'); v := Split('a'); v := Split('a', ';');\n"
        "  Wait(0); b := ShowTestSetup('x'); b := ManualCheck('q'); b := SaveResult(v, True);\n"
        "  b := SaveOptionalModules('o'); d := ParseToFloat('1'); d := Log10(100); d := Power(2, 3);\n"
        "  AddUncertainty('r', 1, 'normal'); AddUncertainty('r', 1, 'normal', 2, 9);\n"
        "  s := SaveMeasurement('f', 1, 1, 'Hz', 0, Null);\n"
        "end.\n");
    int line = 0, column = 0;
    ex.setDialect(TdmScriptExecutor::kPascal);
    EXPECT_TRUE(ex.Compile(pascal, line, column, false)) << presenter.texts().join('\n').toStdString();
    ex.setDialect(TdmScriptExecutor::kCpp);
    EXPECT_TRUE(ex.Compile(QStringLiteral("{ double d; d = Power(2, 3) + Log10(10); Wait(1); }"), line, column, false))
        << presenter.texts().join('\n').toStdString();
    ex.setDialect(TdmScriptExecutor::kBasic);
    EXPECT_TRUE(ex.Compile(QStringLiteral("x = ParseToFloat(\"1 kHz\")\nWait(0)\n"), line, column, false))
        << presenter.texts().join('\n').toStdString();
    // The Pascal script calls 17 different functions, which matches this count. A new host
    // function needs a call there as well as a higher number here.
    EXPECT_EQ(TdmScriptExecutor::hostDeclarations().size(), 17u);
}

TEST_F(ExecutorTest, PauseAbortEndsTheRunAfterTheCurrentLine)
{
    vn::process::moduleState().PauseRequested = true;
    presenter.queueAnswer(vn::mrAbort);
    // run() gives true here although the script is aborted; how the run ended is read from
    // lastRun().
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, kCounting));
    EXPECT_EQ(globalInt(ex, "n"), 1);   // the line at the prompt ran, the next did not
    EXPECT_EQ(presenter.texts(),
              (QStringList{QStringLiteral("The process is currently paused."), QStringLiteral("Execution terminated!")}));
    EXPECT_EQ(presenter.entries()[0].kind, vn::mkConfirmation);
    EXPECT_EQ(presenter.entries()[0].buttons, vn::mbAbort | vn::mbIgnore);
    EXPECT_EQ(presenter.entries()[1].kind, vn::mkWarning);
    EXPECT_FALSE(vn::process::moduleState().PauseRequested);
    EXPECT_EQ(ex.lastRun().status, vnscript::RunResult::Terminated);
    // The order matters too: blinking stops, the LED goes off, blinking starts again, and the
    // selection returns to normal last. No script line is selected, unlike in step mode.
    EXPECT_EQ(windows.calls, (QStringList{QStringLiteral("steady"), QStringLiteral("off"), QStringLiteral("blink"),
                                          QStringLiteral("normal")}));
    EXPECT_EQ(windows.stops, 2);   // once per line reached
}

TEST_F(ExecutorTest, PauseIgnoreContinues)
{
    vn::process::moduleState().PauseRequested = true;
    presenter.queueAnswer(vn::mrIgnore);
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, kCounting));
    EXPECT_EQ(globalInt(ex, "n"), 3);
    EXPECT_EQ(presenter.texts(), QStringList{QStringLiteral("The process is currently paused.")});
    EXPECT_FALSE(vn::process::moduleState().PauseRequested);
}

TEST_F(ExecutorTest, StepModePromptsEveryLineAndCancelStops)
{
    ex.StepMode = true;
    presenter.queueAnswer(vn::mrOk);
    presenter.queueAnswer(vn::mrOk);
    presenter.queueAnswer(vn::mrCancel);
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, kCounting));
    EXPECT_EQ(globalInt(ex, "n"), 2);   // Cancel at line 5 stops before it runs
    const QString tail = QStringLiteral(".\r\n\r\nPress Cancel to terminate execution.");
    EXPECT_EQ(presenter.texts(), (QStringList{QStringLiteral("About to execute Line 3") + tail,
                                              QStringLiteral("About to execute Line 4") + tail,
                                              QStringLiteral("About to execute Line 5") + tail,
                                              QStringLiteral("Execution terminated!")}));
    EXPECT_EQ(presenter.entries()[0].buttons, vn::mbOK | vn::mbCancel);
    EXPECT_EQ(presenter.entries()[0].kind, vn::mkInformation);
    // Each prompt selects its line first and the LED is left alone; the selection goes back to
    // normal when the run ends.
    EXPECT_EQ(windows.calls, (QStringList{QStringLiteral("line 3"), QStringLiteral("line 4"), QStringLiteral("line 5"),
                                          QStringLiteral("normal")}));
}

TEST_F(ExecutorTest, HostTerminationEndsAtTheNextLine)
{
    const QString text = QStringLiteral(
        "var n: Integer; d: Double;\n"
        "begin\n"
        "  n := 1;\n"
        "  d := ReadValue(1, 'MEAS?', 0);\n"
        "  n := 2;\n"
        "end.\n");
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, text));
    EXPECT_EQ(globalInt(ex, "n"), 1);
    EXPECT_EQ(presenter.texts(), (QStringList{QStringLiteral("nReadings must be more than zero for ReadValueWithReadings()!"),
                                              QStringLiteral("Execution terminated!")}));
}

TEST_F(ExecutorTest, TerminationPendingAfterTheLastLineIsDiscarded)
{
    // The refusal is on the last line: nothing consumes the request.
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, QStringLiteral("var d: Double;\nbegin\n  d := ReadValue(1, 'Q?', 0);\nend.\n")));
    // The flag outlives the run that set it. The next run has to drop it before its first line, or
    // it would end there with a termination message and n would never reach 3.
    EXPECT_TRUE(ex.TerminateRequested);
    // Removes the refusal shown by the first run, so that the empty check below covers the second
    // run alone.
    presenter.clear();
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, kCounting));
    EXPECT_EQ(globalInt(ex, "n"), 3);
    EXPECT_TRUE(presenter.entries().empty());
}

TEST_F(ExecutorTest, SecondExecuteWhileRunningIsRefused)
{
    // The starting values are the opposite of what is expected, so the test also fails if the hook
    // is never called.
    bool inner = true;
    int innerLine = -1, innerColumn = -1;
    presenter.onMessage = [&](const vn::RecordingPresenter::Entry &e) {
        if (e.text == QStringLiteral("Go on?"))
            inner = ex.Execute(kCounting, innerLine, innerColumn, true, false);
    };
    const QString text = QStringLiteral(
        "var n: Integer;\n"
        "begin\n"
        "  n := 1;\n"
        "  if ManualCheck('Go on?') then n := 10;\n"
        "end.\n");
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, text));
    // The hook refers to local variables of this test, so it is taken off before they go out of
    // scope.
    presenter.onMessage = nullptr;
    EXPECT_FALSE(inner);
    EXPECT_EQ(innerLine, 0);
    // n becomes 10 only if ManualCheck still returns true after the refused call.
    EXPECT_EQ(globalInt(ex, "n"), 10);   // the first run went on undisturbed
    ASSERT_EQ(presenter.texts().size(), 2);
    EXPECT_EQ(presenter.texts()[1], QStringLiteral("A script is already running. Wait until it ends or stop it first."));
    EXPECT_FALSE(ex.isRunning());
}

TEST_F(ExecutorTest, RunTimeErrorEndsTheRunAndIsShown)
{
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal,
                    QStringLiteral("var n: Integer;\nbegin\n  n := 1;\n  RaiseException('Broken fixture');\n  n := 2;\nend.\n")));
    // A run-time error has its own status and shows a single message, without the "Execution
    // terminated!" that follows an abort.
    EXPECT_EQ(ex.lastRun().status, vnscript::RunResult::Error);
    EXPECT_EQ(globalInt(ex, "n"), 1);
    ASSERT_EQ(presenter.entries().size(), 1u);
    EXPECT_TRUE(presenter.entries().front().plain);
    EXPECT_TRUE(presenter.texts().front().contains(QStringLiteral("Broken fixture")));
    EXPECT_TRUE(presenter.texts().front().contains(QStringLiteral("at Line 4")));
}

TEST_F(ExecutorTest, EventsGoToTheBoundViewsUntilTheyAreGone)
{
    // Plain new lets the test delete the widgets below while the executor is still bound to them.
    auto *view = new QTreeWidget;
    auto *memo = new QPlainTextEdit;
    ex.Init(view, memo);
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal,
                    QStringLiteral("begin\n  Reset(4);\n  SaveResult(Split('x,y'), True);\nend.\n")));
    // Only Reset adds a row to the event view. SaveResult writes to the memo instead, with the
    // parts of 'x,y' joined by a comma and a blank.
    ASSERT_EQ(view->topLevelItemCount(), 1);
    EXPECT_EQ(view->topLevelItem(0)->text(1), QStringLiteral("Reset Equipment 4 done"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("x, y"));
    delete view;
    delete memo;
    // Later events are dropped, not sent to freed widgets.
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, QStringLiteral("begin\n  Reset(4);\nend.\n")));
    // After a run with both widgets gone, the executor no longer offers a sink.
    EXPECT_EQ(ex.sink(), nullptr);
}
