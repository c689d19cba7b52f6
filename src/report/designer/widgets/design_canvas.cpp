// The design canvas: following the document, the selection, the commands
// on it (clipboard, align, delete, nudges), keys and dropped fields.
#include "design_canvas.h"
#include "design_canvas_p.h"

#include "designer_types.h"
#include "vn/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUndoStack>
#include <algorithm>
#include <cmath>

namespace vn::report::design {

using namespace canvasdetail;

namespace {

// Zoom factors, 1.0 being 100 %. setZoom clamps to them, so the scale runs from about 0.94 to
// about 30.2 pixels per millimetre.
constexpr double kMinZoom = 0.25, kMaxZoom = 8.0;
// A copied band travels under its own format, which paste looks for before it considers objects or
// plain text.
constexpr char kBandMimeType[] = "application/x-vantrel-report-band";

// The first object a clipboard template holds, for the paste offset.
std::optional<QRectF> firstClipObject(const QByteArray &clip)
{
    // A clip that does not parse gives nullopt rather than an error: paste then keeps a zero
    // offset and leaves it to the document to accept or refuse the bytes.
    ReportTemplate t;
    QString why;
    if (!loadTemplate(clip, QString(), t, &why))
        return std::nullopt;
    for (const BandPath &path : bandsInPrintOrder(t)) {
        // A path holds one index per nesting level: {1, 0} means the second top-level band, then
        // its first child. After the loop b is the band the path names.
        const Band *b = nullptr;
        const auto *list = &t.bands;
        for (int i : path) {
            b = (*list)[size_t(i)].get();
            list = &b->bands;
        }
        if (!b->objects.empty())
            return objectGeometry(b->objects.front());
    }
    return std::nullopt;
}

} // namespace

// With the filter gone, focus lost while the child editor is torn down cannot reach eventFilter,
// which would answer with closeTextEditor(true) and read doc_.
DesignCanvas::~DesignCanvas()
{
    // The document may be gone already (a window holding both destroys its
    // members before its child widgets): an open editor writes nothing.
    if (editor_)
        editor_->removeEventFilter(this);
}

DesignCanvas::DesignCanvas(TemplateDocument *doc, QWidget *parent) : QWidget(parent), doc_(doc)
{
    setObjectName(QStringLiteral("designCanvas"));
    // Moves must arrive with no button held too: mouseMoveEvent feeds pointerMoved and picks the
    // cursor from them.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    connect(doc_, &TemplateDocument::changed, this, &DesignCanvas::documentChanged);
    connect(doc_, &TemplateDocument::reset, this, &DesignCanvas::documentReset);
    // The selection is matched to the document once a whole step is done or
    // undone: a step of several commands passes through states where a
    // moved object is in neither band. An emptied stack is an open or new
    // report (reset handles that) or the document going away.
    connect(doc_->undoStack(), &QUndoStack::indexChanged, this, [this] {
        // While busy_ is set, the method that opened the batch settles the selection itself once
        // its commands are done.
        if (!busy_ && doc_->undoStack()->count() > 0)
            remapSelection();
    });
    relayout();
}

// ---- view settings -------------------------------------------------------

void DesignCanvas::setZoom(double f)
{
    if (!std::isfinite(f))
        return;   // clamping would keep a NaN
    f = std::clamp(f, kMinZoom, kMaxZoom);
    // At either limit further wheel steps clamp to the zoom already set and end here, so the text
    // editor stays open and zoomChanged is not emitted.
    if (std::abs(f - zoom_) < 1e-9)
        return;
    closeTextEditor(true);   // its box would no longer fit its object
    zoom_ = f;
    relayout();
    emit zoomChanged(f);
}

double DesignCanvas::pxPerMm() const
{
    // 96 pixels to the inch of 25.4 mm: zoom 1.0 gives about 3.78 pixels per millimetre, so a 2 mm
    // grid step is about 7.6 pixels wide.
    return zoom_ * 96.0 / 25.4;
}

void DesignCanvas::zoomSteps(double notches)
{
    // Steps multiply, so two notches in (1.15 * 1.15 = 1.3225) and two out return to the same zoom
    // unless a limit cut in. Fractions of a notch work in proportion.
    if (notches != 0)
        setZoom(zoom_ * std::pow(1.15, notches));
}

void DesignCanvas::setGrid(double mm, bool snap, bool visible)
{
    // The step must stay positive because snapping, arrow keys and the paste offset all use it;
    // zero, a negative value or NaN becomes 1 mm.
    gridMm_ = mm > 0 ? mm : 1.0;
    snap_ = snap;
    gridVisible_ = visible;
    update();
}

void DesignCanvas::setInsertTool(std::optional<ObjectKind> kind)
{
    // A reset clears the tool whether or not one was set; this test keeps insertToolChanged quiet
    // when nothing changes.
    if (tool_ == kind)
        return;
    tool_ = kind;
    setCursor(tool_ ? Qt::CrossCursor : Qt::ArrowCursor);
    emit insertToolChanged();
}

QSize DesignCanvas::sizeHint() const
{
    return layout_.size();
}

// Rebuilds the placement from the report. The slots point at the document's bands, so this has to
// run after a change before anything hit-tests or draws with them again.
void DesignCanvas::relayout()
{
    painter_.setBaseDir(doc_->report().baseDir);
    layout_.build(doc_->report(), pxPerMm());
    // The widget itself takes the layout's full size, which lets a surrounding scroll area scroll
    // over it; updateGeometry then announces the new sizeHint.
    const QSize s = layout_.size();
    if (size() != s)
        resize(s);
    updateGeometry();
    update();
}

// ---- following the document ----------------------------------------------

void DesignCanvas::documentChanged()
{
    // Changes from the canvas's own batch pass by: the method that opened it still reads objects_
    // and drag_, and calls relayout when the batch is done.
    if (busy_)
        return;
    // A change from elsewhere (undo, the property editor) ends a drag: its
    // references may no longer hold.
    drag_ = DragState();
    // The same for an open text editor: its object may be gone.
    closeTextEditor(false);
    relayout();
}

void DesignCanvas::documentReset()
{
    // References into the old report mean nothing in the new one, so drag, editor, tool and
    // selection all go before the layout is rebuilt. The editor's text is dropped, not written
    // into the new report.
    drag_ = DragState();
    closeTextEditor(false);
    setInsertTool(std::nullopt);
    setSelection({}, std::nullopt);
    relayout();
}

DesignCanvas::Held DesignCanvas::holdObject(const ObjectRef &ref) const
{
    // A reference that no longer resolves yields exists = false. Past this test the object was
    // found, so its band exists and can be asked for its count.
    const ReportObject *o = doc_->object(ref);
    if (!o)
        return {};
    return {true, o->name, doc_->band(ref.band)->objects.size()};
}

DesignCanvas::Held DesignCanvas::holdBand(const BandPath &path) const
{
    const Band *b = doc_->band(path);
    if (!b)
        return {};
    // Dropping the last index gives the parent: {2, 0, 1} lies in {2, 0}. A path of one index has
    // no parent band, and its siblings are the report's top-level bands.
    const Band *parent = path.size() > 1 ? doc_->band(BandPath(path.begin(), path.end() - 1)) : nullptr;
    return {true, b->name, parent ? parent->bands.size() : doc_->report().bands.size()};
}

void DesignCanvas::remapSelection()
{
    // Each selected item is found again by its name (undo and redo move
    // objects between places); one whose name is gone but whose place still
    // holds as many items as before was renamed, and stays selected.
    const ReportTemplate &t = doc_->report();
    std::vector<ObjectRef> refs;
    for (size_t i = 0; i < objects_.size(); ++i) {
        const Held &was = heldObjects_[i];
        const Held now = holdObject(objects_[i]);
        std::optional<ObjectRef> ref;
        // With A, B, C in a band and B selected at index 1, an undo that removes A leaves C at
        // index 1; the name differs, so findObject looks B up at its new place. An unnamed object
        // has only its place to go by, so there the count must match as well.
        if (now.exists && now.name == was.name && (!was.name.isEmpty() || now.siblings == was.siblings))
            ref = objects_[i];
        else if (auto found = findObject(t, was.name))
            ref = found;
        else if (now.exists && now.siblings == was.siblings)
            ref = objects_[i];
        // Two old references may lead to the same object; it is listed once so that a command does
        // not act on it twice. An object not found at all drops out of the selection.
        if (ref && std::find(refs.begin(), refs.end(), *ref) == refs.end())
            refs.push_back(*ref);
    }
    std::optional<BandPath> band;
    if (band_) {
        // The band follows the same three steps as the objects: same place and name, then a search
        // by name, then a rename in place.
        const Held now = holdBand(*band_);
        if (now.exists && now.name == heldBand_.name
            && (!heldBand_.name.isEmpty() || now.siblings == heldBand_.siblings))
            band = band_;
        else if (auto found = findBand(t, heldBand_.name))
            band = found;
        else if (now.exists && now.siblings == heldBand_.siblings)
            band = band_;
    }
    // Called even if nothing moved, because it also refreshes the held names and counts that the
    // next remap compares against.
    setSelection(std::move(refs), band);
}

// ---- selection -------------------------------------------------------------

void DesignCanvas::setSelection(std::vector<ObjectRef> refs, std::optional<BandPath> band)
{
    // Objects win over a band. This keeps the two from being set together, which the commands rely
    // on when they test objects_ first and band_ second.
    if (!refs.empty())
        band.reset();
    std::vector<Held> held;
    // Read now, while the references fit the document. heldObjects_ must stay parallel to
    // objects_, as remapSelection walks both by one index.
    for (const ObjectRef &r : refs)
        held.push_back(holdObject(r));
    const Held heldBand = band ? holdBand(*band) : Held();
    // Compared before the members are overwritten. An equal selection still takes the fresh held
    // data and repaints, but emits nothing.
    const bool same = refs == objects_ && band == band_;
    objects_ = std::move(refs);
    heldObjects_ = std::move(held);
    band_ = std::move(band);
    heldBand_ = heldBand;
    update();
    if (!same)
        emit selectionChanged();
}

bool DesignCanvas::isSelected(const ObjectRef &ref) const
{
    return std::find(objects_.begin(), objects_.end(), ref) != objects_.end();
}

void DesignCanvas::selectObjects(const std::vector<ObjectRef> &refs)
{
    // References from callers are checked: those that do not resolve and repeats are left out, the
    // order is kept, and an empty result clears the selection.
    std::vector<ObjectRef> valid;
    for (const ObjectRef &r : refs)
        if (doc_->object(r) && std::find(valid.begin(), valid.end(), r) == valid.end())
            valid.push_back(r);
    setSelection(std::move(valid), std::nullopt);
}

void DesignCanvas::selectBand(const BandPath &path)
{
    // A path that names no band leaves the selection as it was.
    if (doc_->band(path))
        setSelection({}, path);
}

void DesignCanvas::clearSelection()
{
    setSelection({}, std::nullopt);
}

void DesignCanvas::selectAll()
{
    // Stays empty when nothing is selected, and then the objects of every band are taken. With
    // objects selected in several bands, the band of the first one counts.
    std::optional<BandPath> only = band_;
    if (!objects_.empty())
        only = objects_.front().band;
    std::vector<ObjectRef> refs;
    for (const BandSlot &s : layout_.bandSlots()) {
        if (only && s.path != *only)
            continue;
        for (int i = 0; i < int(s.band->objects.size()); ++i)
            refs.push_back({s.path, i});
    }
    // A selected band without objects stays selected instead of being swapped for an empty
    // selection.
    std::optional<BandPath> band = refs.empty() ? band_ : std::nullopt;
    setSelection(std::move(refs), std::move(band));
}

std::optional<BandPath> DesignCanvas::targetBand() const
{
    if (band_)
        return band_;
    if (!objects_.empty())
        return objects_.front().band;
    // The first band in drawing order is the fallback. Without one the result is nullopt, which
    // paste has to handle.
    if (!layout_.bandSlots().empty())
        return layout_.bandSlots().front().path;
    return std::nullopt;
}

// ---- commands ----------------------------------------------------------------

void DesignCanvas::report(const QString &error) const
{
    vn::showMessage(error, vn::mkError, vn::mbOK);
}

void DesignCanvas::deleteSelection()
{
    QString error;
    bool ok = true;
    if (!objects_.empty())
        ok = doc_->deleteObjects(objects_, &error);
    else if (band_)
        ok = doc_->deleteBand(*band_, &error);
    else
        return;
    // A refused delete keeps the selection, so the user still sees what the message is about.
    if (!ok)
        report(error);
    else
        clearSelection();
}

void DesignCanvas::copySelection()
{
    QString error;
    // The clipboard takes ownership in setMimeData; each return before that call has to delete the
    // object itself.
    auto *mime = new QMimeData;
    if (!objects_.empty()) {
        const QByteArray clip = doc_->copyObjects(objects_, &error);
        if (clip.isEmpty()) {
            delete mime;
            report(error);
            return;
        }
        mime->setData(QString::fromLatin1(kObjectsMimeType), clip);
        // The same bytes go along as plain text, which paste falls back on when the object format
        // is absent.
        mime->setText(QString::fromUtf8(clip));
    } else if (band_) {
        const QByteArray clip = doc_->copyBand(*band_, &error);
        if (clip.isEmpty()) {
            delete mime;
            report(error);
            return;
        }
        mime->setData(QString::fromLatin1(kBandMimeType), clip);
        mime->setText(QString::fromUtf8(clip));
    } else {
        delete mime;
        return;
    }
    QApplication::clipboard()->setMimeData(mime);
}

void DesignCanvas::cutSelection()
{
    if (objects_.empty() && !band_)
        return;
    copySelection();
    deleteSelection();
}

void DesignCanvas::paste()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime)
        return;
    QString error;
    if (mime->hasFormat(QString::fromLatin1(kBandMimeType))) {
        // After the selected band, beside it; else at the end of the report.
        BandPath parent;
        // -1 stands for "no band selected". With band {1, 2} selected, parent becomes {1} and
        // index 3; with none, parent is empty and index becomes the number of top-level bands.
        int index = -1;
        if (band_) {
            parent.assign(band_->begin(), band_->end() - 1);
            index = band_->back() + 1;
        }
        const Band *holder = parent.empty() ? nullptr : doc_->band(parent);
        if (index < 0)
            index = int(holder ? holder->bands.size() : doc_->report().bands.size());
        if (!doc_->pasteBand(mime->data(QString::fromLatin1(kBandMimeType)), parent, index, &error)) {
            report(error);
            return;
        }
        BandPath pasted = parent;
        pasted.push_back(index);
        selectBand(pasted);
        return;
    }
    QByteArray clip = mime->data(QString::fromLatin1(kObjectsMimeType));
    if (clip.isEmpty())
        clip = mime->text().toUtf8();
    const std::optional<BandPath> target = targetBand();
    if (!target) {
        report(QStringLiteral("The report has no band to paste into: add a band first."));
        return;
    }
    // Pasted where an object of the same place already is (a copy pasted
    // back into its band), the copies go one grid step further each time.
    QPointF offset;
    const Band *band = doc_->band(*target);
    if (const std::optional<QRectF> first = firstClipObject(clip)) {
        // Only the top left corner of the clip's first object is compared, within 0.01 mm. The
        // offset found applies to the whole paste.
        auto taken = [&](const QRectF &r) {
            return std::any_of(band->objects.begin(), band->objects.end(), [&](const ReportObject &o) {
                const QRectF g = objectGeometry(o);
                return std::abs(g.x() - r.x()) < 0.01 && std::abs(g.y() - r.y()) < 0.01;
            });
        };
        // On a 2 mm grid a copy of an object at (10, 10) finds that place taken and goes to (12,
        // 12), the next copy to (14, 14). The limit of 50 steps ends the search in a crowded band,
        // even if the last place is taken too.
        for (int i = 0; i < 50 && taken(first->translated(offset)); ++i)
            offset += QPointF(gridMm_, gridMm_);
    }
    // Pasted objects follow the existing ones, so the indexes from this count upwards are the new
    // ones. The band is looked up again afterwards, since the pointer need not outlive the change.
    const int before = int(band->objects.size());
    if (!doc_->paste(clip, *target, offset, &error)) {
        report(error);
        return;
    }
    std::vector<ObjectRef> refs;
    for (int i = before; i < int(doc_->band(*target)->objects.size()); ++i)
        refs.push_back({*target, i});
    setSelection(std::move(refs), std::nullopt);
}

