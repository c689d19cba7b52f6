#pragma once
// One prepared page on screen at a zoom factor, painted by the report
// engine's paint routine; items holding the current search text are marked.
#include <QWidget>

#include "prepared.h"

namespace vn::report {

class PageView : public QWidget {
    Q_OBJECT
public:
    explicit PageView(QWidget *parent = nullptr);
    void setPage(const PreparedPage *page);
    void setZoom(double zoom);          // 1.0 = 100 %
    double zoom() const { return zoom_; }
    void setHighlight(const QString &text) { highlight_ = text; update(); }
    // Screen pixels per millimetre at 100 %.
    double basePxPerMm() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    const PreparedPage *page_ = nullptr;
    double zoom_ = 1.0;
    QString highlight_;
};

// The page as an image at `pxPerMm` (thumbnails, tests).
QImage renderPageImage(const PreparedPage &page, double pxPerMm);

} // namespace vn::report
