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
// top-level window. Returns the sub-window (or nullptr when top-level).
VN_EXPORT QMdiSubWindow *showAsChild(QWidget *w);
} // namespace vn