void DesignCanvas::alignSelection(Qt::Alignment edge)
{
    QString error;
    // Aligning and equal sizes need a second object to compare with; with fewer than two both
    // commands do nothing and report nothing.
    if (objects_.size() >= 2 && !doc_->alignObjects(objects_, edge, &error))
        report(error);
}

void DesignCanvas::sameSizeSelection(bool width, bool height)
{
    QString error;
    if (objects_.size() >= 2 && !doc_->sameSize(objects_, width, height, &error))
        report(error);
}

void DesignCanvas::nudge(double dx, double dy, bool resize)
{
    QString error;
    if (objects_.empty()) {
        // Shift+Up/Down on a selected band changes its height.
        const Band *b = band_ ? doc_->band(*band_) : nullptr;
        // The height stops at zero: a 1 mm band less a 2 mm step becomes 0, not -1. Left and Right
        // arrive with dy 0 and change nothing.
        if (b && resize && dy != 0
            && !doc_->setBandValue(*band_, QStringLiteral("height"), tidy(std::max(0.0, b->height + dy)), &error))
            report(error);
        return;
    }
    const std::vector<ObjectRef> refs = objects_;
    {
        // One object: successive steps merge in the document (one undo step
        // for a run of key presses); several: one step per press.
        Batch batch(doc_, busy_, resize ? QStringLiteral("Resize") : QStringLiteral("Move"), refs.size() > 1);
        for (const ObjectRef &r : refs) {
            const ReportObject *o = doc_->object(r);
            if (!o)
                continue;
            bool ok;
            if (resize) {
                QSizeF s(tidy(o->width + dx), tidy(o->height + dy));
                // A line's width and height run from its start to its end and are negative when it
                // points left or up, so only the other kinds stop at zero.
                if (o->kind != ObjectKind::Line)
                    s = QSizeF(std::max(0.0, s.width()), std::max(0.0, s.height()));
                ok = doc_->resizeObject(r, s, &error);
            } else {
                ok = doc_->moveObject(r, tidy(QPointF(o->x + dx, o->y + dy)), &error);
            }
            if (!ok)
                break;
        }
    }
    // documentChanged stood aside during the batch, so layout and selection are brought up to date
    // here, before a message can appear over the canvas.
    relayout();
    remapSelection();
    if (!error.isEmpty())
        report(error);
}

