/*
 * Keeps one guarded pointer per editor window and lets each opener go through openOnce, which
 * either brings the existing window forward or creates, records and shows a new one.
 */
#include "editor_windows.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "config/TfrmCalibrationConfig.h"
#include "config/TfrmTestSetup.h"
#include "console/TfrmConsole.h"
#include "script/TfrmScriptEditor.h"
#include "vn/mdi.h"

namespace vn::process {

namespace {

// Raises the open window (normal size, front) or creates one with `make`.
template <class Window, class Make>
QWidget *openOnce(QPointer<Window> &slot, Make make)
{
    // Closed by its own Close button a moment ago: gone.
    if (slot && vn::closedChild(slot))
        slot = nullptr;
    if (slot) {
        // As an MDI child the editor sits inside a QMdiSubWindow, and that frame must be restored
        // and raised. A top-level editor is its own frame.
        QWidget *frame = qobject_cast<QMdiSubWindow *>(slot->parentWidget()) ? slot->parentWidget()
                                                                               : static_cast<QWidget *>(slot.data());
        frame->showNormal();
        frame->raise();
        frame->activateWindow();
        // The MDI area keeps its own active child, so the subwindow is also made active there.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(frame); sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        return slot;
    }
    Window *w = make();
    // Closing deletes the window, and the QPointer then turns null by itself. Deletion on close is
    // deferred, which is why the closedChild test above is needed.
    w->setAttribute(Qt::WA_DeleteOnClose);
    slot = w;
    vn::showAsChild(w);
    return w;
}

// These pointers do not own the windows.
QPointer<TfrmScriptEditor> g_scriptEditor;
QPointer<TfrmCalibrationConfig> g_calibrationConfig;
QPointer<TfrmTestSetup> g_testSetup;
QPointer<TfrmConsole> g_console;

} // namespace

QWidget *showScriptEditor()
{
    return openOnce(g_scriptEditor, [] { return new TfrmScriptEditor; });
}

QWidget *showCalibrationConfig()
{
    return openOnce(g_calibrationConfig, [] { return new TfrmCalibrationConfig; });
}

QWidget *showTestSetup()
{
    return openOnce(g_testSetup, [] { return new TfrmTestSetup; });
}

QWidget *showConsole()
{
    return openOnce(g_console, [] { return new TfrmConsole; });
}

} // namespace vn::process
