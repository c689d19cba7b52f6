#pragma once
// A millimetre ruler beside the design canvas. The horizontal one counts
// from the left margin (where object x is 0); the vertical one counts from
// the top of each band's area (where object y is 0) and leaves the label
// strips blank. Ticks every millimetre (fewer when zoomed far out), numbers
// every 10 mm; a red mark follows the pointer.
#include <QWidget>

namespace vn::report::design {

class DesignCanvas;

class Ruler : public QWidget {
    Q_OBJECT
public:
    Ruler(Qt::Orientation orientation, DesignCanvas *canvas, QWidget *parent = nullptr);
    // The pointer in screen millimetres from the page's top left (NaN: none).
    void setPointer(const QPointF &mm);
    // Where a canvas pixel coordinate (along the ruler) lies on the ruler.
    double toRuler(double canvasPx) const;
    QSize sizeHint() const override;

    static constexpr int kThickness = 24;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void paintScale(QPainter &p, double zeroPx, double fromPx, double toPx);
    Qt::Orientation orientation_;
    DesignCanvas *canvas_;
    QPointF pointer_;
};

} // namespace vn::report::design
