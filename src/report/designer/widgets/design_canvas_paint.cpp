// The design canvas's painting: page, margins, band strips, grid,
// objects, selection and the drag under way.
#include "design_canvas.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace vn::report::design {

namespace {

// Paints the canvas from back to front: the page with its margin frame, a strip and an area per
// band, then the selection and a preview of the drag under way. paintEvent runs the helpers in
// that order, so selection and drag marks lie above the objects. Bands are clipped to the page,
// selection and drag are not. Millimetres become pixels through layout_, and paintDrag works its
// outlines out anew from the pointer position at each paint.
QColor labelColor(BandKind k)
{
    switch (k) {
    case BandKind::PageHeader: case BandKind::PageFooter: return QColor(214, 226, 240);
    case BandKind::ReportTitle: case BandKind::Summary: return QColor(218, 236, 214);
    case BandKind::MasterData: case BandKind::DetailData: return QColor(250, 224, 196);
    case BandKind::DataHeader: case BandKind::DataFooter: return QColor(244, 238, 200);
    case BandKind::GroupHeader: case BandKind::GroupFooter: return QColor(232, 220, 240);
    case BandKind::Child: return QColor(230, 230, 230);
    }
    // Reached only by a value that no case lists; it gets the same grey as a child band.
    return QColor(230, 230, 230);
}

} // namespace

// ---- painting ----------------------------------------------------------------

void DesignCanvas::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    const QRectF exposed = e->rect();
    p.fillRect(exposed, QColor(150, 150, 150));
    const QRectF page = layout_.page();
    // The shadow goes first and 3 px off, so the white page then covers all of it but a strip at
    // the right and bottom.
    p.fillRect(page.translated(3, 3), QColor(105, 105, 105));
    p.fillRect(page, Qt::white);

    // Margins: a dashed frame round the printable part.
    QPen margin(QColor(160, 160, 160));
    margin.setStyle(Qt::DashLine);
    p.setPen(margin);
    p.setBrush(Qt::NoBrush);
    p.drawRect(layout_.printable());

    if (layout_.bandSlots().empty()) {
        p.setPen(QColor(120, 120, 120));
        p.drawText(layout_.printable().adjusted(8, 24, -8, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("The report has no bands yet: add one from the Band menu."));
    }
    p.save();
    // The clip holds for the bands only. It is lifted before the selection is painted, so the
    // handles of an object at the page edge stay whole; the restore also undoes the font, pen and
    // brush that paintBand leaves behind.
    p.setClipRect(page);
    for (const BandSlot &s : layout_.bandSlots())
        paintBand(p, s, exposed);
    p.restore();
    paintSelection(p);
    paintDrag(p);
}

