/*
 * Paints the logo at a requested pixel size and assembles the application icon from five such
 * renderings.
 */
#include "logo.h"

#include <QPainter>
#include <QPainterPath>

namespace vn::shell {

// A dark blue rounded square holding a white meter arc with a needle and a
// check mark: a calibrated instrument.
QPixmap logoPixmap(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 64 by 64 grid. For size 16 the factor is 0.25, so the 4 unit
    // pen becomes 1 pixel wide.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 102, 153));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    QPen arc(Qt::white, 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    p.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, counterclockwise: from 30 degrees over 120 to
    // 150. The centre (32, 34) is also the needle's pivot.
    p.drawArc(QRectF(12, 14, 40, 40), 30 * 16, 120 * 16);
    p.setPen(QPen(QColor(255, 196, 0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(32, 34), QPointF(42, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(32, 34), 3.5, 3.5);
    QPainterPath check;
    check.moveTo(20, 46);
    check.lineTo(28, 53);
    check.lineTo(44, 40);
    p.setPen(QPen(QColor(120, 220, 120), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
    return pm;
}

QIcon appIcon()
{
    QIcon icon;
    for (int s : {16, 32, 48, 64, 128})
        icon.addPixmap(logoPixmap(s));
    return icon;
}

} // namespace vn::shell
