// The run windows on the real widgets (offscreen) with a real database: the
// opener and the placement of the four windows, the control panel's actions
// and states, Start over the Runtime Status selection, the step list and
// Show Result, the DUT Information photo, and Setup through its dialogs.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLCDNumber>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

#include "ListViewEx.h"
#include "bind/teDaHeader.h"
#include "engine_env.h"
#include "jpeg_sample.h"
#include "modal.h"
#include "run_fixture.h"
#include "state/module_state.h"
#include "state/run_context.h"
#include "vn/dataset.h"
#include "vn/mdi.h"
#include "vn/session.h"
#include "vn/sql.h"
#include "windows/cal_result.h"
#include "windows/events_window.h"
#include "windows/process_layout.h"
#include "windows/process_main.h"
#include "windows/run_windows.h"
#include "windows/runtime_status.h"
#include "gui/scaled_picture.h"
#include "windows/setup_window.h"
#include "windows/status_widgets.h"

using namespace enginetest;
using namespace vn::process;

namespace {

// The notification is a plain function pointer, which cannot carry a test object, so calls are
// collected at file level. SetUp empties the list, otherwise the count in the Quit test would
// include earlier tests.
std::vector<std::pair<QWidget *, int>> g_closed;
void closedNotification(QWidget *w, int action) { g_closed.emplace_back(w, action); }

// Stores the bytes through an editable dataset instead of building an UPDATE text, so binary data
// needs no quoting. The ASSERTs leave only this helper: a calling test is marked failed but goes
// on.
void setPhoto(int equipmentId, const QByteArray &bytes)
{
    // QueryRecordsEx fills a raw pointer that the caller must delete. The unique_ptr takes it at
    // once, so an ASSERT that returns early does not leak the dataset.
    vn::DataSet *raw = nullptr;
    teDaHeader.QueryRecordsEx(0, QStringLiteral("SELECT ID, PHOTO FROM EQUIPMENT WHERE ID = %1").arg(equipmentId), &raw, false);
    std::unique_ptr<vn::DataSet> ds(raw);
    ASSERT_TRUE(ds && !ds->eof());
    ASSERT_TRUE(ds->setValue(QStringLiteral("PHOTO"), bytes));
    ASSERT_EQ(ds->applyUpdates(), 0);
}

// Gives each test a shell frame with an MDI area, a recorder for messages, an administrator login
// and the four open windows. The windows, the run context and the session are reached through
// global functions, so TearDown has to undo what SetUp and the test left in them.
class RunWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Put in place before the login and the opener, so messages raised on the way are recorded
        // too.
        scoped = std::make_unique<vn::ScopedPresenter>(&presenter);
        frame.resize(1400, 1000);
        frame.setCentralWidget(area = new QMdiArea);
        // The opener puts its windows into the registered area, so this must come before
        // showProcessModule.
        vn::setMdiArea(area);
        frame.show();
        g_closed.clear();
        runWindows().moduleClosed = &closedNotification;
        moduleState().SimulationMode = true;
        loginAtLevel(QStringLiteral("runadmin"), 1);
        // Tests compare the complete list of recorded messages, so what the login left behind must
        // not count.
        presenter.clear();
        showProcessModule();
        // A fatal failure in SetUp makes googletest skip the test body. That is why panel() and
        // status() below can dereference the pointers without checking them.
        ASSERT_TRUE(runWindows().main && runWindows().status && runWindows().layout && runWindows().events);
    }
    // Also runs after the Quit test, where the four pointers are already null; hence the check in
    // the loop. The windows go first, while the MDI area is still registered and the user still
    // logged in.
    void TearDown() override
    {
        for (QWidget *w : std::initializer_list<QWidget *>{runWindows().main, runWindows().status, runWindows().layout,
                                                           runWindows().events})
            if (w)
                delete frameOf(w);
        vn::setMdiArea(nullptr);
        runWindows().moduleClosed = nullptr;
        // Back to the initial values: a loaded history or selected step would otherwise reach the
        // next test, and StartWithNothingLoadedWarns relies on the selected step being -1.
        runContext() = RunContext{};
        logout();
    }
    TfrmProcessMain &panel() { return *runWindows().main; }
    TfrmRuntimeStatus &status() { return *runWindows().status; }
    // Loads a procedure without the Setup dialog. Mind the order of the ids: equipment, unit,
    // calibration, history; they are passed by position.
    void load(const Procedure &p) { panel().loadCalibration(p.equipmentId, p.unitId, p.calibrationId, p.historyId); }
    // Returns one column of the step list from top to bottom as displayed, so a comparison checks
    // the order of the rows as well as their texts. The tests read 0 for the index, 1 for the name
    // and 3 for the status.
    QStringList column(int c)
    {
        QStringList out;
        for (int i = 0; i < status().lvwSteps->topLevelItemCount(); ++i)
            out << status().lvwSteps->topLevelItem(i)->text(c);
        return out;
    }
    // Adds to the selection and never clears it, so a test that selects twice without a reload or
    // a run in between must call clearSelection first. The index has to match as a whole: "1" does
    // not pick "10". An index that is not in the list is ignored without a failure.
    void select(const QStringList &indexes)
    {
        for (int i = 0; i < status().lvwSteps->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = status().lvwSteps->topLevelItem(i);
            if (indexes.contains(item->text(0)))
                item->setSelected(true);
        }
    }

    // Declared before the scoped object that holds its address. Members are destroyed in reverse
    // order, so the recorder outlives its registration.
    vn::RecordingPresenter presenter;
    std::unique_ptr<vn::ScopedPresenter> scoped;
    QMainWindow frame;
    // Not owned here: setCentralWidget hands the area to the frame, which deletes it.
    QMdiArea *area = nullptr;
    // Holds the script files of one test and removes them with the fixture, so scripts must be run
    // before the test ends.
    QTemporaryDir dir;
};

