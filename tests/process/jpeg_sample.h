#pragma once
// A small JPEG picture, encoded the way diagrams are stored.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace enginetest {

inline QByteArray jpegSample(int width, int height, Qt::GlobalColor colour = Qt::blue)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes;
}

} // namespace enginetest
