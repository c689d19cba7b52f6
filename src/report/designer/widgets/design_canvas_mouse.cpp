// The design canvas's mouse: selecting, dragging (move, resize, band
// height, rubber band, insert), the context menu and the in-place text editor.
#include "design_canvas.h"
#include "design_canvas_p.h"

#include "render.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QWheelEvent>

namespace vn::report::design {

using namespace canvasdetail;

namespace {

// Size of an object placed with a click (mm).
QSizeF defaultSize(ObjectKind k)
{
    // Also used when an insert drag is too small to give a size. A line's height of 0 makes it
    // horizontal; the return after the switch serves a kind not listed here.
    switch (k) {
    case ObjectKind::Text: return {40, 6};
    case ObjectKind::Picture: return {30, 30};
    case ObjectKind::Line: return {40, 0};
    case ObjectKind::Rect: return {40, 20};
    case ObjectKind::CheckBox: return {5, 5};
    case ObjectKind::Chart: return {80, 50};
    }
    return {20, 10};
}

Qt::CursorShape handleCursor(Handle h)
{
    // Opposite corners share a cursor because they pull along the same diagonal. The ends of a
    // line move freely in both directions and get the cross.
    switch (h) {
    case Handle::TopLeft: case Handle::BottomRight: return Qt::SizeFDiagCursor;
    case Handle::TopRight: case Handle::BottomLeft: return Qt::SizeBDiagCursor;
    case Handle::Top: case Handle::Bottom: return Qt::SizeVerCursor;
    case Handle::Left: case Handle::Right: return Qt::SizeHorCursor;
    case Handle::LineStart: case Handle::LineEnd: return Qt::CrossCursor;
    case Handle::None: break;
    }
    return Qt::ArrowCursor;
}

} // namespace

// ---- drags -------------------------------------------------------------------

DesignCanvas::MoveTarget DesignCanvas::moveTarget(const QPointF &px) const
{
    // The positions match objects_ index for index. They stay empty when the anchor or its band is
    // gone, which finishMove recognises by the differing size.
    MoveTarget t;
    const BandSlot *own = layout_.slot(drag_.anchor.band);
    const ReportObject *anchor = doc_->object(drag_.anchor);
    if (!own || !anchor)
        return t;
    // With the pointer in the anchor's own band or outside every band there is no target band, and
    // each object moves within the band it is in.
    const BandSlot *over = layout_.slotAt(px);
    if (over && over->path == own->path)
        over = nullptr;
    const BandSlot &frame = over ? *over : *own;
    // Taking off grabMm makes the object's origin snap, not the pointer. An object at (10, 10)
    // grabbed at (13, 11) has a grab of (3, 1); with the pointer at (18, 11) its origin is at (15,
    // 10) before snapping.
    const QPointF anchorNow = snapMm(layout_.toMm(frame, px) - drag_.grabMm);
    const QPointF anchorPx = layout_.toPx(*own, {anchor->x, anchor->y});
    t.band = over;
    for (const ObjectRef &r : objects_) {
        const ReportObject *o = doc_->object(r);
        const BandSlot *s = layout_.slot(r.band);
        if (!o || !s) {
            // A filler keeps the positions in step with objects_; finishMove skips an object that
            // no longer resolves.
            t.positions.push_back({});
            continue;
        }
        // Distances are taken in pixels since the objects may come from different bands: one drawn
        // 37.8 pixels right of the anchor at zoom 1.0 lands about 10 mm right of it in the target
        // band.
        if (over) {
            // Into one band, keeping the selection's arrangement on screen.
            t.positions.push_back(tidy(anchorNow + (layout_.toPx(*s, {o->x, o->y}) - anchorPx) / layout_.pxPerMm()));
        } else {
            // Every object shifts by what the anchor moved after snapping: an anchor going from
            // (10, 10) to (12, 10) takes an object at (3.5, 7) to (5.5, 7). The others keep their
            // spacing and need not lie on the grid.
            t.positions.push_back(tidy(QPointF(o->x, o->y) + anchorNow - QPointF(anchor->x, anchor->y)));
        }
    }
    return t;
}

void DesignCanvas::finishMove()
{
    const MoveTarget t = moveTarget(drag_.nowPx);
    if (t.positions.size() != objects_.size())
        return;
    // Going to another band is a change in itself; otherwise the loop stops at the first object
    // whose position differs.
    bool change = t.band != nullptr;
    for (size_t i = 0; i < objects_.size() && !change; ++i) {
        const ReportObject *o = doc_->object(objects_[i]);
        change = o && QPointF(o->x, o->y) != t.positions[i];
    }
    if (!change)
        return;   // dropped where it was (after snapping): no empty undo step
    // Objects leave their bands from the last index down, so the earlier
    // references stay right; newcomers go to the end of the target band.
    std::vector<size_t> order(objects_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Indexes 1 and 3 of one band are handled as 3, then 1; taking out 1 first would turn 3 into 2
    // and move the wrong object. The order vector is sorted instead of objects_, so positions
    // still match.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const ObjectRef &ra = objects_[a], &rb = objects_[b];
        return ra.band != rb.band ? ra.band < rb.band : ra.index > rb.index;
    });
    std::vector<ObjectRef> after = objects_;
    QString error;
    {
        Batch batch(doc_, busy_, QStringLiteral("Move"), true);
        // The index the first newcomer gets in the target band. Selected objects already in that
        // band only change position, so the count stays right as others arrive.
        int next = t.band ? int(t.band->band->objects.size()) : 0;
        for (size_t i : order) {
            const ObjectRef &r = objects_[i];
            const ReportObject *o = doc_->object(r);
            if (!o)
                continue;
            const QPointF &to = t.positions[i];
            if (!t.band || r.band == t.band->path) {
                // An object already at its position gets no command of its own in the step.
                if (QPointF(o->x, o->y) != to && !doc_->moveObject(r, to, &error))
                    break;
            } else {
                if (!doc_->moveObjectToBand(r, t.band->path, to, &error))
                    break;
                // Stored under the selection's own index, not the order of moving, so the first
                // selected object stays first.
                after[i] = {t.band->path, next++};
            }
        }
    }
    relayout();
    // After a full success the new references are known exactly. After a refusal only some objects
    // may have moved, so they are looked up by name.
    if (error.isEmpty())
        setSelection(after, std::nullopt);
    else
        remapSelection();
    if (!error.isEmpty())
        report(error);
}

