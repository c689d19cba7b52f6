/*
 * Paints one template object at a time by translating it into a PreparedItem, wrapping that in a
 * one-item page and handing it to paintPage. Item geometry stays in millimetres, with pxPerMm and
 * origin passed along, while a parallel pixel box serves what is drawn here directly: the clip,
 * the dotted guide and the picture placeholder. Pictures come through a cache keyed by resolved
 * path that lives until the base folder changes, so set the folder before painting relative files.
 */
#include "canvas_paint.h"

#include "render.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vn::report::design {

namespace {

// A thin dotted outline for boxes that print no frame of their own, so the
// designer sees where they are (not printed).
void guideOutline(QPainter &p, const QRectF &r)
{
    QPen pen(QColor(150, 150, 150));
    pen.setStyle(Qt::DotLine);
    pen.setWidthF(1);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

// Stand-in values for a chart sketch: a gentle wave per series.
QList<double> sketchValues(int series, int n)
{
    // The wave stays between 2.5 and 7.5 before the slope is added, so no value is negative. For
    // series 0 it starts at 5 and the next value is about 7.36; the 1.7 phase step keeps several
    // series from lying on top of each other.
    QList<double> v;
    for (int i = 0; i < n; ++i)
        v << 5 + 2.5 * std::sin(0.9 * i + 1.7 * series) + 0.4 * i;
    return v;
}

// The icon's bottom edge sits on the middle of the box and the caption starts 2 pixels below it. A
// 100 x 60 box gives side = min(50, 27, 40) = 27; a 40 x 16 box gives 7.2, under the limit of 8,
// so the icon is dropped and the caption may use the full height.
void drawPicturePlaceholder(QPainter &p, const QRectF &r, const QString &caption)
{
    p.fillRect(r, QColor(246, 246, 246));
    guideOutline(p, r);
    const double side = std::min({r.width() * 0.5, r.height() * 0.45, 40.0});
    if (side >= 8) {
        // A small landscape: a frame, a sun and two hills.
        const QRectF icon(r.center().x() - side / 2, r.center().y() - side * 0.75, side, side * 0.75);
        p.setPen(QPen(QColor(120, 120, 120), 1));
        p.setBrush(Qt::white);
        p.drawRect(icon);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 180, 60));
        p.drawEllipse(QPointF(icon.left() + side * 0.72, icon.top() + side * 0.2), side * 0.09, side * 0.09);
        QPainterPath hills;
        hills.moveTo(icon.bottomLeft());
        hills.lineTo(icon.left() + side * 0.35, icon.top() + side * 0.35);
        hills.lineTo(icon.left() + side * 0.6, icon.top() + side * 0.55);
        hills.lineTo(icon.left() + side * 0.75, icon.top() + side * 0.45);
        hills.lineTo(icon.bottomRight());
        hills.closeSubpath();
        p.setBrush(QColor(110, 150, 110));
        p.drawPath(hills);
    }
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(int(std::clamp(r.height() / 5, 7.0, 11.0)));
    p.setFont(f);
    p.setPen(QColor(90, 90, 90));
    const QRectF textBox = side >= 8 ? QRectF(r.left() + 2, r.center().y() + 2, r.width() - 4, r.bottom() - r.center().y() - 2)
                                     : r.adjusted(2, 0, -2, 0);
    p.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, caption);
}

} // namespace

void ObjectPainter::setBaseDir(const QString &dir)
{
    // Setting the same folder again keeps the cache, including the null entries of files that
    // could not be read.
    if (dir != baseDir_)
        images_.clear();
    baseDir_ = dir;
}

// The reference points into the hash, so it holds only until the next insertion or clear; paint
// assigns it to its item at once. A failed read is stored as a null image, so a missing file is
// not tried again on each repaint.
const QImage &ObjectPainter::image(const QString &file)
{
    // Resolved as the engine does: resources and absolute paths as they are,
    // others beside the template.
    const QString path = file.startsWith(QLatin1Char(':')) || QDir::isAbsolutePath(file) || baseDir_.isEmpty()
                             ? file : QDir(baseDir_).filePath(file);
    auto it = images_.find(path);
    if (it == images_.end()) {
        QImage img;
        QImageReader r(path);
        if (!r.read(&img))
            img = QImage();
        it = images_.insert(path, img);
    }
    return it.value();
}

