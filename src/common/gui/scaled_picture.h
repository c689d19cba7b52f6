#pragma once
// The picture control of the windows that show a stored picture (equipment
// photos, user photos, test setup diagrams).
#include <QByteArray>
#include <QImage>
#include <QLabel>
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

} // namespace vn