// Checks the tiling: status to the right of the panel, DUT information to the right of status,
// events beneath DUT information. Then it checks that the opener can be called again and that
// executor events reach the window.
TEST_F(RunWindowsTest, OpenerPlacesFourWindowsAndBindsTheEvents)
{
    RunWindows &w = runWindows();
    EXPECT_EQ(area->subWindowList().size(), 4);
    EXPECT_EQ(w.main->windowTitle(), "Control Panel");
    EXPECT_EQ(w.status->windowTitle(), "Runtime Status");
    EXPECT_EQ(w.layout->windowTitle(), "DUT Information");
    EXPECT_EQ(w.events->windowTitle(), "Events");
    // QRect::right() and bottom() are the last pixel inside, not the first one outside. A panel at
    // x = 0 with a width of 300 has right() = 299, so its neighbour starts at 299 + 1 = 300 with
    // neither gap nor overlap.
    const QRect panel = frameOf(w.main)->geometry(), status = frameOf(w.status)->geometry(),
                layout = frameOf(w.layout)->geometry(), events = frameOf(w.events)->geometry();
    EXPECT_EQ(panel.topLeft(), QPoint(0, 0));
    EXPECT_EQ(status.topLeft(), QPoint(panel.right() + 1, panel.top()));
    EXPECT_EQ(layout.topLeft(), QPoint(status.right() + 1, status.top()));
    EXPECT_EQ(events.topLeft(), QPoint(status.right() + 1, layout.bottom() + 1));

    // A second call opens nothing new.
    TfrmProcessMain *before = w.main;
    showProcessModule();
    EXPECT_EQ(w.main, before);
    EXPECT_EQ(area->subWindowList().size(), 4);

    // Goes through the script executor and not the window, which proves that opening the windows
    // connected the two. The text lands in column 1, since column 0 holds the time.
    scriptExecutor().AddEvent(QStringLiteral("bound"), 1);
    ASSERT_EQ(w.events->lvwEvents->topLevelItemCount(), 1);
    EXPECT_EQ(w.events->lvwEvents->topLevelItem(0)->text(1), "bound");
    EXPECT_EQ(w.events->lvwEvents->headerItem()->text(0), "Date / Time");
}

TEST_F(RunWindowsTest, PanelActionsAndStates)
{
    // Texts are compared exactly, so the trailing blank in "Stop " belongs to the expected
    // caption.
    const struct {
        QAction *action;
        const char *caption, *hint;
        Qt::Key key;
    } actions[] = {
        {panel().actStart, "Start", "Start the selected calibration step", Qt::Key_F2},
        {panel().actStop, "Stop ", "Stop Process module", Qt::Key_F5},
        {panel().actReport, "Report", "Generate calibration report", Qt::Key_F3},
        {panel().actSetup, "Setup", "Setup the calibration", Qt::Key_F1},
        {panel().actQuit, "Quit", "Quit Process module", Qt::Key_F4},
    };
    for (const auto &a : actions) {
        EXPECT_EQ(a.action->text(), a.caption);
        EXPECT_EQ(a.action->toolTip(), a.hint);
        EXPECT_EQ(a.action->shortcut(), QKeySequence(a.key));
    }
    // Start and Quit are the opposite of Stop in both states, while Setup and Report stay enabled.
    // The caption and colour belong to the Runtime Status window, so setting the state on the
    // panel must update that window too.
    const struct {
        PanelState state;
        bool start, stop, quit;
        const char *caption;
        QColor colour;
    } states[] = {{PanelState::Run, false, true, false, "RUN", QColor(0, 255, 0)},
                  {PanelState::Idle, true, false, true, "IDLE", QColor(255, 255, 0)}};
    for (const auto &s : states) {
        panel().setPanelState(s.state);
        EXPECT_EQ(panel().actStart->isEnabled(), s.start);
        EXPECT_EQ(panel().actStop->isEnabled(), s.stop);
        EXPECT_EQ(panel().actQuit->isEnabled(), s.quit);
        EXPECT_TRUE(panel().actSetup->isEnabled());
        EXPECT_TRUE(panel().actReport->isEnabled());
        EXPECT_EQ(status().jhpMachineStatus->caption(), s.caption);
        EXPECT_EQ(status().jhpMachineStatus->colour(), s.colour);
    }
    // Outside a run Stop has nothing to pause: no pause is left waiting for
    // the next run.
    panel().actStop->setEnabled(true);
    // QAction::trigger does nothing on a disabled action, and the loop above ended in Idle with
    // Stop disabled. Without enabling it first, the check below would pass although no handler had
    // run.
    panel().actStop->trigger();
    EXPECT_FALSE(moduleState().PauseRequested);
}

