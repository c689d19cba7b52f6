// The .vrt format: reading with line numbers for every error, keeping
// unknown attributes, and writing back.
#include "template.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>

namespace vn::report {

namespace {

// Used in both directions: the reader looks up an element name, and bandKindName() searches the
// values for the writer. Each kind therefore needs exactly one entry; a kind without one would be
// written with an empty element name.
const QMap<QString, BandKind> &bandNames()
{
    static const QMap<QString, BandKind> m = {
        {"reportTitle", BandKind::ReportTitle}, {"pageHeader", BandKind::PageHeader},
        {"pageFooter", BandKind::PageFooter},   {"masterData", BandKind::MasterData},
        {"detailData", BandKind::DetailData},   {"dataHeader", BandKind::DataHeader},
        {"dataFooter", BandKind::DataFooter},   {"groupHeader", BandKind::GroupHeader},
        {"groupFooter", BandKind::GroupFooter}, {"child", BandKind::Child},
        {"summary", BandKind::Summary}};
    return m;
}

// The names must not overlap those of bandNames(). readBand() tries this table first, so a shared
// name would be read as an object.
const QMap<QString, ObjectKind> &objectNames()
{
    static const QMap<QString, ObjectKind> m = {
        {"text", ObjectKind::Text}, {"picture", ObjectKind::Picture}, {"line", ObjectKind::Line},
        {"rect", ObjectKind::Rect}, {"checkbox", ObjectKind::CheckBox}, {"chart", ObjectKind::Chart}};
    return m;
}

// Reads the attributes of one element: known ones through typed getters,
// the rest kept in order.
class Attrs {
public:
    // Names and values are copied out of the stream, so the getters do not depend on where the
    // reader stands later. `line` is fixed here too, and errors about this element keep it.
    Attrs(const QXmlStreamAttributes &a, int line, QString *error) : line_(line), error_(error)
    {
        for (const QXmlStreamAttribute &x : a)
            map_.append({x.qualifiedName().toString(), x.value().toString()});
    }
    bool has(const QString &n) const { return find(n) >= 0; }
    // Marks the attribute as used, which keeps it out of rest(). The typed getters all fetch their
    // value through here for that reason; has() alone marks nothing.
    QString str(const QString &n, const QString &def = QString())
    {
        const int i = find(n);
        if (i < 0)
            return def;
        used_.insert(n);
        return map_[i].second;
    }
    // An absent attribute gives `def` without an error. One that is present but unreadable, the
    // empty string included, records an error and also gives `def`, so the caller goes on with a
    // finite number.
    double num(const QString &n, double def)
    {
        if (!has(n))
            return def;
        bool ok = false;
        const QString v = str(n);
        const double d = v.trimmed().toDouble(&ok);
        // NaN and infinity pass every range check written as v < min || v > max.
        if (!ok || !std::isfinite(d)) {
            fail(QStringLiteral("attribute %1=\"%2\" is not a finite number").arg(n, v));
            return def;
        }
        return d;
    }
    // Case and surrounding blanks do not matter here, so " Yes " is true. Any other word is an
    // error rather than the default.
    bool flag(const QString &n, bool def)
    {
        if (!has(n))
            return def;
        const QString v = str(n).trimmed().toLower();
        if (v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes"))
            return true;
        if (v == QLatin1String("false") || v == QLatin1String("0") || v == QLatin1String("no"))
            return false;
        fail(QStringLiteral("attribute %1=\"%2\" is not true or false").arg(n, v));
        return def;
    }
    // `def` may be an invalid colour: readObject() passes one for the fill, where invalid stands
    // for transparent. An invalid result from the file's own text is an error instead.
    QColor color(const QString &n, const QColor &def)
    {
        if (!has(n))
            return def;
        const QString v = str(n);
        QColor c = QColor::fromString(v.trimmed());
        if (!c.isValid())
            fail(QStringLiteral("attribute %1=\"%2\" is not a colour").arg(n, v));
        return c.isValid() ? c : def;
    }
    // The comparison is exact, unlike in flag(): "Left" is refused where "left" is allowed. The
    // default goes through the same test, so it has to be in `allowed`.
    QString oneOf(const QString &n, const QString &def, const QStringList &allowed)
    {
        const QString v = str(n, def);
        if (!allowed.contains(v)) {
            fail(QStringLiteral("attribute %1=\"%2\" must be one of %3").arg(n, v, allowed.join(QStringLiteral(", "))));
            return def;
        }
        return v;
    }
    // Call this after the last getter for the element. Whatever has not been asked for by then
    // counts as unknown and is written back by Writer::extra(), so a known attribute read later
    // would be saved twice.
    ExtraAttributes rest() const
    {
        ExtraAttributes out;
        for (const auto &p : map_)
            if (!used_.contains(p.first))
                out.append(p);
        return out;
    }
    // The first message is kept and later ones are dropped, so callers can run several checks in a
    // row without testing in between.
    void fail(const QString &m)
    {
        if (error_->isEmpty())
            *error_ = QStringLiteral("%1: %2").arg(line_).arg(m);
    }

private:
    int find(const QString &n) const
    {
        for (int i = 0; i < map_.size(); ++i)
            if (map_[i].first == n)
                return i;
        return -1;
    }
    // A list rather than a map, because rest() has to return the file's order.
    QList<QPair<QString, QString>> map_;
    QSet<QString> used_;
    int line_;
    // Not owned. It points at Reader::error_, so a failure noted here also ends the reader's
    // loops.
    QString *error_;
};

// Recursive descent over the XML stream. Each element function starts with the stream on a start
// tag and, unless it failed, leaves it on the matching end tag through skipCurrentElement(),
// readElementText() or children(); otherwise the enclosing children() would continue at the wrong
// level. Errors are not thrown: the first one stays in error_, the loops stop on it, and the
// half-filled objects still returned are thrown away with the template in loadTemplate().
class Reader {
public:
    Reader(const QByteArray &xml, ReportTemplate &t) : x_(xml), t_(t) {}

