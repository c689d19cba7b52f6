#include "design_canvas.h"

#include "designer_types.h"
#include "render.h"
#include "vn/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QUndoStack>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace vn::report::design {

namespace {

constexpr double kMinZoom = 0.25, kMaxZoom = 8.0;
constexpr char kBandMimeType[] = "application/x-vantrel-report-band";

// Size of an object placed with a click (mm).
QSizeF defaultSize(ObjectKind k)
{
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

// Millimetres without the dust of repeated 0.1 steps.
double tidy(double v)
{
    return std::round(v * 1e4) / 1e4;
}

QPointF tidy(const QPointF &p)
{
    return {tidy(p.x()), tidy(p.y())};
}

// A point given on a band's label or in the margin beside it: into the band.
QPointF onPaper(const QPointF &mm)
{
    return {std::max(0.0, mm.x()), std::max(0.0, mm.y())};
}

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
    return QColor(230, 230, 230);
}

Qt::CursorShape handleCursor(Handle h)
{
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

// The first object a clipboard template holds, for the paste offset.
std::optional<QRectF> firstClipObject(const QByteArray &clip)
{
    ReportTemplate t;
    QString why;
    if (!loadTemplate(clip, QString(), t, &why))
        return std::nullopt;
    for (const BandPath &path : bandsInPrintOrder(t)) {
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
        if (!busy_ && doc_->undoStack()->count() > 0)
            remapSelection();
    });
    relayout();
}

// ---- view settings -------------------------------------------------------

void DesignCanvas::setZoom(double f)
{
    f = std::clamp(f, kMinZoom, kMaxZoom);
    if (std::abs(f - zoom_) < 1e-9)
        return;
    closeTextEditor(true);   // its box would no longer fit its object
    zoom_ = f;
    relayout();
    emit zoomChanged(f);
}

double DesignCanvas::pxPerMm() const
{
    return zoom_ * 96.0 / 25.4;
}

void DesignCanvas::zoomSteps(double notches)
{
    if (notches != 0)
        setZoom(zoom_ * std::pow(1.15, notches));
}

void DesignCanvas::setGrid(double mm, bool snap, bool visible)
{
    gridMm_ = mm > 0 ? mm : 1.0;
    snap_ = snap;
    gridVisible_ = visible;
    update();
}

void DesignCanvas::setInsertTool(std::optional<ObjectKind> kind)
{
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

void DesignCanvas::relayout()
{
    painter_.setBaseDir(doc_->report().baseDir);
    layout_.build(doc_->report(), pxPerMm());
    const QSize s = layout_.size();
    if (size() != s)
        resize(s);
    updateGeometry();
    update();
}

// ---- following the document ----------------------------------------------

void DesignCanvas::documentChanged()
{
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
    drag_ = DragState();
    closeTextEditor(false);
    setInsertTool(std::nullopt);
    setSelection({}, std::nullopt);
    relayout();
}

DesignCanvas::Held DesignCanvas::holdObject(const ObjectRef &ref) const
{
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
        if (now.exists && now.name == was.name && (!was.name.isEmpty() || now.siblings == was.siblings))
            ref = objects_[i];
        else if (auto found = findObject(t, was.name))
            ref = found;
        else if (now.exists && now.siblings == was.siblings)
            ref = objects_[i];
        if (ref && std::find(refs.begin(), refs.end(), *ref) == refs.end())
            refs.push_back(*ref);
    }
    std::optional<BandPath> band;
    if (band_) {
        const Held now = holdBand(*band_);
        if (now.exists && now.name == heldBand_.name
            && (!heldBand_.name.isEmpty() || now.siblings == heldBand_.siblings))
            band = band_;
        else if (auto found = findBand(t, heldBand_.name))
            band = found;
        else if (now.exists && now.siblings == heldBand_.siblings)
            band = band_;
    }
    setSelection(std::move(refs), band);
}

// ---- selection -------------------------------------------------------------

void DesignCanvas::setSelection(std::vector<ObjectRef> refs, std::optional<BandPath> band)
{
    if (!refs.empty())
        band.reset();
    std::vector<Held> held;
    for (const ObjectRef &r : refs)
        held.push_back(holdObject(r));
    const Held heldBand = band ? holdBand(*band) : Held();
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
    std::vector<ObjectRef> valid;
    for (const ObjectRef &r : refs)
        if (doc_->object(r) && std::find(valid.begin(), valid.end(), r) == valid.end())
            valid.push_back(r);
    setSelection(std::move(valid), std::nullopt);
}

void DesignCanvas::selectBand(const BandPath &path)
{
    if (doc_->band(path))
        setSelection({}, path);
}

void DesignCanvas::clearSelection()
{
    setSelection({}, std::nullopt);
}

void DesignCanvas::selectAll()
{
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
    std::optional<BandPath> band = refs.empty() ? band_ : std::nullopt;
    setSelection(std::move(refs), std::move(band));
}

std::optional<BandPath> DesignCanvas::targetBand() const
{
    if (band_)
        return band_;
    if (!objects_.empty())
        return objects_.front().band;
    if (!layout_.bandSlots().empty())
        return layout_.bandSlots().front().path;
    return std::nullopt;
}

// ---- commands ----------------------------------------------------------------

void DesignCanvas::report(const QString &error) const
{
    vn::showMessage(error, vn::mkError, vn::mbOK);
}

namespace {

// Runs a group of document commands: one undo step when `macro` is set; the
// canvas neither relayouts nor remaps in between (busy), but does once after.
class Batch {
public:
    Batch(TemplateDocument *doc, bool &busy, const QString &text, bool macro) : doc_(doc), busy_(busy), macro_(macro)
    {
        busy_ = true;
        if (macro_)
            doc_->undoStack()->beginMacro(text);
    }
    ~Batch()
    {
        if (macro_)
            doc_->undoStack()->endMacro();
        busy_ = false;
    }

private:
    TemplateDocument *doc_;
    bool &busy_;
    bool macro_;
};

} // namespace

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
    if (!ok)
        report(error);
    else
        clearSelection();
}

