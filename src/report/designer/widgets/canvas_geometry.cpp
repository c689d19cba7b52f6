/*
 * Turns a report template into a pixel layout and answers mouse questions against it.
 * CanvasLayout::build orders the band tree with bandsInPrintOrder and stacks one slot per band
 * down the page; hit tests, object boxes and handles then convert between pixels and band
 * millimetres through those slots. Build has to run before any lookup and again after the
 * template's bands change, because slots hold raw pointers into the template. Name lookup,
 * snapping and handle dragging need no layout and return new values without touching the template.
 */
#include "canvas_geometry.h"
#include "properties.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <functional>

namespace vn::report::design {

namespace {

bool isData(BandKind k)
{
    return k == BandKind::MasterData || k == BandKind::DetailData;
}

// Appends b and its whole subtree to out, depth first. Children of a data band are sorted by
// nestedRank; under any other band they all get rank 3, so they keep their order and follow the
// band itself.
void appendBand(const Band &b, BandPath path, std::vector<BandPath> &out)
{
    std::vector<std::pair<int, int>> order;   // rank, index
    for (int i = 0; i < int(b.bands.size()); ++i)
        order.emplace_back(isData(b.kind) ? nestedRank(b.bands[size_t(i)]->kind) : 3, i);
    // The sort must be stable: equal ranks stay in index order, which the footer reversal below
    // relies on. Footers at indexes 1 and 3 come out as 3, 1.
    std::stable_sort(order.begin(), order.end(), [](auto a, auto c) { return a.first < c.first; });
    // Group footers close innermost first.
    auto firstFooter = std::find_if(order.begin(), order.end(), [](auto r) { return r.first == 5; });
    auto endFooter = std::find_if(firstFooter, order.end(), [](auto r) { return r.first != 5; });
    std::reverse(firstFooter, endFooter);
    bool self = false;
    for (auto [rank, i] : order) {
        // The band itself takes the unused rank 2, so it is written just before the first child
        // ranked above that.
        if (!self && rank > 2) {
            out.push_back(path);
            self = true;
        }
        BandPath child = path;
        child.push_back(i);
        appendBand(*b.bands[size_t(i)], child, out);
    }
    // Reached with no children, or with only data headers and group headers, which all print
    // before the band.
    if (!self)
        out.push_back(path);
}

} // namespace

int topRank(BandKind k)
{
    switch (k) {
    case BandKind::PageHeader: return 0;
    case BandKind::ReportTitle: return 1;
    case BandKind::Summary: return 3;
    case BandKind::PageFooter: return 4;
    default: return 2;
    }
}

// No kind gets 2, the place appendBand keeps for the parent band. It also compares with 5 to find
// group footers, so renumbering here means changing it too.
int nestedRank(BandKind k)
{
    switch (k) {
    case BandKind::DataHeader: return 0;
    case BandKind::GroupHeader: return 1;
    case BandKind::Child: return 3;
    case BandKind::GroupFooter: return 5;
    case BandKind::DataFooter: return 6;
    default: return 4;   // detail (and master) data
    }
}

std::vector<BandPath> bandsInPrintOrder(const ReportTemplate &t)
{
    std::vector<std::pair<int, int>> order;
    for (int i = 0; i < int(t.bands.size()); ++i)
        order.emplace_back(topRank(t.bands[size_t(i)]->kind), i);
    std::stable_sort(order.begin(), order.end(), [](auto a, auto b) { return a.first < b.first; });
    std::vector<BandPath> out;
    for (auto [rank, i] : order)
        appendBand(*t.bands[size_t(i)], {i}, out);
    return out;
}

// An empty name leaves just the kind's title, and an empty data set or condition adds no brackets.
QString bandLabel(const Band &b)
{
    const QString kind = kindTitle(b.kind);
    QString text = b.name.isEmpty() ? kind : QStringLiteral("%1: %2").arg(kind, b.name);
    if (!b.dataset.isEmpty())
        text += QStringLiteral("  [%1]").arg(b.dataset);
    if (b.kind == BandKind::GroupHeader && !b.condition.isEmpty())
        text += QStringLiteral("  (%1)").arg(b.condition);
    return text;
}

// Label strips and gaps keep their pixel size at every zoom while areas scale. At 3 px per mm a 20
// mm band takes 18 + 60 + 4 = 82 px, so y positions are not proportional to paper millimetres
// across bands.
void CanvasLayout::build(const ReportTemplate &t, double pxPerMm)
{
    ppm_ = pxPerMm;
    slots_.clear();
    const QSizeF paper = t.page.pageSize();
    const double left = t.page.left * ppm_, right = t.page.right * ppm_;
    const double top = t.page.top * ppm_, bottom = t.page.bottom * ppm_;
    const double x0 = kCanvasMarginPx, y0 = kCanvasMarginPx;
    const double width = paper.width() * ppm_;
    const double areaWidth = std::max(0.0, width - left - right);
    double y = y0 + top;
    for (const BandPath &path : bandsInPrintOrder(t)) {
        const Band *b = nullptr;
        const std::vector<std::unique_ptr<Band>> *list = &t.bands;
        // Walks from the top level down to the band. The indexes need no range check, as they were
        // just produced from this same template.
        for (int i : path) {
            b = (*list)[size_t(i)].get();
            list = &b->bands;
        }
        BandSlot s;
        s.path = path;
        s.band = b;
        s.depth = int(path.size()) - 1;
        s.label = QRectF(x0 + left, y, areaWidth, kLabelPx);
        y += kLabelPx;
        s.area = QRectF(x0 + left, y, areaWidth, std::max(0.0, b->height) * ppm_);
        y += s.area.height() + kBandGapPx;
        slots_.push_back(std::move(s));
    }
    // The page grows past the paper's height when the stacked bands need more room. The y reached
    // already includes the top margin, so only the bottom one is added.
    const double height = std::max(paper.height() * ppm_, y - y0 + bottom);
    page_ = QRectF(x0, y0, width, height);
    printable_ = QRectF(QPointF(x0 + left, y0 + top), QPointF(x0 + width - right, y0 + height - bottom));
}

QSize CanvasLayout::size() const
{
    return QSize(int(std::ceil(page_.right() + kCanvasMarginPx)), int(std::ceil(page_.bottom() + kCanvasMarginPx)));
}

// The pointer goes into slots_ and is valid only until the next build.
const BandSlot *CanvasLayout::slot(const BandPath &path) const
{
    for (const BandSlot &s : slots_)
        if (s.path == path)
            return &s;
    return nullptr;
}

// The whole page width counts, side margins included. The lower bound is exclusive because a
// slot's gap ends exactly where the next label starts; points above the first label or below the
// last gap give nullptr.
const BandSlot *CanvasLayout::slotAt(const QPointF &px) const
{
    if (px.x() < page_.left() || px.x() > page_.right())
        return nullptr;
    for (const BandSlot &s : slots_)
        if (px.y() >= s.label.top() && px.y() < s.area.bottom() + kBandGapPx)
            return &s;
    return nullptr;
}

// Reaches from 2 px above the area's bottom to the end of the 4 px gap, and only between the side
// margins. On the shared boundary with the next label the upper band wins, being tested first.
const BandSlot *CanvasLayout::edgeAt(const QPointF &px) const
{
    if (px.x() < printable_.left() || px.x() > printable_.right())
        return nullptr;
    for (const BandSlot &s : slots_)
        if (px.y() >= s.area.bottom() - kEdgeGrabPx / 2 && px.y() <= s.area.bottom() + kBandGapPx)
            return &s;
    return nullptr;
}

QRectF CanvasLayout::objectRect(const BandSlot &s, const ReportObject &o) const
{
    // Normalized because a line drawn leftwards or upwards has a negative width or height.
    return QRectF(toPx(s, {o.x, o.y}), toPx(s, {o.x + o.width, o.y + o.height})).normalized();
}

namespace {

// Depth-first search, parents before their children. On success path is left holding the found
// band's indexes, which findBand returns; on failure each push is popped, so path ends as it
// began.
bool findIn(const std::vector<std::unique_ptr<Band>> &bands, BandPath &path,
            const std::function<bool(const Band &, const BandPath &)> &found)
{
    for (int i = 0; i < int(bands.size()); ++i) {
        path.push_back(i);
        if (found(*bands[size_t(i)], path) || findIn(bands[size_t(i)]->bands, path, found))
            return true;
        path.pop_back();
    }
    return false;
}

} // namespace

std::optional<ObjectRef> findObject(const ReportTemplate &t, const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    BandPath path;
    std::optional<ObjectRef> ref;
    findIn(t.bands, path, [&](const Band &b, const BandPath &p) {
        for (int i = 0; i < int(b.objects.size()); ++i)
            if (b.objects[size_t(i)].name == name) {
                ref = ObjectRef{p, i};
                return true;
            }
        return false;
    });
    return ref;
}

std::optional<BandPath> findBand(const ReportTemplate &t, const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    BandPath path;
    if (findIn(t.bands, path, [&](const Band &b, const BandPath &) { return b.name == name; }))
        return path;
    return std::nullopt;
}

double snapValue(double v, double step)
{
    // Written as a negation so that a NaN step also returns v unchanged.
    if (!(step > 0))
        return v;
    // Rounded to 1e-6 mm so that 0.1-mm steps do not leave 0.30000000000000004.
    return std::round(std::round(v / step) * step * 1e6) / 1e6;
}

QPointF snapPoint(const QPointF &mm, double step)
{
    return QPointF(snapValue(mm.x(), step), snapValue(mm.y(), step));
}

std::optional<ObjectRef> objectAt(const CanvasLayout &layout, const QPointF &px)
{
    // Later bands and later objects are drawn on top.
    const auto &all = layout.bandSlots();
    // An object is tested by its own box, not its band's area, so one that hangs over the band's
    // edge can still be hit there.
    for (auto s = all.rbegin(); s != all.rend(); ++s) {
        const auto &objects = s->band->objects;
        for (int i = int(objects.size()) - 1; i >= 0; --i) {
            const ReportObject &o = objects[size_t(i)];
            if (o.kind == ObjectKind::Line) {
                const QLineF line(layout.toPx(*s, {o.x, o.y}), layout.toPx(*s, {o.x + o.width, o.y + o.height}));
                const QPointF d = line.p2() - line.p1();
                const double len2 = QPointF::dotProduct(d, d);
                // Position of the nearest point along the line, clamped to its ends; a zero-length
                // line uses its start. For a line from (0,0) to (10,0) and a click at (13,4), 1.3
                // becomes 1, the distance is 5 and the click misses.
                const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(px - line.p1(), d) / len2, 0.0, 1.0) : 0.0;
                const QPointF near = line.p1() + t * d;
                if (QLineF(near, px).length() <= 4)
                    return ObjectRef{s->path, i};
                continue;
            }
            // The extra pixel on each side also lets a box of zero width or height be hit, since
            // QRectF contains no point when it is flat.
            if (layout.objectRect(*s, o).adjusted(-1, -1, 1, 1).contains(px))
                return ObjectRef{s->path, i};
        }
    }
    return std::nullopt;
}