// ---- geometry for tests, rulers and the window --------------------------------

QRectF DesignCanvas::pageRect() const
{
    return layout_.page();
}

QRectF DesignCanvas::bandRect(const BandPath &path) const
{
    const BandSlot *s = layout_.slot(path);
    return s ? s->area : QRectF();
}

QRectF DesignCanvas::bandLabelRect(const BandPath &path) const
{
    const BandSlot *s = layout_.slot(path);
    return s ? s->label : QRectF();
}

QRectF DesignCanvas::objectRect(const ObjectRef &ref) const
{
    const BandSlot *s = layout_.slot(ref.band);
    const ReportObject *o = doc_->object(ref);
    return s && o ? layout_.objectRect(*s, *o) : QRectF();
}

std::optional<std::pair<BandPath, QPointF>> DesignCanvas::bandAt(const QPointF &pos) const
{
    const BandSlot *s = layout_.slotAt(pos);
    if (!s)
        return std::nullopt;
    // The path goes out as a copy; a slot pointer would not outlast the next relayout.
    return std::make_pair(s->path, layout_.toMm(*s, pos));
}

std::vector<BandPath> DesignCanvas::bandsInOrder() const
{
    std::vector<BandPath> out;
    for (const BandSlot &s : layout_.bandSlots())
        out.push_back(s.path);
    return out;
}