    // Passes over the prolog up to the first start tag, which has to be <report>. The loop ends
    // after that element, so what follows it is not read. *error is set in both cases, to an empty
    // string on success.
    bool run(QString *error)
    {
        while (!x_.atEnd() && error_.isEmpty()) {
            x_.readNext();
            if (x_.isStartElement()) {
                if (x_.name() != QLatin1String("report")) {
                    fail(QStringLiteral("the root element must be <report>, not <%1>").arg(x_.name()));
                    break;
                }
                readReport();
                break;
            }
        }
        // A message of the reader's own comes before the parser's. seenRoot_ tells a file that
        // broke inside the report from one that was not a template to begin with.
        if (error_.isEmpty() && x_.hasError())
            error_ = seenRoot_ ? QStringLiteral("%1: %2").arg(x_.lineNumber()).arg(x_.errorString())
                               : QStringLiteral("%1: not an XML report template (%2)").arg(x_.lineNumber()).arg(x_.errorString());
        if (error_.isEmpty() && !seenRoot_)
            error_ = QStringLiteral("1: not a report template (no <report> element)");
        *error = error_;
        return error_.isEmpty();
    }

private:
    int line() const { return int(x_.lineNumber()); }
    void fail(const QString &m)
    {
        if (error_.isEmpty())
            error_ = QStringLiteral("%1: %2").arg(line()).arg(m);
    }
    // Valid only while the stream stands on a start tag, so it has to come before any call that
    // reads on.
    Attrs attrs() { return Attrs(x_.attributes(), line(), &error_); }
    // Does not skip the element: the error set here ends the enclosing children() loop.
    void unknown(const QString &where)
    {
        fail(QStringLiteral("unknown element <%1> in <%2>").arg(x_.name(), where));
    }
    // Reads child elements of the current one until its end, calling `f` for each.
    void children(const std::function<void()> &f)
    {
        // error_ is tested first, so nothing more is read after a failure. readNextStartElement()
        // returns false at the end tag of the current element and also on broken XML; run() then
        // finds the parser's error. `f` has to consume its element up to the end tag.
        while (error_.isEmpty() && x_.readNextStartElement())
            f();
    }

    void readReport()
    {
        seenRoot_ = true;
        Attrs a = attrs();
        const QString v = a.str(QStringLiteral("version"), QStringLiteral("1"));
        bool ok = false;
        t_.version = v.toInt(&ok);
        // The version is settled before the rest is looked at, so a newer file is refused for its
        // version and not for some element that this reader does not know. A missing version
        // counts as 1.
        if (!ok || t_.version < 1) {
            a.fail(QStringLiteral("version \"%1\" is not a whole number of 1 or more").arg(v));
            return;
        }
        if (t_.version > kTemplateVersion) {
            a.fail(QStringLiteral("template version %1 is newer than this program reads (%2)").arg(t_.version).arg(kTemplateVersion));
            return;
        }
        t_.name = a.str(QStringLiteral("name"));
        t_.onStart = a.str(QStringLiteral("onStart"));
        t_.extra = a.rest();
        // Children are handled in file order. <datasets> has to stand before <bands>, because
        // bands and charts look up their data set while they are read. A second <script> replaces
        // the first, while repeated <variables>, <datasets> or <bands> add to the lists.
        children([this] {
            const auto n = x_.name();
            if (n == QLatin1String("page"))
                readPage();
            else if (n == QLatin1String("variables"))
                children([this] { readVariable(); });
            else if (n == QLatin1String("datasets"))
                children([this] { readDataset(); });
            else if (n == QLatin1String("script")) {
                // Has to be taken before readElementText(), which moves the stream on to the end
                // tag.
                t_.scriptLine = line();
                t_.script = x_.readElementText();
            } else if (n == QLatin1String("bands"))
                children([this] { t_.bands.push_back(readBand(QStringLiteral("bands"))); });
            else
                unknown(QStringLiteral("report"));
        });
    }