// An empty list has no selected step, shown by the id -1. Start must answer with one message
// instead of beginning a run.
TEST_F(RunWindowsTest, StartWithNothingLoadedWarns)
{
    EXPECT_EQ(status().lvwSteps->topLevelItemCount(), 0);
    EXPECT_EQ(runContext().SelectedStepId, -1);
    panel().actStart->trigger();
    ASSERT_EQ(presenter.texts(), QStringList({"Please select a Step in Runtime Status window to start!"}));
}

// Covers a whole run: the order of the list, the order of execution, the stop at the first
// failure, the counters and the return to Idle.
TEST_F(RunWindowsTest, StartRunsTheSelectedStepsInListOrderAndStopsAfterAFailure)
{
    // The steps are created in the order 10, 2, 1, 3, so neither creation order nor id order can
    // pass for the sorted order. Step 3 has no script and is therefore listed as Invalid.
    const Procedure p = makeProcedure({{"10", writeScript(dir, "a.vqp", "begin SaveResult('x', True); end.")},
                                       {"2", writeScript(dir, "b.vqp", "begin SaveResult('x', False); end.")},
                                       {"1", writeScript(dir, "c.vqp", "begin SaveResult('x', True); end.")},
                                       {"3", ""}});
    load(p);
    // Sorted by number; sorted as text, 10 would come before 2.
    EXPECT_EQ(column(0), QStringList({"1", "2", "3", "10"}));
    EXPECT_EQ(column(3), QStringList({"", "", "Invalid", ""}));
    EXPECT_EQ(status().jdgTotalSteps->intValue(), 4);
    EXPECT_EQ(status().jdgRemainingSteps->intValue(), 4);

    select({"10", "2", "1"});
    // The ids come back in list order, whatever order select was given. stepIds follows creation
    // order, so steps 1, 2 and 10 are the entries 2, 1 and 0.
    EXPECT_EQ(status().selectedStepIds(), std::vector<int>({p.stepIds[2], p.stepIds[1], p.stepIds[0]}));
    EXPECT_NE(runContext().SelectedStepId, -1);
    // Text left from before, to show that starting a run empties the result memo.
    runWindows().events->MemoResult->setPlainText(QStringLiteral("old results"));
    panel().actStart->trigger();

    // Step 1 passes and step 2 fails, which ends the run. Step 10 was selected too, but its status
    // stays empty.
    EXPECT_EQ(column(3), QStringList({"Passed", "Failed", "Invalid", ""}));
    // The counters cover the whole list and not just the selection: one passed and one failed make
    // 2 completed, and 4 - 2 = 2 remain, the Invalid step among them.
    EXPECT_EQ(status().jdgCompletedSteps->intValue(), 2);
    EXPECT_EQ(status().jdgRemainingSteps->intValue(), 2);
    EXPECT_EQ(status().jsiOverallProgress->maximum(), 4);
    EXPECT_EQ(status().jsiOverallProgress->value(), 2);
    EXPECT_EQ(runWindows().events->MemoResult->toPlainText().contains("old results"), false);
    EXPECT_EQ(panel().panelState(), PanelState::Idle);
    EXPECT_EQ(status().jhpMachineStatus->caption(), "IDLE");
    EXPECT_FALSE(status().ledstatus->blinking());
    EXPECT_EQ(runContext().SelectedStepId, -1) << "a rebuilt list has no selection";
    EXPECT_TRUE(presenter.entries().empty()) << presenter.texts().join('\n').toStdString();
}