QRectF DesignCanvas::resizeTarget(const QPointF &px) const
{
    const BandSlot *s = layout_.slot(drag_.anchor.band);
    const ReportObject *o = doc_->object(drag_.anchor);
    // The empty rectangle tells finishResize that there is nothing to resize.
    if (!s || !o)
        return {};
    const QRectF r = dragHandle(objectGeometry(*o), o->kind, drag_.handle, snapMm(layout_.toMm(*s, px)),
                                snap_ ? std::min(gridMm_, 1.0) : 0.5);
    return QRectF(tidy(r.topLeft()), QSizeF(tidy(r.width()), tidy(r.height())));
}

void DesignCanvas::finishResize()
{
    const ReportObject *o = doc_->object(drag_.anchor);
    if (!o)
        return;
    const QRectF before = objectGeometry(*o), now = resizeTarget(drag_.nowPx);
    // Snapping can bring a handle back to where it started; returning here avoids an empty undo
    // step.
    if (now.isNull() || now == before)
        return;
    QString error;
    {
        Batch batch(doc_, busy_, QStringLiteral("Resize"), true);
        // A handle at the left or top changes the corner as well as the size, hence up to two
        // commands in one step. An unchanged corner needs no move, and a refused move skips the
        // resize.
        if ((now.topLeft() == before.topLeft() || doc_->moveObject(drag_.anchor, now.topLeft(), &error))
            && now.size() != before.size())
            doc_->resizeObject(drag_.anchor, now.size(), &error);
    }
    relayout();
    remapSelection();
    if (!error.isEmpty())
        report(error);
}

double DesignCanvas::bandHeightTarget(const QPointF &px) const
{
    const BandSlot *s = layout_.slot(drag_.band);
    if (!s)
        return 0;
    // The height is the pointer's distance below the top of the band's area: 100 pixels at zoom
    // 1.0 are about 26.5 mm before snapping. A pointer above the top gives 0, not a negative
    // height.
    return tidy(std::max(0.0, snapMm((px.y() - s->area.top()) / layout_.pxPerMm())));
}