    void readPage()
    {
        Attrs a = attrs();
        PageSettings &p = t_.page;
        p.paper = a.str(QStringLiteral("paper"), QStringLiteral("A4"));
        if (p.paper == QLatin1String("Custom")) {
            // A missing side reads as 0 and is caught by the range check below. For a named paper
            // the two attributes are not asked for, so they stay among the extra ones.
            p.size = QSizeF(a.num(QStringLiteral("width"), 0), a.num(QStringLiteral("height"), 0));
            if (error_.isEmpty() && (p.size.width() < 10 || p.size.height() < 10 || p.size.width() > 2000 || p.size.height() > 2000))
                a.fail(QStringLiteral("a custom page needs width and height between 10 and 2000 mm"));
        } else {
            // An unknown name gives an invalid size, which is how the next test recognises it.
            p.size = paperSize(p.paper);
            if (!p.size.isValid())
                a.fail(QStringLiteral("unknown paper \"%1\" (A4, A5, Letter, Legal or Custom)").arg(p.paper));
        }
        p.landscape = a.oneOf(QStringLiteral("orientation"), QStringLiteral("portrait"),
                              {QStringLiteral("portrait"), QStringLiteral("landscape")}) == QLatin1String("landscape");
        p.left = a.num(QStringLiteral("left"), 10);
        p.top = a.num(QStringLiteral("top"), 10);
        p.right = a.num(QStringLiteral("right"), 10);
        p.bottom = a.num(QStringLiteral("bottom"), 10);
        p.extra = a.rest();
        // pageSize() applies the orientation, so `landscape` must be set by now. More than 10 mm
        // has to remain each way: left and right margins of 100 mm are refused on portrait A4 (200
        // >= 210 - 10) but pass on landscape A4 (200 < 297 - 10).
        const QSizeF s = p.pageSize();
        if (error_.isEmpty() && (p.left < 0 || p.top < 0 || p.right < 0 || p.bottom < 0
                                 || p.left + p.right >= s.width() - 10 || p.top + p.bottom >= s.height() - 10))
            a.fail(QStringLiteral("the margins leave no room on the page"));
        x_.skipCurrentElement();
    }

    void readVariable()
    {
        if (x_.name() != QLatin1String("variable")) {
            unknown(QStringLiteral("variables"));
            return;
        }
        Attrs a = attrs();
        Variable v;
        v.name = a.str(QStringLiteral("name"));
        v.expression = a.str(QStringLiteral("expression"));
        v.value = a.str(QStringLiteral("value"));
        v.extra = a.rest();
        // The lookup ignores case, so "Total" and "total" clash.
        if (!validName(v.name))
            a.fail(QStringLiteral("a variable needs a name of letters, digits and _"));
        else if (t_.findVariable(v.name))
            a.fail(QStringLiteral("variable \"%1\" is declared twice").arg(v.name));
        // Added even after a failed check; the error already dooms the whole template.
        t_.variables.push_back(v);
        x_.skipCurrentElement();
    }

    void readDataset()
    {
        if (x_.name() != QLatin1String("dataset")) {
            unknown(QStringLiteral("datasets"));
            return;
        }
        Attrs a = attrs();
        DataSetDef d;
        // Kept now for the check after children(), when the stream has moved on to the end tag.
        d.line = line();
        d.name = a.str(QStringLiteral("name"));
        d.master = a.str(QStringLiteral("master"));
        d.extra = a.rest();
        if (!validName(d.name))
            a.fail(QStringLiteral("a data set needs a name of letters, digits and _"));
        else if (t_.findDataset(d.name))
            a.fail(QStringLiteral("data set \"%1\" is declared twice").arg(d.name));
        // `d` is not in the list yet, so a data set cannot be its own master, and since masters
        // come first, no cycle can form.
        if (!d.master.isEmpty() && !t_.findDataset(d.master))
            a.fail(QStringLiteral("data set \"%1\": master \"%2\" is not declared before it").arg(d.name, d.master));
        children([&] {
            // Nested markup inside <sql> makes readElementText() raise a parser error, which run()
            // reports.
            if (x_.name() == QLatin1String("sql"))
                d.sql = x_.readElementText();
            else if (x_.name() == QLatin1String("param")) {
                Attrs p = attrs();
                DataSetParam prm;
                prm.name = p.str(QStringLiteral("name"));
                prm.expression = p.str(QStringLiteral("expression"));
                prm.extra = p.rest();
                if (!validName(prm.name))
                    p.fail(QStringLiteral("a parameter needs a name"));
                d.params.push_back(prm);
                x_.skipCurrentElement();
            } else
                unknown(QStringLiteral("dataset"));
        });
        // Written to error_ directly, because fail() would name the line of the end tag instead of
        // the data set's own. That bypasses the first-error rule in fail(), so the test for an
        // empty error_ is needed here.
        if (error_.isEmpty() && d.sql.trimmed().isEmpty())
            error_ = QStringLiteral("%1: data set \"%2\" has no <sql>").arg(d.line).arg(d.name);
        t_.datasets.push_back(d);
    }

