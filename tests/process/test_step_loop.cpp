// The step loop of the Start action on real scripts, a real database and
// the module's executor (simulation mode): stopping after a failed step,
// the shared test setup, the dialect by extension, and the messages that
// end a run at a step without a usable script.
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

#include "engine_env.h"
#include "run/step_loop.h"
#include "run_fixture.h"
#include "state/module_state.h"
#include "state/run_context.h"
#include "status/step_status.h"
#include "vn/termination.h"

using namespace enginetest;
using namespace vn::process;

namespace {

// The second argument of SaveResult is the verdict, so these two scripts differ in whether their
// step passes.
const QString kPass = QStringLiteral("begin SaveResult('ok', True); end.");
const QString kFail = QStringLiteral("begin SaveResult('bad', False); end.");

// Records what the loop asks of the windows, in order.
struct RecordingView : StepLoopView {
    QStringList calls;
    // Counted apart from the calls, so that reloads do not get in the way when the order of the
    // other calls is compared.
    int reloads = 0;
    void clearResultMemo() override { calls << "clear"; }
    void setPanelState(PanelState s) override { calls << (s == PanelState::Run ? "RUN" : "IDLE"); }
    void enableStartAndQuit() override { calls << "enable"; }
    void showCurrentStep(const QString &i) override { calls << "step " + i; }
    void setLedBlinking(bool on) override { calls << (on ? "blink" : "steady"); }
    void setLedOff() override { calls << "off"; }
    void reloadSteps() override { ++reloads; }
    QString lastPanelState() const
    {
        // Searches from the end, because a run sets the panel more than once and the tests want
        // the state it was left in. Without any panel call the result is empty.
        for (qsizetype i = calls.size() - 1; i >= 0; --i)
            if (calls[i] == "RUN" || calls[i] == "IDLE")
                return calls[i];
        return {};
    }
};

// Every test gets its own script folder, presenter, event sink and view, but the executor, the
// module state and the run context are shared. SetUp and TearDown therefore attach and detach
// whatever the executor must not keep from one test to the next.
class StepLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        scoped = std::make_unique<vn::ScopedPresenter>(&presenter);
        scriptExecutor().Init(&sink);
        moduleState().SimulationMode = true;
    }
    void TearDown() override
    {
        // The sink is a member of the fixture and goes away with it, so the executor has to let go
        // of it first.
        scriptExecutor().Init(static_cast<EventSink *>(nullptr));
        // The dialect stays set in the shared executor, and some tests leave it at Basic or C++.
        scriptExecutor().setDialect(TdmScriptExecutor::kPascal);
    }
    QString script(const QString &name, const QString &text) { return writeScript(dir, name, text); }
    // Runs the given steps, or all steps of the procedure when none are named, beginning with the
    // first in the list. The procedure goes into the run context first. The loop object is new on
    // each call, so a second start can build only on the database and the shared state.
    LoopOutcome start(const Procedure &p, std::vector<int> ids = {})
    {
        loadIntoRunContext(p);
        if (ids.empty())
            ids = p.stepIds;
        StepLoop loop(&view);
        return loop.start(ids.front(), ids);
    }
    // Reads the status back from the database rather than from the loop's outcome, so the tests
    // can compare the two. A step that is not in the list gives "?".
    QString status(const Procedure &p, int step)
    {
        const StepStatusList list = loadStepStatus(p.calibrationId, p.historyId);
        const StepStatusRow *row = list.find(step);
        return row ? row->status : QStringLiteral("?");
    }
    // Counts the result rows stored for one step of this history. Since the scripts save when they
    // run, 0 for a passing script means that it was never started.
    int lines(const Procedure &p, int step)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1 "
                                     "AND CALIBRATION_STEP_ID = %2").arg(p.historyId).arg(step)).toInt();
    }

    QTemporaryDir dir;
    vn::RecordingPresenter presenter;
    std::unique_ptr<vn::ScopedPresenter> scoped;
    RecordedEvents sink;
    RecordingView view;
};

