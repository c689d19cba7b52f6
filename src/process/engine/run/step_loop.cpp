/*
 * Runs the selected calibration steps one after another and reports how the run ended.
 * StepLoop::start writes the log entries around run, which reads each step's row and script,
 * executes it and then reads the stored state back to judge it. Errors that prevent a step from
 * being carried through leave by endOnStep, which resets the panel and tells the operator; a
 * failed step instead clears ContinueRun, so the loop ends normally. ContinueRun, RunActive and
 * PauseRequested live in shared state that other code can see during the run.
 */
#include "run/step_loop.h"

#include "vn/termination.h"

#include <QFile>
#include <QFileInfo>

#include "data/run_context_data.h"
#include "executor/script_executor.h"
#include "services/service_calls.h"
#include "state/module_state.h"
#include "state/run_context.h"
#include "status/step_status.h"
#include "vn/messages.h"

namespace vn::process {

// Needed besides the end value, because a failure in the last step leaves no steps undone and so
// is not marked as FailedStep by run.
bool LoopOutcome::anyFailed() const
{
    for (const ExecutedStep &s : executed)
        if (s.failed)
            return true;
    return false;
}

bool readScriptFile(const QString &path, QString &text, QString &error)
{
    // The same rule as a single step's script: a regular file of at most
    // the engine's script size; a FIFO or a device is refused unread.
    std::string decoded, why;
    if (!vnscript::readScriptFile(QFile::encodeName(path).toStdString(), decoded, why)) {
        error = QString::fromStdString(why);
        return false;
    }
    // The text is set only on success and the error only on failure; the other one keeps its old
    // content.
    text = fromScript(decoded);
    return true;
}

QString loopEndText(LoopEnd end)
{
    switch (end) {
    case LoopEnd::Completed: return QStringLiteral("completed");
    case LoopEnd::NothingSelected: return QStringLiteral("nothing selected");
    case LoopEnd::FailedStep: return QStringLiteral("stopped at a failed step");
    case LoopEnd::StepMissing: return QStringLiteral("stopped: a step does not exist any more");
    case LoopEnd::NotConfigured: return QStringLiteral("stopped: a step has no script");
    case LoopEnd::Unreadable: return QStringLiteral("stopped: a step's script cannot be read");
    case LoopEnd::EmptyScript: return QStringLiteral("stopped: a step's script is empty");
    case LoopEnd::NotCompiled: return QStringLiteral("stopped: a step's script did not compile");
    case LoopEnd::Interrupted: return QStringLiteral("interrupted");
    case LoopEnd::ConnectionLost: return kDatabaseLost;
    }
    // Reached only for a value that is none of the enumerators.
    return QString();
}

namespace {

const QString kRunModule = QStringLiteral("Calibration Run");

} // namespace

LoopOutcome StepLoop::start(int selectedStepId, const std::vector<int> &stepIds)
{
    // Read once before the run, so the start and end entries name the same history.
    const int history = runContext().LoadedHistoryId;
    // The same condition by which run refuses to start, so a refused start leaves no entries in
    // the log.
    const bool logged = selectedStepId != -1 && !stepIds.empty();
    if (logged)
        newEvent(QStringLiteral("Calibration run of history %1 started: %2 step(s).").arg(history).arg(stepIds.size()),
                 kRunModule, 1);
    const LoopOutcome outcome = run(selectedStepId, stepIds);
    // Once the database is lost no end entry is attempted.
    if (logged && !databaseLost()) {
        const bool normal = outcome.end == LoopEnd::Completed && !outcome.anyFailed();
        // If the last of three steps fails, all three were executed and the end can still read
        // Completed; the entry then says "a step failed" instead of "completed".
        newEvent(QStringLiteral("Calibration run of history %1 ended: %2, %3 step(s) executed.")
                     .arg(history)
                     .arg(outcome.end == LoopEnd::Completed && outcome.anyFailed() ? QStringLiteral("a step failed")
                                                                                   : loopEndText(outcome.end))
                     .arg(outcome.executed.size()),
                 kRunModule, normal ? 1 : 3);
    }
    return outcome;
}

// The outcome is taken by value: the steps executed so far and the error position set by the
// caller are kept, and the end and the message are added.
LoopOutcome StepLoop::endOnStep(LoopOutcome outcome, LoopEnd end, const QString &message)
{
    // The run is over: the panel goes back to IDLE before the message, and
    // a pause asked for meanwhile has nothing left to pause.
    moduleState().PauseRequested = false;
    view().setPanelState(PanelState::Idle);
    view().setLedBlinking(false);
    view().setLedOff();
    showMsg(message, vn::mkError, vn::mbOK);
    // Start and Quit are enabled only after showMsg has returned.
    view().enableStartAndQuit();
    outcome.end = end;
    outcome.message = message;
    return outcome;
}

LoopOutcome StepLoop::run(int selectedStepId, const std::vector<int> &stepIds)
{
    RunContext &context = runContext();
    ModuleState &state = moduleState();
    TdmScriptExecutor &ex = scriptExecutor();
    LoopOutcome outcome;

    // Cleared so that the first step of a run is never taken for one that continues the setup of
    // an earlier run.
    context.PreviousTestSetupId.clear();
    state.SameTestSetup = false;
    view().clearResultMemo();
    // This return comes before ContinueRun and RunActive are touched, so a refused start does not
    // look like an active run.
    if (selectedStepId == -1 || stepIds.empty()) {
        showMsg(QStringLiteral("Please select a Step in Runtime Status window to start!"), vn::mkWarning, vn::mbOK);
        outcome.end = LoopEnd::NothingSelected;
        return outcome;
    }
    view().setLedBlinking(true);
    context.ContinueRun = true;
    // The destructor clears RunActive on every way out of the function. On an error return
    // endOnStep is evaluated first, so the flag is still set while its message is shown.
    struct RunActive {
        RunActive() { moduleState().RunActive = true; }
        ~RunActive() { moduleState().RunActive = false; }
    } active;

    // ContinueRun is read again from the shared context before each step, so clearing it lets the
    // current step finish and starts no other.
    for (size_t n = 0; n < stepIds.size() && context.ContinueRun; ++n) {
        // The program is ending (SIGINT/SIGTERM): the running step has ended
        // at its next line; no further step starts.
        if (vn::terminationSignal() != 0) {
            outcome.end = LoopEnd::Interrupted;
            break;
        }
        const int stepId = stepIds[n];
        view().setPanelState(PanelState::Run);
        const std::optional<StepRow> step = readStepRow(stepId);
        // Tested before the row itself, so a lost connection is not reported as a step that no
        // longer exists.
        if (databaseLost())
            return endOnStep(outcome, LoopEnd::ConnectionLost, kDatabaseLost);
        if (!step)
            return endOnStep(outcome, LoopEnd::StepMissing,
                             QStringLiteral("Calibration Step %1 does not exist any more!").arg(stepId));

        const QString setup = step->testSetupId;
        // An empty id and "-1" never count as the same setup. The ids 7, 7, -1, -1 give false,
        // true, false, false.
        state.SameTestSetup = setup == context.PreviousTestSetupId && !setup.isEmpty() && setup != QStringLiteral("-1");
        context.PreviousTestSetupId = setup;
        view().showCurrentStep(step->indexNo);

        const QString quotedIndex = QStringLiteral("Calibration Step '") + step->indexNo + QLatin1Char('\'');
        if (step->scriptFile.isEmpty())
            return endOnStep(outcome, LoopEnd::NotConfigured,
                             QStringLiteral("Script for ") + quotedIndex + QStringLiteral(" is not configured yet!"));

        QString text, why;
        if (!readScriptFile(step->scriptFile, text, why))
            return endOnStep(outcome, LoopEnd::Unreadable,
                             QStringLiteral("Script '") + step->scriptFile + QStringLiteral("' for ") + quotedIndex
                                 + QStringLiteral(" cannot be read: ") + why);
        // The dialect follows the extension exactly; any other extension
        // (".VQP" too) keeps the dialect of the previous compile.
        const std::string dialect = vnscript::dialectForFileName(QFileInfo(step->scriptFile).fileName().toStdString());
        if (!dialect.empty())
            ex.setDialect(QString::fromStdString(dialect));
        if (text.isEmpty())
            return endOnStep(outcome, LoopEnd::EmptyScript,
                             QStringLiteral("Script '") + step->scriptFile + QStringLiteral("' for ") + quotedIndex
                                 + QStringLiteral(" is empty yet!"));

        // The executor takes the ids from its own fields, so they must be set before Execute.
        ex.EquipmentId = context.LoadedEquipmentId;
        ex.EquipmentUnitId = context.LoadedUnitId;
        ex.CalibrationId = context.LoadedCalibrationId;
        ex.CalibrationHistoryId = context.LoadedHistoryId;
        ex.CalibrationStepId = stepId;
        int line = 0, column = 0;
        // False ends the run as not compiled, with the position kept in the outcome. True says
        // nothing about the result of the step, which is judged from its stored state below.
        if (!ex.Execute(text, line, column, state.SimulationMode, false)) {
            outcome.errorLine = line;
            outcome.errorColumn = column;
            return endOnStep(outcome, LoopEnd::NotCompiled,
                             QStringLiteral("Error in script'") + step->scriptFile + QStringLiteral("' for ")
                                 + quotedIndex + QStringLiteral(" at Line ") + QString::number(line)
                                 + QStringLiteral(", Char ") + QString::number(column) + QStringLiteral("!"));
        }

        if (databaseLost()) {
            // The stored state cannot be relied on without the connection, so the step is entered
            // as failed straight away; stepDone is not called for it.
            outcome.executed.push_back({stepId, step->indexNo, true, QStringLiteral("Error")});
            return endOnStep(outcome, LoopEnd::ConnectionLost, kDatabaseLost);
        }
        view().reloadSteps();
        const StepStatusRow state = readStepState(context.LoadedHistoryId, stepId, step->scriptFile);
        // A step that was executed but not completed counts as failed whatever its status says.
        // One with no recorded execution does not count as failed here, and its log entry may read
        // "no result".
        ExecutedStep done{stepId, step->indexNo,
                          state.executed && (!state.completed || state.status == QStringLiteral("Failed")),
                          state.status};
        // What this execution knows of its own end stands even where its
        // record could not be stored (a full disk).
        const QString own = abnormalStatusText(endStateText(ex.lastEnd()));
        // An abnormal end overrides the stored state, so a leftover good status cannot hide it; an
        // empty text means there is nothing to override.
        if (!own.isEmpty()) {
            done.failed = true;
            done.status = own;
        }
        newEvent(QStringLiteral("Calibration Step '%1': %2.")
                     .arg(step->indexNo, done.status.isEmpty() ? QStringLiteral("no result") : done.status),
                 kRunModule, done.failed ? 3 : 1);
        // The failed step is still recorded and passed to stepDone; the loop condition then stops
        // the run.
        if (done.failed)
            context.ContinueRun = false;
        outcome.executed.push_back(done);
        // The callback is optional and runs after the step has been added to the outcome.
        if (stepDone)
            stepDone(done);
        view().setPanelState(PanelState::Idle);
        view().setLedBlinking(false);
        view().setLedOff();
    }
    // A pause requested during the last step must not carry over into the next run.
    moduleState().PauseRequested = false;
    // A step that a signal ended stopped the run as a failed one would; the
    // run was interrupted all the same.
    if (vn::terminationSignal() != 0)
        outcome.end = LoopEnd::Interrupted;
    if (outcome.end == LoopEnd::Interrupted) {
        view().setPanelState(PanelState::Idle);
        view().setLedBlinking(false);
        view().setLedOff();
    } else if (!context.ContinueRun && outcome.executed.size() < stepIds.size()) {
        outcome.end = LoopEnd::FailedStep;
    }
    return outcome;
}

} // namespace vn::process