    // `where` is the parent's element name, used in messages. The result is not null even on an
    // error, just incomplete.
    std::unique_ptr<Band> readBand(const QString &where)
    {
        auto b = std::make_unique<Band>();
        const auto it = bandNames().find(x_.name().toString());
        if (it == bandNames().end()) {
            fail(QStringLiteral("unknown band type <%1> in <%2> (%3)")
                     .arg(x_.name(), where, QStringList(bandNames().keys()).join(QStringLiteral(", "))));
            return b;
        }
        b->kind = it.value();
        b->line = line();
        Attrs a = attrs();
        b->name = a.str(QStringLiteral("name"));
        b->height = a.num(QStringLiteral("height"), 0);
        // The defaults of these flags must agree with those in Writer::band(), which leaves out a
        // flag that equals its default. If the two differed, a saved band would read back changed.
        b->canGrow = a.flag(QStringLiteral("canGrow"), false);
        b->canShrink = a.flag(QStringLiteral("canShrink"), false);
        b->keepTogether = a.flag(QStringLiteral("keepTogether"), false);
        b->startNewPage = a.flag(QStringLiteral("startNewPage"), false);
        b->visible = a.flag(QStringLiteral("visible"), true);
        b->printIfEmpty = a.flag(QStringLiteral("printIfEmpty"), true);
        b->printOnFirstPage = a.flag(QStringLiteral("printOnFirstPage"), true);
        b->dataset = a.str(QStringLiteral("dataset"));
        b->condition = a.str(QStringLiteral("condition"));
        b->beforePrint = a.str(QStringLiteral("beforePrint"));
        b->extra = a.rest();
        // The two comparisons are enough because num() has already refused NaN.
        if (b->height < 0 || b->height > kMaxLength)
            a.fail(QStringLiteral("band height %1 mm is out of range").arg(b->height));
        // Finds only data sets read so far, hence the required order of <datasets> and <bands>.
        if (!b->dataset.isEmpty() && !t_.findDataset(b->dataset))
            a.fail(QStringLiteral("band uses data set \"%1\", which is not declared").arg(b->dataset));
        if (b->kind == BandKind::GroupHeader && b->condition.trimmed().isEmpty())
            a.fail(QStringLiteral("a group header needs a condition"));
        // An own copy, since x_.name() changes with each child read below and the messages need
        // the parent's name.
        const QString me = x_.name().toString();
        // Counted before descending, so the recursion itself is bounded: with a limit of 64 the
        // 64th level is read and the 65th refused. The early return leaves depth_ raised, which
        // has no effect as the error ends the reading.
        if (++depth_ > kMaxBandDepth) {
            fail(QStringLiteral("bands are nested more than %1 deep").arg(kMaxBandDepth));
            return b;
        }
        children([&] {
            // Objects and nested bands go to separate lists. Each list keeps its file order, but
            // how the two were mixed is not recorded, and Writer::band() puts the objects first.
            const auto ok = objectNames().find(x_.name().toString());
            if (ok != objectNames().end())
                b->objects.push_back(readObject(ok.value()));
            else if (bandNames().contains(x_.name().toString()))
                b->bands.push_back(readBand(me));
            else
                fail(QStringLiteral("unknown element <%1> in <%2>").arg(x_.name(), me));
        });
        --depth_;
        return b;
    }