QRectF DesignCanvas::insertTarget() const
{
    const BandSlot *s = layout_.slot(drag_.band);
    if (!s || !tool_)
        return {};
    const QSizeF def = defaultSize(*tool_);
    // A click without a drag puts the default size at the snapped press point.
    if (!drag_.moved)
        return QRectF(drag_.startMm, def);
    const QPointF end = snapMm(layout_.toMm(*s, drag_.nowPx));
    // A line keeps its direction, so its size may be negative: drawn from (20, 10) to (10, 10) it
    // gets width -10. Only when both parts are zero does it take the default.
    if (*tool_ == ObjectKind::Line) {
        const QSizeF d(tidy(end.x() - drag_.startMm.x()), tidy(end.y() - drag_.startMm.y()));
        return d.isNull() ? QRectF(drag_.startMm, def) : QRectF(drag_.startMm, d);
    }
    const QRectF r = QRectF(drag_.startMm, end).normalized();
    // A drag that snaps flat, say from (10, 10) to (30, 10), encloses no area; it gets the default
    // size at its start point instead of a box too thin to see.
    if (r.width() < 0.05 || r.height() < 0.05)
        return QRectF(drag_.startMm, def);
    return QRectF(tidy(r.topLeft()), QSizeF(tidy(r.width()), tidy(r.height())));
}

void DesignCanvas::finishInsert()
{
    // Worked out first because insertTarget reads tool_, which setInsertTool clears further down.
    const QRectF r = insertTarget();
    const std::optional<ObjectKind> kind = tool_;
    const Band *band = doc_->band(drag_.band);
    if (!kind || !band)
        return;
    // The object will be appended, so the band's present count is its index.
    const ObjectRef ref{drag_.band, int(band->objects.size())};
    QString error;
    bool ok;
    {
        // Only a text takes two commands, the object and its starting text, so only then are they
        // grouped into one undo step.
        Batch batch(doc_, busy_, QStringLiteral("Add %1").arg(objectKindName(*kind)), *kind == ObjectKind::Text);
        ok = doc_->addObject(drag_.band, *kind, r, &error);
        if (ok && *kind == ObjectKind::Text)
            ok = doc_->setObjectValue(ref, QStringLiteral("text"), QStringLiteral("Text"), &error);
    }
    // The tool is dropped after one attempt, whether or not the document accepted the object.
    setInsertTool(std::nullopt);
    relayout();
    if (doc_->object(ref))
        setSelection({ref}, std::nullopt);
    else
        remapSelection();
    if (!ok)
        report(error);
}

void DesignCanvas::finishRubber()
{
    const QRectF area = QRectF(drag_.pressPx, drag_.nowPx).normalized();
    // With Shift or Ctrl held at the press, the area adds to the selection; without them it
    // replaces it.
    std::vector<ObjectRef> refs = drag_.toggle ? objects_ : std::vector<ObjectRef>();
    for (const BandSlot &s : layout_.bandSlots())
        for (int i = 0; i < int(s.band->objects.size()); ++i) {
            const ObjectRef r{s.path, i};
            // A horizontal or vertical line has a box without height or width, and
            // QRectF::intersects is false for such a box. Half a pixel on each side lets the
            // rubber band catch it.
            const QRectF box = layout_.objectRect(s, s.band->objects[size_t(i)]).adjusted(-0.5, -0.5, 0.5, 0.5);
            if (box.intersects(area) && std::find(refs.begin(), refs.end(), r) == refs.end())
                refs.push_back(r);
        }
    setSelection(std::move(refs), std::nullopt);
}

// ---- mouse -------------------------------------------------------------------

