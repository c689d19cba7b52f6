#pragma once
// The Start action of the control panel: runs the scripts of the selected
// calibration steps one after another through the module's executor, with
// the loaded run context, and stops after a step whose latest execution
// saved a failing line or did not end normally (a result not stored, a
// run-time error, a signal), or at a step without a usable script. The
// event log gets the run's start, each step's verdict and the run's end. Windows (or
// the headless runner) follow it through StepLoopView.
#include <QString>
#include <functional>
#include <vector>

namespace vn::process {

enum class PanelState { Idle, Run };

// What the loop drives in the run windows; every hook is optional.
class StepLoopView {
public:
    virtual ~StepLoopView() = default;
    virtual void clearResultMemo() {}
    virtual void setPanelState(PanelState) {}
    virtual void enableStartAndQuit() {}
    virtual void showCurrentStep(const QString & /*indexNo*/) {}
    virtual void setLedBlinking(bool) {}
    virtual void setLedOff() {}
    // Rebuilds the step list after an executed step.
    virtual void reloadSteps() {}
};

enum class LoopEnd {
    Completed,        // every step ran (the last one may have failed)
    NothingSelected,  // no step selected: nothing ran
    FailedStep,       // a step's latest execution failed before the last selected step
    StepMissing,      // a selected step row is gone
    NotConfigured,    // no script file
    Unreadable,       // the script file cannot be read
    EmptyScript,
    NotCompiled,
    Interrupted,      // SIGINT or SIGTERM: the program is ending, no further step starts
    ConnectionLost,   // the database connection is gone: nothing more can be stored
};

struct ExecutedStep {
    int stepId = -1;
    QString indexNo;
    bool failed = false;   // its latest execution holds a failing line or did not end normally
    QString status;        // the step's status after it ran ("Passed", "Failed", "Error", "Interrupted")
};

struct LoopOutcome {
    LoopEnd end = LoopEnd::Completed;
    std::vector<ExecutedStep> executed;
    QString message;                   // the error shown when the loop ended on a step
    int errorLine = 0, errorColumn = 0;
    bool anyFailed() const;
};

// How the event log names the end of a run.
QString loopEndText(LoopEnd end);

class StepLoop {
public:
    explicit StepLoop(StepLoopView *view = nullptr) : view_(view) {}

    // Runs `stepIds` in the given order (the step list's order, top to
    // bottom). `selectedStepId` is the list's last selected step, -1 when
    // none is selected: then a warning is shown and nothing runs.
    LoopOutcome start(int selectedStepId, const std::vector<int> &stepIds);

    // Called after each executed step, once the step list is reloaded.
    std::function<void(const ExecutedStep &)> stepDone;

private:
    LoopOutcome run(int selectedStepId, const std::vector<int> &stepIds);
    LoopOutcome endOnStep(LoopOutcome outcome, LoopEnd end, const QString &message);

    StepLoopView *view_;
    StepLoopView none_;
    StepLoopView &view() { return view_ ? *view_ : none_; }
};

// The script text of a step file, decoded as the script engine reads files;
// false with the reason when the file cannot be read.
bool readScriptFile(const QString &path, QString &text, QString &error);

} // namespace vn::process
