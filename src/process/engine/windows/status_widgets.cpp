/*
 * Paints two widgets by hand. Their setters store the state and call update(), which only
 * schedules a repaint; paintEvent later draws from the stored values. The LED's timer flips its
 * light through the same setOn that callers use.
 */
#include "windows/status_widgets.h"

#include <QLinearGradient>
#include <algorithm>
#include <QPainter>
#include <QRadialGradient>

namespace vn::process {

GradientHeader::GradientHeader(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GradientHeader::setStatus(const QString &caption, const QColor &colour)
{
    caption_ = caption;
    colour_ = colour;
    update();
}

QSize GradientHeader::sizeHint() const
{
    return {200, 44};
}

void GradientHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().topRight());
    // A default QColor is invalid, so until a valid colour is set both ends use the window colour
    // and the header looks flat.
    g.setColorAt(0, colour_.isValid() ? colour_ : palette().window().color());
    g.setColorAt(1, palette().window().color());
    p.fillRect(rect(), g);
    QFont f = font();
    f.setBold(true);
    // Text takes three fifths of the height but at least 12 pixels: a height of 44 gives 26.
    f.setPixelSize(std::max(12, height() * 3 / 5));
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, caption_);
}

LedIndicator::LedIndicator(QWidget *parent) : QWidget(parent)
{
    setFixedSize(18, 18);
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, [this] { setOn(!on_); });
}

// Stopping leaves the LED as the last tick set it, so call setOn afterwards when a definite state
// is needed.
void LedIndicator::setBlinking(bool on)
{
    if (on)
        timer_.start();
    else
        timer_.stop();
}

void LedIndicator::setOn(bool on)
{
    on_ = on;
    update();
}

void LedIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const QColor lit = on_ ? colour_ : colour_.darker(350);
    // The highlight sits up and left of the centre. In the 18 pixel widget the circle is 15 wide,
    // so the shift is 3 and the gradient radius 10.
    QRadialGradient g(r.center() - QPointF(r.width() / 5, r.height() / 5), r.width() / 1.5);
    g.setColorAt(0, lit.lighter(on_ ? 170 : 130));
    g.setColorAt(1, lit);
    p.setBrush(g);
    p.setPen(QPen(Qt::darkGray, 1));
    p.drawEllipse(r);
}

} // namespace vn::process
