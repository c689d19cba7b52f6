#include "windows/run_windows.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "executor/script_executor.h"
#include "vn/mdi.h"
#include "windows/events_window.h"
#include "windows/process_layout.h"
#include "windows/process_main.h"
#include "windows/runtime_status.h"

namespace vn::process {

RunWindows &runWindows()
{
    static RunWindows windows;
    return windows;
}

QWidget *frameOf(QWidget *w)
{
    if (!w)
        return nullptr;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        return sub;
    return w;
}

namespace {

// True when the window was created.
template <class W>
bool openOrRaise(QPointer<W> &ref)
{
    // A window closed a moment ago waits for its deferred deletion: it
    // counts as gone.
    if (ref && (frameOf(ref)->isHidden() || vn::closedChild(ref)))
        ref = nullptr;
    if (ref) {
        QWidget *frame = frameOf(ref);
        frame->raise();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(frame); sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        return false;
    }
    ref = new W;
    ref->setAttribute(Qt::WA_DeleteOnClose);
    // The run windows stay usable for reading across log outs; the control
    // panel and Runtime Status follow the session in their actions.
    ref->setProperty("followsSession", true);
    if (QMdiSubWindow *sub = vn::showAsChild(ref)) {
        // A tool window: no minimise or maximise icons.
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        sub->adjustSize();
        sub->show();
    }
    return true;
}

} // namespace

void placeRunWindows()
{
    RunWindows &w = runWindows();
    QWidget *panel = frameOf(w.main), *status = frameOf(w.status), *layout = frameOf(w.layout),
            *events = frameOf(w.events);
    if (panel)
        panel->move(0, 0);
    const int top = panel ? panel->y() : 0;
    if (status)
        status->move(panel ? panel->geometry().right() + 1 : 0, top);
    if (layout)
        layout->move(status ? status->geometry().right() + 1 : 0, status ? status->y() : top);
    if (events)
        events->move(status ? status->geometry().right() + 1 : 0, layout ? layout->geometry().bottom() + 1 : top);
}

void showProcessModule()
{
    RunWindows &w = runWindows();
    bool created = openOrRaise(w.main);
    created = openOrRaise(w.status) || created;
    created = openOrRaise(w.layout) || created;
    created = openOrRaise(w.events) || created;
    if (created)
        placeRunWindows();
    scriptExecutor().Init(w.events->lvwEvents, w.events->MemoResult);
}

} // namespace vn::process
