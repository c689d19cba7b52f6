// Placeholder: replaced by the canvas.
#include "design_canvas.h"

namespace vn::report::design {
DesignCanvas::DesignCanvas(TemplateDocument *doc, QWidget *parent) : QWidget(parent), doc_(doc) {}
void DesignCanvas::setZoom(double f) { zoom_ = f; emit zoomChanged(f); }
double DesignCanvas::pxPerMm() const { return zoom_ * 96.0 / 25.4; }
void DesignCanvas::setGrid(double mm, bool snap, bool visible) { gridMm_ = mm; snap_ = snap; gridVisible_ = visible; }
void DesignCanvas::setInsertTool(std::optional<ObjectKind> kind) { tool_ = kind; }
void DesignCanvas::selectObjects(const std::vector<ObjectRef> &refs) { objects_ = refs; band_.reset(); emit selectionChanged(); }
void DesignCanvas::selectBand(const BandPath &path) { objects_.clear(); band_ = path; emit selectionChanged(); }
void DesignCanvas::clearSelection() { objects_.clear(); band_.reset(); emit selectionChanged(); }
void DesignCanvas::selectAll() {}
void DesignCanvas::deleteSelection() {}
void DesignCanvas::copySelection() {}
void DesignCanvas::cutSelection() {}
void DesignCanvas::paste() {}
void DesignCanvas::alignSelection(Qt::Alignment) {}
void DesignCanvas::sameSizeSelection(bool, bool) {}
QRectF DesignCanvas::pageRect() const { return {}; }
QRectF DesignCanvas::bandRect(const BandPath &) const { return {}; }
QRectF DesignCanvas::bandLabelRect(const BandPath &) const { return {}; }
QRectF DesignCanvas::objectRect(const ObjectRef &) const { return {}; }
std::optional<std::pair<BandPath, QPointF>> DesignCanvas::bandAt(const QPointF &) const { return std::nullopt; }
std::vector<BandPath> DesignCanvas::bandsInOrder() const { return {}; }
QSize DesignCanvas::sizeHint() const { return {800, 1100}; }
void DesignCanvas::paintEvent(QPaintEvent *) {}
void DesignCanvas::mousePressEvent(QMouseEvent *) {}
void DesignCanvas::mouseMoveEvent(QMouseEvent *) {}
void DesignCanvas::mouseReleaseEvent(QMouseEvent *) {}
void DesignCanvas::keyPressEvent(QKeyEvent *) {}
void DesignCanvas::dragEnterEvent(QDragEnterEvent *) {}
void DesignCanvas::dragMoveEvent(QDragMoveEvent *) {}
void DesignCanvas::dropEvent(QDropEvent *) {}
void DesignCanvas::wheelEvent(QWheelEvent *) {}
} // namespace vn::report::design