void DesignCanvas::copySelection()
{
    QString error;
    auto *mime = new QMimeData;
    if (!objects_.empty()) {
        const QByteArray clip = doc_->copyObjects(objects_, &error);
        if (clip.isEmpty()) {
            delete mime;
            report(error);
            return;
        }
        mime->setData(QString::fromLatin1(kObjectsMimeType), clip);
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
        auto taken = [&](const QRectF &r) {
            return std::any_of(band->objects.begin(), band->objects.end(), [&](const ReportObject &o) {
                const QRectF g = objectGeometry(o);
                return std::abs(g.x() - r.x()) < 0.01 && std::abs(g.y() - r.y()) < 0.01;
            });
        };
        for (int i = 0; i < 50 && taken(first->translated(offset)); ++i)
            offset += QPointF(gridMm_, gridMm_);
    }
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
    return std::make_pair(s->path, layout_.toMm(*s, pos));
}

std::vector<BandPath> DesignCanvas::bandsInOrder() const
{
    std::vector<BandPath> out;
    for (const BandSlot &s : layout_.bandSlots())
        out.push_back(s.path);
    return out;
}

// ---- drags -------------------------------------------------------------------

DesignCanvas::MoveTarget DesignCanvas::moveTarget(const QPointF &px) const
{
    MoveTarget t;
    const BandSlot *own = layout_.slot(drag_.anchor.band);
    const ReportObject *anchor = doc_->object(drag_.anchor);
    if (!own || !anchor)
        return t;
    const BandSlot *over = layout_.slotAt(px);
    if (over && over->path == own->path)
        over = nullptr;
    const BandSlot &frame = over ? *over : *own;
    const QPointF anchorNow = snapMm(layout_.toMm(frame, px) - drag_.grabMm);
    const QPointF anchorPx = layout_.toPx(*own, {anchor->x, anchor->y});
    t.band = over;
    for (const ObjectRef &r : objects_) {
        const ReportObject *o = doc_->object(r);
        const BandSlot *s = layout_.slot(r.band);
        if (!o || !s) {
            t.positions.push_back({});
            continue;
        }
        if (over) {
            // Into one band, keeping the selection's arrangement on screen.
            t.positions.push_back(tidy(anchorNow + (layout_.toPx(*s, {o->x, o->y}) - anchorPx) / layout_.pxPerMm()));
        } else {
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
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const ObjectRef &ra = objects_[a], &rb = objects_[b];
        return ra.band != rb.band ? ra.band < rb.band : ra.index > rb.index;
    });
    std::vector<ObjectRef> after = objects_;
    QString error;
    {
        Batch batch(doc_, busy_, QStringLiteral("Move"), true);
        int next = t.band ? int(t.band->band->objects.size()) : 0;
        for (size_t i : order) {
            const ObjectRef &r = objects_[i];
            const ReportObject *o = doc_->object(r);
            if (!o)
                continue;
            const QPointF &to = t.positions[i];
            if (!t.band || r.band == t.band->path) {
                if (QPointF(o->x, o->y) != to && !doc_->moveObject(r, to, &error))
                    break;
            } else {
                if (!doc_->moveObjectToBand(r, t.band->path, to, &error))
                    break;
                after[i] = {t.band->path, next++};
            }
        }
    }
    relayout();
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
    if (now.isNull() || now == before)
        return;
    QString error;
    {
        Batch batch(doc_, busy_, QStringLiteral("Resize"), true);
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
    return tidy(std::max(0.0, snapMm((px.y() - s->area.top()) / layout_.pxPerMm())));
}

QRectF DesignCanvas::insertTarget() const
{
    const BandSlot *s = layout_.slot(drag_.band);
    if (!s || !tool_)
        return {};
    const QSizeF def = defaultSize(*tool_);
    if (!drag_.moved)
        return QRectF(drag_.startMm, def);
    const QPointF end = snapMm(layout_.toMm(*s, drag_.nowPx));
    if (*tool_ == ObjectKind::Line) {
        const QSizeF d(tidy(end.x() - drag_.startMm.x()), tidy(end.y() - drag_.startMm.y()));
        return d.isNull() ? QRectF(drag_.startMm, def) : QRectF(drag_.startMm, d);
    }
    const QRectF r = QRectF(drag_.startMm, end).normalized();
    if (r.width() < 0.05 || r.height() < 0.05)
        return QRectF(drag_.startMm, def);
    return QRectF(tidy(r.topLeft()), QSizeF(tidy(r.width()), tidy(r.height())));
}

void DesignCanvas::finishInsert()
{
    const QRectF r = insertTarget();
    const std::optional<ObjectKind> kind = tool_;
    const Band *band = doc_->band(drag_.band);
    if (!kind || !band)
        return;
    const ObjectRef ref{drag_.band, int(band->objects.size())};
    QString error;
    bool ok;
    {
        Batch batch(doc_, busy_, QStringLiteral("Add %1").arg(objectKindName(*kind)), *kind == ObjectKind::Text);
        ok = doc_->addObject(drag_.band, *kind, r, &error);
        if (ok && *kind == ObjectKind::Text)
            ok = doc_->setObjectValue(ref, QStringLiteral("text"), QStringLiteral("Text"), &error);
    }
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
    std::vector<ObjectRef> refs = drag_.toggle ? objects_ : std::vector<ObjectRef>();
    for (const BandSlot &s : layout_.bandSlots())
        for (int i = 0; i < int(s.band->objects.size()); ++i) {
            const ObjectRef r{s.path, i};
            const QRectF box = layout_.objectRect(s, s.band->objects[size_t(i)]).adjusted(-0.5, -0.5, 0.5, 0.5);
            if (box.intersects(area) && std::find(refs.begin(), refs.end(), r) == refs.end())
                refs.push_back(r);
        }
    setSelection(std::move(refs), std::nullopt);
}

// ---- mouse -------------------------------------------------------------------

void DesignCanvas::mousePressEvent(QMouseEvent *e)
{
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
        if (const BandSlot *s = layout_.slotAt(px)) {
            drag_.mode = Drag::Insert;
            drag_.band = s->path;
            drag_.startMm = onPaper(tidy(snapMm(layout_.toMm(*s, px))));
        }
        return;
    }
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
    if (const BandSlot *s = layout_.edgeAt(px); s && !drag_.toggle) {
        drag_.mode = Drag::BandHeight;
        drag_.band = s->path;
        return;
    }
    if (const std::optional<ObjectRef> hit = objectAt(layout_, px)) {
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
        drag_.wasSelected = isSelected(*hit);
        if (!drag_.wasSelected)
            setSelection({*hit}, std::nullopt);
        const ReportObject *o = doc_->object(*hit);
        const BandSlot *s = layout_.slot(hit->band);
        drag_.mode = Drag::Move;
        drag_.anchor = *hit;
        drag_.grabMm = (px - layout_.toPx(*s, {o->x, o->y})) / layout_.pxPerMm();
        return;
    }
    const BandSlot *s = layout_.slotAt(px);
    if (s && s->label.contains(px)) {
        selectBand(s->path);
        return;
    }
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
            if (!doc_->setBandValue(d.band, QStringLiteral("height"), bandHeightTarget(d.nowPx), &error))
                report(error);
        }
        break;
    case Drag::Insert:
        finishInsert();
        break;
    case Drag::Rubber:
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
    drag_ = DragState();
    update();
    updateCursor(e->position());
}

