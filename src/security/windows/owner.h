#pragma once
// Dialog entries receive the host's window handle as owner. When it names a
// widget of this process that widget becomes the dialog's parent, so the
// modal dialog belongs to the host's main window.
#include <QWidget>

namespace sc {
inline QWidget *ownerWidget(WId owner)
{
    return owner ? QWidget::find(owner) : nullptr;
}
} // namespace sc
