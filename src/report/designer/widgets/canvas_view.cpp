// Placeholder: replaced by the canvas view with rulers.
#include "canvas_view.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vn::report::design {
CanvasView::CanvasView(TemplateDocument *doc, QWidget *parent) : QWidget(parent)
{
    auto *l = new QVBoxLayout(this);
    scroll_ = new QScrollArea(this);
    canvas_ = new DesignCanvas(doc);
    scroll_->setWidget(canvas_);
    l->addWidget(scroll_);
}
} // namespace vn::report::design
