#pragma once
// The shell registers its MDI area here; module windows open as its children.
#include "vn/export.h"

class QMdiArea;
class QWidget;
class QMdiSubWindow;

namespace vn {
VN_EXPORT void setMdiArea(QMdiArea *area);
VN_EXPORT QMdiArea *mdiArea();
// Shows the widget as an MDI child when an area is registered, else as a
// top-level window. Returns the sub-window (or nullptr when top-level). The
// sub-window is freed when it is closed and when the widget is destroyed
// (a widget with Qt::WA_DeleteOnClose that closes itself).
VN_EXPORT QMdiSubWindow *showAsChild(QWidget *w);
// Whether a window shown by showAsChild has been closed and waits for its
// deferred deletion (hidden, and not merely minimised in its frame): an
// opener counts it as gone.
VN_EXPORT bool closedChild(const QWidget *w);
} // namespace vn
