/*
 * Draws the pictures stored with the demo rows: a front panel for a model and a wiring diagram for
 * a test setup. Both paint on a blank image of fixed size with coordinates in pixels, end the
 * painter and return the image as JPEG bytes. Drawing text needs a running Qt GUI application.
 */
#include "pictures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

namespace vn::dbinit {

namespace {
// Encodes in memory: the buffer writes into bytes, which is returned. The format must be named
// because there is no file name to take it from.
QByteArray toJpeg(const QImage &img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 88);
    return bytes;
}
} // namespace

QByteArray modelPhoto(const QString &model, const QString &kind, const QColor &panel)
{
    // A new QImage holds undefined pixels, so it is filled before anything is drawn.
    QImage img(480, 240, QImage::Format_RGB32);
    img.fill(QColor(235, 235, 232));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Cabinet and front panel.
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(panel);
    p.drawRoundedRect(QRectF(20, 30, 440, 180), 10, 10);
    // Display.
    p.setBrush(QColor(20, 40, 30));
    p.drawRect(QRectF(40, 55, 200, 80));
    p.setPen(QColor(120, 255, 160));
    QFont f = p.font();
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    // The kind only picks the reading: "Multimeter" in any letter case shows a voltage, anything
    // else a frequency.
    p.drawText(QRectF(40, 55, 200, 80), Qt::AlignCenter,
               kind.contains(QLatin1String("Multimeter"), Qt::CaseInsensitive) ? QStringLiteral("10.00003 V")
                                                                             : QStringLiteral("1.000000 GHz"));
    // Keys and a knob.
    p.setPen(QPen(QColor(40, 40, 40), 1));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            // The last of the four columns is orange. Keys step by 34 and 26 pixels, so the last
            // one starts at x 367, y 112.
            p.setBrush(c == 3 ? QColor(230, 120, 40) : QColor(200, 200, 200));
            p.drawRoundedRect(QRectF(265 + c * 34, 60 + r * 26, 28, 18), 3, 3);
        }
    p.setBrush(QColor(90, 90, 90));
    p.drawEllipse(QPointF(415, 100), 26, 26);
    // Output connectors.
    p.setBrush(QColor(210, 180, 90));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(300 + i * 50, 170), 11, 11);
    // Model text.
    p.setPen(QColor(250, 250, 250));
    // f is a copy of the painter's font, so a change counts only after setFont. Bold stays on from
    // the display text.
    f.setPixelSize(18);
    p.setFont(f);
    p.drawText(QRectF(40, 150, 220, 40), Qt::AlignLeft | Qt::AlignVCenter, model);
    p.end();
    return toJpeg(img);
}

QByteArray setupDiagram(const QString &title, const QStringList &instruments, const QString &note)
{
    QImage img(640, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 10, 640, 30), Qt::AlignCenter, title);
    f.setPixelSize(14);
    f.setBold(false);
    p.setFont(f);
    // The unit under test on the left, the references on the right, one
    // cable to each.
    const QRectF uut(40, 150, 180, 90);
    p.setBrush(QColor(220, 235, 250));
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(uut);
    p.drawText(uut, Qt::AlignCenter, QStringLiteral("Unit under test"));
    const int n = qMax(1, int(instruments.size()));
    for (int i = 0; i < instruments.size(); ++i) {
        // The boxes share 260 pixels of height: two instruments start at y 70 and 200. Four are 65
        // apart and stay clear of each other; five would be 52 apart and overlap, as a box is 60
        // high.
        const QRectF box(400, 70 + i * (260 / n), 200, 60);
        p.setBrush(QColor(240, 240, 220));
        p.setPen(QPen(Qt::black, 2));
        p.drawRect(box);
        p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, instruments[i]);
        // Both control points lie at x 320, level with their ends, so the cable leaves and arrives
        // horizontally.
        QPainterPath cable(QPointF(uut.right(), uut.center().y()));
        cable.cubicTo(QPointF(320, uut.center().y()), QPointF(320, box.center().y()),
                      QPointF(box.left(), box.center().y()));
        // Without this the curve would be filled with the box colour. Brush and pen are set again
        // for the next box.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(200, 40, 40), 3));
        p.drawPath(cable);
    }
    p.setPen(Qt::darkGray);
    p.drawText(QRectF(20, 350, 600, 40), Qt::AlignLeft | Qt::TextWordWrap, note);
    p.end();
    return toJpeg(img);
}

} // namespace vn::dbinit