// A script that does not compile must end the run just as a normal finish does. If the panel
// stayed in Run, Start and Quit would remain disabled and the user could do neither.
TEST_F(RunWindowsTest, AfterACompileErrorStartAndQuitComeBackAndStartRunsAgain)
{
    const QString file = writeScript(dir, "later.vqp", "begin x := ; end.");
    const Procedure p = makeProcedure({{"1", file}});
    load(p);
    select({"1"});
    panel().actStart->trigger();
    ASSERT_FALSE(presenter.entries().empty());
    EXPECT_TRUE(presenter.entries().back().text.startsWith("Error in script'" + file + "' for Calibration Step '1' at Line 1"))
        << presenter.entries().back().text.toStdString();
    // The run is over: IDLE, Start and Quit back, nothing left to stop.
    EXPECT_TRUE(panel().actStart->isEnabled());
    EXPECT_TRUE(panel().actQuit->isEnabled());
    EXPECT_FALSE(panel().actStop->isEnabled());
    EXPECT_EQ(status().jhpMachineStatus->caption(), "IDLE");
    EXPECT_FALSE(status().ledstatus->blinking());

    // Overwrites the same path without loading the procedure again. The second start can only pass
    // if the script is read from disk at each start and not kept from the failed attempt.
    writeScript(dir, "later.vqp", "begin SaveResult('x', True); end.");
    select({"1"});
    panel().actStart->trigger();
    EXPECT_EQ(column(3), QStringList({"Passed"}));
    EXPECT_EQ(panel().panelState(), PanelState::Idle);
}

// Step 1 names a file that is never written, so its start fails before any script runs. Nothing of
// that attempt, nor of a Stop pressed after it, may affect the next start.
TEST_F(RunWindowsTest, AfterAMissingScriptTheNextStartAsksNoPauseQuestion)
{
    const Procedure p = makeProcedure({{"1", dir.filePath(QStringLiteral("gone.vqp"))},
                                       {"2", writeScript(dir, "two.vqp", "begin SaveResult('x', True); end.")}});
    load(p);
    select({"1"});
    panel().actStart->trigger();
    EXPECT_EQ(status().jhpMachineStatus->caption(), "IDLE");
    EXPECT_FALSE(panel().actStop->isEnabled());
    // Stop pressed now (by its key, say) leaves nothing for the next run.
    panel().actStop->trigger();
    // Drops the messages of the failed start, so the empty list expected at the end speaks for the
    // second start alone.
    presenter.clear();
    // select only adds; if step 1 were still selected, the missing file would be tried again.
    status().lvwSteps->clearSelection();
    select({"2"});
    panel().actStart->trigger();
    // A step that could not be started gets no status: it is neither Passed nor Failed.
    EXPECT_EQ(column(3), QStringList({"", "Passed"}));
    EXPECT_TRUE(presenter.entries().empty()) << presenter.texts().join('\n').toStdString();
}

// Checks two barriers: the actions are disabled without a login or without the right, and the
// methods behind them refuse as well when called directly.
TEST_F(RunWindowsTest, WhileNobodyIsLoggedInNoCalibrationActionRuns)
{
    const Procedure p = makeProcedure({{"1", writeScript(dir, "one.vqp", "begin SaveResult('x', True); end.")}});
    load(p);
    // One stored result line, so that Show Result would have something to show if it were not
    // refused. It is also the line counted further down.
    saveLine(p.historyId, p.stepIds[0], 45000.0, "1");
    QAction *calibration[] = {panel().actStart, panel().actReport, panel().actSetup, status().mniShowResult};
    for (QAction *a : calibration)
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

    logout();
    for (QAction *a : calibration)
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(panel().actQuit->isEnabled()) << "closing the windows stays possible";
    // Reached another way (a direct call), Start and Show Result are refused
    // with the security module's word, and nothing runs.
    select({"1"});
    // Called as methods because triggering the disabled actions would have no effect and would
    // leave the inner check untested.
    panel().actStartExecute();
    status().ShowResult();
    EXPECT_EQ(presenter.texts(), QStringList({"You must be logged in to get the access to the features!",
                                              "You must be logged in to get the access to the features!"}));
    // Still only the line saved above; a run of the script would have added another through
    // SaveResult.
    EXPECT_EQ(enginetest::scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1")
                                     .arg(p.historyId)),
              QStringLiteral("1"));

    // A new login: the actions follow the new user's rights.
    const QString levels = enginetest::scalar(QStringLiteral("SELECT USER_LEVEL_IDS FROM FEATURE WHERE FEATURE_CODE = 'PROCESS'"));
    // Limits the feature to level 1, so the level 4 user who logs in next has no right to it. The
    // previous list was read beforehand and is written back below, since later logins depend on
    // this row.
    ASSERT_EQ(teDaHeader.UpdateRecords(0, QStringLiteral("UPDATE FEATURE SET USER_LEVEL_IDS = '1' WHERE FEATURE_CODE = 'PROCESS'"), false), 1);
    loginAtLevel(QStringLiteral("runoperator"), 4);
    for (QAction *a : calibration)
        EXPECT_FALSE(a->isEnabled()) << "not granted: " << a->objectName().toStdString();
    ASSERT_EQ(teDaHeader.UpdateRecords(0, QStringLiteral("UPDATE FEATURE SET USER_LEVEL_IDS = %1 WHERE FEATURE_CODE = 'PROCESS'")
                                              .arg(vn::sqlQuote(levels)), false), 1);
    loginAtLevel(QStringLiteral("runadmin"), 1);
    for (QAction *a : calibration)
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

