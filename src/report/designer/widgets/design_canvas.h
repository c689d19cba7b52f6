#pragma once
// The page canvas: the report's bands as labelled strips down one page
// (in the order the engine prints them: a data band's headers above it, its
// details and footers below), the objects inside them drawn as they will
// print, a snap grid, and the selection. Every change goes through the document's
// commands; the canvas keeps only the selection and the view settings.
//
// Mouse: click selects (Shift/Ctrl adds or removes), a double click on a
// text edits its text in place (Ctrl+Return or leaving the editor keeps it,
// Escape drops it), the right button offers the commands, a drag on empty
// band space draws a rubber band, dragging a selected object moves the selection
// (across bands too), the handles of a single selected object resize it,
// a click on a band's label selects the band. With an insert tool set, a
// click or drag in a band places a new object of that kind there.
// Keys: arrows move the selection by one grid step (Shift+arrows resize),
// Ctrl with them steps 0.1 mm for fine placing; Delete deletes it; Escape
// drops the insert tool, else the selection. Ctrl+wheel zooms. Fields
// dropped from the data tree (kFieldMimeType) become text objects at the
// drop point.
//
// Each band is a fixed-height label strip over its area (canvas_geometry.h);
// object coordinates are millimetres from the top left of their band's area.
// Objects reaching out of their band are outlined in red. The selection
// follows its objects through undo and redo (by name).
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "canvas_geometry.h"
#include "canvas_paint.h"
#include "template_document.h"

namespace vn::report::design {

class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DesignCanvas(TemplateDocument *doc, QWidget *parent = nullptr);
    ~DesignCanvas() override;

    TemplateDocument *document() const { return doc_; }

    // Screen pixels per millimetre are derived from the zoom (1.0 = 100 %).
    void setZoom(double factor);
    double zoom() const { return zoom_; }
    double pxPerMm() const;
    // Zooms in (positive) or out by mouse wheel notches, 15 % each.
    void zoomSteps(double notches);
    void setGrid(double mm, bool snap, bool visible = true);
    double gridMm() const { return gridMm_; }
    bool snapToGrid() const { return snap_; }
    bool gridVisible() const { return gridVisible_; }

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
    void copySelection();    // objects or the band, to the system clipboard
    void cutSelection();
    // Objects go into the selected band, or the band of the selected object,
    // else the first band (a grid step off when they would cover their
    // originals); a copied band goes after the selected band.
    void paste();
    void alignSelection(Qt::Alignment edge);
    void sameSizeSelection(bool width, bool height);
    // Edits a text object's text in place (what a double click does); the
    // editor is the child "canvasTextEditor" while it is open.
    void editText(const ObjectRef &ref);
    QPlainTextEdit *textEditor() const { return editor_; }
    // Hands what the open in-place editor holds to the document and closes
    // it (before a save, a close or an undo, which would otherwise drop it).
    void finishTextEdit() { closeTextEditor(true); }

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
    // The whole placement (for the rulers).
    const CanvasLayout &layout() const { return layout_; }

    // The clipboard format of copied objects (the .vrt text of the copy).
    static constexpr char kObjectsMimeType[] = "application/x-vantrel-report-objects";

    QSize sizeHint() const override;

signals:
    void selectionChanged();
    void insertToolChanged();
    void zoomChanged(double factor);
    // Pointer position in screen millimetres from the page's top left (NaN
    // when the pointer leaves), for the rulers.
    void pointerMoved(const QPointF &mm);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    enum class Drag { None, Move, Resize, Rubber, BandHeight, Insert, BandClick };
    struct DragState {
        Drag mode = Drag::None;
        QPointF pressPx, nowPx;
        bool moved = false;          // past the drag distance
        bool toggle = false;         // Shift/Ctrl held at the press
        bool wasSelected = false;    // the pressed object was selected before
        ObjectRef anchor;            // move, resize: the pressed object
        QPointF grabMm;              // move: press point from the anchor's origin
        Handle handle = Handle::None;
        BandPath band;               // band height, insert, band click
        QPointF startMm;             // insert: snapped start point
    };
    struct MoveTarget {
        const BandSlot *band = nullptr;   // nullptr: each object stays in its band
        std::vector<QPointF> positions;   // per selected object, mm in its new band
    };

    void documentChanged();
    void documentReset();
    void relayout();
    void remapSelection();
    void setSelection(std::vector<ObjectRef> refs, std::optional<BandPath> band);
    void report(const QString &error) const;
    bool isSelected(const ObjectRef &ref) const;
    double snapMm(double v) const { return snap_ ? snapValue(v, gridMm_) : v; }
    QPointF snapMm(const QPointF &p) const { return snap_ ? snapPoint(p, gridMm_) : p; }
    std::optional<BandPath> targetBand() const;

    MoveTarget moveTarget(const QPointF &px) const;
    QRectF resizeTarget(const QPointF &px) const;
    double bandHeightTarget(const QPointF &px) const;
    QRectF insertTarget() const;
    void finishMove();
    void finishResize();
    void finishInsert();
    void finishRubber();
    void nudge(double dx, double dy, bool resize);
    void updateCursor(const QPointF &px);
    void closeTextEditor(bool keep);

    void paintBand(QPainter &p, const BandSlot &s, const QRectF &exposed);
    void paintSelection(QPainter &p);
    void paintDrag(QPainter &p);

    TemplateDocument *doc_;
    CanvasLayout layout_;
    ObjectPainter painter_;
    DragState drag_;
    QPointer<QPlainTextEdit> editor_;
    ObjectRef edited_;
    bool busy_ = false;                  // inside a command batch: no remapping
    // What the selection was, to find it again after a change: its name and
    // how many items its place held.
    struct Held {
        bool exists = false;
        QString name;
        size_t siblings = 0;
    };
    Held holdObject(const ObjectRef &ref) const;
    Held holdBand(const BandPath &path) const;
    std::vector<Held> heldObjects_;
    Held heldBand_;
    double zoom_ = 1.0;
    double gridMm_ = 2.0;
    bool snap_ = true;
    bool gridVisible_ = true;
    std::optional<ObjectKind> tool_;
    std::vector<ObjectRef> objects_;
    std::optional<BandPath> band_;
};

} // namespace vn::report::design