void DesignCanvas::mousePressEvent(QMouseEvent *e)
{
    // This also ends an open text editor: its loss of focus reaches eventFilter, which hands the
    // text to the document.
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QPointF px = e->position();
    drag_ = DragState();
    drag_.pressPx = drag_.nowPx = px;
    drag_.toggle = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (tool_) {
        // A press outside every band leaves the mode at Drag::None, so the release does nothing
        // and the tool stays set for the next press.
        if (const BandSlot *s = layout_.slotAt(px)) {
            drag_.mode = Drag::Insert;
            drag_.band = s->path;
            drag_.startMm = onPaper(tidy(snapMm(layout_.toMm(*s, px))));
        }
        return;
    }
    // The tests run from the smallest target to the largest. The handles of a single selected
    // object come first because they lie over its own outline and may cover a neighbour or a
    // band's edge.
    if (objects_.size() == 1 && !drag_.toggle) {
        const BandSlot *s = layout_.slot(objects_[0].band);
        const ReportObject *o = doc_->object(objects_[0]);
        const Handle h = s && o ? handleAt(px, *o, layout_, *s) : Handle::None;
        if (h != Handle::None) {
            drag_.mode = Drag::Resize;
            drag_.anchor = objects_[0];
            drag_.handle = h;
            return;
        }
    }
    // Tested before the objects, so an object reaching to a band's edge does not keep the height
    // from being dragged.
    if (const BandSlot *s = layout_.edgeAt(px); s && !drag_.toggle) {
        drag_.mode = Drag::BandHeight;
        drag_.band = s->path;
        return;
    }
    if (const std::optional<ObjectRef> hit = objectAt(layout_, px)) {
        // Adds or removes the object and leaves the mode at Drag::None: a press with Shift or Ctrl
        // on an object does not start a move.
        if (drag_.toggle) {
            std::vector<ObjectRef> refs = objects_;
            auto it = std::find(refs.begin(), refs.end(), *hit);
            if (it != refs.end())
                refs.erase(it);
            else
                refs.push_back(*hit);
            setSelection(std::move(refs), std::nullopt);
            return;
        }
        // Pressing one of several selected objects must not narrow the selection yet, as the press
        // may begin a drag of them all. The release uses this flag to pick the single object if
        // there was no drag.
        drag_.wasSelected = isSelected(*hit);
        if (!drag_.wasSelected)
            setSelection({*hit}, std::nullopt);
        const ReportObject *o = doc_->object(*hit);
        const BandSlot *s = layout_.slot(hit->band);
        drag_.mode = Drag::Move;
        drag_.anchor = *hit;
        // Kept in millimetres from the object's origin, the unit moveTarget subtracts it in.
        drag_.grabMm = (px - layout_.toPx(*s, {o->x, o->y})) / layout_.pxPerMm();
        return;
    }
    const BandSlot *s = layout_.slotAt(px);
    if (s && s->label.contains(px)) {
        selectBand(s->path);
        return;
    }
    // In a band the press counts as a click until the pointer has gone the drag distance. Outside
    // the bands it is a rubber band from the start, and a plain click there clears the selection.
    drag_.mode = s ? Drag::BandClick : Drag::Rubber;
    if (s)
        drag_.band = s->path;
}

void DesignCanvas::mouseMoveEvent(QMouseEvent *e)
{
    const QPointF px = e->position();
    emit pointerMoved((px - layout_.page().topLeft()) / layout_.pxPerMm());
    if (drag_.mode == Drag::None) {
        updateCursor(px);
        return;
    }
    drag_.nowPx = px;
    // In a scroll area, a drag towards its edge scrolls on.
    if (auto *area = parentWidget() ? qobject_cast<QScrollArea *>(parentWidget()->parentWidget()) : nullptr)
        area->ensureVisible(int(px.x()), int(px.y()), 16, 16);
    // Below the system's drag distance a small shake still counts as a click. Once set, the flag
    // stays set, even if the pointer returns to where it was pressed.
    if (!drag_.moved && (px - drag_.pressPx).manhattanLength() >= QApplication::startDragDistance()) {
        drag_.moved = true;
        if (drag_.mode == Drag::BandClick)
            drag_.mode = Drag::Rubber;   // a drag on empty band space selects by area
    }
    update();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || drag_.mode == Drag::None) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    drag_.nowPx = e->position();
    // A copy, because a change to the document can reset drag_ through documentChanged before this
    // handler is done.
    const DragState d = drag_;
    switch (d.mode) {
    case Drag::Move:
        if (d.moved)
            finishMove();
        else if (d.wasSelected && objects_.size() > 1)
            setSelection({d.anchor}, std::nullopt);   // a plain click picks one of several
        break;
    case Drag::Resize:
        if (d.moved)
            finishResize();
        break;
    case Drag::BandHeight:
        if (d.moved) {
            QString error;
            // No batch is open here, so documentChanged answers the change by resetting drag_ and
            // laying out again. bandHeightTarget still needs drag_.band; as an argument it is
            // evaluated before the call.
            if (!doc_->setBandValue(d.band, QStringLiteral("height"), bandHeightTarget(d.nowPx), &error))
                report(error);
        }
        break;
    case Drag::Insert:
        finishInsert();
        break;
    case Drag::Rubber:
        // Without a drag only a press outside the bands gets here, since one in a band stays a
        // BandClick until it moves.
        if (d.moved)
            finishRubber();
        else if (!d.toggle)
            clearSelection();
        break;
    case Drag::BandClick:
        if (!d.toggle)
            selectBand(d.band);
        break;
    case Drag::None:
        break;
    }
    // Reset only now, as the finish methods read the anchor, handle, band and points from drag_.
    drag_ = DragState();
    update();
    updateCursor(e->position());
}