void DesignCanvas::updateCursor(const QPointF &px)
{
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
    zoomSteps(e->angleDelta().y() / 120.0);
    e->accept();
}

void DesignCanvas::mouseDoubleClickEvent(QMouseEvent *e)
{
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
    if (objects_.size() > 1) {
        QMenu *align = menu.addMenu(QStringLiteral("A&lign"));
        const std::pair<const char *, Qt::Alignment> edges[] = {
            {"&Left Edges", Qt::AlignLeft}, {"&Right Edges", Qt::AlignRight}, {"&Horizontal Centres", Qt::AlignHCenter},
            {"&Top Edges", Qt::AlignTop}, {"&Bottom Edges", Qt::AlignBottom}, {"&Vertical Centres", Qt::AlignVCenter}};
        for (const auto &[text, edge] : edges)
            align->addAction(QString::fromLatin1(text), this, [this, edge = edge] { alignSelection(edge); });
        QMenu *size = menu.addMenu(QStringLiteral("Same &Size"));
        size->addAction(QStringLiteral("&Width"), this, [this] { sameSizeSelection(true, false); });
        size->addAction(QStringLiteral("&Height"), this, [this] { sameSizeSelection(false, true); });
        size->addAction(QStringLiteral("&Both"), this, [this] { sameSizeSelection(true, true); });
    }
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
    edited_ = ref;
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("canvasTextEditor"));
    // The object's font at the canvas's zoom, in a box no smaller than a
    // few words.
    QFont f(resolveFamily(o->font, nullptr));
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
    editor->removeEventFilter(this);
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    editor->hide();
    editor->deleteLater();
    const ReportObject *o = doc_->object(edited_);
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
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && (k->modifiers() & Qt::ControlModifier)) {
            closeTextEditor(true);
            return true;
        }
    } else if (e->type() == QEvent::FocusOut) {
        closeTextEditor(true);
    }
    return false;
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
    const ObjectRef ref{band, int(s->band->objects.size())};
    QString error;
    bool ok;
    {
        Batch batch(doc_, busy_, QStringLiteral("Add field"), true);
        ok = doc_->addObject(band, ObjectKind::Text, QRectF(at, QSizeF(40, 5)), &error)
            && doc_->setObjectValue(ref, QStringLiteral("text"), text, &error);
    }
    relayout();
    if (doc_->object(ref))
        setSelection({ref}, std::nullopt);
    if (!ok) {
        report(error);
        return;
    }
    e->acceptProposedAction();
    setFocus(Qt::OtherFocusReason);
}