// Start returns only when the run is over, so the request to stop has to come from inside it,
// through the event loop.
TEST_F(RunWindowsTest, ARunRegistersItselfAndEndsWhenAskedToStop)
{
    // A long first step and a second one that must not start.
    const Procedure p = makeProcedure(
        {{"1", writeScript(dir, "long.vqp", "var i, n: Integer; begin n := 0; for i := 1 to 200000 do n := n + 1; SaveResult('x', True); end.")},
         {"2", writeScript(dir, "next.vqp", "begin SaveResult('x', True); end.")}});
    load(p);
    select({"1", "2"});
    bool seenRunning = false, stopped = false;
    // The timer is set before Start and can fire only when events are processed. It therefore
    // proves that the running script lets events through; the 200000 loop passes keep the first
    // step busy long enough for that.
    QTimer::singleShot(0, [&] {
        seenRunning = vn::sessionNotice().runInProgress() && panel().running();
        stopped = vn::sessionNotice().stopRun();
    });
    panel().actStart->trigger();
    EXPECT_TRUE(seenRunning);
    EXPECT_TRUE(stopped);
    // By now the run must have signed off from the session notice, or a later logout would still
    // find a run to stop.
    EXPECT_FALSE(vn::sessionNotice().runInProgress());
    EXPECT_EQ(column(3).value(1), QString()) << "the second step never started";
    EXPECT_EQ(panel().panelState(), PanelState::Idle);
    EXPECT_TRUE(panel().actStart->isEnabled());
}

// Covers the order after loading and the order after a click on the name column, where a second
// click must not reverse it.
TEST_F(RunWindowsTest, HeaderClicksSortAscendingByColumn)
{
    const Procedure p = makeProcedure({{"3.2", "/a.vqp", "-1", "beta"}, {"3.10", "/b.vqp", "-1", "Alpha"},
                                       {"3.2.1", "/c.vqp", "-1", "gamma"}, {"3.10.1", "/d.vqp", "-1", "delta"}});
    load(p);
    // Only the part before the first dot is shown to sort as a number, by the test with steps 1,
    // 2, 3 and 10. After the dot, 3.10 comes before 3.2.
    EXPECT_EQ(column(0), QStringList({"3.10", "3.10.1", "3.2", "3.2.1"}));
    status().sortByColumn(TfrmRuntimeStatus::colName);
    EXPECT_EQ(column(1), QStringList({"Alpha", "beta", "delta", "gamma"}));
    status().sortByColumn(TfrmRuntimeStatus::colName);   // no toggling
    EXPECT_EQ(column(1), QStringList({"Alpha", "beta", "delta", "gamma"}));
}