// ---- keys --------------------------------------------------------------------

void DesignCanvas::keyPressEvent(QKeyEvent *e)
{
    if (e->matches(QKeySequence::Copy))
        return copySelection();
    if (e->matches(QKeySequence::Cut))
        return cutSelection();
    if (e->matches(QKeySequence::Paste))
        return paste();
    if (e->matches(QKeySequence::SelectAll))
        return selectAll();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // The modifiers combine: Ctrl+Shift+Right widens by 0.1 mm, while plain Right moves by the
    // grid step, 2 mm by default.
    const double step = e->modifiers() & Qt::ControlModifier ? 0.1 : gridMm_;
    switch (e->key()) {
    case Qt::Key_Left: nudge(-step, 0, shift); break;
    case Qt::Key_Right: nudge(step, 0, shift); break;
    case Qt::Key_Up: nudge(0, -step, shift); break;
    case Qt::Key_Down: nudge(0, step, shift); break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        deleteSelection();
        break;
    case Qt::Key_Escape:
        // Escape gives up one thing per press, a running drag first. With drag_ reset, the later
        // button release finds Drag::None and finishes nothing.
        if (drag_.mode != Drag::None)
            drag_ = DragState();
        else if (tool_)
            setInsertTool(std::nullopt);
        else
            clearSelection();
        update();
        break;
    default:
        QWidget::keyPressEvent(e);
    }
}