// ---- painting ----------------------------------------------------------------

void DesignCanvas::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    const QRectF exposed = e->rect();
    p.fillRect(exposed, QColor(150, 150, 150));
    const QRectF page = layout_.page();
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
    p.setClipRect(page);
    for (const BandSlot &s : layout_.bandSlots())
        paintBand(p, s, exposed);
    p.restore();
    paintSelection(p);
    paintDrag(p);
}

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
    const double heightWidth = QFontMetricsF(f).horizontalAdvance(height) + 8;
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
        int every = 1;
        while (gridMm_ * every * ppm < 6)
            ++every;
        const double step = gridMm_ * every * ppm;
        std::vector<QPointF> dots;
        const QRectF part = area.intersected(exposed.adjusted(-step, -step, step, step));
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
        const QRectF outside = box.united(area);
        if (outside.bottom() > area.bottom() + 0.5 || outside.right() > area.right() + 0.5
            || outside.left() < area.left() - 0.5 || outside.top() < area.top() - 0.5) {
            p.setPen(out);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(-1, -1, 1, 1));
        }
    }
}

void DesignCanvas::paintSelection(QPainter &p)
{
    const QColor hl(30, 110, 220);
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
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const QRectF box(at + QPointF(0, 4), QSizeF(fm.horizontalAdvance(text) + 8, fm.height() + 2));
    p.save();
    p.setPen(QColor(30, 110, 220));
    p.setBrush(QColor(255, 255, 225));
    p.drawRect(box);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

} // namespace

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
            const BandSlot *s = t.band ? t.band : layout_.slot(objects_[i].band);
            if (!o || !s)
                continue;
            const QPointF a = layout_.toPx(*s, t.positions[i]);
            const QPointF b = a + QPointF(o->width, o->height) * ppm;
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
        p.drawRect(QRectF(drag_.pressPx, drag_.nowPx).normalized());
        break;
    }
    case Drag::BandClick:
    case Drag::None:
        break;
    }
}

} // namespace vn::report::design
