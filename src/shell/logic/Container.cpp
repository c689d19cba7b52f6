/*
 * Initialises the window modules one numbered step at a time. runModuleInitialisation starts a
 * worker that requests step after step and blocks on each, while the calling thread pumps events
 * so the queued steps can run there. A step logs its event, moves the splash, hands over a
 * module's slots where it has one, and advances the shared counter. The first value outside 1 to 5
 * ends the worker and with it the loop.
 */
#include "Container.h"
#include "TFrmSplash.h"
#include "service_calls.h"
#include "vnGeneral.h"

#include "bind/vnPsHeader.h"

#include <QApplication>

namespace vn::shell {

TdtmContainer::TdtmContainer(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dtmContainer"));
}

void TdtmContainer::moduleClosedNoOp(QWidget *, int) {}

namespace {
struct Step {
    const char *event;
    const char *status;
};
const Step kSteps[] = {
    {"Initializing Customer DLL", "Initializing Customer module..."},
    {"Initializing Equipment", "Initializing Equipment module..."},
    {"Initializing Process DLL", "Initializing Process module..."},
    {"Initializing I/O Explorer DLL", "Initializing I/O Explorer module..."},
    {"Initializing Action Trigger DLL", "Initializing Action Trigger module..."},
};

// The handshake of one window module: the shell's close notification goes
// into the module's slot, then the module is initialised with the
// application object and both slots. A module that is not loaded is skipped.
void initModule(vn::entry::InitModuleDLL init, vn::entry::ShowModuleProc *opener,
                vn::entry::ModuleClosedProc *closed, vn::entry::ModuleClosedProc notification)
{
    *closed = notification;
    if (init)
        init(qApp, opener, closed);
}
} // namespace

bool TdtmContainer::SynchroFuncData1(int *counter)
{
    // Kept because the counter moves on before stepDone is emitted: step 3 reports 3 while the
    // counter already holds 4.
    const int n = *counter;
    bool more = n >= 1 && n <= 5;
    if (more) {
        const Step &step = kSteps[n - 1];
        const QString event = QString::fromLatin1(step.event);
        svc::newEvent(event, QStringLiteral("Main"), 1);
        if (splash_) {
            splash_->setStatus(QString::fromLatin1(step.status));
            splash_->stepIt();
        }
        switch (n) {
        case 1:
            initModule(vnCmHeader.InitCustomerDLL, &vnCmHeader.ShowModuleProc,
                       &vnCmHeader.ModuleClosedProc, &TdtmContainer::moduleClosedNoOp);
            break;
        case 2:
            initModule(vnEqHeader.InitEquipmentDLL, &vnEqHeader.ShowModuleProc,
                       &vnEqHeader.ModuleClosedProc, &TdtmContainer::moduleClosedNoOp);
            break;
        case 3:
            initModule(vnPsHeader.InitProcessDLL, &vnPsHeader.ShowModuleProc,
                       &vnPsHeader.ModuleClosedProc, processClosed_);
            break;
        // Steps 4 and 5 initialise no module; they only log and move the splash.
        default:
            break;
        }
        ++*counter;
        emit stepDone(n, event);
    }
    QThread::msleep(50);
    return more;
}

void TdtmContainer::runModuleInitialisation()
{
    // The counter outlives the thread and is left at 6, so a second run would end without
    // repeating a step.
    InitDllThread btdInitDLL(this, &globals().initStep);
    btdInitDLL.setObjectName(QStringLiteral("btdInitDLL"));
    btdInitDLL.start();
    // Each round waits at most 10 ms, then processEvents delivers the pending step; without that
    // the worker would stay blocked and this loop would not end.
    while (!btdInitDLL.wait(10)) {
        if (splash_)
            splash_->paintNow();
        QCoreApplication::processEvents();
    }
}

void InitDllThread::run()
{
    // Captured by reference below, which holds because the blocking call returns only after the
    // lambda has run.
    bool more = true;
    while (more && !isInterruptionRequested()) {
        QMetaObject::invokeMethod(
            container_, [&] { more = container_->SynchroFuncData1(counter_); },
            Qt::BlockingQueuedConnection);
    }
}

} // namespace vn::shell