TEST_F(StepLoopTest, SecondOfThreeStepsFailsAndTheThirdIsNotRun)
{
    const Procedure p = makeProcedure({{"1", script("p1.vqp", kPass)}, {"2", script("p2.vqp", kFail)},
                                       {"3", script("p3.vqp", kPass)}});
    const LoopOutcome o = start(p);
    EXPECT_EQ(o.end, LoopEnd::FailedStep);
    // The failed step counts as executed; the third one does not appear at all.
    ASSERT_EQ(o.executed.size(), 2u);
    EXPECT_FALSE(o.executed[0].failed);
    EXPECT_TRUE(o.executed[1].failed);
    EXPECT_EQ(status(p, p.stepIds[0]), "Passed");
    EXPECT_EQ(status(p, p.stepIds[1]), "Failed");
    EXPECT_EQ(lines(p, p.stepIds[2]), 0);
    EXPECT_EQ(view.lastPanelState(), "IDLE");
    // One reload for each of the two executed steps.
    EXPECT_EQ(view.reloads, 2);
    EXPECT_FALSE(runContext().ContinueRun);
    // The memo is cleared and the panel set to RUN before the first step is shown.
    EXPECT_EQ(view.calls.mid(0, 4), QStringList({"clear", "blink", "RUN", "step 1"}));
    EXPECT_TRUE(presenter.entries().empty()) << presenter.texts().join('\n').toStdString();
}

TEST_F(StepLoopTest, StepsSharingATestSetupShowItOnlyForTheFirst)
{
    // The result is saved only when both calls return True. ShowTestSetup names a setup that does
    // not exist, so it fails whenever it is really carried out and returns True only when it is
    // skipped.
    const QString text = QStringLiteral("begin if Instruction('Connect the cable') and ShowTestSetup('Nowhere') then "
                                        "SaveResult('ok', True); end.");
    // With setup 4 on both steps the second one skips the instruction and the setup: one
    // instruction seen, one line saved. With -1 nothing counts as shared, so the instruction
    // appears twice and the second step saves nothing.
    const struct {
        QString setup;
        int instructions;   // how often the operator saw the instruction
    } cases[] = {{"4", 1}, {"-1", 2}};
    for (const auto &c : cases) {
        presenter.clear();
        const Procedure p = makeProcedure({{"1", script("s1.vqp", text), c.setup}, {"2", script("s2.vqp", text), c.setup}});
        const LoopOutcome o = start(p);
        EXPECT_EQ(o.executed.size(), 2u);
        EXPECT_EQ(presenter.texts().count("Connect the cable"), c.instructions) << c.setup.toStdString();
        // Shown, the missing setup name is an error; skipped, the step saves.
        EXPECT_EQ(lines(p, p.stepIds[1]), c.setup == "4" ? 1 : 0) << c.setup.toStdString();
    }
}

TEST_F(StepLoopTest, AnUpperCaseExtensionKeepsThePreviousDialect)
{
    // Both files hold Basic text. The .vqb file switches the executor to Basic, the .VQP file is
    // not recognised as Pascal and changes nothing, and so it passes in the dialect left by the
    // first step.
    const QString basic = QStringLiteral("SaveResult(\"ok\", True)\n");
    const Procedure p = makeProcedure({{"1", script("b1.vqb", basic)}, {"2", script("b2.VQP", basic)}});
    const LoopOutcome o = start(p);
    EXPECT_EQ(o.end, LoopEnd::Completed);
    EXPECT_EQ(status(p, p.stepIds[1]), "Passed");
    EXPECT_EQ(scriptExecutor().dialect(), TdmScriptExecutor::kBasic);

    // Alone, the same file runs in whatever dialect was set before.
    scriptExecutor().setDialect(TdmScriptExecutor::kCpp);
    // C++ text under the same extension: it can pass only because the dialect set just before is
    // still in force.
    const Procedure q = makeProcedure({{"1", script("c.VQP", QStringLiteral("{ SaveResult(\"ok\", true); }"))}});
    EXPECT_EQ(start(q).end, LoopEnd::Completed);
    EXPECT_EQ(status(q, q.stepIds[0]), "Passed");
}

