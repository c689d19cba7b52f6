/*
 * Draws a prepared page on a grey widget whose size follows from the page's millimetres, the zoom
 * and a margin. A new page or zoom resizes the widget and asks for a repaint, which paints the
 * page first and the search marks over it. Pages can also be drawn into an image with the same
 * paint routine.
 */
#include "page_view.h"

#include <QPainter>

#include "render.h"

namespace vn::report {

namespace {
constexpr int kMargin = 8;   // grey border around the page, in pixels
}

PageView::PageView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(pal);
}

void PageView::setPage(const PreparedPage *page)
{
    // Only the pointer is kept, so the page must stay alive and in place until another page or
    // null is set.
    page_ = page;
    updateGeometry();
    resize(sizeHint());
    update();
}

void PageView::setZoom(double zoom)
{
    zoom_ = std::clamp(zoom, 0.1, 8.0);
    updateGeometry();
    resize(sizeHint());
    update();
}

double PageView::basePxPerMm() const
{
    return logicalDpiX() / 25.4;
}

QSize PageView::sizeHint() const
{
    if (!page_)
        return QSize(200, 200);
    const double s = basePxPerMm() * zoom_;
    // The margin does not scale: at 96 dpi and zoom 1.0 an A4 page, 210 mm wide, gives 793 + 16 =
    // 809 pixels.
    return QSize(int(page_->size.width() * s) + 2 * kMargin, int(page_->size.height() * s) + 2 * kMargin);
}

void PageView::paintEvent(QPaintEvent *)
{
    if (!page_)
        return;
    QPainter p(this);
    const double s = basePxPerMm() * zoom_;
    paintPage(p, *page_, s, QPointF(kMargin, kMargin));
    if (!highlight_.isEmpty()) {
        QColor mark(255, 220, 0, 90);
        for (const PreparedItem &it : page_->items)
            if (it.kind == PreparedItem::Text && it.plainText().contains(highlight_, Qt::CaseInsensitive))
                p.fillRect(QRectF(QPointF(kMargin, kMargin) + it.rect.topLeft() * s, it.rect.size() * s), mark);
    }
}

QImage renderPageImage(const PreparedPage &page, double pxPerMm)
{
    QImage img(QSize(int(page.size.width() * pxPerMm + 0.5), int(page.size.height() * pxPerMm + 0.5)), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(pxPerMm * 1000));
    img.setDotsPerMeterY(int(pxPerMm * 1000));
    img.fill(Qt::white);
    QPainter p(&img);
    paintPage(p, page, pxPerMm);
    // The painter has to let go of the image before it is returned.
    p.end();
    return img;
}

} // namespace vn::report