TEST_F(RunWindowsTest, ShowResultUsesTheStepsFieldCaptions)
{
    const Procedure p = makeProcedure({{"1", "/a.vqp"}, {"2", "/b.vqp"}, {"3", "/c.vqp"}});
    // Line breaks, commas and blanks all separate captions, so "Output Level,Gain" gives three of
    // them. An empty description falls back to the ten field names. Result always comes first.
    const QStringList descriptions = {"Frequency\nLevel", "Output Level,Gain", ""};
    const QStringList expected[] = {{"Result", "Frequency", "Level"},
                                    {"Result", "Output", "Level", "Gain"},
                                    {"Result", "FIELD1", "FIELD2", "FIELD3", "FIELD4", "FIELD5", "FIELD6", "FIELD7",
                                     "FIELD8", "FIELD9", "FIELD10"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(teDaHeader.UpdateRecords(0, QStringLiteral("UPDATE CALIBRATION_STEP SET FIELD_DESCRIPTIONS = %1 WHERE ID = %2")
                                                  .arg(vn::sqlQuote(descriptions[i])).arg(p.stepIds[i]), false), 1);
        // Three lines in two executions: one at 45000.0 and two at 45001.0. Only the lines with
        // the latest time belong to the last execution, hence the 2 rows expected below.
        saveLine(p.historyId, p.stepIds[i], 45000.0, "1");
        saveLine(p.historyId, p.stepIds[i], 45001.0, "0");
        saveLine(p.historyId, p.stepIds[i], 45001.0, "1");
    }
    load(p);
    for (int i = 0; i < 3; ++i) {
        status().lvwSteps->clearSelection();
        status().lvwSteps->topLevelItem(i)->setSelected(true);
        QStringList titles;
        // Starts at -1, which no row count can be, so a dialog that never opens fails the check.
        int rowsShown = -1;
        QString title;
        // Must be set up before the action is triggered, because the trigger does not return while
        // the dialog is open. Everything is copied out here, before OK closes it.
        vntest::onNextModal([&](QWidget *w) {
            auto *grid = w->findChild<QTableView *>(QStringLiteral("dbgCalData"));
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                titles << grid->model()->headerData(c, Qt::Horizontal).toString();
            rowsShown = grid->model()->rowCount();
            title = w->findChild<QLabel *>(QStringLiteral("lblTitle"))->text();
            w->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        status().mniShowResult->trigger();
        EXPECT_EQ(titles, expected[i]);
        EXPECT_EQ(rowsShown, 2) << "only the latest execution";
        EXPECT_EQ(title, QStringLiteral("%1 Step").arg(i + 1));
    }
}

// Follows four measurements and a plain result from the script through the database to the result
// grid and the budget dialog.
TEST_F(RunWindowsTest, ShowResultGivesMeasurementsTheirStatementAndBudget)
{
    // Simulated readings are 0; each measurement has one contribution of
    // u = 0.1 (U = 0.2 at k = 2), the step works under the nonbinary rule.
    const QString script = writeScript(dir, "m.vqp",
        "var s: String;\n"
        "begin\n"
        "  AddUncertainty('Reference', 0.2, 'normal'); s := SaveMeasurement('a', 0, 0, 'V', -1, 1);\n"
        "  AddUncertainty('Reference', 0.2, 'normal'); s := SaveMeasurement('b', 0, 0.95, 'V', -1, 1);\n"
        "  AddUncertainty('Reference', 0.2, 'normal'); AddUncertainty('Cable', 0.1, 'standard');\n"
        "  s := SaveMeasurement('c', 0, 1.1, 'V', -1, 1);\n"
        "  AddUncertainty('Reference', 0.2, 'normal'); s := SaveMeasurement('d', 0, 2, 'V', -1, 1);\n"
        "  SaveResult('plain', True);\n"
        "end.");
    const Procedure p = makeProcedure({{"1", script}});
    ASSERT_EQ(teDaHeader.UpdateRecords(0, QStringLiteral("UPDATE CALIBRATION_STEP SET DECISION_RULE = 'nonbinary', "
                                                         "FIELD_DESCRIPTIONS = 'Quantity,Nominal,Measured,Unit,Lower,Upper,U,k,Statement' "
                                                         "WHERE ID = %1").arg(p.stepIds[0]), false), 1);
    load(p);
    select({"1"});
    panel().actStart->trigger();
    status().lvwSteps->clearSelection();
    status().lvwSteps->topLevelItem(0)->setSelected(true);

    QStringList titles, statements, uk;
    QList<QColor> colours;
    QString budgetTitle, combined;
    QStringList budgetRows;
    vntest::onNextModal([&](QWidget *w) {
        auto *result = qobject_cast<TfrmCalResult *>(w);
        ASSERT_TRUE(result);
        QAbstractItemModel *m = result->dbgCalData->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (!result->dbgCalData->isColumnHidden(c))
                titles << m->headerData(c, Qt::Horizontal).toString();
        // With 13 visible and 2 hidden columns the model has 15, so Statement is 15 - 3 = 12 and U
        // (k) is the one before it, 11. A new column at the end of the model would shift both.
        const int last = m->columnCount() - 3;   // Statement: before the two hidden columns
        for (int r = 0; r < m->rowCount(); ++r) {
            statements << m->index(r, last).data().toString();
            uk << m->index(r, last - 1).data().toString();
            colours << m->index(r, 0).data(Qt::BackgroundRole).value<QColor>();
        }
        // The third line's budget: two contributions.
        vntest::onNextModal([&](QWidget *b) {
            budgetTitle = b->windowTitle();
            auto *table = b->findChild<QTableWidget *>(QStringLiteral("tblComponents"));
            // If the table is not found the loop does not run, and the comparison of budgetRows
            // fails instead of a null pointer being used.
            for (int r = 0; table && r < table->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < table->columnCount(); ++c)
                    cells << table->item(r, c)->text();
                budgetRows << cells.join('|');
            }
            combined = b->findChild<QLabel *>(QStringLiteral("lblCombined"))->text();
            b->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        // Rows count from 0, so 2 is measurement c. The handler for the budget dialog is already
        // waiting, because this call returns only after that dialog is closed.
        EXPECT_TRUE(result->openBudget(2));
        EXPECT_FALSE(result->openBudget(4));   // the plain line has no budget
        result->btnOK->click();
    });
    status().mniShowResult->trigger();

    EXPECT_EQ(titles, QStringList({"Result", "Quantity", "Nominal", "Measured", "Unit", "Lower", "Upper", "U", "k",
                                   "Statement", "Measured", "U (k)", "Statement"}));
    EXPECT_EQ(statements, QStringList({"Pass", "Conditional Pass", "Conditional Fail", "Fail", ""}));
    // For c the two contributions of 0.1 combine to sqrt(0.01 + 0.01) = 0.1414, and twice that is
    // 0.2828, shown here as 0.28.
    EXPECT_EQ(uk, QStringList({"0.2 (k = 2.00)", "0.2 (k = 2.00)", "0.28 (k = 2.00)", "0.2 (k = 2.00)", ""}));
    ASSERT_EQ(colours.size(), 5);
    // Compares each colour with the ones before it, so the four statements must differ pairwise.
    // The plain line has no statement and must have no colour.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(colours[i].isValid()) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(colours[i], colours[j]) << i << " " << j;
    }
    EXPECT_FALSE(colours[4].isValid());
    EXPECT_EQ(budgetTitle, QStringLiteral("Uncertainty Budget - c"));
    // u_i = 0.1 each: each has half of u_c^2.
    EXPECT_EQ(budgetRows, QStringList({"Reference|B|normal|0.2|0.1|1|0.1|50.0 %|infinite",
                                       "Cable|B|standard|0.1|0.1|1|0.1|50.0 %|infinite"}));
    EXPECT_TRUE(combined.contains(QStringLiteral("u_c = 0.1414   nu_eff = infinite   k = 2.000   U = 0.2828 V")))
        << combined.toStdString();
    EXPECT_TRUE(combined.contains(QStringLiteral("Statement: Conditional Fail"))) << combined.toStdString();
}

// Separates two cases: with no selection Show Result stays silent, and with a selected step that
// has no stored lines it gives a message and opens no dialog.
TEST_F(RunWindowsTest, ShowResultOfAStepNotRunWarns)
{
    const Procedure p = makeProcedure({{"1", "/a.vqp"}});
    load(p);
    status().mniShowResult->trigger();   // nothing selected: nothing happens
    EXPECT_TRUE(presenter.entries().empty());
    status().lvwSteps->topLevelItem(0)->setSelected(true);
    status().mniShowResult->trigger();
    EXPECT_EQ(presenter.texts(), QStringList({"Calibration Step not executed yet. No result!"}));
}

TEST_F(RunWindowsTest, DutInformationWithGoodMissingOrBrokenPhotos)
{
    const Procedure p = makeProcedure({{"1", "/a.vqp"}});
    TfrmProcessLayout &layout = *runWindows().layout;
    const struct {
        QByteArray photo;
        bool picture;
    } cases[] = {{jpegSample(80, 40), true}, {QByteArray(), false}, {QByteArray("\xFF\xD8\xFF\xE0 not a jpeg", 20), false},
                 {jpegSample(80, 40).left(60), false}};
    // The same window is used for all cases, and the good picture comes first. The later ones
    // therefore also show that a photo which cannot be decoded removes the previous picture, while
    // the text fields are still filled.
    for (const auto &c : cases) {
        setPhoto(p.equipmentId, c.photo);
        load(p);
        EXPECT_EQ(layout.edtEquipment->text(), "Run model");
        EXPECT_EQ(layout.edtSerialNo->text(), "RUN-1");
        EXPECT_EQ(layout.imgPhoto->hasImage(), c.picture);
    }
    // A unit that is gone leaves the fields empty.
    EXPECT_EQ(teDaHeader.DeleteRecords(0, QStringLiteral("EQUIPMENT_UNIT"), QStringLiteral("ID = %1").arg(p.unitId), false), 1);
    load(p);
    EXPECT_EQ(layout.edtEquipment->text(), "");
    EXPECT_FALSE(layout.imgPhoto->hasImage());
}

TEST_F(RunWindowsTest, QuitClosesTheFourWindowsAndNotifiesTheShell)
{
    // Kept because the entry in runWindows() becomes null when the window goes. Afterwards it
    // serves only as an address to compare and must not be dereferenced.
    QWidget *panelWindow = runWindows().main;
    panel().actQuit->trigger();
    // Deletions requested with deleteLater wait for the event loop; this carries them out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(vntest::waitUntil([] {
        return !runWindows().main && !runWindows().status && !runWindows().layout && !runWindows().events;
    }));
    // Four windows close, but the shell must hear of it once, with the control panel as the
    // sender.
    ASSERT_EQ(g_closed.size(), 1u);
    EXPECT_EQ(g_closed[0].first, panelWindow);
    EXPECT_EQ(g_closed[0].second, 2);
    // The executor drops events once the Events window is gone.
    scriptExecutor().AddEvent(QStringLiteral("nowhere"), 1);
}

