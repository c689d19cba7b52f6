#pragma once
// The canvas with its rulers (millimetres, following zoom and scrolling,
// marking the pointer) in a scroll area.
#include <QWidget>

#include "design_canvas.h"

class QScrollArea;

namespace vn::report::design {

class Ruler;

class CanvasView : public QWidget {
    Q_OBJECT
public:
    explicit CanvasView(TemplateDocument *doc, QWidget *parent = nullptr);
    DesignCanvas *canvas() const { return canvas_; }
    QScrollArea *scrollArea() const { return scroll_; }
    Ruler *horizontalRuler() const { return hruler_; }
    Ruler *verticalRuler() const { return vruler_; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void updateRulers();

    DesignCanvas *canvas_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    Ruler *hruler_ = nullptr;
    Ruler *vruler_ = nullptr;
};

} // namespace vn::report::design
