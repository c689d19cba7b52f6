#include "canvas_view.h"

#include "ruler.h"

#include <QEvent>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace vn::report::design {

CanvasView::CanvasView(TemplateDocument *doc, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("canvasView"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    canvas_ = new DesignCanvas(doc);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("canvasScroll"));
    scroll_->setWidgetResizable(false);   // the canvas sizes itself to zoom and bands
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette grey = scroll_->viewport()->palette();
    grey.setColor(QPalette::Window, QColor(150, 150, 150));
    scroll_->viewport()->setPalette(grey);
    scroll_->viewport()->setAutoFillBackground(true);
    scroll_->setWidget(canvas_);

    hruler_ = new Ruler(Qt::Horizontal, canvas_, this);
    vruler_ = new Ruler(Qt::Vertical, canvas_, this);
    auto *corner = new QWidget(this);
    corner->setFixedSize(Ruler::kThickness, Ruler::kThickness);
    grid->addWidget(corner, 0, 0);
    grid->addWidget(hruler_, 0, 1);
    grid->addWidget(vruler_, 1, 0);
    grid->addWidget(scroll_, 1, 1);

    // Scrolling, zooming and band changes all move or resize the canvas.
    canvas_->installEventFilter(this);
    connect(canvas_, &DesignCanvas::zoomChanged, this, &CanvasView::updateRulers);
    connect(doc, &TemplateDocument::changed, this, &CanvasView::updateRulers);
    connect(canvas_, &DesignCanvas::pointerMoved, this, [this](const QPointF &mm) {
        hruler_->setPointer(mm);
        vruler_->setPointer(mm);
    });
}

bool CanvasView::eventFilter(QObject *watched, QEvent *e)
{
    if (watched != canvas_)
        return QWidget::eventFilter(watched, e);
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize)
        updateRulers();
    if (e->type() == QEvent::Wheel) {
        // Ctrl+wheel zooms about the pointer: the spot of the page under it
        // stays under it.
        auto *w = static_cast<QWheelEvent *>(e);
        if (!(w->modifiers() & Qt::ControlModifier))
            return false;
        // The spot in mm from its band's top left (band labels do not
        // scale), or from the page's outside the bands.
        const QPointF at = w->position();
        const auto band = canvas_->bandAt(at);
        auto origin = [&] { return band ? canvas_->bandRect(band->first).topLeft() : canvas_->pageRect().topLeft(); };
        const QPointF mm = (at - origin()) / canvas_->pxPerMm();
        const QPoint inView = canvas_->mapTo(scroll_->viewport(), at.toPoint());
        canvas_->zoomSteps(w->angleDelta().y() / 120.0);
        const QPointF now = origin() + mm * canvas_->pxPerMm();
        scroll_->horizontalScrollBar()->setValue(int(std::lround(now.x() - inView.x())));
        scroll_->verticalScrollBar()->setValue(int(std::lround(now.y() - inView.y())));
        return true;
    }
    return false;
}

void CanvasView::updateRulers()
{
    hruler_->update();
    vruler_->update();
}

} // namespace vn::report::design