    // Works in a fixed order: shared attributes, those of the kind, rest(), the range checks, and
    // last the content. A new attribute has to be fetched before rest() and also written in
    // Writer::object(), or it is lost on saving.
    ReportObject readObject(ObjectKind kind)
    {
        ReportObject o;
        o.kind = kind;
        o.line = line();
        Attrs a = attrs();
        o.name = a.str(QStringLiteral("name"));
        o.x = a.num(QStringLiteral("x"), 0);
        o.y = a.num(QStringLiteral("y"), 0);
        o.width = a.num(QStringLiteral("width"), 0);
        o.height = a.num(QStringLiteral("height"), 0);
        o.visible = a.flag(QStringLiteral("visible"), true);
        o.beforePrint = a.str(QStringLiteral("beforePrint"));
        o.color = a.color(QStringLiteral("color"), Qt::black);
        o.fill = a.color(QStringLiteral("fill"), QColor());
        o.frame = a.str(QStringLiteral("frame"));
        o.frameWidth = a.num(QStringLiteral("frameWidth"), 0.2);
        o.frameColor = a.color(QStringLiteral("frameColor"), Qt::black);
        // Each case asks just for what its kind uses. A font attribute on a <rect>, for instance,
        // is left to rest() and saved as it was found.
        switch (kind) {
        case ObjectKind::Text:
            o.font = a.str(QStringLiteral("font"), o.font);
            o.size = a.num(QStringLiteral("size"), 9);
            o.bold = a.flag(QStringLiteral("bold"), false);
            o.italic = a.flag(QStringLiteral("italic"), false);
            o.underline = a.flag(QStringLiteral("underline"), false);
            o.align = a.oneOf(QStringLiteral("align"), QStringLiteral("left"),
                              {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")});
            o.valign = a.oneOf(QStringLiteral("valign"), QStringLiteral("top"),
                               {QStringLiteral("top"), QStringLiteral("center"), QStringLiteral("bottom")});
            o.wordWrap = a.flag(QStringLiteral("wordWrap"), true);
            o.canGrow = a.flag(QStringLiteral("canGrow"), false);
            o.canShrink = a.flag(QStringLiteral("canShrink"), false);
            o.format = a.str(QStringLiteral("format"));
            // Checks the prefix alone: "fixed:abc" passes here and valueText() later prints it
            // with 0 decimals.
            if (!isDisplayFormat(o.format))
                a.fail(QStringLiteral("format \"%1\" is not fixed:N, sci:N or date:PATTERN").arg(o.format));
            if (o.size <= 0 || o.size > 400)
                a.fail(QStringLiteral("font size %1 is out of range").arg(o.size));
            break;
        case ObjectKind::Picture:
            o.file = a.str(QStringLiteral("file"));
            o.field = a.str(QStringLiteral("field"));
            o.keepAspect = a.flag(QStringLiteral("keepAspect"), true);
            break;
        case ObjectKind::CheckBox:
            o.expression = a.str(QStringLiteral("expression"));
            break;
        case ObjectKind::Chart:
            o.chartType = a.oneOf(QStringLiteral("type"), QStringLiteral("line"), {QStringLiteral("line"), QStringLiteral("bar")});
            o.dataset = a.str(QStringLiteral("dataset"));
            o.title = a.str(QStringLiteral("title"));
            o.legend = a.flag(QStringLiteral("legend"), true);
            o.grid = a.flag(QStringLiteral("grid"), true);
            // Without a data set a chart prints its frame with no points
            // (one just placed in the designer).
            if (!o.dataset.isEmpty() && !t_.findDataset(o.dataset))
                a.fail(QStringLiteral("chart needs a declared data set, not \"%1\"").arg(o.dataset));
            break;
        // Lines and rectangles have no attributes beyond the shared ones.
        default:
            break;
        }
        o.extra = a.rest();
        // A line runs to (x + width, y + height), so a negative extent gives it a direction:
        // height -5 makes it rise by 5 mm.
        if (kind != ObjectKind::Line && (o.width < 0 || o.height < 0))
            a.fail(QStringLiteral("object size must not be negative"));
        // The absolute value is tested because x and y may be negative for any kind, and width and
        // height for a line.
        for (const double v : {o.x, o.y, o.width, o.height})
            if (std::abs(v) > kMaxLength)
                a.fail(QStringLiteral("object position and size must lie within %1 mm").arg(kMaxLength));
        if (o.frameWidth < 0 || o.frameWidth > kMaxFrameWidth)
            a.fail(QStringLiteral("frame width %1 mm is out of range (0 to %2)").arg(o.frameWidth).arg(kMaxFrameWidth));
        if (kind == ObjectKind::Text) {
            // Leaves the stream on the end tag, as children() expects. A child element in the text
            // is a parser error, put into plainer words here before run() would report it in the
            // parser's.
            o.text = x_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (x_.hasError() && error_.isEmpty())
                fail(QStringLiteral("<text> holds text only: %1").arg(x_.errorString()));
        } else if (kind == ObjectKind::Chart) {
            // Only a chart has children that are kept, its <series> elements; anything else inside
            // it is an error.
            children([&] {
                if (x_.name() != QLatin1String("series")) {
                    unknown(QStringLiteral("chart"));
                    return;
                }
                Attrs s = attrs();
                Series se;
                se.label = s.str(QStringLiteral("label"));
                se.x = s.str(QStringLiteral("x"));
                se.y = s.str(QStringLiteral("y"));
                se.color = s.color(QStringLiteral("color"), Qt::blue);
                se.extra = s.rest();
                if (se.y.isEmpty())
                    s.fail(QStringLiteral("a series needs a y expression"));
                o.series.push_back(se);
                // A series is described by its attributes alone, so its content is passed over.
                x_.skipCurrentElement();
            });
        } else {
            // Content of the other kinds is skipped without an error and, unlike unknown
            // attributes, does not survive a save.
            x_.skipCurrentElement();
        }
        return o;
    }

    // ASCII letters, digits and _ with no digit first, so an empty name fails as well. Variables,
    // data sets and parameters share this rule.
    static bool validName(const QString &n)
    {
        static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        return re.match(n).hasMatch();
    }

    QXmlStreamReader x_;
    int depth_ = 0;   // bands open around the one being read
    // Filled while reading, so the findDataset() and findVariable() calls see what came earlier in
    // the file. Owned by loadTemplate().
    ReportTemplate &t_;
    QString error_;
    // Set as soon as <report> is entered; run() words its errors by it.
    bool seenRoot_ = false;
};

// ------------------------------------------------------------ writing

class Writer {
public:
    // `out` is not owned and has to outlive the writer.
    explicit Writer(QByteArray *out) : w_(out) { w_.setAutoFormatting(true); w_.setAutoFormattingIndent(2); }

    // Writes the elements in the order that the reader depends on, data sets before bands. Within
    // an element, all attributes come before the first child or text, because the stream writer
    // can add attributes only to a start tag that is still open.
    void write(const ReportTemplate &t)
    {
        w_.writeStartDocument();
        w_.writeStartElement(QStringLiteral("report"));
        // The version this program writes, not the one the template was loaded with.
        w_.writeAttribute(QStringLiteral("version"), QString::number(kTemplateVersion));
        opt(QStringLiteral("name"), t.name);
        opt(QStringLiteral("onStart"), t.onStart);
        extra(t.extra);
        const PageSettings &p = t.page;
        w_.writeStartElement(QStringLiteral("page"));
        w_.writeAttribute(QStringLiteral("paper"), p.paper);
        // The name alone gives the size of any other paper, as readPage() takes it from
        // paperSize().
        if (p.paper == QLatin1String("Custom")) {
            num(QStringLiteral("width"), p.size.width());
            num(QStringLiteral("height"), p.size.height());
        }
        if (p.landscape)
            w_.writeAttribute(QStringLiteral("orientation"), QStringLiteral("landscape"));
        num(QStringLiteral("left"), p.left);
        num(QStringLiteral("top"), p.top);
        num(QStringLiteral("right"), p.right);
        num(QStringLiteral("bottom"), p.bottom);
        extra(p.extra);
        w_.writeEndElement();
        if (!t.variables.empty()) {
            w_.writeStartElement(QStringLiteral("variables"));
            for (const Variable &v : t.variables) {
                w_.writeStartElement(QStringLiteral("variable"));
                w_.writeAttribute(QStringLiteral("name"), v.name);
                opt(QStringLiteral("expression"), v.expression);
                opt(QStringLiteral("value"), v.value);
                extra(v.extra);
                w_.writeEndElement();
            }
            w_.writeEndElement();
        }
        if (!t.datasets.empty()) {
            w_.writeStartElement(QStringLiteral("datasets"));
            // The list order is kept, which leaves each master ahead of the data sets that refer
            // to it.
            for (const DataSetDef &d : t.datasets) {
                w_.writeStartElement(QStringLiteral("dataset"));
                w_.writeAttribute(QStringLiteral("name"), d.name);
                opt(QStringLiteral("master"), d.master);
                extra(d.extra);
                w_.writeTextElement(QStringLiteral("sql"), d.sql);
                for (const DataSetParam &prm : d.params) {
                    w_.writeStartElement(QStringLiteral("param"));
                    w_.writeAttribute(QStringLiteral("name"), prm.name);
                    opt(QStringLiteral("expression"), prm.expression);
                    extra(prm.extra);
                    w_.writeEndElement();
                }
                w_.writeEndElement();
            }
            w_.writeEndElement();
        }
        if (!t.script.isEmpty()) {
            w_.writeStartElement(QStringLiteral("script"));
            // CDATA keeps <, > and & in the script readable. A "]]>" within it is split over two
            // sections by Qt, and readElementText() joins them again.
            w_.writeCDATA(t.script);
            w_.writeEndElement();
        }
        w_.writeStartElement(QStringLiteral("bands"));
        for (const auto &b : t.bands)
            band(*b);
        w_.writeEndElement();
        w_.writeEndElement();
        w_.writeEndDocument();
    }

private:
    // Nothing is lost by leaving out an empty value: str() without a default gives an empty string
    // for an absent attribute. An attribute with another default needs writeAttribute() instead,
    // as `align` does.
    void opt(const QString &n, const QString &v)
    {
        if (!v.isEmpty())
            w_.writeAttribute(n, v);
    }
    void num(const QString &n, double v) { w_.writeAttribute(n, QString::number(v, 'g', 10)); }
    // `def` has to be the default that the reader uses for the same attribute.
    void flag(const QString &n, bool v, bool def)
    {
        if (v != def)
            w_.writeAttribute(n, v ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // An opaque colour becomes #rrggbb and any other #aarrggbb, so a half transparent red gives
    // #80ff0000. An invalid colour is left out, which for the fill reads back as transparent.
    void color(const QString &n, const QColor &c, const QColor &def)
    {
        if (c != def && c.isValid())
            w_.writeAttribute(n, c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb));
    }
    // Call it while the start tag is open, after the known attributes and before any child.
    void extra(const ExtraAttributes &e)
    {
        for (const auto &p : e)
            w_.writeAttribute(p.first, p.second);
    }

    void band(const Band &b)
    {
        w_.writeStartElement(bandKindName(b.kind));
        opt(QStringLiteral("name"), b.name);
        // Written even when 0, like the position and size of an object.
        num(QStringLiteral("height"), b.height);
        opt(QStringLiteral("dataset"), b.dataset);
        opt(QStringLiteral("condition"), b.condition);
        flag(QStringLiteral("canGrow"), b.canGrow, false);
        flag(QStringLiteral("canShrink"), b.canShrink, false);
        flag(QStringLiteral("keepTogether"), b.keepTogether, false);
        flag(QStringLiteral("startNewPage"), b.startNewPage, false);
        flag(QStringLiteral("visible"), b.visible, true);
        flag(QStringLiteral("printIfEmpty"), b.printIfEmpty, true);
        flag(QStringLiteral("printOnFirstPage"), b.printOnFirstPage, true);
        opt(QStringLiteral("beforePrint"), b.beforePrint);
        extra(b.extra);
        // Objects first, then the nested bands by recursion; the reader accepts either order.
        for (const ReportObject &o : b.objects)
            object(o);
        for (const auto &c : b.bands)
            band(*c);
        w_.writeEndElement();
    }

    void object(const ReportObject &o)
    {
        // A fresh object supplies the defaults from template.h, while readObject() spells several
        // of them out again (size 9, frame width 0.2, black). A changed default has to be changed
        // in both places, or values left out here come back different.
        const ReportObject d;  // defaults
        w_.writeStartElement(objectKindName(o.kind));
        opt(QStringLiteral("name"), o.name);
        num(QStringLiteral("x"), o.x);
        num(QStringLiteral("y"), o.y);
        num(QStringLiteral("width"), o.width);
        num(QStringLiteral("height"), o.height);
        flag(QStringLiteral("visible"), o.visible, true);
        opt(QStringLiteral("beforePrint"), o.beforePrint);
        color(QStringLiteral("color"), o.color, d.color);
        color(QStringLiteral("fill"), o.fill, d.fill);
        opt(QStringLiteral("frame"), o.frame);
        // Exact comparison is enough: an untouched value is the same double, and so is 0.2 read
        // from a file.
        if (o.frameWidth != d.frameWidth)
            num(QStringLiteral("frameWidth"), o.frameWidth);
        color(QStringLiteral("frameColor"), o.frameColor, d.frameColor);
        // Has to mirror the switch in readObject(). What is read there no longer counts as
        // unknown, so an attribute missing here would vanish on the first save.
        switch (o.kind) {
        case ObjectKind::Text:
            if (o.font != d.font)
                w_.writeAttribute(QStringLiteral("font"), o.font);
            if (o.size != d.size)
                num(QStringLiteral("size"), o.size);
            flag(QStringLiteral("bold"), o.bold, false);
            flag(QStringLiteral("italic"), o.italic, false);
            flag(QStringLiteral("underline"), o.underline, false);
            if (o.align != d.align)
                w_.writeAttribute(QStringLiteral("align"), o.align);
            if (o.valign != d.valign)
                w_.writeAttribute(QStringLiteral("valign"), o.valign);
            flag(QStringLiteral("wordWrap"), o.wordWrap, true);
            flag(QStringLiteral("canGrow"), o.canGrow, false);
            flag(QStringLiteral("canShrink"), o.canShrink, false);
            opt(QStringLiteral("format"), o.format);
            break;
        case ObjectKind::Picture:
            opt(QStringLiteral("file"), o.file);
            opt(QStringLiteral("field"), o.field);
            flag(QStringLiteral("keepAspect"), o.keepAspect, true);
            break;
        case ObjectKind::CheckBox:
            opt(QStringLiteral("expression"), o.expression);
            break;
        case ObjectKind::Chart:
            w_.writeAttribute(QStringLiteral("type"), o.chartType);
            opt(QStringLiteral("dataset"), o.dataset);
            opt(QStringLiteral("title"), o.title);
            flag(QStringLiteral("legend"), o.legend, true);
            flag(QStringLiteral("grid"), o.grid, true);
            break;
        default:
            break;
        }
        extra(o.extra);
        // The text follows the last attribute, since writing characters closes the start tag.
        if (o.kind == ObjectKind::Text)
            w_.writeCharacters(o.text);
        // Not tied to the kind: the reader fills this list for charts alone, so it is empty for
        // other objects that were loaded.
        for (const Series &s : o.series) {
            w_.writeStartElement(QStringLiteral("series"));
            opt(QStringLiteral("label"), s.label);
            opt(QStringLiteral("x"), s.x);
            opt(QStringLiteral("y"), s.y);
            color(QStringLiteral("color"), s.color, QColor(Qt::blue));
            extra(s.extra);
            w_.writeEndElement();
        }
        w_.writeEndElement();
    }

    QXmlStreamWriter w_;
};

} // namespace

// Ignores case and gives the first match, or null. The pointer leads into the vector, so it is not
// valid once a data set is added.
const DataSetDef *ReportTemplate::findDataset(const QString &n) const
{
    for (const DataSetDef &d : datasets)
        if (d.name.compare(n, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// Same rules as findDataset(), including the limited life of the pointer.
const Variable *ReportTemplate::findVariable(const QString &n) const
{
    for (const Variable &v : variables)
        if (v.name.compare(n, Qt::CaseInsensitive) == 0)
            return &v;
    return nullptr;
}

// Tests the prefix and not what follows it. valueText() recognises the same three prefixes, so a
// new format has to be added in both.
bool isDisplayFormat(const QString &format)
{
    return format.isEmpty() || format.startsWith(QLatin1String("fixed:")) || format.startsWith(QLatin1String("sci:"))
        || format.startsWith(QLatin1String("date:"));
}

// Names are case-sensitive and sizes are portrait; PageSettings::pageSize() swaps the sides for
// landscape.
QSizeF paperSize(const QString &name)
{
    static const QMap<QString, QSizeF> sizes = {{QStringLiteral("A4"), {210, 297}}, {QStringLiteral("A5"), {148, 210}},
                                                {QStringLiteral("Letter"), {215.9, 279.4}},
                                                {QStringLiteral("Legal"), {215.9, 355.6}}};
    // A default QSizeF has negative sides, so isValid() is false for an unknown name.
    return sizes.value(name, QSizeF());
}

QString bandKindName(BandKind k)
{
    return bandNames().key(k);
}

QString objectKindName(ObjectKind k)
{
    return objectNames().key(k);
}

// Reads into a local template and moves it out on success, so `out` keeps its old content when
// loading fails. *error is left alone on success.
bool loadTemplate(const QByteArray &xml, const QString &fileName, ReportTemplate &out, QString *error)
{
    ReportTemplate t;
    t.fileName = fileName;
    // A resource path (":/...") or a template from memory has no folder on disk, so relative
    // picture files get no base.
    t.baseDir = fileName.isEmpty() || fileName.startsWith(QLatin1Char(':')) ? QString() : QFileInfo(fileName).absolutePath();
    Reader r(xml, t);
    QString why;
    // `why` starts with the line number, so the result reads like "a.vrt:12: unknown element ...".
    if (!r.run(&why)) {
        *error = (fileName.isEmpty() ? QStringLiteral("template") : fileName) + QStringLiteral(":") + why;
        return false;
    }
    out = std::move(t);
    return true;
}

bool readRegularFile(const QString &path, const QString &what, QByteArray &bytes, QString *error)
{
    // Returns false so that each refusal below can set the message and leave in one statement.
    const auto refuse = [&](const QString &why) {
        *error = QStringLiteral("%1: cannot read the %2: %3").arg(path, what, why);
        return false;
    };
    QFile f(path);
    if (path.startsWith(QLatin1Char(':'))) {
        // A resource of the program itself.
        if (!f.open(QIODevice::ReadOnly))
            return refuse(f.errorString());
    } else {
        // Opened without waiting (a FIFO would block the open itself), then
        // the opened file is checked, so nothing can be swapped in between.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        // The message is built from errno, so no other system call may come between the open and
        // this.
        if (fd < 0)
            return refuse(QString::fromLocal8Bit(std::strerror(errno)));
        struct stat st {};
        // Tests what was actually opened, so a symbolic link to a regular file is accepted, while
        // a folder, pipe or device is refused.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return refuse(QStringLiteral("it is not a file"));
        }
        // From here on `f` owns the descriptor and closes it on each return. If the open fails,
        // ownership has not passed and it is closed by hand.
        if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return refuse(f.errorString());
        }
    }
    // Refuses a large file before memory is spent on it.
    if (f.size() > kMaxFileBytes)
        return refuse(QStringLiteral("it is larger than %1 MB").arg(kMaxFileBytes / (1024 * 1024)));
    // Asks for one byte over the limit: a file that grew after the size check, or reported a
    // smaller size, then shows itself by yielding 67108865 bytes.
    bytes = f.read(kMaxFileBytes + 1);
    // `bytes` has been overwritten by now, so a caller must not use it after a false result.
    if (bytes.size() > kMaxFileBytes)
        return refuse(QStringLiteral("it is larger than %1 MB").arg(kMaxFileBytes / (1024 * 1024)));
    return true;
}

bool readTemplateFile(const QString &path, QByteArray &bytes, QString *error)
{
    return readRegularFile(path, QStringLiteral("template"), bytes, error);
}

bool loadTemplateFile(const QString &path, ReportTemplate &out, QString *error)
{
    QByteArray bytes;
    // Parsing starts only if the read succeeded, and each step sets its own *error. The path
    // serves for the messages and for the folder of relative pictures.
    return readTemplateFile(path, bytes, error) && loadTemplate(bytes, path, out, error);
}

QByteArray saveTemplate(const ReportTemplate &t)
{
    QByteArray out;
    Writer(&out).write(t);
    return out;
}

} // namespace vn::report
