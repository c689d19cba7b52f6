#pragma once
// Where the canvas puts things, without a widget: the bands in the order the
// engine prints them, each as a label strip over its area, on a page of the
// template's paper; conversion between widget pixels and band millimetres;
// snapping; and what lies under a point (object, handle, band edge).
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <optional>
#include <vector>

#include "template_document.h"

namespace vn::report::design {

// Fixed screen sizes (pixels): readable at every zoom.
inline constexpr double kCanvasMarginPx = 24;   // grey around the page
inline constexpr double kLabelPx = 18;          // a band's label strip
inline constexpr double kBandGapPx = 4;         // space below a band's area
inline constexpr double kHandlePx = 7;          // side of a resize handle
inline constexpr double kEdgeGrabPx = 4;        // reach of a band's bottom edge

// The bands in print order: page header, report title, the other top-level
// bands as they come, summary, page footer. Inside a data band: data
// headers, group headers, the band itself, its child bands, detail bands,
// group footers (innermost first) and data footers. A non-data band is
// followed by its children.
std::vector<BandPath> bandsInPrintOrder(const ReportTemplate &t);

// Where a band prints among its siblings, as a rank (lower first; equal
// ranks keep their order): at the top level page header, title, data,
// summary, page footer; nested in a data band its headers, the band itself
// (2), children, details, group footers and data footers.
int topRank(BandKind k);
int nestedRank(BandKind k);

// The text of a band's label strip: "MasterData: MasterData1  [Data]".
QString bandLabel(const Band &b);

struct BandSlot {
    BandPath path;
    const Band *band = nullptr;
    int depth = 0;        // 0 for a top-level band
    QRectF label;         // widget pixels
    QRectF area;          // widget pixels: band height across the printable width
};

enum class Handle {
    None, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left,
    LineStart, LineEnd   // the two ends of a line object
};

class CanvasLayout {
public:
    void build(const ReportTemplate &t, double pxPerMm);

    double pxPerMm() const { return ppm_; }
    QRectF page() const { return page_; }
    QRectF printable() const { return printable_; }   // inside the margins
    QSize size() const;                               // the whole canvas
    const std::vector<BandSlot> &bandSlots() const { return slots_; }

    const BandSlot *slot(const BandPath &path) const;
    // The slot whose label or area (with the gap below it) holds `px`.
    const BandSlot *slotAt(const QPointF &px) const;
    // The slot whose bottom edge is within reach of `px` (mostly the gap below it).
    const BandSlot *edgeAt(const QPointF &px) const;

    // Band millimetres <-> widget pixels.
    QPointF toMm(const BandSlot &s, const QPointF &px) const { return (px - s.area.topLeft()) / ppm_; }
    QPointF toPx(const BandSlot &s, const QPointF &mm) const { return s.area.topLeft() + mm * ppm_; }
    // An object's box in pixels (a line's box is the one its ends span).
    QRectF objectRect(const BandSlot &s, const ReportObject &o) const;

private:
    double ppm_ = 1;
    QRectF page_, printable_;
    std::vector<BandSlot> slots_;
};

// Geometry of an object as a rectangle in mm (x, y, width, height; a line's
// width and height may be negative).
inline QRectF objectGeometry(const ReportObject &o) { return QRectF(o.x, o.y, o.width, o.height); }

// An object or band found by its name anywhere in the tree (names are
// unique; an empty name finds nothing).
std::optional<ObjectRef> findObject(const ReportTemplate &t, const QString &name);
std::optional<BandPath> findBand(const ReportTemplate &t, const QString &name);

// `v` on the nearest multiple of `step` (unchanged for a step <= 0).
double snapValue(double v, double step);
QPointF snapPoint(const QPointF &mm, double step);

// The topmost object under `px` (the last drawn wins); lines are hit within
// a few pixels of their stroke.
std::optional<ObjectRef> objectAt(const CanvasLayout &layout, const QPointF &px);

// The handles of an object's box in pixels, and the one under `px`.
std::vector<std::pair<Handle, QRectF>> handleRects(const QRectF &box, const ReportObject &o, const CanvasLayout &layout,
                                                   const BandSlot &s);
Handle handleAt(const QPointF &px, const ReportObject &o, const CanvasLayout &layout, const BandSlot &s);

// The object's geometry (mm) after dragging `handle` to `mm`. Boxes keep a
// size of at least `minSize` and never turn inside out; line ends move freely.
QRectF dragHandle(const QRectF &geometry, ObjectKind kind, Handle handle, const QPointF &mm, double minSize);

} // namespace vn::report::design