std::vector<std::pair<Handle, QRectF>> handleRects(const QRectF &box, const ReportObject &o, const CanvasLayout &layout,
                                                   const BandSlot &s)
{
    const double h = kHandlePx / 2;
    auto at = [&](QPointF c) { return QRectF(c - QPointF(h, h), QSizeF(kHandlePx, kHandlePx)); };
    // The ends come from the object, not from box, which is normalized and no longer tells start
    // from end.
    if (o.kind == ObjectKind::Line)
        return {{Handle::LineStart, at(layout.toPx(s, {o.x, o.y}))},
                {Handle::LineEnd, at(layout.toPx(s, {o.x + o.width, o.y + o.height}))}};
    const QPointF c = box.center();
    return {{Handle::TopLeft, at(box.topLeft())},
            {Handle::Top, at({c.x(), box.top()})},
            {Handle::TopRight, at(box.topRight())},
            {Handle::Right, at({box.right(), c.y()})},
            {Handle::BottomRight, at(box.bottomRight())},
            {Handle::Bottom, at({c.x(), box.bottom()})},
            {Handle::BottomLeft, at(box.bottomLeft())},
            {Handle::Left, at({box.left(), c.y()})}};
}

// The first match wins, so where handles overlap on a tiny box the top-left one is preferred. The
// 2 px slack makes each target 11 px wide.
Handle handleAt(const QPointF &px, const ReportObject &o, const CanvasLayout &layout, const BandSlot &s)
{
    for (const auto &[handle, r] : handleRects(layout.objectRect(s, o), o, layout, s))
        if (r.adjusted(-2, -2, 2, 2).contains(px))
            return handle;
    return Handle::None;
}

