/*
 * Turns text into positioned lines in millimetres and paints prepared pages at whatever scale a
 * device needs. layoutText measures on a fixed high-resolution image, so line breaks do not depend
 * on the device that shows them later. paintPages sets up a paged device and calls paintPage for
 * its pages, and writePdf runs that on a temporary file. Measuring and painting both build their
 * fonts in makeFont; font settings changed on one side alone would make measured widths differ
 * from the painted text.
 */
#include "render.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>
#include <QHash>
#include <QMutex>
#include <cmath>
#include <memory>

namespace vn::report {

namespace {

constexpr double kTextScale = 8.0;
constexpr double kMeasureDpi = 2540.0;             // 100 device pixels per mm
constexpr double kMeasurePxPerMm = kMeasureDpi / 25.4;

QPaintDevice *measureDevice()
{
    // Built once and shared by all callers. One pixel is enough, as nothing is painted on it: only
    // its resolution counts, in dots per metre.
    static QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(int(kMeasureDpi / 0.0254));
        i.setDotsPerMeterY(int(kMeasureDpi / 0.0254));
        return i;
    }();
    return &img;
}

QFont makeFont(const QString &family, double size, bool bold, bool italic, bool underline)
{
    QFont f(family);
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    // Without hinting and kerning, widths grow in step with the font size, so text measured at one
    // resolution keeps its proportions when painted at another.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

// A font sized for `painter`'s device so that `pt` points come out right at
// `pxPerMm` device pixels per mm.
QFont deviceFont(const QPainter &p, const PreparedItem &it, double size, double pxPerMm)
{
    // Qt turns points into pixels with the device's logical dpi, so the size is corrected by the
    // ratio of the wanted scale to that dpi. At 96 dpi the natural scale is 3.78 pixels per mm;
    // for 7.56, a 10 pt font is requested as 20 pt.
    const double dpi = p.device() ? p.device()->logicalDpiY() : 96.0;
    return makeFont(it.font, size * pxPerMm * 25.4 / dpi, it.bold, it.italic, it.underline);
}

} // namespace

QString resolveFamily(const QString &family, QStringList *warnings)
{
    static QMutex m;
    static QHash<QString, QString> cache;
    QMutexLocker lock(&m);
    // The lock covers both lookup and insert, since all threads share this cache. Keys are the
    // spellings asked for, and an installed family keeps its caller's spelling.
    auto it = cache.find(family);
    if (it != cache.end())
        return it.value();
    const QString fallback = QStringLiteral("Liberation Sans");
    QString use = family;
    if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        use = fallback;
        if (warnings)
            warnings->append(QStringLiteral("Font \"%1\" is not installed; \"%2\" is used instead").arg(family, fallback));
    }
    cache.insert(family, use);
    return use;
}

namespace {
// A font for measuring, with the advances of the texts measured in it: the
// same few texts (units, verdicts, limits) come back on every row.
class MeasureFont {
public:
    explicit MeasureFont(const QFont &f) : font(f), fm(f, measureDevice()) {}
    // Returns pixels of measureDevice(), not millimetres. It fills the cache without a lock, which
    // relies on measureFont() giving each thread its own objects.
    double advance(const QString &text) const
    {
        const auto it = advances_.constFind(text);
        if (it != advances_.constEnd())
            return it.value();
        // At 65536 texts the cache is emptied whole and fills again, which bounds its memory when
        // texts differ on every row.
        if (advances_.size() >= kMaxAdvances)
            advances_.clear();
        const double w = fm.horizontalAdvance(text);
        advances_.insert(text, w);
        return w;
    }

    const QFont font;
    const QFontMetricsF fm;

private:
    static constexpr qsizetype kMaxAdvances = 1 << 16;
    mutable QHash<QString, double> advances_;
};

struct MeasureKey {
    QString family;
    double size;
    bool bold, italic, underline;
    bool operator==(const MeasureKey &o) const
    {
        // Sizes are compared exactly. A new font property must be added here, in qHash and in
        // measureFont(), or two different fonts would share one entry's widths.
        return size == o.size && bold == o.bold && italic == o.italic && underline == o.underline && family == o.family;
    }
};
size_t qHash(const MeasureKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.family, k.size, k.bold, k.italic, k.underline);
}

