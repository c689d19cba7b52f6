/*
 * Keeps the decoded image at full size and scales a fresh copy from it after each change of image
 * or size, so repeated resizing does not blur it.
 */
#include "gui/scaled_picture.h"

#include <QPixmap>
#include <QResizeEvent>

namespace vn {

ScaledPicture::ScaledPicture(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    // The tiny minimum and the Ignored policy keep the pixmap's size out of the layout; otherwise
    // the label could not shrink below the picture it last showed.
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

bool ScaledPicture::setImageData(const QByteArray &data)
{
    image_ = QImage::fromData(data);
    rescale();
    return !image_.isNull();
}

void ScaledPicture::clearImage()
{
    image_ = QImage();
    rescale();
}

void ScaledPicture::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    rescale();
}

void ScaledPicture::rescale()
{
    if (image_.isNull()) {
        clear();
        return;
    }
    setPixmap(QPixmap::fromImage(image_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace vn
