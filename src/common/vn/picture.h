#pragma once
// Pictures held in binary columns (equipment photos, user photos, test setup
// diagrams): the checked loading of a picture file chosen by the user. The
// control that shows one is gui/scaled_picture.h.
#include <QByteArray>
#include <QString>
#include "vn/export.h"

namespace vn {

// The largest picture file that is accepted.
inline constexpr qint64 kMaxPictureBytes = 10 * 1024 * 1024;

struct PictureFile {
    QByteArray jpeg;   // the JPEG data to store; empty when refused
    QString error;     // why the file was refused; empty when accepted
    bool ok() const { return error.isEmpty(); }
};

// Reads a picture file for storing. A JPEG file is kept byte for byte; a
// picture in another format Qt reads is converted to JPEG. A file that is
// missing, larger than maxBytes, or no picture at all is refused with a
// message that names it.
VN_EXPORT PictureFile loadPictureFile(const QString &path, qint64 maxBytes = kMaxPictureBytes);

} // namespace vn
