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
    sub->show();
    return sub;
}

} // namespace vn
