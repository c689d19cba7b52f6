/*
 * Reads a picture file and returns it as JPEG bytes, or a message that says why not. Exactly one
 * of the two parts of the result is filled. The content is decoded in either case, so the file's
 * name ending does not decide whether it is a picture.
 */
#include "vn/picture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

namespace vn {

PictureFile loadPictureFile(const QString &path, qint64 maxBytes)
{
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("The picture '%1' cannot be read: %2").arg(name, f.errorString())};
    // This test keeps a huge file out of memory; the one after reading catches a file whose size
    // was reported too low.
    if (f.size() > maxBytes)
        return {{}, QStringLiteral("The picture '%1' is larger than %2 MB. Please choose a smaller picture.")
                        .arg(name).arg(maxBytes / (1024 * 1024))};
    QByteArray data = f.readAll();
    if (data.size() > maxBytes)
        return {{}, QStringLiteral("The picture '%1' is larger than %2 MB. Please choose a smaller picture.")
                        .arg(name).arg(maxBytes / (1024 * 1024))};
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull())
        return {{}, QStringLiteral("The file '%1' is not a picture.").arg(name)};
    // JPEG data is passed on unchanged, which avoids a second lossy compression.
    if (format == "jpeg" || format == "jpg")
        return {data, {}};
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "JPEG", 90))
        return {{}, QStringLiteral("The picture '%1' cannot be converted to JPEG.").arg(name)};
    return {jpeg, {}};
}

} // namespace vn
