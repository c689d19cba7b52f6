/*
 * Paints a millimetre scale beside a design canvas, reading zoom and page layout from the canvas
 * at each repaint. paintEvent finds the stretches that lie on paper, one for the horizontal ruler
 * and one per visible band for the vertical, and has paintScale draw ticks and numbers over each.
 * Positions go through toRuler first, since canvas and ruler are separate widgets with their own
 * origins. The pointer is kept in millimetres and turned into pixels only while painting.
 */
#include "ruler.h"

#include "design_canvas.h"

#include <QPainter>
#include <cmath>

namespace vn::report::design {

Ruler::Ruler(Qt::Orientation orientation, DesignCanvas *canvas, QWidget *parent)
    : QWidget(parent), orientation_(orientation), canvas_(canvas), pointer_(qQNaN(), qQNaN())
{
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("horizontalRuler") : QStringLiteral("verticalRuler"));
    if (orientation == Qt::Horizontal)
        setFixedHeight(kThickness);
    else
        setFixedWidth(kThickness);
}

QSize Ruler::sizeHint() const
{
    return orientation_ == Qt::Horizontal ? QSize(200, kThickness) : QSize(kThickness, 200);
}

void Ruler::setPointer(const QPointF &mm)
{
    pointer_ = mm;
    update();
}

// Both origins are mapped into the window and subtracted, so canvas and ruler must share one
// window. If the canvas starts 24 px right of the ruler, canvas pixel 100 is ruler pixel 124.
double Ruler::toRuler(double canvasPx) const
{
    const QPoint shift = canvas_->mapTo(window(), QPoint()) - mapTo(window(), QPoint());
    return canvasPx + (orientation_ == Qt::Horizontal ? shift.x() : shift.y());
}

void Ruler::paintScale(QPainter &p, double zeroPx, double fromPx, double toPx)
{
    const double ppm = canvas_->pxPerMm();
    // Ticks at least 4 px apart, numbers at least 28 px apart.
    int minor = 1;
    // At 3 px per mm a 1 mm step is too tight, so minor is 2; 10 mm gives 30 px, so major is 10.
    // With these two lists major comes out as a multiple of minor, which the tick loop needs to
    // land on the numbered ticks.
    for (int s : {1, 2, 5, 10, 20, 50})
        if (s * ppm >= 4 || s == 50) {
            minor = s;
            break;
        }
    int major = 10;
    for (int s : {10, 20, 50, 100, 200, 500})
        if (s * ppm >= 28 || s == 500) {
            major = s;
            break;
        }
    const bool horizontal = orientation_ == Qt::Horizontal;
    const int t = kThickness;
    // The first multiple of minor at or after fromPx, negative where the stretch begins before the
    // zero point.
    const int first = int(std::ceil((fromPx - zeroPx) / ppm / minor)) * minor;
    const int last = int(std::floor((toPx - zeroPx) / ppm));
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    for (int mm = first; mm <= last; mm += minor) {
        const double at = std::round(zeroPx + mm * ppm) + 0.5;
        const int len = mm % major == 0 ? t / 2 : mm % 5 == 0 ? t / 3 : t / 5;
        p.setPen(QColor(70, 70, 70));
        if (horizontal)
            p.drawLine(QPointF(at, t - len), QPointF(at, t));
        else
            p.drawLine(QPointF(t - len, at), QPointF(t, at));
        if (mm % major == 0) {
            // The number beside its tick, when it fits before the scale ends.
            const QString n = QString::number(mm);
            const QRectF box = horizontal ? QRectF(at + 2, 1, p.fontMetrics().horizontalAdvance(n) + 1, t / 2.0)
                                          : QRectF(1, at + 1, t - 2, 11);
            if ((horizontal ? box.right() : box.bottom()) <= toPx)
                p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, n);
        }
    }
}

void Ruler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool horizontal = orientation_ == Qt::Horizontal;
    p.fillRect(rect(), QColor(200, 200, 200));
    const CanvasLayout &layout = canvas_->layout();
    const QRectF page = layout.page();
    if (horizontal) {
        // With the page scrolled out of view, to falls below from and paintScale draws nothing.
        const double from = std::max(0.0, toRuler(page.left())), to = std::min(double(width()), toRuler(page.right()));
        p.fillRect(QRectF(from, 0, std::max(0.0, to - from), height()), QColor(248, 248, 248));
        paintScale(p, toRuler(layout.printable().left()), from, to);
    } else {
        for (const BandSlot &s : layout.bandSlots()) {
            const double top = toRuler(s.area.top()), bottom = toRuler(s.area.bottom());
            if (bottom < 0 || top > height())
                continue;
            p.fillRect(QRectF(0, top, width(), bottom - top), QColor(248, 248, 248));
            paintScale(p, top, top, bottom);
        }
    }
    p.setPen(QColor(150, 150, 150));
    if (horizontal)
        p.drawLine(0, height() - 1, width(), height() - 1);
    else
        p.drawLine(width() - 1, 0, width() - 1, height());
    // The pointer.
    const double mm = horizontal ? pointer_.x() : pointer_.y();
    if (!std::isnan(mm)) {
        // The pointer counts from the page edge, not from the scale's zero, so the page origin is
        // added.
        const double at = std::round(toRuler((horizontal ? page.left() : page.top()) + mm * canvas_->pxPerMm())) + 0.5;
        p.setPen(QPen(QColor(210, 40, 40), 1));
        if (horizontal)
            p.drawLine(QPointF(at, 0), QPointF(at, height()));
        else
            p.drawLine(QPointF(0, at), QPointF(width(), at));
    }
}

} // namespace vn::report::design
