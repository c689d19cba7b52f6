#pragma once
// Pictures held in binary columns (equipment photos, user photos, test setup
// diagrams): a control that shows one scaled to fit, and the checked loading
// of a picture file chosen by the user.
#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QString>
#include "vn/export.h"

namespace vn {

// Shows its image centred and scaled to fit, with the aspect ratio kept;
// transparent while it holds no image.
class VN_EXPORT ScaledPicture : public QLabel {
    Q_OBJECT
public:
    explicit ScaledPicture(QWidget *parent = nullptr);
    // Decodes JPEG (or any format Qt reads) data; false when the data is no
    // picture (the control is then empty).
    bool setImageData(const QByteArray &data);
    void clearImage();
    bool hasImage() const { return !image_.isNull(); }
    QImage image() const { return image_; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void rescale();
    QImage image_;
};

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