const MeasureFont &measureFont(const FontSpec &spec)
{
    // One thread lays out; the cache is per thread all the same.
    thread_local QHash<MeasureKey, std::shared_ptr<MeasureFont>> cache;
    const MeasureKey key{spec.family, spec.size, spec.bold, spec.italic, spec.underline};
    auto it = cache.find(key);
    // The hash holds pointers, so a MeasureFont stays in place when the hash grows and references
    // handed out earlier remain valid. No entry is removed while the thread lives.
    if (it == cache.end())
        it = cache.insert(key, std::make_shared<MeasureFont>(makeFont(spec.family, spec.size, spec.bold, spec.italic, spec.underline)));
    return *it.value();
}
} // namespace

// Line origins are baselines in mm from the box's top left corner. The height is the padding plus
// one line spacing per line: three lines of 4 mm give 0.3 + 12 + 0.3 = 12.6. Empty text still
// makes one empty line.
TextBlock layoutText(const QString &text, const FontSpec &spec, double width, const QString &align, bool wrap)
{
    TextBlock b;
    const MeasureFont &mf = measureFont(spec);
    const QFontMetricsF &fm = mf.fm;
    const double lineH = fm.lineSpacing() / kMeasurePxPerMm;
    const double ascent = fm.ascent() / kMeasurePxPerMm;
    const double avail = std::max(0.0, width - 2 * kTextPadX);
    double y = kTextPadY;
    auto place = [&](const QString &s, double w) {
        // Any alignment other than "center" or "right" leaves x at the padding. With 28.8 mm
        // available and a text of 8.8, centring gives 0.6 + 10 = 10.6 and right alignment 20.6. An
        // unwrapped text wider than the box gets a negative shift there.
        double x = kTextPadX;
        if (align == QLatin1String("center"))
            x += (avail - w) / 2;
        else if (align == QLatin1String("right"))
            x += avail - w;
        b.lines.append({s, QPointF(x, y + ascent)});
        y += lineH;
    };
    const QStringList paras = text.contains(QLatin1Char('\n'))
        ? QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n')) : QStringList{text};
    for (const QString &para : paras) {
        const double w = mf.advance(para) / kMeasurePxPerMm;
        if (!wrap || para.isEmpty() || w <= avail) {
            place(para, w);
            continue;
        }
        QTextLayout tl(para, mf.font, measureDevice());
        QTextOption opt;
        // A word wider than the box is broken inside; other lines break between words.
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        tl.setTextOption(opt);
        tl.beginLayout();
        for (;;) {
            QTextLine l = tl.createLine();
            if (!l.isValid())
                break;
            // The layout was made for measureDevice(), so its line width is in that device's
            // pixels.
            l.setLineWidth(avail * kMeasurePxPerMm);
            QString s = para.mid(l.textStart(), l.textLength());
            // The space at a line break would count in the width and shift centred or
            // right-aligned text to the left. The shortened line is therefore measured again.
            while (s.endsWith(QLatin1Char(' ')))
                s.chop(1);
            place(s, mf.advance(s) / kMeasurePxPerMm);
        }
        tl.endLayout();
    }
    b.height = y + kTextPadY;
    return b;
}

// ---------------------------------------------------------------- painting