// Goes through Setup as a user would: category, equipment, unit, then New. Each choice fills the
// next list, so the order of the selections matters.
TEST_F(RunWindowsTest, SetupNewCreatesAHistoryAndLoadsItsSteps)
{
    const Procedure p = makeProcedure({{"1", "/a.vqp"}, {"2", "/b.vqp"}});
    // makeProcedure does not return the category, yet the dialog offers equipment only after one
    // is chosen.
    const int category = scalar(QStringLiteral("SELECT EQUIPMENT_CATEGORY_ID FROM EQUIPMENT WHERE ID = %1").arg(p.equipmentId)).toInt();
    vntest::onNextModal([&](QWidget *w) {
        auto *setup = qobject_cast<TFormSetup *>(w);
        ASSERT_NE(setup, nullptr);
        EXPECT_FALSE(setup->btnNew->isEnabled());
        EXPECT_FALSE(setup->btnLoad->isEnabled());
        setup->cbxCategory->setCurrentIndex(setup->cbxCategory->findData(category));
        setup->cbxEquipment->setCurrentIndex(setup->cbxEquipment->findData(p.equipmentId));
        EXPECT_FALSE(setup->btnNew->isEnabled());
        setup->lvwEquipmentUnit->topLevelItem(0)->setSelected(true);
        // New needs no more than a unit; Load also needs a history, as the next test shows.
        EXPECT_TRUE(setup->btnNew->isEnabled());
        EXPECT_EQ(setup->lvwCalibrationHistory->topLevelItemCount(), 1);
        // Set up inside the outer handler, before New is clicked, because the click blocks until
        // the inner dialog closes.
        vntest::onNextModal([](QWidget *n) {
            auto *dialog = qobject_cast<TfrmNewCalibration *>(n);
            ASSERT_NE(dialog, nullptr);
            dialog->edtPlace->setText(QStringLiteral("Bench 7"));
            dialog->cbxTestType->setCurrentIndex(0);
            dialog->btnOK->click();
        });
        setup->btnNew->click();
    });
    panel().actSetup->trigger();

    const RunContext &c = runContext();
    EXPECT_EQ(c.LoadedUnitId, p.unitId);
    EXPECT_EQ(c.LoadedEquipmentId, p.equipmentId);
    EXPECT_EQ(c.LoadedCalibrationId, p.calibrationId);
    // A higher id than the one makeProcedure created shows that New added a history and did not
    // reuse the existing one.
    EXPECT_GT(c.LoadedHistoryId, p.historyId);
    EXPECT_EQ(scalar(QStringLiteral("SELECT PLACE FROM CALIBRATION_HISTORY WHERE ID = %1").arg(c.LoadedHistoryId)), "Bench 7");
    EXPECT_EQ(column(0), QStringList({"1", "2"}));
    EXPECT_EQ(runWindows().layout->edtSerialNo->text(), "RUN-1");
}

