// The MDI area the shell registers; module windows open as its children.
#include "vn/mdi.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

namespace vn {

namespace {
QPointer<QMdiArea> g_area;
}

void setMdiArea(QMdiArea *area) { g_area = area; }
QMdiArea *mdiArea() { return g_area.data(); }

QMdiSubWindow *showAsChild(QWidget *w)
{
    if (!g_area) {
        w->show();
        return nullptr;
    }
    QMdiSubWindow *sub = g_area->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // A window that closes itself (its own Close button) takes its frame
    // with it: no empty frame stays behind. The frame goes once the window
    // is gone; a frame already on its way out is left alone.
    QPointer<QMdiSubWindow> frame = sub;
    QObject::connect(w, &QObject::destroyed, sub, [frame] {
        if (frame)
            frame->deleteLater();
    });
    sub->show();
    return sub;
}

bool closedChild(const QWidget *w)
{
    if (!w || !w->isHidden())
        return false;
    const auto *sub = qobject_cast<const QMdiSubWindow *>(w->parentWidget());
    return !(sub && sub->isMinimized() && !sub->isHidden());
}

} // namespace vn