namespace {

// Converts page millimetres to device pixels: points are scaled and shifted, lengths only scaled.
// With s = 10 and o = (5, 5), the point (2, 3) becomes (25, 35) and a length of 2 becomes 20.
struct Map {
    double s;
    QPointF o;
    QPointF pt(QPointF mm) const { return o + mm * s; }
    QRectF rect(const QRectF &mm) const { return QRectF(pt(mm.topLeft()), mm.size() * s); }
    double len(double mm) const { return mm * s; }
};

QPen pen(const Map &m, const QColor &c, double widthMm)
{
    QPen p(c);
    // Half a pixel is the least width, so thin lines stay visible at low scales: 0.1 mm at 3.78
    // pixels per mm would be 0.38 and becomes 0.5.
    p.setWidthF(std::max(m.len(widthMm), 0.5));
    p.setCapStyle(Qt::FlatCap);
    return p;
}

void drawFrame(QPainter &p, const Map &m, const PreparedItem &it)
{
    if (it.fill.isValid())
        p.fillRect(m.rect(it.rect), it.fill);
    if (it.frame.isEmpty())
        return;
    p.setPen(pen(m, it.frameColor, it.frameWidth));
    const QRectF r = m.rect(it.rect);
    // A full frame is drawn as one rectangle so that its corners join; separate lines with flat
    // caps would leave notches there. The letters may come in any order.
    if (it.frame.size() == 4 && it.frame.contains(QLatin1Char('l')) && it.frame.contains(QLatin1Char('t'))
        && it.frame.contains(QLatin1Char('r')) && it.frame.contains(QLatin1Char('b'))) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        return;
    }
    if (it.frame.contains(QLatin1Char('l')))
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (it.frame.contains(QLatin1Char('r')))
        p.drawLine(r.topRight(), r.bottomRight());
    if (it.frame.contains(QLatin1Char('t')))
        p.drawLine(r.topLeft(), r.topRight());
    if (it.frame.contains(QLatin1Char('b')))
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Round steps (1, 2, 5 times a power of ten) covering [lo, hi].
QList<double> ticks(double &lo, double &hi)
{
    // Equal bounds leave no range to divide, so they are spread by a tenth of the value, or by 1
    // at zero: 50 becomes 45 to 55.
    if (!(hi > lo)) {
        const double d = std::abs(lo) > 0 ? std::abs(lo) * 0.1 : 1.0;
        lo -= d;
        hi += d;
    }
    // Aims at about five steps. For 0 to 97, raw is 19.4 and mag 10; factor 1 is too small and
    // factor 2 gives a step of 20, so the bounds become 0 and 100.
    const double raw = (hi - lo) / 5;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (f * mag >= raw) {
            step = f * mag;
            break;
        }
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
    QList<double> t;
    // Half a step of slack keeps the last tick despite rounding in the repeated sums, and the cap
    // of 50 ends the loop even if a step is too small to change v. Values that rounding leaves
    // just beside zero become 0, for a clean label.
    for (double v = lo; v <= hi + step * 0.5 && t.size() < 50; v += step)
        t << (std::abs(v) < step * 1e-9 ? 0.0 : v);
    return t;
}

void drawChart(QPainter &p, const Map &m, const PreparedItem &it)
{
    const double fontPt = 6;
    PreparedItem lab = it;
    lab.font = QStringLiteral("Liberation Sans");
    lab.bold = lab.italic = lab.underline = false;
    const QFont f = deviceFont(p, lab, fontPt, m.s);
    p.setFont(f);
    const QFontMetricsF fm(f, p.device());
    const double lineMm = fm.lineSpacing() / m.s;
    // The plot area in mm: 12 on the left hold the value labels, a text line below the category
    // labels and one above the title. A legend takes 25 more on the right.
    QRectF area = it.rect.adjusted(12, it.title.isEmpty() ? 2 : 2 + lineMm, -3, -(2 + lineMm));
    if (it.legend && !it.series.isEmpty())
        area.adjust(0, 0, -25, 0);
    if (area.width() < 5 || area.height() < 5)
        return;
    double lo = 0, hi = 0;
    bool first = true;
    for (const ChartSeriesData &s : it.series)
        for (double v : s.y) {
            // One NaN or infinite value could spoil the whole scale, so these are passed over.
            // Without any finite value both bounds stay 0 and ticks() spreads them to -1 and 1.
            if (!std::isfinite(v))
                continue;
            if (first) {
                lo = hi = v;
                first = false;
            }
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    if (it.chartType == QLatin1String("bar")) {
        // Bars grow from zero, so zero must be on the scale: values from 8 to 12 get an axis from
        // 0 to 15.
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    // This must run before ymap is used: it widens lo and hi, which ymap reads by reference, and
    // leaves hi above lo for the division there.
    const QList<double> yt = ticks(lo, hi);
    const int n = int(it.categories.size());
    const bool numericX = it.chartType == QLatin1String("line") && it.xValues.size() == n && n > 1;
    double xlo = 0, xhi = std::max(1, n - 1);
    if (numericX) {
        xlo = *std::min_element(it.xValues.begin(), it.xValues.end());
        xhi = *std::max_element(it.xValues.begin(), it.xValues.end());
        if (xhi <= xlo)
            xhi = xlo + 1;
    }
    // Page y grows downwards, so the value is taken off the bottom edge. With bounds 0 and 100,
    // height 40 and bottom 60, the value 25 lands at 50.
    auto ymap = [&](double v) { return area.bottom() - (v - lo) / (hi - lo) * area.height(); };
    // Bars stand in the middle of equal slots: 100 mm for 4 categories puts the first at 12.5.
    // Points run from edge to edge, by x value or by index, and a single one is centred.
    auto xmapIndex = [&](int i) {
        if (it.chartType == QLatin1String("bar"))
            return area.left() + (i + 0.5) * area.width() / std::max(1, n);
        if (numericX)
            return area.left() + (it.xValues[i] - xlo) / (xhi - xlo) * area.width();
        return area.left() + (n > 1 ? i * area.width() / (n - 1) : area.width() / 2);
    };
    // Grid and axes.
    for (double v : yt) {
        const double y = ymap(v);
        if (it.grid) {
            p.setPen(pen(m, QColor(210, 210, 210), 0.1));
            p.drawLine(m.pt({area.left(), y}), m.pt({area.right(), y}));
        }
        p.setPen(pen(m, Qt::black, 0.1));
        const QString label = QString::number(v, 'g', 4);
        p.drawText(QPointF(m.pt({area.left() - 1, y}).x() - fm.horizontalAdvance(label), m.pt({0, y}).y() + fm.ascent() / 3), label);
    }
    p.setPen(pen(m, Qt::black, 0.2));
    p.drawLine(m.pt(area.bottomLeft()), m.pt(area.bottomRight()));
    p.drawLine(m.pt(area.bottomLeft()), m.pt(area.topLeft()));
    // Category labels: at most about one every 12 mm.
    const int every = std::max(1, int(std::ceil(n * 12.0 / std::max(area.width(), 1.0))));
    p.setPen(pen(m, Qt::black, 0.1));
    // For 60 categories on 120 mm the step is 60 * 12 / 120 = 6, so every sixth label is drawn.
    for (int i = 0; i < n; i += every) {
        const QString c = it.categories[i];
        const double x = xmapIndex(i);
        p.drawText(QPointF(m.pt({x, 0}).x() - fm.horizontalAdvance(c) / 2, m.pt({0, area.bottom() + 0.5}).y() + fm.ascent()), c);
    }
    // Series.
    const int ns = int(it.series.size());
    for (int si = 0; si < ns; ++si) {
        const ChartSeriesData &s = it.series[si];
        if (it.chartType == QLatin1String("bar")) {
            // The bars of a category share four fifths of its width. With 100 mm, 4 categories and
            // 2 series the slot is 20 and each bar 10 wide, so the first category's bars start at
            // 2.5 and 12.5.
            const double slot = area.width() / std::max(1, n) * 0.8;
            const double bw = slot / std::max(1, ns);
            for (int i = 0; i < std::min(n, int(s.y.size())); ++i) {
                if (!std::isfinite(s.y[i]))
                    continue;
                const double x = xmapIndex(i) - slot / 2 + si * bw;
                // One edge lies on zero and the other on the value, so a negative bar hangs below
                // zero and the height stays positive.
                const QRectF bar(QPointF(x, ymap(std::max(0.0, s.y[i]))), QPointF(x + bw, ymap(std::min(0.0, s.y[i]))));
                p.fillRect(m.rect(bar), s.color);
            }
        } else {
            QPainterPath path;
            bool started = false;
            for (int i = 0; i < std::min(n, int(s.y.size())); ++i) {
                // A gap breaks the line: the next finite value starts a new piece instead of being
                // joined across it.
                if (!std::isfinite(s.y[i])) {
                    started = false;
                    continue;
                }
                const QPointF pt = m.pt({xmapIndex(i), ymap(s.y[i])});
                if (!started)
                    path.moveTo(pt);
                else
                    path.lineTo(pt);
                started = true;
            }
            p.setPen(pen(m, s.color, 0.35));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
    }
    // Title and legend.
    p.setPen(Qt::black);
    if (!it.title.isEmpty())
        p.drawText(QPointF(m.pt({it.rect.center().x(), 0}).x() - fm.horizontalAdvance(it.title) / 2,
                           m.pt({0, it.rect.top() + 1}).y() + fm.ascent()), it.title);
    if (it.legend) {
        double y = area.top();
        for (const ChartSeriesData &s : it.series) {
            p.fillRect(m.rect(QRectF(area.right() + 3, y + lineMm * 0.25, 3, lineMm * 0.5)), s.color);
            p.setPen(Qt::black);
            p.drawText(m.pt({area.right() + 7, y}) + QPointF(0, fm.ascent()), s.label);
            y += lineMm;
        }
    }
}

} // namespace

void paintPage(QPainter &p, const PreparedPage &page, double pxPerMm, QPointF origin)
{
    const Map m{pxPerMm, origin};
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.fillRect(m.rect(QRectF(QPointF(0, 0), page.size)), Qt::white);
    for (const PreparedItem &it : page.items) {
        switch (it.kind) {
        case PreparedItem::Text: {
            // The frame comes before the clip is set, because half of its pen width lies outside
            // the box and would be cut off.
            drawFrame(p, m, it);
            // Text never reaches past its box (a box that did not grow
            // clips its text instead of printing over what follows).
            p.save();
            p.setClipRect(m.rect(it.rect), Qt::IntersectClip);
            // Text is drawn at kTextScale times its size under the inverse
            // scale: glyph sizes and advances then do not snap to whole
            // device pixels, so a screen page matches its PDF.
            const QTransform saved = p.worldTransform();
            p.setWorldTransform(QTransform::fromScale(1.0 / kTextScale, 1.0 / kTextScale), true);
            p.setFont(deviceFont(p, it, it.size * kTextScale, pxPerMm));
            p.setPen(it.color);
            // Positions are multiplied as well, or the inverse scale would pull the text towards
            // the painter's origin.
            for (const TextLine &l : it.lines)
                p.drawText(m.pt(it.rect.topLeft() + l.origin) * kTextScale, l.text);
            p.setWorldTransform(saved);
            p.restore();
            break;
        }
        case PreparedItem::Line:
            p.setPen(pen(m, it.color, it.frameWidth));
            p.drawLine(m.pt(it.rect.topLeft()), m.pt(it.rect.bottomRight()));
            break;
        case PreparedItem::Rect:
            if (it.fill.isValid())
                p.fillRect(m.rect(it.rect), it.fill);
            p.setPen(pen(m, it.frameColor, it.frameWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRect(m.rect(it.rect));
            break;
        case PreparedItem::Picture: {
            drawFrame(p, m, it);
            if (it.image.isNull())
                break;
            QRectF target = m.rect(it.rect);
            // The picture is fitted and centred: 200 by 100 pixels in a box of 50 by 50 becomes 50
            // by 25, starting 12.5 below the top. Otherwise it is stretched to the box.
            if (it.keepAspect) {
                QSizeF s = QSizeF(it.image.size()).scaled(target.size(), Qt::KeepAspectRatio);
                target = QRectF(target.center() - QPointF(s.width() / 2, s.height() / 2), s);
            }
            p.drawImage(target, it.image);
            break;
        }
        case PreparedItem::CheckBox: {
            const QRectF r = m.rect(it.rect);
            const double side = std::min(r.width(), r.height());
            const QRectF box(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
            p.setPen(pen(m, it.frameColor, it.frameWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
            if (it.checked) {
                p.setPen(pen(m, it.color, std::max(it.frameWidth, 0.3)));
                QPainterPath tick;
                tick.moveTo(box.left() + side * 0.2, box.top() + side * 0.55);
                tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.78);
                tick.lineTo(box.left() + side * 0.82, box.top() + side * 0.25);
                p.drawPath(tick);
            }
            break;
        }
        case PreparedItem::Chart:
            drawFrame(p, m, it);
            drawChart(p, m, it);
            break;
        }
    }
    p.restore();
}

bool paintPages(QPagedPaintDevice &device, const PreparedReport &report, const QList<int> &pages, QString *error,
                bool keepDevicePage)
{
    QList<int> which = pages;
    if (which.isEmpty())
        for (int i = 0; i < report.pages.size(); ++i)
            which << i;
    if (which.isEmpty()) {
        *error = QStringLiteral("the report has no pages");
        return false;
    }
    auto setPage = [&](int i) {
        if (keepDevicePage)
            return;
        const QSizeF s = report.pages[i].size;
        // ExactMatch keeps Qt from taking a similar standard size instead. The size already has
        // its final width and height, so Portrait leaves them unswapped.
        device.setPageSize(QPageSize(s, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        device.setPageOrientation(QPageLayout::Portrait);
        device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    };
    setPage(which.first());
    QPainter p;
    if (!p.begin(&device)) {
        *error = QStringLiteral("the output device cannot be painted on");
        return false;
    }
    bool firstPage = true;
    for (int i : which) {
        if (i < 0 || i >= report.pages.size())
            continue;
        // begin() has already opened the first device page, so newPage() is needed from the second
        // on. The size is set before it, as it applies to the page being opened.
        if (!firstPage) {
            setPage(i);
            device.newPage();
        }
        firstPage = false;
        const PreparedPage &pg = report.pages[i];
        double pxPerMm = device.logicalDpiX() / 25.4;
        QPointF origin;
        if (keepDevicePage) {
            // A page that is too large is shrunk, but a small one is not enlarged. A height of 297
            // mm on a device page of 277 is drawn at 277 / 297, about 93 %, and the space left
            // over is split evenly.
            const double fit = std::min(device.width() / pg.size.width(), device.height() / pg.size.height());
            pxPerMm = std::min(pxPerMm, fit);
            origin = QPointF((device.width() - pg.size.width() * pxPerMm) / 2, (device.height() - pg.size.height() * pxPerMm) / 2);
        }
        paintPage(p, pg, pxPerMm, origin);
    }
    return p.end();
}

bool writePdf(const PreparedReport &report, const QString &path, QString *error,
              const std::function<bool()> &stopRequested)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    {
        // The writer has its own block so that it is destroyed before commit() closes the file it
        // writes to.
        QPdfWriter w(&file);
        w.setResolution(1200);
        w.setTitle(report.name);
        w.setCreator(QStringLiteral("Vantrel"));
        if (!paintPages(w, report, {}, error)) {
            file.cancelWriting();
            return false;
        }
    }
    if (stopRequested && stopRequested()) {
        file.cancelWriting();
        *error = QStringLiteral("%1: the report was cancelled").arg(path);
        return false;
    }
    // commit() also reports earlier write errors, such as a full disk; a file already at `path`
    // then stays as it was.
    if (!file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace vn::report