// Works upwards in layers: strip, grid, bottom edge, objects, then the red marks over them. Only
// the grid looks at the exposed part, as it can have very many dots; the rest is drawn whole and
// clipped by the painter.
void DesignCanvas::paintBand(QPainter &p, const BandSlot &s, const QRectF &exposed)
{
    const bool selected = band_ && *band_ == s.path;
    // Label strip: kind, name and data set; the height at the right.
    const QRectF label = s.label;
    p.fillRect(label, selected ? palette().color(QPalette::Highlight) : labelColor(s.band->kind));
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(selected ? palette().color(QPalette::HighlightedText) : QColor(40, 40, 40));
    const QString height = QStringLiteral("%1 mm").arg(s.band->height, 0, 'f', 1);
    // Room kept free for the height at the right, so that a long band name is elided before it
    // runs into the figure.
    const double heightWidth = QFontMetricsF(f).horizontalAdvance(height) + 8;
    // Nested bands are indented 12 px per level: at depth 2 the text starts 4 + 24 = 28 px from
    // the strip's left edge.
    const QRectF textBox = label.adjusted(4 + 12 * s.depth, 0, -heightWidth, 0);
    QString text = bandLabel(*s.band);
    if (!s.band->visible)
        text += QStringLiteral("  (hidden)");
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(f).elidedText(text, Qt::ElideRight, textBox.width()));
    p.drawText(label.adjusted(0, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight, height);

    // Area: the snap grid, then the objects.
    const QRectF area = s.area;
    if (gridVisible_ && gridMm_ > 0 && area.intersects(exposed)) {
        const double ppm = layout_.pxPerMm();
        // Draws only every n-th grid point until the dots are at least 6 px apart: a 1 mm grid at
        // 4 px per mm gives 4 px, so every second point is drawn, 8 px apart. The test for gridMm_
        // > 0 above is needed for this loop to end.
        int every = 1;
        while (gridMm_ * every * ppm < 6)
            ++every;
        const double step = gridMm_ * every * ppm;
        std::vector<QPointF> dots;
        const QRectF part = area.intersected(exposed.adjusted(-step, -step, step, step));
        // The first dot is counted from the band's own corner, not from the exposed part, so a
        // partial repaint puts dots where a full one does. With the area at 100, a step of 8 and
        // the part at 119, ceil(19 / 8) = 3 gives 124.
        const double x0 = area.left() + std::ceil((part.left() - area.left()) / step) * step;
        const double y0 = area.top() + std::ceil((part.top() - area.top()) / step) * step;
        for (double y = y0; y <= part.bottom(); y += step)
            for (double x = x0; x <= part.right(); x += step)
                dots.emplace_back(x, y);
        p.setPen(QPen(QColor(185, 185, 185), 1));
        p.drawPoints(dots.data(), int(dots.size()));
    }
    // The bottom edge, where the height is dragged.
    p.setPen(QPen(selected ? palette().color(QPalette::Highlight) : QColor(200, 200, 200), selected ? 2 : 1));
    p.drawLine(QPointF(area.left(), area.bottom()), QPointF(area.right(), area.bottom()));
    if (selected) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(area);
    }
    // Keeps the half opacity of a hidden band to its objects; the red marks below are drawn at
    // full strength.
    p.save();
    if (!s.band->visible)
        p.setOpacity(0.5);
    for (const ReportObject &o : s.band->objects)
        painter_.paint(p, o, area.topLeft(), layout_.pxPerMm());
    p.restore();
    // What sticks out of the band (below it, or past the margins) would
    // print over its neighbours: marked in red.
    QPen out(QColor(215, 40, 40), 1, Qt::DashLine);
    for (const ReportObject &o : s.band->objects) {
        const QRectF box = layout_.objectRect(s, o);
        // The union is larger than the area only on sides where the box sticks out. Half a pixel
        // is tolerated for rounding: with the area ending at 200, a box ending at 200.4 is not
        // marked, one ending at 201 is.
        const QRectF outside = box.united(area);
        if (outside.bottom() > area.bottom() + 0.5 || outside.right() > area.right() + 0.5
            || outside.left() < area.left() - 0.5 || outside.top() < area.top() - 0.5) {
            p.setPen(out);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(-1, -1, 1, 1));
        }
    }
}

// A single object gets a frame and its handles, a line just the handles; several objects get
// frames without handles. Paths that lead to no slot or no object are skipped.
void DesignCanvas::paintSelection(QPainter &p)
{
    const QColor hl(30, 110, 220);
    // Not undone at the end, so the drag outlines painted next are drawn without smoothing too.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (size_t i = 0; i < objects_.size(); ++i) {
        const BandSlot *s = layout_.slot(objects_[i].band);
        const ReportObject *o = doc_->object(objects_[i]);
        if (!s || !o)
            continue;
        const QRectF box = layout_.objectRect(*s, *o);
        if (objects_.size() == 1) {
            p.setPen(QPen(hl, 1));
            p.setBrush(Qt::NoBrush);
            if (o->kind != ObjectKind::Line)
                p.drawRect(box);
            p.setBrush(hl);
            p.setPen(QPen(Qt::white, 1));
            for (const auto &h : handleRects(box, *o, layout_, *s))
                p.drawRect(h.second);
            continue;
        }
        // Several: the first one (the one align and same size follow) solid.
        QPen pen(hl, i == 0 ? 2 : 1);
        if (i != 0)
            pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(-1, -1, 1, 1));
    }
}

