#pragma once
// TfrmProcessMain ("Control Panel"): the five actions of a calibration run
// (Start, Stop, Report, Setup, Quit) and the panel states IDLE and RUN. Its
// Start action runs the step loop against the other run windows.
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
    QAction *makeAction(const char *name, const QString &caption, const QString &hint, Qt::Key key);
    QToolButton *makeButton(QAction *action, const char *name);
    PanelState state_ = PanelState::Idle;
    bool looping_ = false;
};

} // namespace vn::process
