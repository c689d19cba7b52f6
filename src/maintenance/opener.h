#pragma once
// Window helpers of the maintenance modules. The opener of a module's single
// main window: an open window is set to the normal state and brought to the
// front; otherwise a new one is created and shown as a child window of the
// shell's main window. The reference is cleared when the window closes.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>
#include "bind/entries.h"
#include "vn/mdi.h"

namespace mt {

template <class Window, class Create>
Window *openSingle(QPointer<Window> &ref, Create create)
{
    if (ref) {
        QWidget *frame = qobject_cast<QMdiSubWindow *>(ref->parentWidget());
        if (!frame)
            frame = ref;
        frame->showNormal();
        frame->raise();
        frame->activateWindow();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(frame); sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        return ref;
    }
    ref = create();
    ref->setAttribute(Qt::WA_DeleteOnClose);
    ref->adjustSize();
    if (QMdiSubWindow *sub = vn::showAsChild(ref))
        sub->adjustSize();
    return ref;
}

// The hourglass cursor while an object of this lives.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Closes a module window through its frame (the MDI child when it has one).
inline void closeWindow(QWidget *w)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        sub->close();
    else
        w->close();
}

// The module side of the shell's handshake for a window module: the shell's
// close notification is kept, the module's opener handed back.
template <class Window>
class ModuleWindow {
public:
    void init(vn::entry::ShowModuleProc *opener, vn::entry::ModuleClosedProc *closed, vn::entry::ShowModuleProc open)
    {
        if (closed)
            closed_ = *closed;
        if (opener)
            *opener = open;
    }
    void open()
    {
        openSingle(window_, [] { return new Window; });
    }
    // The window closes: it is freed (the next open creates a new one), and
    // the shell hears of it.
    void closed(QWidget *window)
    {
        window_.clear();
        constexpr int kCloseActionFree = 2;
        if (closed_)
            closed_(window, kCloseActionFree);
    }

private:
    QPointer<Window> window_;
    vn::entry::ModuleClosedProc closed_ = nullptr;
};

} // namespace mt