// ---- fields dropped from the data tree -----------------------------------------

void DesignCanvas::dragEnterEvent(QDragEnterEvent *e)
{
    if (e->mimeData()->hasFormat(QString::fromLatin1(kFieldMimeType)))
        e->acceptProposedAction();
}

void DesignCanvas::dragMoveEvent(QDragMoveEvent *e)
{
    const bool over = layout_.slotAt(e->position());
    if (over && e->mimeData()->hasFormat(QString::fromLatin1(kFieldMimeType)))
        e->acceptProposedAction();
    else
        e->ignore();
    // Ordinary mouse moves do not arrive during a drag and drop, so the pointer position is sent
    // from here as well.
    emit pointerMoved((e->position() - layout_.page().topLeft()) / layout_.pxPerMm());
}

void DesignCanvas::dropEvent(QDropEvent *e)
{
    const QString text = QString::fromUtf8(e->mimeData()->data(QString::fromLatin1(kFieldMimeType)));
    const BandSlot *s = layout_.slotAt(e->position());
    if (!s || text.isEmpty()) {
        e->ignore();
        return;
    }
    const BandPath band = s->path;
    const QPointF at = onPaper(tidy(snapMm(layout_.toMm(*s, e->position()))));
    // New objects go to the end of the band, so the present count is the index this one will get;
    // setObjectValue below depends on it.
    const ObjectRef ref{band, int(s->band->objects.size())};
    QString error;
    bool ok;
    {
        Batch batch(doc_, busy_, QStringLiteral("Add field"), true);
        ok = doc_->addObject(band, ObjectKind::Text, QRectF(at, QSizeF(40, 5)), &error)
            && doc_->setObjectValue(ref, QStringLiteral("text"), text, &error);
    }
    relayout();
    // Tests for the object rather than ok: if it was added but its text refused, it still becomes
    // the selection.
    if (doc_->object(ref))
        setSelection({ref}, std::nullopt);
    if (!ok) {
        report(error);
        return;
    }
    e->acceptProposedAction();
    setFocus(Qt::OtherFocusReason);
}

} // namespace vn::report::design