void ObjectPainter::paint(QPainter &p, const ReportObject &o, const QPointF &origin, double pxPerMm)
{
    // Pixels, for example x = 5 mm at 4 px/mm with origin 20 gives 40. Normalized because a width
    // or height may be negative; it.rect below keeps the sign.
    const QRectF box = QRectF(origin + QPointF(o.x, o.y) * pxPerMm, QSizeF(o.width, o.height) * pxPerMm).normalized();
    PreparedItem it;
    it.rect = QRectF(o.x, o.y, o.width, o.height);
    it.color = o.color;
    it.fill = o.fill;
    it.frame = o.frame;
    it.frameWidth = o.frameWidth;
    it.frameColor = o.frameColor;
    bool guide = o.frame.isEmpty();
    bool clip = false;
    switch (o.kind) {
    case ObjectKind::Text: {
        it.kind = PreparedItem::Text;
        // The family is resolved before the layout so that the lines are measured with the same
        // font the item carries.
        it.font = resolveFamily(o.font, nullptr);
        it.size = o.size;
        it.bold = o.bold;
        it.italic = o.italic;
        it.underline = o.underline;
        const TextBlock tb = layoutText(o.text, FontSpec{it.font, o.size, o.bold, o.italic, o.underline}, o.width,
                                        o.align, o.wordWrap);
        it.lines = tb.lines;
        // Only text shorter than its box moves: with 8 mm spare, "center" shifts the lines by 4
        // and any value other than "top" or "center" by 8. Text that is too tall stays at the top,
        // so its beginning remains visible.
        const double spare = o.height - tb.height;
        if (spare > 0 && o.valign != QLatin1String("top"))
            for (TextLine &l : it.lines)
                l.origin.ry() += o.valign == QLatin1String("center") ? spare / 2 : spare;
        // A field's expression is longer than its value will be: keep it in its box.
        clip = true;
        break;
    }
    case ObjectKind::Line:
        it.kind = PreparedItem::Line;
        it.rect = QRectF(QPointF(o.x, o.y), QPointF(o.x + o.width, o.y + o.height));
        guide = false;
        break;
    case ObjectKind::Rect:
        it.kind = PreparedItem::Rect;
        guide = false;
        break;
    case ObjectKind::CheckBox:
        it.kind = PreparedItem::CheckBox;
        it.checked = true;   // shows what a tick looks like
        break;
    case ObjectKind::Picture: {
        it.kind = PreparedItem::Picture;
        it.keepAspect = o.keepAspect;
        if (!o.file.isEmpty())
            it.image = image(o.file);
        if (it.image.isNull()) {
            // The caption falls back from the file's bare name to the field, then the object's
            // name, then "Picture".
            QString caption = !o.file.isEmpty() ? QFileInfo(o.file).fileName() : o.field;
            if (caption.isEmpty())
                caption = o.name.isEmpty() ? QStringLiteral("Picture") : o.name;
            drawPicturePlaceholder(p, box, caption);
            guide = false;
        }
        clip = true;
        break;
    }
    case ObjectKind::Chart: {
        it.kind = PreparedItem::Chart;
        it.chartType = o.chartType;
        it.title = o.title.isEmpty() ? o.name : o.title;
        it.legend = o.legend;
        it.grid = o.grid;
        const int n = 6;
        for (int i = 0; i < n; ++i) {
            it.categories << QString::number(i + 1);
            it.xValues << i + 1;
        }
        int k = 0;
        for (const Series &s : o.series)
            it.series << ChartSeriesData{s.label.isEmpty() ? s.y : s.label, s.color, sketchValues(k++, n)};
        if (it.series.isEmpty())
            it.series << ChartSeriesData{QStringLiteral("Series"), QColor(90, 120, 200), sketchValues(0, n)};
        clip = true;
        break;
    }
    }
    p.save();
    if (!o.visible)
        p.setOpacity(0.4);
    // One pixel of margin keeps the outer half of an outline on the box edge from being cut;
    // intersecting respects a clip the caller has already set.
    if (clip)
        p.setClipRect(box.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
    PreparedPage page;
    page.size = QSizeF(0, 0);   // paints no page background
    page.items << it;
    paintPage(p, page, pxPerMm, origin);
    if (guide)
        guideOutline(p, box);
    p.restore();
}

} // namespace vn::report::design