namespace {

// A small label below `at` with a figure of the drag under way.
void readout(QPainter &p, const QPointF &at, const QString &text)
{
    // Set before the save below, so the painter keeps this font after the call.
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const QRectF box(at + QPointF(0, 4), QSizeF(fm.horizontalAdvance(text) + 8, fm.height() + 2));
    // Needed by the move case, which calls this in the middle of its loop: without the restore,
    // the outlines of the objects after the dragged one would get the black pen and the yellow
    // fill.
    p.save();
    p.setPen(QColor(30, 110, 220));
    p.setBrush(QColor(255, 255, 225));
    p.drawRect(box);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

} // namespace

// Draws what the drag would give at the current pointer position, while the objects stay painted
// where the document has them. A press that has not moved yet shows nothing.
void DesignCanvas::paintDrag(QPainter &p)
{
    if (drag_.mode == Drag::None || !drag_.moved)
        return;
    const QColor hl(30, 110, 220);
    QPen ghost(hl, 1, Qt::DashLine);
    p.setBrush(Qt::NoBrush);
    const double ppm = layout_.pxPerMm();
    switch (drag_.mode) {
    case Drag::Move: {
        const MoveTarget t = moveTarget(drag_.nowPx);
        if (t.band) {
            p.setPen(QPen(hl, 2));
            p.drawRect(t.band->area);
        }
        p.setPen(ghost);
        for (size_t i = 0; i < objects_.size() && i < t.positions.size(); ++i) {
            const ReportObject *o = doc_->object(objects_[i]);
            // With a target band the whole selection is shown on it; without one, each object is
            // shown on the band it is in.
            const BandSlot *s = t.band ? t.band : layout_.slot(objects_[i].band);
            if (!o || !s)
                continue;
            const QPointF a = layout_.toPx(*s, t.positions[i]);
            const QPointF b = a + QPointF(o->width, o->height) * ppm;
            // A line is drawn from a to b and so keeps its direction; a box is normalized, since a
            // negative width or height would turn its corners round.
            if (o->kind == ObjectKind::Line)
                p.drawLine(a, b);
            else
                p.drawRect(QRectF(a, b).normalized());
            if (objects_[i] == drag_.anchor)   // where the dragged object lands
                readout(p, QRectF(a, b).normalized().bottomLeft(),
                        QStringLiteral("%1, %2 mm").arg(t.positions[i].x(), 0, 'f', 1).arg(t.positions[i].y(), 0, 'f', 1));
        }
        break;
    }
    case Drag::Resize: {
        const BandSlot *s = layout_.slot(drag_.anchor.band);
        const ReportObject *o = doc_->object(drag_.anchor);
        const QRectF r = resizeTarget(drag_.nowPx);
        if (!s || !o)
            break;
        p.setPen(ghost);
        const QPointF a = layout_.toPx(*s, r.topLeft()), b = layout_.toPx(*s, r.topLeft() + QPointF(r.width(), r.height()));
        if (o->kind == ObjectKind::Line)
            p.drawLine(a, b);
        else
            p.drawRect(QRectF(a, b).normalized());
        readout(p, QRectF(a, b).normalized().bottomLeft(),
                QStringLiteral("%1 x %2 mm").arg(r.width(), 0, 'f', 1).arg(r.height(), 0, 'f', 1));
        break;
    }
    case Drag::BandHeight: {
        const BandSlot *s = layout_.slot(drag_.band);
        if (!s)
            break;
        const double h = bandHeightTarget(drag_.nowPx);
        // The height counts down from the top of the band's area: top 300, 12.5 mm and 4 px per mm
        // put the line at 350.
        const double y = s->area.top() + h * ppm;
        p.setPen(QPen(hl, 1, Qt::DashLine));
        p.drawLine(QPointF(s->area.left(), y), QPointF(s->area.right(), y));
        readout(p, QPointF(s->area.right() - 70, y), QStringLiteral("%1 mm").arg(h, 0, 'f', 1));
        break;
    }
    case Drag::Insert: {
        const BandSlot *s = layout_.slot(drag_.band);
        const QRectF r = insertTarget();
        if (!s)
            break;
        p.setPen(ghost);
        const QPointF a = layout_.toPx(*s, r.topLeft()), b = layout_.toPx(*s, r.topLeft() + QPointF(r.width(), r.height()));
        // There is no object yet to ask for its kind, so the chosen tool decides the shape.
        if (tool_ == ObjectKind::Line)
            p.drawLine(a, b);
        else
            p.drawRect(QRectF(a, b).normalized());
        break;
    }
    case Drag::Rubber: {
        QColor fill = hl;
        fill.setAlpha(40);
        p.setPen(QPen(hl, 1));
        p.setBrush(fill);
        // The press point may be any corner of the box; normalizing lets the user drag up or to
        // the left as well.
        p.drawRect(QRectF(drag_.pressPx, drag_.nowPx).normalized());
        break;
    }
    // A click on a band has no outline to show, and None has already returned at the top.
    case Drag::BandClick:
    case Drag::None:
        break;
    }
}

} // namespace vn::report::design
