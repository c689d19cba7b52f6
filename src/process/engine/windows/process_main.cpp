/*
 * Runs a calibration from a button panel and keeps the other run windows in step with it. Setup
 * hands four identifiers to loadCalibration, which stores them in the shared run context and has
 * the neighbouring windows reread it. Start passes the selected step IDs to a StepLoop, which
 * reports back through the view methods. looping_ spans the whole Start action, while state_
 * follows what the loop announces. Stop and the session's run callback just raise shared flags, so
 * the run itself ends inside the loop. The other windows are looked up through runWindows() at
 * each use and may be missing.
 */
#include "windows/process_main.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "gpib/gpib.h"
#include "report/report_action.h"
#include "services/service_calls.h"
#include "state/module_state.h"
#include "state/run_context.h"
#include "windows/events_window.h"
#include "windows/process_layout.h"
#include "windows/run_windows.h"
#include "windows/runtime_status.h"
#include "windows/setup_window.h"
#include "vn/session.h"

namespace vn::process {

namespace {
constexpr int kCloseFree = 2;   // close action: free the window
const QString kFeature = QStringLiteral("PROCESS");
}

TfrmProcessMain::TfrmProcessMain(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmProcessMain"));
    setWindowTitle(QStringLiteral("Control Panel"));
    QStyle *st = style();
    actStart = makeAction("actStart", QStringLiteral("Start"), QStringLiteral("Start the selected calibration step"), Qt::Key_F2);
    actStart->setIcon(st->standardIcon(QStyle::SP_MediaPlay));
    actStop = makeAction("actStop", QStringLiteral("Stop "), QStringLiteral("Stop Process module"), Qt::Key_F5);
    actStop->setIcon(st->standardIcon(QStyle::SP_MediaPause));
    actReport = makeAction("actReport", QStringLiteral("Report"), QStringLiteral("Generate calibration report"), Qt::Key_F3);
    actReport->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
    actSetup = makeAction("actSetup", QStringLiteral("Setup"), QStringLiteral("Setup the calibration"), Qt::Key_F1);
    actSetup->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
    actQuit = makeAction("actQuit", QStringLiteral("Quit"), QStringLiteral("Quit Process module"), Qt::Key_F4);
    actQuit->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
    connect(actStart, &QAction::triggered, this, &TfrmProcessMain::actStartExecute);
    connect(actStop, &QAction::triggered, this, &TfrmProcessMain::actStopExecute);
    connect(actReport, &QAction::triggered, this, &TfrmProcessMain::actReportExecute);
    connect(actSetup, &QAction::triggered, this, &TfrmProcessMain::actSetupExecute);
    connect(actQuit, &QAction::triggered, this, &TfrmProcessMain::actQuitExecute);

    auto *bar = new QGroupBox(QStringLiteral("Control Panel"), this);
    bar->setObjectName(QStringLiteral("pnlButtons"));
    auto *buttons = new QVBoxLayout(bar);
    buttons->addWidget(makeButton(actStart, "tbStart"));
    buttons->addWidget(makeButton(actStop, "tbStop"));
    buttons->addWidget(makeButton(actReport, "tbReport"));
    buttons->addWidget(makeButton(actSetup, "tbSetup"));
    buttons->addWidget(makeButton(actQuit, "tbQuit"));
    buttons->addStretch();
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    box->addWidget(bar);

    // The shell leaves this window's controls to the window itself.
    setProperty("followsSession", true);
    // The right is cached because applyAvailability reads allowed_ at each change of the panel
    // state; the handler below refreshes it when the session changes.
    allowed_ = sessionGrants(kFeature);
    connect(&vn::sessionNotice(), &vn::SessionNotice::changed, this, [this] {
        allowed_ = sessionGrants(kFeature);
        applyAvailability();
    });
    // Has to follow the creation of the actions and the reading of allowed_, since it sets the
    // enabled states from both.
    setPanelState(PanelState::Idle);
    scriptExecutor().addObserver(this);
}

TfrmProcessMain::~TfrmProcessMain()
{
    // The executor was given a bare pointer to this window, so it must be withdrawn before the
    // window is gone.
    scriptExecutor().removeObserver(this);
}

QAction *TfrmProcessMain::makeAction(const char *name, const QString &caption, const QString &hint, Qt::Key key)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    a->setShortcut(QKeySequence(key));
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    return a;
}

// The default action supplies the text, icon, tool tip and enabled state, so applyAvailability
// switches the action and the button follows.
QToolButton *TfrmProcessMain::makeButton(QAction *action, const char *name)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(32, 32));
    b->setMinimumSize(84, 64);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

bool TfrmProcessMain::granted() const
{
    return featureGranted(kFeature);
}

// Returns only when the whole loop is over. looping_ refuses a second Start that arrives while the
// first is still on the stack.
void TfrmProcessMain::actStartExecute()
{
    if (looping_ || !granted())
        return;
    // The selected IDs are copied out before the loop begins, because a reloadSteps call rebuilds
    // the list and drops the selection. Without a status window the list is empty and the loop
    // gets just SelectedStepId.
    TfrmRuntimeStatus *status = runWindows().status;
    const std::vector<int> ids = status ? status->selectedStepIds() : std::vector<int>();
    StepLoop loop(this);
    looping_ = true;
    // A log out or an exit asks before it ends the run; this is how it ends
    // it: the running script stops at its next line, no further step starts.
    vn::sessionNotice().setRun([] {
        runContext().ContinueRun = false;
        scriptExecutor().TerminateRequested = true;
    });
    loop.start(runContext().SelectedStepId, ids);
    // Cleared before applyAvailability, which keeps Report and Setup disabled for as long as
    // looping_ is true.
    looping_ = false;
    vn::sessionNotice().setRun({});
    applyAvailability();
}

