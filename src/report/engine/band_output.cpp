/*
 * Walks the template's bands, evaluates their expressions against the current data rows and
 * collects measured blocks of positioned items. compile() has to run first: it stores the code of
 * each band and object under its address, and render() and process() look it up there. process()
 * recurses through nested bands and moves the data sets from row to row, render() builds one band
 * for the current row, and push() counts the block's memory and appends it. The current rows, the
 * line number and the script's overrides are shared state, so the order of evaluation matters. A
 * failure is recorded in the shared error and travels up as false, which ends the walk.
 */
#include "band_output.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <algorithm>
#include <cmath>

#include "render.h"
#include "script_values.h"

namespace vn::report {

using vnscript::Value;

namespace {

QString placeOf(const ReportObject &o, const char *what = nullptr)
{
    QString p = QStringLiteral("%1 \"%2\" (line %3)").arg(objectKindName(o.kind), o.name.isEmpty() ? QStringLiteral("?") : o.name).arg(o.line);
    if (what)
        p += QLatin1Char(' ') + QLatin1String(what);
    return p;
}
// As for objects, except that a band without a name gets no quoted part at all.
QString placeOf(const Band &b, const char *what = nullptr)
{
    QString p = QStringLiteral("band %1%2 (line %3)").arg(bandKindName(b.kind), b.name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(b.name)).arg(b.line);
    if (what)
        p += QLatin1Char(' ') + QLatin1String(what);
    return p;
}

// Decodes picture bytes (`format` null: found from the content).
bool decodePicture(const QByteArray &bytes, const char *format, QImage &image, QString *why)
{
    QBuffer buf;
    buf.setData(bytes);
    QImageReader r(&buf, format);
    if (r.read(&image))
        return true;
    *why = r.errorString();
    return false;
}

// What a printed block costs in memory, roughly: its items, their text, and
// each picture once (pictures are shared between the rows that print them).
qint64 blockBytes(const Block &b, QSet<qint64> &countedImages)
{
    qint64 n = qint64(sizeof(Block));
    for (const PreparedItem &it : b.items) {
        n += qint64(sizeof(PreparedItem));
        // QString holds UTF-16, hence two bytes for each code unit; the same factor is used for
        // the other texts below.
        for (const TextLine &l : it.lines)
            n += qint64(sizeof(TextLine)) + 2 * l.text.size();
        n += 2 * (it.title.size() + it.chartType.size());
        for (const QString &c : it.categories)
            n += 2 * c.size() + 16;
        n += 8 * it.xValues.size();
        for (const ChartSeriesData &sd : it.series)
            n += 8 * sd.y.size() + 2 * sd.label.size();
        // Copies of a QImage that share pixels also share the cacheKey. A 2 MB picture printed by
        // 1,000 rows therefore adds 2 MB once, provided the same set is passed for each block. A
        // null image, from a picture object with nothing to show, adds nothing.
        if (!it.image.isNull() && !countedImages.contains(it.image.cacheKey())) {
            countedImages.insert(it.image.cacheKey());
            n += it.image.sizeInBytes();
        }
    }
    return n;
}

} // namespace

BandOutput::BandOutput(const ReportTemplate &t, Expressions &expressions, DataSets &data, BuildError &error)
    : t_(t), expressions_(expressions), data_(data), error_(error)
{
}

// ------------------------------------------------------------ compiling

bool BandOutput::compile()
{
    for (const auto &b : t_.bands)
        if (!compileBand(*b))
            return false;
    return true;
}

// Compiles one band, its objects and then its nested bands. The results are keyed by the addresses
// of the band and its objects, so the template must neither move nor reallocate them while this
// BandOutput is in use.
bool BandOutput::compileBand(const Band &b)
{
    BandCode bc;
    if (!b.condition.isEmpty())
        bc.condition = expressions_.compile(b.condition, placeOf(b, "condition"));
    // A number of 0 in beforePrint means there is no handler; render() tests for that before it
    // calls the script.
    if (!b.beforePrint.isEmpty())
        bc.beforePrint = expressions_.addCall(b.beforePrint, placeOf(b, "beforePrint"));
    bandCode_.insert(&b, bc);
    for (const ReportObject &o : b.objects) {
        ObjectCode oc;
        if (o.kind == ObjectKind::Text && !expressions_.parseText(o.text, placeOf(o), oc.text))
            return false;
        if (o.kind == ObjectKind::CheckBox)
            oc.value = expressions_.compile(o.expression, placeOf(o, "expression"));
        if (o.kind == ObjectKind::Picture && !o.field.isEmpty()) {
            oc.value = expressions_.compile(o.field, placeOf(o, "field"));
            // Only a plain field will do, because loadPicture() takes the field number from
            // value.n and reads the raw bytes from the data set without going through the
            // expression evaluator.
            if (oc.value.kind != Expr::Field)
                return error_.set(QStringLiteral("%1: field must name a data set field such as <Data.\"PHOTO\">").arg(placeOf(o)));
        }
        // The pairs are added in the order of o.series, as buildChart() uses one index for both
        // lists.
        if (o.kind == ObjectKind::Chart)
            for (const Series &s : o.series)
                oc.series.push_back({expressions_.compile(s.x, placeOf(o, "series x")), expressions_.compile(s.y, placeOf(o, "series y"))});
        if (!o.beforePrint.isEmpty())
            oc.beforePrint = expressions_.addCall(o.beforePrint, placeOf(o, "beforePrint"));
        objectCode_.insert(&o, std::move(oc));
    }
    for (const auto &c : b.bands)
        if (!compileBand(*c))
            return false;
    return true;
}

// ------------------------------------------------------------ script fields evaluated together

// The script fields of the band's text objects that are shown, in the
// order the band evaluates them.
std::vector<int> BandOutput::textScriptFields(const Band &b)
{
    std::vector<int> ids;
    for (const ReportObject &o : b.objects) {
        // An override's visible has three states: below 0 the script has not spoken and the
        // template's own flag counts, 0 hides the object, and above 0 shows it even if the
        // template hides it. The test here must match the one in render(), or the fields prepared
        // would differ from the fields printed.
        const Override ov = expressions_.overrideOf(o.name);
        if (o.kind != ObjectKind::Text || ov.hasText || ov.visible == 0 || (ov.visible < 0 && !o.visible))
            continue;
        for (const Expr &e : objectCode_[&o].text.fields)
            if (e.kind == Expr::Script)
                ids.push_back(e.n);
    }
    return ids;
}

// Whether the rows of data band `b` may have their script fields
// evaluated in one turn of the script thread before the rows are built:
// nothing else runs script between two rows (no nested band, group,
// handler, script check box or chart) and no script can hide, change or
// set anything (no SetVisible, SetText or SetVariable anywhere), so the
// script sees the same calls in the same order either way.
bool BandOutput::rowsInOneTurn(const Band &b) const
{
    // A hidden band prints nothing, so evaluating its rows ahead would make script calls that the
    // row by row way does not make.
    if (!expressions_.scriptIsPure() || !b.visible || !b.beforePrint.isEmpty())
        return false;
    // Data headers are finished before the first row is evaluated and data footers start after the
    // last row, so these two kinds cannot run script between rows.
    for (const auto &c : b.bands)
        if (c->kind != BandKind::DataHeader && c->kind != BandKind::DataFooter)
            return false;
    for (const ReportObject &o : b.objects) {
        if (!o.beforePrint.isEmpty() || o.kind == ObjectKind::Chart)
            return false;
        if (o.kind == ObjectKind::CheckBox && objectCode_.value(&o).value.kind == Expr::Script)
            return false;
    }
    return true;
}

// Evaluates the text fields of rows [0, rows) of data set `di` for band
// `b` in one turn, keeping each row's values (up to a failure). The data
// set is put on each row from the script thread, between two rows' fields,
// while the layout waits.
void BandOutput::evaluateRows(const Band &b, int di, int rows, std::vector<RowValues> &out)
{
    // The callback selects row r of the data set before that row's fields are evaluated. The data
    // set is left on some other row afterwards, which is why process() selects the row again
    // before it renders it.
    expressions_.evaluateRows(textScriptFields(b), rows, [&](int r) { data_.setRow(di, r); }, out);
}

// ------------------------------------------------------------ one band

bool BandOutput::render(const Band &b, Block &out, int keepGroup)
{
    const BandCode &bc = bandCode_[&b];
    // Overrides last for one printing of a band. Without this, a text or visibility set for one
    // row would carry over to the next.
    expressions_.clearOverrides();
    // The handler runs before visibility is tested, since it may hide the band it belongs to. It
    // also runs when the template already hides the band.
    if (bc.beforePrint) {
        Value ignored;
        if (!expressions_.eval({Expr::Script, bc.beforePrint}, ignored))
            return false;
    }
    out = Block();
    out.keepGroup = keepGroup;
    out.startNewPage = b.startNewPage;
    // The script can hide a band but cannot show one that the template hides, unlike objects,
    // where an override of visible wins in both directions.
    if (!b.visible || expressions_.overrideOf(b.name).visible == 0) {
        // push() drops blocks with a negative height, so a hidden band is a success and not an
        // error. A height of 0 would still be appended.
        out.height = -1;  // hidden
        return true;
    }
    // The band's text fields go to the script in one turn, unless an
    // object handler could change what a later field reads.
    expressions_.clearPrepared();
    bool handlers = false;
    for (const ReportObject &o : b.objects)
        handlers = handlers || !o.beforePrint.isEmpty();
    // rowValues_ is set only while process() renders a row whose fields were evaluated ahead;
    // otherwise it is null. With an object handler in the band nothing is prepared, and each field
    // is evaluated when its object's turn comes.
    if (!handlers && !expressions_.prepareFields(textScriptFields(b), rowValues_))
        return false;
    struct Placed { double top, bottom, grow; };
    QList<Placed> grown;
    double contentBottom = 0;
    for (const ReportObject &o : b.objects) {
        ObjectCode &oc = objectCode_[&o];
        // The handler runs before the override is looked up, so it can hide its own object or
        // replace its text.
        if (oc.beforePrint) {
            Value ignored;
            if (!expressions_.eval({Expr::Script, oc.beforePrint}, ignored))
                return false;
        }
        const Override ov = expressions_.overrideOf(o.name);
        if (ov.visible == 0 || (ov.visible < 0 && !o.visible))
            continue;
        PreparedItem it;
        // The x position includes the page's left margin, while y counts from the top of the band,
        // because the band's place on the page is not known yet.
        it.rect = QRectF(t_.page.left + o.x, o.y, o.width, o.height);
        it.color = o.color;
        it.fill = o.fill;
        it.frame = o.frame;
        it.frameWidth = o.frameWidth;
        it.frameColor = o.frameColor;
        double growth = 0;
        switch (o.kind) {
        case ObjectKind::Text: {
            it.kind = PreparedItem::Text;
            it.font = resolveFamily(o.font, &warnings_);
            it.size = o.size;
            it.bold = o.bold;
            it.italic = o.italic;
            it.underline = o.underline;
            QString text;
            // A text set by the script replaces the whole content: the template's fields are not
            // evaluated and the object's format is not applied.
            if (ov.hasText) {
                text = ov.text;
            } else {
                const TextParts &tp = oc.text;
                // There is one literal more than there are fields, and they alternate. With the
                // literals "Page ", " of " and "" and two fields, the loop gives "Page ", the
                // first field, " of ", the second field and the empty end.
                text = tp.literals[0];
                for (int i = 0; i < tp.fields.size(); ++i) {
                    const Expr &e = tp.fields[i];
                    // Page numbers are unknown until the pages are broken, so a mark holds their
                    // place in the text.
                    if (e.kind == Expr::PageNo)
                        text += kPageMark;
                    else if (e.kind == Expr::TotalPages)
                        text += kTotalMark;
                    else {
                        Value v;
                        if (!expressions_.eval(e, v))
                            return false;
                        text += valueText(v, o.format);
                    }
                    text += tp.literals[i + 1];
                }
            }
            const FontSpec fs{it.font, o.size, o.bold, o.italic, o.underline};
            const TextBlock tb = layoutText(text, fs, o.width, o.align, o.wordWrap);
            it.lines = tb.lines;
            double h = o.height;
            // The box keeps its design height unless the text may grow and is taller, or may
            // shrink and is shorter.
            if ((o.canGrow && tb.height > h) || (o.canShrink && tb.height < h))
                h = tb.height;
            // Text that does not grow is cut at its box: lines that start
            // below it are not printed (the painter clips the rest).
            if (tb.height > h && !tb.lines.isEmpty()) {
                const double lineHeight = (tb.height - 2 * kTextPadY) / tb.lines.size();
                while (it.lines.size() > 1 && kTextPadY + (it.lines.size() - 1) * lineHeight >= h)
                    it.lines.removeLast();
            }
            growth = h - o.height;
            it.rect.setHeight(h);
            // Vertical alignment inside the box.
            const double spare = h - tb.height;
            // A box of 30 around a text of 12 has 18 to spare: "center" moves the lines down by 9,
            // and any value other than "top" and "center" moves them by 18. A text that overflows
            // its box stays at the top.
            if (spare > 0 && o.valign != QLatin1String("top"))
                for (TextLine &l : it.lines)
                    l.origin.ry() += o.valign == QLatin1String("center") ? spare / 2 : spare;
            // The key is the index this item gets when it is appended at the end of the loop, so
            // nothing may be added to out.items before that. The stored text still has its marks,
            // together with all that laying it out again requires.
            if (text.contains(kPageMark) || text.contains(kTotalMark))
                out.pageTexts.insert(int(out.items.size()), PageText{text, fs, o.width, o.align, o.wordWrap});
            break;
        }
        case ObjectKind::Line:
            it.kind = PreparedItem::Line;
            it.frameWidth = o.frameWidth;
            break;
        case ObjectKind::Rect:
            it.kind = PreparedItem::Rect;
            break;
        case ObjectKind::CheckBox: {
            it.kind = PreparedItem::CheckBox;
            Value v;
            if (!expressions_.eval(oc.value, v))
                return false;
            try {
                // Null and empty values count as unchecked and must be tested first, so that
                // toBool(), which may throw, is not asked about them.
                it.checked = !v.isNull() && !v.isEmpty() && v.toBool();
            } catch (const std::exception &) {
                return error_.set(QStringLiteral("%1: the expression is not true or false").arg(placeOf(o)));
            }
            break;
        }
        case ObjectKind::Picture:
            it.kind = PreparedItem::Picture;
            it.keepAspect = o.keepAspect;
            if (!loadPicture(o, oc, it.image))
                return false;
            break;
        case ObjectKind::Chart:
            it.kind = PreparedItem::Chart;
            if (!buildChart(o, oc, it))
                return false;
            break;
        }
        if (growth != 0)
            grown << Placed{o.y, o.y + o.height, growth};
        // Objects below a grown object move down with it.
        double shift = 0;
        // The largest single growth counts and not the sum: if two texts side by side grow by 10
        // and 25, an object below both moves by 25. A shrunk text has a negative growth, which
        // cannot win against the starting 0, so nothing moves up. The 0.01 allows for rounding
        // when an object starts right at the bottom edge.
        for (const Placed &g : grown)
            if (o.y >= g.bottom - 0.01)
                shift = std::max(shift, g.grow);
        if (o.kind == ObjectKind::Line)
            it.rect = QRectF(QPointF(t_.page.left + o.x, o.y + shift), QPointF(t_.page.left + o.x + o.width, o.y + o.height + shift));
        else
            it.rect.translate(0, shift);
        // A line may have a negative height when it rises to the right, and then its bottom lies
        // above its top. One with y 20 and height -15 reaches down to 20, not 5.
        contentBottom = std::max(contentBottom, std::max(it.rect.top(), it.rect.bottom()));
        out.items << std::move(it);
    }
    // The prepared values belong to this band and row only; the next band must not find them.
    expressions_.clearPrepared();
    double h = b.height;
    if ((b.canGrow && contentBottom > h) || (b.canShrink && contentBottom < h))
        h = contentBottom;
    out.height = h;
    return true;
}

// A file takes precedence over a field. With neither, or with an empty field value, the image
// stays null and the object still prints, as an item without a picture.
bool BandOutput::loadPicture(const ReportObject &o, ObjectCode &oc, QImage &image)
{
    // Each picture is read and decoded once per report, however many rows
    // print it; the rows share its pixels.
    if (!o.file.isEmpty()) {
        // A leading colon marks a Qt resource. Resource and absolute paths are used as they are,
        // and so is a relative one when there is no base directory; other paths are taken relative
        // to the base directory. The result is also the cache key, so two objects that name the
        // same path share one picture.
        const QString path = o.file.startsWith(QLatin1Char(':')) || QDir::isAbsolutePath(o.file) || t_.baseDir.isEmpty()
                                 ? o.file : QDir(t_.baseDir).filePath(o.file);
        const auto known = pictures_.constFind(path);
        if (known != pictures_.constEnd()) {
            image = known.value();
            return true;
        }
        QByteArray bytes;
        QString why;
        if (!readRegularFile(path, QStringLiteral("picture"), bytes, &why))
            return error_.set(QStringLiteral("%1: %2").arg(placeOf(o), why));
        if (!decodePicture(bytes, nullptr, image, &why))
            return error_.set(QStringLiteral("%1: \"%2\" is not a readable image: %3").arg(placeOf(o), path, why));
        pictures_.insert(path, image);
        return true;
    }
    if (oc.value.kind == Expr::None)
        return true;
    QVariant data;
    try {
        data = data_.field(oc.value.n);  // opens the data set and resolves the column
    } catch (const std::exception &e) {
        return error_.set(QStringLiteral("%1: %2").arg(placeOf(o), QString::fromStdString(e.what())));
    }
    const QByteArray bytes = data.toByteArray();
    if (bytes.isEmpty())
        return true;
    // The key is the content and not the row, so equal bytes in different records are decoded
    // once.
    const auto known = blobPictures_.constFind(bytes);
    if (known != blobPictures_.constEnd()) {
        image = known.value();
        return true;
    }
    // JPEG data starts with these two bytes. Testing them first gives a clear message for other
    // formats, which are accepted from files but not from fields.
    if (!bytes.startsWith("\xFF\xD8"))
        return error_.set(QStringLiteral("%1: the picture in %2 is not a JPEG").arg(placeOf(o), data_.fieldName(oc.value.n)));
    QString why;
    if (!decodePicture(bytes, "jpeg", image, &why))
        return error_.set(QStringLiteral("%1: the JPEG in %2 cannot be read: %3").arg(placeOf(o), data_.fieldName(oc.value.n), why));
    blobPictures_.insert(bytes, image);
    return true;
}

// Fills the chart from all rows of its own data set, whatever row the surrounding band is on. The
// series are created first with no points, so that index s means the same series in the template,
// the compiled code and the item.
bool BandOutput::buildChart(const ReportObject &o, ObjectCode &oc, PreparedItem &it)
{
    it.chartType = o.chartType;
    it.title = o.title;
    it.legend = o.legend;
    it.grid = o.grid;
    for (size_t s = 0; s < o.series.size(); ++s)
        it.series.append({o.series[s].label, o.series[s].color, {}});
    if (o.dataset.isEmpty())
        return true;   // not bound yet: the frame with no points
    const int di = data_.index(o.dataset);
    QString why;
    if (!data_.open(di, &why))
        return error_.set(QStringLiteral("%1: %2").arg(placeOf(o), why));
    // The chart may use the data set that the surrounding band is walking. The row is therefore
    // put back on success and also when an expression fails.
    const int saved = data_.row(di);
    bool numeric = true;
    for (int r = 0; r < data_.rowCount(di); ++r) {
        data_.setRow(di, r);
        for (size_t s = 0; s < o.series.size(); ++s) {
            Value x, y;
            if (!expressions_.eval(oc.series[s].first, x) || !expressions_.eval(oc.series[s].second, y)) {
                data_.setRow(di, saved);
                return false;
            }
            // The x values of the first series serve the whole chart. Those of the other series
            // are evaluated too, and an error in them fails the chart, but their results are not
            // used.
            if (s == 0) {
                // Without an x value the row's number takes its place, so the third row gets "3".
                const QString xs = x.isEmpty() ? QString::number(r + 1) : QString::fromStdString(x.toString());
                it.categories << xs;
                bool ok = false;
                // Text that reads as a number counts as one: " 12.5" gives 12.5. Each row also
                // adds its text to the categories.
                const double xv = x.isNumeric() ? x.toDouble() : xs.trimmed().toDouble(&ok);
                if (x.isNumeric())
                    ok = true;
                numeric = numeric && ok;
                it.xValues << xv;
            }
            bool ok = y.isNumeric();
            double yv = ok ? y.toDouble() : QString::fromStdString(y.toString()).trimmed().toDouble(&ok);
            // A y that is not a number becomes NaN, which keeps the list at one entry per row and
            // so in step with the categories.
            it.series[int(s)].y << (ok ? yv : std::nan(""));
        }
    }
    // One x that is no number turns the whole axis into categories: for "1", "2" and "Mar" the
    // numbers are dropped and the three texts remain.
    if (!numeric)
        it.xValues.clear();
    data_.setRow(di, saved);
    return true;
}

// ------------------------------------------------------------ bands with their nested bands

bool BandOutput::push(Block &&b)
{
    if (b.height < 0)
        return true;
    // The total only grows, over all blocks of the report, and the block is counted before the
    // limit is tested, so the one that exceeds the budget is not appended.
    bytes_ += blockBytes(b, countedImages_);
    if (limits_.maxBytes > 0 && bytes_ > limits_.maxBytes)
        return error_.set(QStringLiteral("the report needs more memory than its budget of %1 MB")
                              .arg(QString::number(double(limits_.maxBytes) / (1024 * 1024), 'g', 3)));
    blocks_.push_back(std::move(b));
    return true;
}

// A band with its nested bands: data bands walk their rows.
bool BandOutput::process(const Band &b, int keepGroup)
{
    const bool isData = b.kind == BandKind::MasterData || b.kind == BandKind::DetailData;
    if (!isData) {
        Block blk;
        if (!render(b, blk, keepGroup) || !push(std::move(blk)))
            return false;
        // Under a band that is not a data band only child bands are followed. They come after
        // their parent and share its keep group.
        for (const auto &c : b.bands)
            if (c->kind == BandKind::Child && !process(*c, keepGroup))
                return false;
        return true;
    }
    const int di = b.dataset.isEmpty() ? -1 : data_.index(b.dataset);
    // A data band without a data set prints one row; di stays -1 and no data set is moved for it.
    int rows = 1;
    if (di >= 0) {
        QString why;
        if (!data_.open(di, &why))
            return error_.set(QStringLiteral("%1: %2").arg(placeOf(b), why));
        rows = data_.rowCount(di);
    }
    // A keep group handed down from outside takes precedence. Otherwise keepTogether opens a new
    // one here that covers the headers, all rows and the footers; 0 means no group.
    const int group = b.keepTogether && keepGroup == 0 ? ++keepCounter_ : keepGroup;
    std::vector<const Band *> headers, footers, groupHeaders, groupFooters, children, details;
    // The nested bands are sorted by role once, each list in template order. Index g in the group
    // lists runs from the outermost group to the innermost.
    for (const auto &c : b.bands) {
        switch (c->kind) {
        case BandKind::DataHeader: headers.push_back(c.get()); break;
        case BandKind::DataFooter: footers.push_back(c.get()); break;
        case BandKind::GroupHeader: groupHeaders.push_back(c.get()); break;
        case BandKind::GroupFooter: groupFooters.push_back(c.get()); break;
        case BandKind::Child: children.push_back(c.get()); break;
        case BandKind::DetailData: case BandKind::MasterData: details.push_back(c.get()); break;
        default:
            return error_.set(QStringLiteral("%1: a %2 band cannot be nested in a data band").arg(placeOf(*c), bandKindName(c->kind)));
        }
    }
    for (const Band *h : headers)
        if (rows > 0 || h->printIfEmpty) {
            if (!process(*h, group))
                return false;
        }
    // Nested data bands share the line number, and possibly the data set, with the band around
    // them. Both are noted here and put back at the end, so that the outer band goes on where it
    // was.
    const int savedLine = expressions_.line();
    const int savedRow = di >= 0 ? data_.row(di) : -1;
    std::vector<RowValues> rowValues;
    // Group conditions are evaluated between rows, so a band with groups cannot be evaluated
    // ahead. For a single row there is nothing to gather, as render() already takes its fields in
    // one turn.
    if (di >= 0 && rows > 1 && groupHeaders.empty() && rowsInOneTurn(b)) {
        evaluateRows(b, di, rows, rowValues);
        // The rows evaluated after a failure are never reached.
    }
    QList<QString> groupValues;
    for (size_t g = 0; g < groupHeaders.size(); ++g)
        groupValues << QString();
    int groupKeep = 0;
    for (int r = 0; r < rows; ++r) {
        if (stopRequested_ && stopRequested_())
            return error_.set(QStringLiteral("the report was cancelled"));
        // The count runs across all data bands: 10 master rows with 5 detail rows each make 60. It
        // is kept only when a limit is set.
        if (limits_.maxRows > 0 && ++rowsPrinted_ > limits_.maxRows)
            return error_.set(QStringLiteral("%1: the report prints more than %2 data rows, the row limit")
                                  .arg(placeOf(b)).arg(limits_.maxRows));
        if (di >= 0)
            data_.setRow(di, r);
        expressions_.setLine(r + 1);
        // Groups: from the outermost header that changed, close the old
        // groups (footers innermost first) and open the new ones.
        int changed = -1;
        QList<QString> now;
        // All conditions are evaluated even after a change is found, because the complete list
        // replaces groupValues. With groups by country and city, going from DE, Bonn to DE, Berlin
        // gives changed = 1 and only the city is reopened; a new country gives 0 and reopens both,
        // even if the city's text is the same. The first row opens every group.
        for (size_t g = 0; g < groupHeaders.size(); ++g) {
            Value v;
            if (!expressions_.eval(bandCode_[groupHeaders[g]].condition, v))
                return false;
            now << QString::fromStdString(v.toString());
            if (changed < 0 && (r == 0 || now.last() != groupValues[int(g)]))
                changed = int(g);
        }
        if (changed >= 0) {
            if (r > 0) {
                // The footers close the previous group, so the data set steps back to that group's
                // last row while they print. Without this their fields would show the first row of
                // the new group.
                if (di >= 0)
                    data_.setRow(di, r - 1);
                for (int g = int(groupFooters.size()) - 1; g >= changed; --g)
                    if (!process(*groupFooters[size_t(g)], groupKeep))
                        return false;
                if (di >= 0)
                    data_.setRow(di, r);
            }
            for (size_t g = size_t(changed); g < groupHeaders.size(); ++g) {
                // A keep group that covers the whole band wins. Otherwise a header with
                // keepTogether starts a new one, and the number set last also goes to the rows
                // that follow.
                groupKeep = group ? group : (groupHeaders[g]->keepTogether ? ++keepCounter_ : 0);
                if (!process(*groupHeaders[g], groupKeep))
                    return false;
            }
            groupValues = now;
        }
        const int rowKeep = group ? group : groupKeep;
        Block blk;
        // The pointer is valid for this one render() call and is cleared right after it, also on
        // failure. Otherwise the child and detail bands processed below would be given this row's
        // values.
        rowValues_ = rowValues.empty() ? nullptr : &rowValues[size_t(r)];
        const bool rendered = render(b, blk, rowKeep);
        rowValues_ = nullptr;
        if (!rendered)
            return false;
        // Keep-together on a band without a group holds one row with its details.
        int inner = rowKeep;
        if (!group && !groupKeep && b.keepTogether)
            inner = blk.keepGroup = ++keepCounter_;
        if (!push(std::move(blk)))
            return false;
        // Child bands follow directly after their row, before the details. Both go into the row's
        // keep group.
        for (const Band *c : children)
            if (!process(*c, inner))
                return false;
        for (const Band *d : details)
            if (!process(*d, inner))
                return false;
        // After the last pass this leaves the data set and the line number on the last row, which
        // is what the group footers and data footers below see.
        expressions_.setLine(r + 1);
        if (di >= 0)
            data_.setRow(di, r);
    }
    // The groups still open are closed here, innermost first. With no rows no group was ever
    // opened, so no footer is due.
    if (rows > 0 && !groupFooters.empty()) {
        for (int g = int(groupFooters.size()) - 1; g >= 0; --g)
            if (!process(*groupFooters[size_t(g)], groupKeep))
                return false;
    }
    for (const Band *f : footers)
        if (rows > 0 || f->printIfEmpty) {
            if (!process(*f, group))
                return false;
        }
    expressions_.setLine(savedLine);
    if (di >= 0) {
        // A detail data set is read anew for the next master row.
        if (!t_.datasets[size_t(di)].master.isEmpty())
            data_.close(di);
        data_.setRow(di, savedRow);
    }
    return true;
}

} // namespace vn::report
