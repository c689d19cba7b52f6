#pragma once
// TfrmProcessMain ("Control Panel"): the five actions of a calibration run
// (Start, Stop, Report, Setup, Quit) and the panel states IDLE and RUN. Its
// Start action runs the step loop against the other run windows. The
// window stays open across log outs, but its calibration actions follow the
// session: with nobody logged in (or a user not granted PROCESS) Start,
// Report and Setup are disabled, and refused when reached another way. Quit
// only closes the windows, as their close boxes do.
#include <QWidget>

#include "executor/script_executor.h"
#include "run/step_loop.h"

class QAction;
class QToolButton;

namespace vn::process {

class TfrmProcessMain : public QWidget, public StepLoopView, public RunLineObserver {
    Q_OBJECT
public:
    explicit TfrmProcessMain(QWidget *parent = nullptr);
    ~TfrmProcessMain() override;

    QAction *actStart = nullptr;
    QAction *actStop = nullptr;
    QAction *actReport = nullptr;
    QAction *actSetup = nullptr;
    QAction *actQuit = nullptr;

    void actStartExecute();
    void actStopExecute();
    void actReportExecute();
    void actSetupExecute();
    void actQuitExecute();

    // Takes over the identifiers of a finished setup: the run context, the
    // DUT Information window, the step list and the report template.
    void loadCalibration(int equipmentId, int unitId, int calibrationId, int historyId);

    PanelState panelState() const { return state_; }
    bool running() const { return looping_; }

    // StepLoopView
    void clearResultMemo() override;
    void setPanelState(PanelState state) override;
    void enableStartAndQuit() override;
    void showCurrentStep(const QString &indexNo) override;
    void setLedBlinking(bool on) override;
    void setLedOff() override;
    void reloadSteps() override;
    // RunLineObserver
    void enableStop() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Enables the actions for the panel state and the session's rights.
    void applyAvailability();
    // Before an action runs: false (with the security module's word when
    // nobody is logged in) refuses it.
    bool granted() const;
    QAction *makeAction(const char *name, const QString &caption, const QString &hint, Qt::Key key);
    QToolButton *makeButton(QAction *action, const char *name);
    PanelState state_ = PanelState::Idle;
    bool looping_ = false;
    bool allowed_ = false;   // the session's user may run calibrations
};

} // namespace vn::process