// SIGTERM (a desktop logout) while a step's script runs: the script ends at
// its next line, the loop starts no further step, and the run windows go
// back to idle. In a child process, because the signal stays recorded.
TEST_F(StepLoopTest, TerminationSignalEndsTheRunningStepAndStartsNoOther)
{
    // In this style the child process starts the test program afresh instead of going on from a
    // fork, so it does not inherit threads or state from tests that ran earlier.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The script's counter runs from 0 to 999 and round again, so its loop never ends by itself.
    // The signal is raised after 300 ms; both timers need events to be processed while the script
    // runs. The exit code tells the outcome: 0 when every condition holds, 1 when one does not, 3
    // when the script was still running after a minute.
    EXPECT_EXIT(
        {
            const Procedure p = makeProcedure(
                {{"1", script("endless.vqp", QStringLiteral("var i: Integer;\nbegin\n  i := 0;\n  while i >= 0 do\n"
                                                           "    i := (i + 1) mod 1000;\n  SaveResult('late', True);\nend.\n"))},
                 {"2", script("p2.vqp", kPass)}});
            vn::takeTerminationSignals();
            QTimer::singleShot(300, [] { std::raise(SIGTERM); });
            QTimer::singleShot(60000, [] { std::_Exit(3); });   // the script did not end
            const LoopOutcome o = start(p);
            const bool ok = o.end == LoopEnd::Interrupted && o.executed.size() == 1 && lines(p, p.stepIds[0]) == 0
                && lines(p, p.stepIds[1]) == 0 && view.lastPanelState() == "IDLE"
                && o.executed[0].status == "Interrupted" && status(p, p.stepIds[0]) == "Interrupted";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A step whose execution did not end normally stops the run as a failed
// step does, shows how it ended and is no completed step; the result lines
// shown are exactly the rows stored.
TEST_F(StepLoopTest, AStepThatDidNotEndNormallyStopsTheRun)
{
    // The two cases end differently. A value of 300 characters is refused by its field, yet the
    // script goes on, so "first" and "third" are stored and the step is Failed. Dividing by zero
    // breaks the script off after "first" and makes it an Error.
    const struct {
        const char *name;
        QString text;
        QString status;
        QStringList results;
    } cases[] = {
        {"a result too long for its field",
         "begin SaveResult('first', True); SaveResult(StringOfChar('x', 300), True); SaveResult('third', True); end.",
         "Failed", {"first", "third"}},
        {"a run-time error after a save", "var a: Integer;\nbegin\n  SaveResult('first', True);\n  a := 0;\n  a := 1 div a;\nend.\n",
         "Error", {"first"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The sink serves both cases, so lines from the first would be counted in the second.
        sink.results.clear();
        const Procedure p = makeProcedure({{"1", script("h1.vqp", c.text)}, {"2", script("h2.vqp", kPass)}});
        // The log keeps entries from earlier runs, and the text names only the step number, which
        // is the same each time. The count is therefore taken before the run and must have grown
        // by exactly one after it.
        const QString verdicts = QStringLiteral("SELECT COUNT(*) FROM EVENTLOG WHERE EVENT = 'Calibration Step ''1'': %1.' "
                                                "AND EVENT_TYPE = 3").arg(c.status);
        const int before = scalar(verdicts).toInt();
        const LoopOutcome o = start(p);
        EXPECT_EQ(o.end, LoopEnd::FailedStep);
        ASSERT_EQ(o.executed.size(), 1u);
        EXPECT_TRUE(o.executed[0].failed);
        EXPECT_EQ(o.executed[0].status, c.status);
        EXPECT_EQ(status(p, p.stepIds[0]), c.status);
        // The step has a status and stored lines, but it must not count towards the completed
        // ones.
        EXPECT_EQ(loadStepStatus(p.calibrationId, p.historyId).completed, 0);
        EXPECT_EQ(lines(p, p.stepIds[0]), c.results.size());
        // What the sink was shown equals what was stored, so the refused value is missing from
        // both.
        EXPECT_EQ(sink.results, c.results);
        EXPECT_EQ(lines(p, p.stepIds[1]), 0);
        EXPECT_EQ(scalar(verdicts).toInt(), before + 1);
    }
}

// A step script that fills memory ends with the budget's error once it
// passes the settings file's budget; the step is an Error, not a Pass.
TEST_F(StepLoopTest, AScriptPastItsMemoryBudgetEndsWithAnError)
{
    // Kept to restore the environment afterwards. A null value means the variable was not set, and
    // then it has to be removed again, not set to an empty string.
    const QByteArray before = qgetenv("VANTREL_INI");
    // The budget is read from the settings file that this variable names, so the test puts its own
    // file with 64 MB in place before the run.
    qputenv("VANTREL_INI", script("budget.ini", QStringLiteral("[PROCESS]\nSCRIPT_MEMORY_MB=64\n")).toLocal8Bit());
    const Procedure p = makeProcedure(
        {{"1", script("fill.vqp", QStringLiteral("var L: TStringList;\nbegin\n  SaveResult('start', True);\n"
                                                 "  L := TStringList.Create;\n  while True do\n"
                                                 "    L.Add(StringOfChar('m', 1000));\nend.\n"))}});
    const LoopOutcome o = start(p);
    // Restored before the checks, because a fatal assertion leaves the test at once and later
    // tests would run with the small budget.
    if (before.isNull())
        qunsetenv("VANTREL_INI");
    else
        qputenv("VANTREL_INI", before);
    ASSERT_EQ(o.executed.size(), 1u);
    EXPECT_EQ(o.executed[0].status, "Error");
    EXPECT_EQ(status(p, p.stepIds[0]), "Error");
    // The message is built from the budget in bytes: 64 shifted left by 20 bits is 67108864.
    EXPECT_EQ(scriptExecutor().lastRun().message, vnscript::memoryBudgetMessage(size_t(64) << 20));
    // The operator has to see the message too; having it recorded in the executor is not enough.
    EXPECT_FALSE(presenter.texts().filter(QString::fromStdString(vnscript::memoryBudgetMessage(size_t(64) << 20))).isEmpty())
        << presenter.texts().join('\n').toStdString();
}

TEST_F(StepLoopTest, StartWithNothingSelectedWarnsAndRunsNothing)
{
    loadIntoRunContext(Procedure{});
    StepLoop loop(&view);
    // Calls the loop directly, because the fixture's start() takes the first element of the step
    // list and there is none here.
    const LoopOutcome o = loop.start(-1, {});
    EXPECT_EQ(o.end, LoopEnd::NothingSelected);
    ASSERT_EQ(presenter.entries().size(), 1u);
    EXPECT_EQ(presenter.entries()[0].text, "Please select a Step in Runtime Status window to start!");
    EXPECT_EQ(presenter.entries()[0].kind, vn::mkWarning);
    // The memo is cleared, but the panel, the LED and the steps are left alone, since no run
    // began.
    EXPECT_EQ(view.calls, QStringList({"clear"}));
}

TEST_F(StepLoopTest, AStepWithoutAUsableScriptEndsTheRunWithItsMessage)
{
    const QString good = script("good.vqp", kPass);
    const QString empty = script("empty.vqp", QString());
    // The error is on the second line, which is the line number the message has to give.
    const QString broken = script("broken.vqp", QStringLiteral("begin\n  x := ;\nend."));
    const QString missing = dir.filePath(QStringLiteral("missing.vqp"));
    // A FIFO would block the Start action for ever, a device never end.
    const QString fifo = dir.filePath(QStringLiteral("fifo.vqp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The unusable file always belongs to step 2, between two good ones, so each case shows both
    // that earlier results stay and that the run goes no further. Paths are escaped because they
    // contain dots, which a pattern would take for any character. The messages about unreadable
    // files may end in the system's own words, so one pattern accepts any reason.
    const struct {
        QString file;
        LoopEnd end;
        QString pattern;
    } cases[] = {
        {"", LoopEnd::NotConfigured, "^Script for Calibration Step '2' is not configured yet!$"},
        {empty, LoopEnd::EmptyScript, "^Script '" + QRegularExpression::escape(empty) + "' for Calibration Step '2' is empty yet!$"},
        {missing, LoopEnd::Unreadable, "^Script '" + QRegularExpression::escape(missing) + "' for Calibration Step '2' cannot be read: .+"},
        {fifo, LoopEnd::Unreadable, "^Script '" + QRegularExpression::escape(fifo) + "' for Calibration Step '2' cannot be read: not a regular file"},
        {"/dev/zero", LoopEnd::Unreadable, "^Script '/dev/zero' for Calibration Step '2' cannot be read: not a regular file"},
        {broken, LoopEnd::NotCompiled, "^Error in script'" + QRegularExpression::escape(broken) + "' for Calibration Step '2' at Line 2, Char \\d+!$"},
    };
    for (const auto &c : cases) {
        // Presenter and view are shared by the cases, and the checks below look at their last
        // entries.
        presenter.clear();
        view.calls.clear();
        const Procedure p = makeProcedure({{"1", good}, {"2", c.file}, {"3", good}});
        const LoopOutcome o = start(p);
        EXPECT_EQ(o.end, c.end) << c.pattern.toStdString();
        // Only step 1 counts; a step whose script never started is not among the executed ones.
        EXPECT_EQ(o.executed.size(), 1u);
        EXPECT_EQ(status(p, p.stepIds[0]), "Passed") << "results before the step stay";
        EXPECT_EQ(lines(p, p.stepIds[2]), 0);
        ASSERT_FALSE(presenter.entries().empty());
        // The message that ended the run has to be the last one presented.
        const auto &last = presenter.entries().back();
        EXPECT_EQ(last.kind, vn::mkError);
        EXPECT_TRUE(QRegularExpression(c.pattern).match(last.text).hasMatch()) << last.text.toStdString();
        // The run is over before the message: IDLE, the LED off; then
        // Start and Quit come back.
        EXPECT_EQ(view.calls.mid(view.calls.size() - 4), QStringList({"IDLE", "steady", "off", "enable"}));
    }
}

TEST_F(StepLoopTest, StartAgainAfterACompileErrorRunsTheFixedStep)
{
    const QString file = script("later.vqp", QStringLiteral("begin x := ; end."));
    const Procedure p = makeProcedure({{"1", file}});
    EXPECT_EQ(start(p).end, LoopEnd::NotCompiled);
    // Writes the good script under the same path. The second start uses the same procedure and
    // history, so it can complete only if the file is read and compiled again.
    script("later.vqp", kPass);
    const LoopOutcome again = start(p);
    EXPECT_EQ(again.end, LoopEnd::Completed);
    EXPECT_EQ(status(p, p.stepIds[0]), "Passed");
}

TEST_F(StepLoopTest, ALatestFailureAfterAnEarlierPassStopsTheRun)
{
    const Procedure p = makeProcedure({{"1", script("f1.vqp", kFail)}, {"2", script("f2.vqp", kPass)}});
    // Stored before the run, so the step already has a passing line. The failure saved by the run
    // is newer and has to decide, both for the status and for stopping before step 2.
    saveLine(p.historyId, p.stepIds[0], 40000.0, "1");   // an old pass
    const LoopOutcome o = start(p);
    EXPECT_EQ(o.executed.size(), 1u);
    EXPECT_EQ(status(p, p.stepIds[0]), "Failed");
    EXPECT_EQ(lines(p, p.stepIds[1]), 0);
}

} // namespace

namespace {

TEST(ProcessSettings, TheSettingsFileSetsTheModeAndTheMemoryBudgetOfRuns)
{
    QTemporaryDir dir;
    // The path stays the same while its contents are rewritten for every case, so the settings
    // have to be read from the file on each call.
    const QString ini = dir.filePath(QStringLiteral("vantrel.ini"));
    const QByteArray before = qgetenv("VANTREL_INI");
    qputenv("VANTREL_INI", ini.toLocal8Bit());
    // The starting mode is chosen so that a wrong result shows. A 0 has to turn true into false,
    // and the lower-case spelling with spaces has to turn false into true. For a bad or an absent
    // value, the start differs from one case to the other, so falling back to a fixed default
    // would fail one of them.
    const struct {
        QString text;      // the settings file
        bool start, mode;  // SimulationMode before and after
    } cases[] = {
        {"[PROCESS]\nSIMULATION=0\n", true, false},
        {"[process]\nsimulation = 1\n", false, true},
        {"[PROCESS]\nSIMULATION=maybe\n", false, false},   // not a value: unchanged
        {"[GENERAL]\nDBPATH=x\n", true, true},             // absent: unchanged
    };
    for (const auto &c : cases) {
        writeScript(dir, QStringLiteral("vantrel.ini"), c.text);
        moduleState().SimulationMode = c.start;
        applySimulationSetting();
        EXPECT_EQ(moduleState().SimulationMode, c.mode) << c.text.toStdString();
    }
    // Back to simulation, the mode the other tests of this module expect.
    moduleState().SimulationMode = true;

    // The memory budget of script runs, in whole megabytes; anything else
    // is the default of 1024.
    const struct {
        QString text;
        size_t megabytes;
    } budgets[] = {
        {"[PROCESS]\nSCRIPT_MEMORY_MB=64\n", 64},
        {"[PROCESS]\nSCRIPT_MEMORY_MB = 4096\n", 4096},
        {"[PROCESS]\nSCRIPT_MEMORY_MB=lots\n", 1024},
        {"[PROCESS]\nSCRIPT_MEMORY_MB=0\n", 1024},
        {"[PROCESS]\nSCRIPT_MEMORY_MB=-5\n", 1024},
        {"[GENERAL]\nDBPATH=x\n", 1024},
    };
    for (const auto &b : budgets) {
        writeScript(dir, QStringLiteral("vantrel.ini"), b.text);
        EXPECT_EQ(scriptMemoryBudget(), b.megabytes << 20) << b.text.toStdString();
    }
    // The folder of this test is about to be deleted, so the variable must not go on naming a file
    // in it.
    if (before.isNull())
        qunsetenv("VANTREL_INI");
    else
        qputenv("VANTREL_INI", before);
}

} // namespace
