#pragma once
// TdtmContainer: the start-up's module initialisation. Its one worker
// thread (btdInitDLL) does no work of its own: it hands each step to the GUI
// thread and waits for it, so every module initialisation, event and splash
// update runs on the GUI thread in counter order.
#include <QObject>
#include <QThread>

#include "bind/entries.h"

namespace vn::shell {

class TFrmSplash;

class TdtmContainer : public QObject {
    Q_OBJECT
public:
    explicit TdtmContainer(QObject *parent = nullptr);

    void setSplash(TFrmSplash *splash) { splash_ = splash; }
    // The close notification handed to the calibration module (releases the
    // Process button).
    void setProcessClosedProc(vn::entry::ModuleClosedProc proc) { processClosed_ = proc; }

    // Starts btdInitDLL and keeps the GUI thread painting the splash window
    // and serving the thread's hand-overs until the thread has ended.
    void runModuleInitialisation();

    // One step on the GUI thread, by the counter's value. Returns false when
    // the thread is to terminate (a value past the five steps).
    bool SynchroFuncData1(int *counter);

    // The close notification that does nothing (equipment and customer).
    static void moduleClosedNoOp(QWidget *window, int closeAction);

signals:
    // After a step ran: its counter value and the event it logged.
    void stepDone(int counter, const QString &event);

private:
    TFrmSplash *splash_ = nullptr;
    vn::entry::ModuleClosedProc processClosed_ = &TdtmContainer::moduleClosedNoOp;
};

// The worker thread component: hands SynchroFuncData1 to the GUI thread one
// call after another until a call says to terminate.
class InitDllThread : public QThread {
public:
    InitDllThread(TdtmContainer *container, int *counter) : container_(container), counter_(counter) {}
protected:
    void run() override;
private:
    TdtmContainer *container_;
    int *counter_;
};

} // namespace vn::shell