void DesignCanvas::updateCursor(const QPointF &px)
{
    // The tests follow the order in mousePressEvent, so the cursor shows what a press without
    // Shift or Ctrl would start; a change to one order belongs in the other too.
    if (tool_) {
        setCursor(Qt::CrossCursor);
        return;
    }
    if (objects_.size() == 1) {
        const BandSlot *s = layout_.slot(objects_[0].band);
        const ReportObject *o = doc_->object(objects_[0]);
        const Handle h = s && o ? handleAt(px, *o, layout_, *s) : Handle::None;
        if (h != Handle::None) {
            setCursor(handleCursor(h));
            return;
        }
    }
    if (layout_.edgeAt(px))
        setCursor(Qt::SplitVCursor);
    else if (objectAt(layout_, px))
        setCursor(Qt::SizeAllCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void DesignCanvas::leaveEvent(QEvent *e)
{
    emit pointerMoved(QPointF(qQNaN(), qQNaN()));
    QWidget::leaveEvent(e);
}

void DesignCanvas::wheelEvent(QWheelEvent *e)
{
    if (!(e->modifiers() & Qt::ControlModifier)) {
        e->ignore();   // the scroll area scrolls
        return;
    }
    // Qt reports 120 units for one notch of a common wheel. Finer devices send less: 60 units are
    // half a notch and zoom by about 1.07.
    zoomSteps(e->angleDelta().y() / 120.0);
    e->accept();
}

void DesignCanvas::mouseDoubleClickEvent(QMouseEvent *e)
{
    // QWidget's own handler would treat the double click as another press. It is not called, so
    // the second click starts no drag and its release finds Drag::None.
    if (e->button() != Qt::LeftButton || tool_)
        return;
    const std::optional<ObjectRef> hit = objectAt(layout_, e->position());
    if (hit && doc_->object(*hit)->kind == ObjectKind::Text)
        editText(*hit);
}

void DesignCanvas::contextMenuEvent(QContextMenuEvent *e)
{
    // The item under the pointer joins (or becomes) the selection first.
    if (const std::optional<ObjectRef> hit = objectAt(layout_, e->pos())) {
        // A right click on one of several selected objects keeps them all, so the menu acts on the
        // group. A click outside every band leaves the selection alone.
        if (!isSelected(*hit))
            setSelection({*hit}, std::nullopt);
    } else if (const BandSlot *s = layout_.slotAt(e->pos())) {
        selectBand(s->path);
    }
    QMenu menu(this);
    const bool objects = !objects_.empty(), any = objects || band_;
    menu.addAction(QStringLiteral("Cu&t"), this, &DesignCanvas::cutSelection)->setEnabled(any);
    menu.addAction(QStringLiteral("&Copy"), this, &DesignCanvas::copySelection)->setEnabled(any);
    menu.addAction(QStringLiteral("&Paste"), this, &DesignCanvas::paste);
    menu.addAction(band_ ? QStringLiteral("&Delete Band") : QStringLiteral("&Delete"), this,
                   &DesignCanvas::deleteSelection)->setEnabled(any);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Select &All"), this, &DesignCanvas::selectAll);
    // The same threshold of two objects that alignSelection and sameSizeSelection apply.
    if (objects_.size() > 1) {
        QMenu *align = menu.addMenu(QStringLiteral("A&lign"));
        const std::pair<const char *, Qt::Alignment> edges[] = {
            {"&Left Edges", Qt::AlignLeft}, {"&Right Edges", Qt::AlignRight}, {"&Horizontal Centres", Qt::AlignHCenter},
            {"&Top Edges", Qt::AlignTop}, {"&Bottom Edges", Qt::AlignBottom}, {"&Vertical Centres", Qt::AlignVCenter}};
        // edge = edge makes a copy for the lambda; capturing a structured binding by its bare name
        // is only allowed from C++20 on.
        for (const auto &[text, edge] : edges)
            align->addAction(QString::fromLatin1(text), this, [this, edge = edge] { alignSelection(edge); });
        QMenu *size = menu.addMenu(QStringLiteral("Same &Size"));
        size->addAction(QStringLiteral("&Width"), this, [this] { sameSizeSelection(true, false); });
        size->addAction(QStringLiteral("&Height"), this, [this] { sameSizeSelection(false, true); });
        size->addAction(QStringLiteral("&Both"), this, [this] { sameSizeSelection(true, true); });
    }
    // exec returns once the menu has closed, which is why the menu can live on the stack.
    menu.exec(e->globalPos());
}

// ---- editing a text in place ---------------------------------------------------

void DesignCanvas::editText(const ObjectRef &ref)
{
    const ReportObject *o = doc_->object(ref);
    const BandSlot *s = layout_.slot(ref.band);
    if (!o || !s || o->kind != ObjectKind::Text)
        return;
    closeTextEditor(true);
    setSelection({ref}, std::nullopt);
    // closeTextEditor writes the text back through this reference.
    edited_ = ref;
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("canvasTextEditor"));
    // The object's font at the canvas's zoom, in a box no smaller than a
    // few words.
    QFont f(resolveFamily(o->font, nullptr));
    // Points become millimetres and then pixels: 12 pt are 4.23 mm, or 16 pixels at zoom 1.0. The
    // floor of 9 pixels keeps the text readable when zoomed far out.
    f.setPixelSize(std::max(9, int(std::lround(o->size * 25.4 / 72.0 * layout_.pxPerMm()))));
    f.setBold(o->bold);
    f.setItalic(o->italic);
    editor_->setFont(f);
    editor_->setPlainText(o->text);
    editor_->selectAll();
    QRectF box = layout_.objectRect(*s, *o);
    box.setWidth(std::max(box.width(), 160.0));
    box.setHeight(std::max(box.height(), 48.0));
    editor_->setGeometry(box.toAlignedRect());
    editor_->installEventFilter(this);
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
}

void DesignCanvas::closeTextEditor(bool keep)
{
    if (!editor_)
        return;
    QPlainTextEdit *editor = editor_;
    editor_ = nullptr;   // before the change below reaches documentChanged
    const bool hadFocus = editor->hasFocus();   // closed by a key, not by leaving it
    // Removed before the focus moves and the editor hides, as either would send a FocusOut back
    // into eventFilter.
    editor->removeEventFilter(this);
    // Focus returns to the canvas only if the editor still had it; when the user has gone to
    // another widget, it is not pulled back.
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    editor->hide();
    // This may run from inside the editor's own event, so it is deleted later, from the event
    // loop. Until then its text can still be read below.
    editor->deleteLater();
    const ReportObject *o = doc_->object(edited_);
    // Unchanged text makes no undo step, and text whose object has vanished is dropped.
    if (!keep || !o || o->text == editor->toPlainText())
        return;
    QString error;
    if (!doc_->setObjectValue(edited_, QStringLiteral("text"), editor->toPlainText(), &error))
        report(error);
}

bool DesignCanvas::eventFilter(QObject *watched, QEvent *e)
{
    if (watched != editor_)
        return QWidget::eventFilter(watched, e);
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Escape) {
            closeTextEditor(false);
            // True ends the key here, so the editor being closed does not handle it as well.
            return true;
        }
        // Return without Ctrl goes on to the editor and starts a new line.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && (k->modifiers() & Qt::ControlModifier)) {
            closeTextEditor(true);
            return true;
        }
    } else if (e->type() == QEvent::FocusOut) {
        // Leaving the editor keeps its text. The event still goes on to the editor through the
        // return below, so its own focus handling runs.
        closeTextEditor(true);
    }
    return false;
}

} // namespace vn::report::design