// Leaves a request in the module state and returns at once. A press while no loop runs stores
// nothing, so it leaves no request behind for the next Start.
void TfrmProcessMain::actStopExecute()
{
    if (looping_)
        moduleState().PauseRequested = true;
}

void TfrmProcessMain::actReportExecute()
{
    if (!granted())
        return;
    runReportAction(this);
}

void TfrmProcessMain::actSetupExecute()
{
    if (looping_ || !granted())
        return;
    // A cancelled dialog returns before loadCalibration, so the calibration loaded earlier stays
    // in place.
    TFormSetup setup(this);
    if (setup.exec() != QDialog::Accepted)
        return;
    const SetupChoices &c = setup.choices();
    loadCalibration(c.equipmentId, c.unitId, c.calibrationId, c.historyId);
}

void TfrmProcessMain::loadCalibration(int equipmentId, int unitId, int calibrationId, int historyId)
{
    // The context is filled first, since LoadSteps takes no arguments and reads the calibration
    // and history from it. LoadSteps also resets SelectedStepId to -1, so steps have to be
    // selected again after a load.
    RunContext &context = runContext();
    context.LoadedEquipmentId = equipmentId;
    context.LoadedUnitId = unitId;
    context.LoadedCalibrationId = calibrationId;
    context.LoadedHistoryId = historyId;
    if (TfrmProcessLayout *layout = runWindows().layout)
        layout->RefreshInfo();
    if (TfrmRuntimeStatus *status = runWindows().status)
        status->LoadSteps();
    loadReportTemplate(calibrationId);
}

void TfrmProcessMain::actQuitExecute()
{
    // Closing the windows is no calibration action: open to anybody, as the
    // windows' close boxes are, but not during a run.
    if (looping_)
        return;
    // The four pointers are taken out before the first close; a window already gone is null and
    // skipped. The frame is closed and not the inner widget, so that no empty sub-window stays in
    // the shell.
    RunWindows &w = runWindows();
    for (QWidget *window : std::initializer_list<QWidget *>{w.main, w.status, w.events, w.layout})
        if (window)
            frameOf(window)->close();
}

void TfrmProcessMain::closeEvent(QCloseEvent *event)
{
    // The step loop runs inside this window's Start action.
    if (looping_) {
        event->ignore();
        return;
    }
    // The base class handles the event first; the shell hears of the close only if the event stays
    // accepted and a callback was supplied.
    QWidget::closeEvent(event);
    if (event->isAccepted() && runWindows().moduleClosed)
        runWindows().moduleClosed(this, kCloseFree);
}

void TfrmProcessMain::clearResultMemo()
{
    if (TfrmEvents *events = runWindows().events)
        events->MemoResult->clear();
}

// state_ is stored before applyAvailability, which reads it. Read as TColor values, with red in
// the lowest byte, 65280 is 0x00FF00, green, and 65535 is 0x00FFFF, red plus green, which is
// yellow.
void TfrmProcessMain::setPanelState(PanelState state)
{
    state_ = state;
    const bool run = state == PanelState::Run;
    applyAvailability();
    if (TfrmRuntimeStatus *status = runWindows().status)
        status->setStatusHeader(run ? QStringLiteral("RUN") : QStringLiteral("IDLE"),
                                colourFromTColor(run ? 65280 : 65535));
}

// Start and Quit follow the announced panel state, Report and Setup follow looping_. If the loop
// announces Idle before it returns, Report and Setup stay disabled until actStartExecute clears
// looping_ and calls this again.
void TfrmProcessMain::applyAvailability()
{
    const bool run = state_ == PanelState::Run;
    actStart->setEnabled(!run && allowed_);
    // Stop pauses a running script, whoever is logged in.
    actStop->setEnabled(run);
    actQuit->setEnabled(!run);
    actReport->setEnabled(!looping_ && allowed_);
    actSetup->setEnabled(!looping_ && allowed_);
}

// Reapplies the common rules instead of enabling outright: while state_ is Run both actions stay
// disabled, and Start also needs allowed_.
void TfrmProcessMain::enableStartAndQuit()
{
    applyAvailability();
}

void TfrmProcessMain::showCurrentStep(const QString &indexNo)
{
    if (TfrmRuntimeStatus *status = runWindows().status)
        status->edtCurStep->setText(indexNo);
}

void TfrmProcessMain::setLedBlinking(bool on)
{
    if (TfrmRuntimeStatus *status = runWindows().status)
        status->setLedBlinking(on);
}

void TfrmProcessMain::setLedOff()
{
    if (TfrmRuntimeStatus *status = runWindows().status)
        status->setLedOff();
}

// The rebuild also clears the selection and SelectedStepId, so a caller must have taken what it
// needs from them before.
void TfrmProcessMain::reloadSteps()
{
    if (TfrmRuntimeStatus *status = runWindows().status)
        status->LoadSteps();
}

// Goes by looping_ and not by state_: outside the Start action this disables Stop, in line with
// actStopExecute, which does nothing then.
void TfrmProcessMain::enableStop()
{
    actStop->setEnabled(looping_);
}

} // namespace vn::process