QRectF dragHandle(const QRectF &g, ObjectKind kind, Handle handle, const QPointF &mm, double minSize)
{
    if (kind == ObjectKind::Line) {
        // The other end stays put, so the size may turn negative: with a line from (10,10) to
        // (30,10), dragging the start to (35,10) gives a width of -5.
        const QPointF a = g.topLeft(), b = g.topLeft() + QPointF(g.width(), g.height());
        if (handle == Handle::LineStart)
            return QRectF(mm, QSizeF(b.x() - mm.x(), b.y() - mm.y()));
        if (handle == Handle::LineEnd)
            return QRectF(a, QSizeF(mm.x() - a.x(), mm.y() - a.y()));
        return g;
    }
    double l = g.left(), t = g.top(), r = g.right(), b = g.bottom();
    switch (handle) {
    case Handle::TopLeft: l = mm.x(); t = mm.y(); break;
    case Handle::Top: t = mm.y(); break;
    case Handle::TopRight: r = mm.x(); t = mm.y(); break;
    case Handle::Right: r = mm.x(); break;
    case Handle::BottomRight: r = mm.x(); b = mm.y(); break;
    case Handle::Bottom: b = mm.y(); break;
    case Handle::BottomLeft: l = mm.x(); b = mm.y(); break;
    case Handle::Left: l = mm.x(); break;
    default: return g;
    }
    // The dragged edge stops short of the opposite one.
    if (r - l < minSize) {
        // A changed left edge means it is the one being dragged, so the right edge holds. With
        // edges 10 and 30 and a minimum of 2, dragging the left to 29.5 gives 28, and dragging the
        // right to 5 gives 12.
        if (l != g.left())
            l = r - minSize;
        else
            r = l + minSize;
    }
    if (b - t < minSize) {
        if (t != g.top())
            t = b - minSize;
        else
            b = t + minSize;
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

} // namespace vn::report::design