// Load opens two further dialogs one after the other. Each handler prepares the next one before it
// clicks its own OK; otherwise the click would wait on a dialog nobody closes.
TEST_F(RunWindowsTest, SetupLoadAsksForTheDutAndConfirmsItsOptions)
{
    const Procedure p = makeProcedure({{"1", "/a.vqp"}});
    const int category = scalar(QStringLiteral("SELECT EQUIPMENT_CATEGORY_ID FROM EQUIPMENT WHERE ID = %1").arg(p.equipmentId)).toInt();
    QString proposed;
    vntest::onNextModal([&](QWidget *w) {
        auto *setup = qobject_cast<TFormSetup *>(w);
        ASSERT_NE(setup, nullptr);
        setup->cbxCategory->setCurrentIndex(setup->cbxCategory->findData(category));
        setup->cbxEquipment->setCurrentIndex(setup->cbxEquipment->findData(p.equipmentId));
        setup->lvwEquipmentUnit->topLevelItem(0)->setSelected(true);
        EXPECT_FALSE(setup->btnLoad->isEnabled());
        setup->lvwCalibrationHistory->topLevelItem(0)->setSelected(true);
        EXPECT_TRUE(setup->btnLoad->isEnabled());
        // The simulated DUT list, then the options dialog.
        vntest::onNextModal([&](QWidget *dut) {
            auto *combo = dut->findChild<QComboBox *>(QStringLiteral("cbxEquipment"));
            ASSERT_NE(combo, nullptr);
            EXPECT_EQ(combo->count(), 3);
            // Chosen by the data of the entry, not its position. The same value, 2, must arrive in
            // the executor as the DUT address.
            combo->setCurrentIndex(combo->findData(2));
            vntest::onNextModal([&](QWidget *options) {
                auto *edit = options->findChild<QLineEdit *>(QStringLiteral("edtOption"));
                ASSERT_NE(edit, nullptr);
                // Read before it is overwritten: the check on the proposal needs the text the
                // dialog offered, and the check on the database needs the edited one.
                proposed = edit->text();
                edit->setText(QStringLiteral("1,B10,"));
                options->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
            });
            dut->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        setup->btnLoad->click();
    });
    panel().actSetup->trigger();

    EXPECT_EQ(proposed, "1,");
    // Load continues the selected history and creates no new one; the edited options are written
    // to that same row.
    EXPECT_EQ(runContext().LoadedHistoryId, p.historyId);
    EXPECT_EQ(scalar(QStringLiteral("SELECT OPTIONS FROM CALIBRATION_HISTORY WHERE ID = %1").arg(p.historyId)), "1,B10,");
    EXPECT_EQ(scriptExecutor().DutAddress, 2);
    EXPECT_EQ(presenter.texts(), QStringList({"Please set the GPIB Address to 20 for the Run model."}));
    EXPECT_EQ(column(0), QStringList({"1"}));
}

} // namespace
