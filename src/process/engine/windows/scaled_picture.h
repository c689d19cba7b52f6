#pragma once
// A picture control that shows its image centred and scaled to fit, with
// the aspect ratio kept; transparent while it holds no image.
#include <QImage>
#include <QLabel>

namespace vn::process {

class ScaledPicture : public QLabel {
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

} // namespace vn::process
