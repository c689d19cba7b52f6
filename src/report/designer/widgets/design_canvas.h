#pragma once
// The page canvas: the report's bands as labelled strips down one page
// (nested bands below their parent, in tree order), the objects inside them,
// a snap grid, and the selection. Every change goes through the document's
// commands; the canvas keeps only the selection and the view settings.
//
// Mouse: click selects (Shift/Ctrl adds or removes), a drag on empty band
// space draws a rubber band, dragging a selected object moves the selection
// (across bands too), the handles of a single selected object resize it,
// a click on a band's label selects the band. With an insert tool set, a
// click or drag in a band places a new object of that kind there.
// Keys: arrows move the selection by one grid step (Shift+arrows resize),
// Delete deletes it. Fields dropped from the data tree (kFieldMimeType)
// become text objects at the drop point.
#include <QWidget>
#include <optional>
#include <vector>

#include "template_document.h"

namespace vn::report::design {

class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DesignCanvas(TemplateDocument *doc, QWidget *parent = nullptr);

    TemplateDocument *document() const { return doc_; }

    // Screen pixels per millimetre are derived from the zoom (1.0 = 100 %).
    void setZoom(double factor);
    double zoom() const { return zoom_; }
    double pxPerMm() const;
    void setGrid(double mm, bool snap, bool visible = true);
    double gridMm() const { return gridMm_; }
    bool snapToGrid() const { return snap_; }

    // The next click or drag in a band places an object of this kind
    // (std::nullopt: selection mode). Cleared after one object.
    void setInsertTool(std::optional<ObjectKind> kind);
    std::optional<ObjectKind> insertTool() const { return tool_; }

    // Selection: objects, or one band (never both).
    const std::vector<ObjectRef> &selectedObjects() const { return objects_; }
    std::optional<BandPath> selectedBand() const { return band_; }
    void selectObjects(const std::vector<ObjectRef> &refs);
    void selectBand(const BandPath &path);
    void clearSelection();
    void selectAll();   // every object of the selected object's band, or of all bands

    // Commands on the selection (each one undo step; errors reported through
    // the message seam).
    void deleteSelection();
    void copySelection();    // to the system clipboard
    void cutSelection();
    void paste();            // into the selected band, or the band of the selected object
    void alignSelection(Qt::Alignment edge);
    void sameSizeSelection(bool width, bool height);

    // Geometry in widget pixels, for the rulers, the window and tests.
    QRectF pageRect() const;
    QRectF bandRect(const BandPath &path) const;        // the band's area (below its label)
    QRectF bandLabelRect(const BandPath &path) const;
    QRectF objectRect(const ObjectRef &ref) const;
    // The band under a widget point, with the point in mm relative to the
    // band's top left; nullopt outside every band.
    std::optional<std::pair<BandPath, QPointF>> bandAt(const QPointF &pos) const;
    // Every band in drawing order.
    std::vector<BandPath> bandsInOrder() const;

    QSize sizeHint() const override;

signals:
    void selectionChanged();
    void zoomChanged(double factor);
    // Pointer position in mm from the page's top left, for the rulers.
    void pointerMoved(const QPointF &mm);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    TemplateDocument *doc_;
    double zoom_ = 1.0;
    double gridMm_ = 2.0;
    bool snap_ = true;
    bool gridVisible_ = true;
    std::optional<ObjectKind> tool_;
    std::vector<ObjectRef> objects_;
    std::optional<BandPath> band_;
};

} // namespace vn::report::design
