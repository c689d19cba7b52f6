// Property tables: one accessor per editable field of ReportObject and Band,
// with the checks the template reader applies to the same values.
#include "properties.h"

#include <functional>
#include <map>

namespace vn::report::design {

namespace {

// A getter and setter for one field, held without its C++ type so that fields of different types
// fit in one table. A setter that refuses a value fills the error text, returns false and leaves
// the object as it was. The error pointer is written without a null check, so callers pass a real
// string.
template <class T>
struct Prop {
    std::function<QVariant(const T &)> get;
    std::function<bool(T &, const QVariant &, QString *)> set;
};

// Returns false so that a setter can refuse and report in a single return statement.
bool wrongType(const QString &, const char *want, QString *error)
{
    *error = QStringLiteral("needs %1").arg(QLatin1String(want));
    return false;
}

// The member pointer is captured by value and applied to whichever object is passed in later, so
// one accessor serves all objects of type T. The variant must already hold a QString: a number is
// refused, not converted to text. An empty text is accepted.
template <class T>
Prop<T> text(QString T::*m)
{
    return {[m](const T &o) { return QVariant(o.*m); },
            [m](T &o, const QVariant &v, QString *error) {
                if (v.metaType() != QMetaType::fromType<QString>())
                    return wrongType(QString(), "a text", error);
                o.*m = v.toString();
                return true;
            }};
}

// Strict about the type: the number 1 and the text "true" are refused, although QVariant could
// convert both to a bool.
template <class T>
Prop<T> flag(bool T::*m)
{
    return {[m](const T &o) { return QVariant(o.*m); },
            [m](T &o, const QVariant &v, QString *error) {
                if (v.metaType() != QMetaType::fromType<bool>())
                    return wrongType(QString(), "true or false", error);
                o.*m = v.toBool();
                return true;
            }};
}

// A length or size: a number within [lo, hi].
template <class T>
Prop<T> number(double T::*m, double lo, double hi)
{
    return {[m](const T &o) { return QVariant(o.*m); },
            [m, lo, hi](T &o, const QVariant &v, QString *error) {
                const int id = v.metaType().id();
                if (id != QMetaType::Double && id != QMetaType::Int && id != QMetaType::Float)
                    return wrongType(QString(), "a number", error);
                const double d = v.toDouble();
                // Written as a negated "inside" test so that NaN, which fails both comparisons, is
                // refused too. Both ends belong to the range: with 1 to 400, the value 400 passes
                // and 400.5 does not.
                if (!(d >= lo && d <= hi)) {
                    *error = QStringLiteral("%1 is out of range (%2 to %3)").arg(d).arg(lo).arg(hi);
                    return false;
                }
                o.*m = d;
                return true;
            }};
}

// Takes a QColor or a colour text. With allowNone, an empty text or an invalid QColor means "no
// colour" and is stored as an invalid QColor; without it, both are refused.
template <class T>
Prop<T> color(QColor T::*m, bool allowNone)
{
    return {[m](const T &o) { return QVariant(o.*m); },
            [m, allowNone](T &o, const QVariant &v, QString *error) {
                // Starts out invalid. An empty text matches none of the assigning branches below,
                // so it stays invalid and is judged by allowNone.
                QColor c;
                if (v.metaType() == QMetaType::fromType<QColor>())
                    c = v.value<QColor>();
                else if (v.metaType() == QMetaType::fromType<QString>() && !v.toString().isEmpty())
                    c = QColor::fromString(v.toString());
                else if (v.metaType() != QMetaType::fromType<QString>())
                    return wrongType(QString(), "a colour", error);
                if (!c.isValid() && !allowNone)
                    return wrongType(QString(), "a colour", error);
                // A text that is not empty but cannot be read as a colour is a mistake, not a
                // request for no colour. For "fill", "" clears the colour while "nocolour" is
                // refused.
                if (!c.isValid() && v.metaType() == QMetaType::fromType<QString>() && !v.toString().isEmpty())
                    return wrongType(QString(), "a colour", error);
                o.*m = c;
                return true;
            }};
}

// The match is exact and case-sensitive, so "Left" is refused where "left" is allowed. The error
// lists the allowed values.
template <class T>
Prop<T> choice(QString T::*m, QStringList allowed)
{
    return {[m](const T &o) { return QVariant(o.*m); },
            [m, allowed](T &o, const QVariant &v, QString *error) {
                if (v.metaType() != QMetaType::fromType<QString>() || !allowed.contains(v.toString())) {
                    *error = QStringLiteral("must be one of %1").arg(allowed.join(QStringLiteral(", ")));
                    return false;
                }
                o.*m = v.toString();
                return true;
            }};
}

// A chart's series as a list of [label, x, y, colour] texts. A y
// expression is required; an empty colour gives the default. The unknown
// attributes a series was read with stay with the series at its place.
Prop<ReportObject> seriesList()
{
    return {[](const ReportObject &o) {
                QVariantList out;
                // HexRgb drops the alpha, so it is used only for opaque colours. A red with alpha
                // 128 comes out as #80ff0000, which the setter below can read back unchanged.
                for (const Series &s : o.series)
                    out << QVariant(QStringList{s.label, s.x, s.y, s.color.name(s.color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb)});
                return QVariant(out);
            },
            [](ReportObject &o, const QVariant &v, QString *error) {
                if (v.metaType() != QMetaType::fromType<QVariantList>())
                    return wrongType(QString(), "a list of series", error);
                // The new list is built aside and moved in at the end, so an error in the third
                // series does not leave the first two already replaced.
                std::vector<Series> out;
                const QVariantList list = v.toList();
                for (int i = 0; i < list.size(); ++i) {
                    const QStringList f = list[i].toStringList();
                    // An entry that cannot be converted to a string list arrives as an empty list
                    // and is refused here as well. Messages count series from 1.
                    if (f.size() != 4) {
                        *error = QStringLiteral("series %1 needs a label, x, y and colour").arg(i + 1);
                        return false;
                    }
                    Series s;
                    // Starting from the old series at the same index keeps what the four texts do
                    // not carry. Entries beyond the old count start from a default Series, and a
                    // shorter list drops the old ones at the end.
                    if (size_t(i) < o.series.size())
                        s = o.series[size_t(i)];
                    s.label = f[0];
                    s.x = f[1].trimmed();
                    s.y = f[2].trimmed();
                    // Only y is required; label and x may be empty. It was trimmed above, so a y
                    // of blanks counts as missing.
                    if (s.y.isEmpty()) {
                        *error = QStringLiteral("series %1 has no y expression").arg(i + 1);
                        return false;
                    }
                    // Blank means blue. Otherwise the text may be in any form QColor::fromString
                    // reads, such as "red" or "#ff0000".
                    const QColor c = f[3].trimmed().isEmpty() ? QColor(Qt::blue) : QColor::fromString(f[3].trimmed());
                    if (!c.isValid()) {
                        *error = QStringLiteral("series %1: \"%2\" is not a colour").arg(i + 1).arg(f[3]);
                        return false;
                    }
                    s.color = c;
                    out.push_back(s);
                }
                o.series = std::move(out);
                return true;
            }};
}

// A display format the engine prints (the template reader's rule).
Prop<ReportObject> displayFormat()
{
    // Reuses the plain text accessor and puts the format check in front of its setter.
    Prop<ReportObject> p = text(&ReportObject::format);
    // The old setter is copied out first because p.set is replaced next; the new one has to call
    // the old one, not itself.
    const auto set = p.set;
    p.set = [set](ReportObject &o, const QVariant &v, QString *error) {
        // Only texts are checked here. A value of another type goes on to the text setter, which
        // refuses it with its own message.
        if (v.metaType() == QMetaType::fromType<QString>() && !isDisplayFormat(v.toString().trimmed())) {
            *error = QStringLiteral("\"%1\" is not fixed:N, sci:N or date:PATTERN").arg(v.toString());
            return false;
        }
        // Stores the trimmed text, the same form that was checked.
        return set(o, v.metaType() == QMetaType::fromType<QString>() ? QVariant(v.toString().trimmed()) : v, error);
    };
    return p;
}

using ObjectTable = std::map<QString, Prop<ReportObject>>;
using BandTable = std::map<QString, Prop<Band>>;

// One table for all object kinds, built at the first call. Finding a name here does not mean that
// an object has it: "expression" is in the table, but only a check box lists it. A new property
// needs an entry here and its name in commonObjectNames or kindObjectNames; with only one of the
// two it is treated as unknown.
const ObjectTable &objectTable()
{
    using O = ReportObject;
    static const ObjectTable t = {
        {"name", text(&O::name)},
        {"x", number(&O::x, -kMaxLength, kMaxLength)},
        {"y", number(&O::y, -kMaxLength, kMaxLength)},
        {"width", number(&O::width, -kMaxLength, kMaxLength)},
        {"height", number(&O::height, -kMaxLength, kMaxLength)},
        {"visible", flag(&O::visible)},
        {"beforePrint", text(&O::beforePrint)},
        {"text", text(&O::text)},
        {"font", text(&O::font)},
        {"size", number(&O::size, 1, 400)},
        {"bold", flag(&O::bold)},
        {"italic", flag(&O::italic)},
        {"underline", flag(&O::underline)},
        {"align", choice(&O::align, {"left", "center", "right"})},
        {"valign", choice(&O::valign, {"top", "center", "bottom"})},
        {"wordWrap", flag(&O::wordWrap)},
        {"canGrow", flag(&O::canGrow)},
        {"canShrink", flag(&O::canShrink)},
        {"format", displayFormat()},
        {"color", color(&O::color, false)},
        {"fill", color(&O::fill, true)},
        {"frame", text(&O::frame)},
        {"frameWidth", number(&O::frameWidth, 0, kMaxFrameWidth)},
        {"frameColor", color(&O::frameColor, false)},
        {"file", text(&O::file)},
        {"field", text(&O::field)},
        {"keepAspect", flag(&O::keepAspect)},
        {"expression", text(&O::expression)},
        {"type", choice(&O::chartType, {"line", "bar"})},
        {"dataset", text(&O::dataset)},
        {"title", text(&O::title)},
        {"legend", flag(&O::legend)},
        {"grid", flag(&O::grid)},
        {"series", seriesList()},
    };
    return t;
}

// The band counterpart of objectTable, paired in the same way with bandPropertyNames, which
// decides which kinds show an entry.
const BandTable &bandTable()
{
    using B = Band;
    static const BandTable t = {
        {"name", text(&B::name)},
        {"height", number(&B::height, 0, kMaxLength)},
        {"canGrow", flag(&B::canGrow)},
        {"canShrink", flag(&B::canShrink)},
        {"keepTogether", flag(&B::keepTogether)},
        {"startNewPage", flag(&B::startNewPage)},
        {"visible", flag(&B::visible)},
        {"printIfEmpty", flag(&B::printIfEmpty)},
        {"printOnFirstPage", flag(&B::printOnFirstPage)},
        {"dataset", text(&B::dataset)},
        {"condition", text(&B::condition)},
        {"beforePrint", text(&B::beforePrint)},
    };
    return t;
}

// These names come before the kind's own in objectPropertyNames, so their order here is the order
// callers receive.
const QStringList &commonObjectNames()
{
    static const QStringList n = {"name", "x", "y", "width", "height", "visible", "beforePrint",
                                  "color", "fill", "frame", "frameWidth", "frameColor"};
    return n;
}

// Lines and rectangles end in the default branch: they have the common properties and nothing
// more.
QStringList kindObjectNames(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text:
        return {"text", "font", "size", "bold", "italic", "underline", "align", "valign",
                "wordWrap", "canGrow", "canShrink", "format"};
    case ObjectKind::Picture:
        return {"file", "field", "keepAspect"};
    case ObjectKind::CheckBox:
        return {"expression"};
    case ObjectKind::Chart:
        return {"type", "dataset", "title", "legend", "grid", "series"};
    default:
        return {};
    }
}

// `names` is the list for the target's own kind, so a name must pass both the table and that list.
// T has to be copyable, which is why bands do not come through here.
template <class T, class Table>
bool setIn(const Table &table, const QStringList &names, T &target, const QString &name, const QVariant &value,
           QString *error)
{
    const auto it = table.find(name);
    if (it == table.end() || !names.contains(name)) {
        *error = QStringLiteral("no property \"%1\" here").arg(name);
        return false;
    }
    T copy = target;  // checked on a copy so a refused value changes nothing
    // Collected apart so that the message can start with the property name, as in "size: 500 is
    // out of range (1 to 400)".
    QString why;
    if (!it->second.set(copy, value, &why)) {
        *error = QStringLiteral("%1: %2").arg(name, why.trimmed().isEmpty() ? QStringLiteral("wrong value") : why);
        return false;
    }
    target = std::move(copy);
    return true;
}

} // namespace

// There is no default branch, so a compiler can warn when a new kind has no title. The empty
// string is left for a value outside the enum.
QString kindTitle(BandKind kind)
{
    switch (kind) {
    case BandKind::ReportTitle: return QStringLiteral("Report Title");
    case BandKind::PageHeader: return QStringLiteral("Page Header");
    case BandKind::PageFooter: return QStringLiteral("Page Footer");
    case BandKind::MasterData: return QStringLiteral("Master Data");
    case BandKind::DetailData: return QStringLiteral("Detail Data");
    case BandKind::DataHeader: return QStringLiteral("Data Header");
    case BandKind::DataFooter: return QStringLiteral("Data Footer");
    case BandKind::GroupHeader: return QStringLiteral("Group Header");
    case BandKind::GroupFooter: return QStringLiteral("Group Footer");
    case BandKind::Child: return QStringLiteral("Child");
    case BandKind::Summary: return QStringLiteral("Summary");
    }
    return QString();
}

QString kindTitle(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text: return QStringLiteral("Text");
    case ObjectKind::Picture: return QStringLiteral("Picture");
    case ObjectKind::Line: return QStringLiteral("Line");
    case ObjectKind::Rect: return QStringLiteral("Rectangle");
    case ObjectKind::CheckBox: return QStringLiteral("Check Box");
    case ObjectKind::Chart: return QStringLiteral("Chart");
    }
    return QString();
}

QStringList objectPropertyNames(ObjectKind kind)
{
    return commonObjectNames() + kindObjectNames(kind);
}

// The additions per kind are also what limits setting: "condition" can be read or set only on a
// group header, and "dataset" only on the two data bands.
QStringList bandPropertyNames(BandKind kind)
{
    QStringList n = {"name", "height", "canGrow", "canShrink", "keepTogether", "startNewPage", "visible", "beforePrint"};
    switch (kind) {
    case BandKind::MasterData:
    case BandKind::DetailData:
        n << "dataset";
        break;
    case BandKind::GroupHeader:
        n << "condition";
        break;
    case BandKind::DataHeader:
    case BandKind::DataFooter:
        n << "printIfEmpty";
        break;
    case BandKind::PageHeader:
    case BandKind::PageFooter:
        n << "printOnFirstPage";
        break;
    default:
        break;
    }
    return n;
}

// A name that exists for another kind only, such as "legend" on a text, gives the same invalid
// QVariant as an unknown one.
QVariant objectProperty(const ReportObject &o, const QString &name)
{
    const auto it = objectTable().find(name);
    return it == objectTable().end() || !objectPropertyNames(o.kind).contains(name) ? QVariant() : it->second.get(o);
}

QVariant bandProperty(const Band &b, const QString &name)
{
    const auto it = bandTable().find(name);
    return it == bandTable().end() || !bandPropertyNames(b.kind).contains(name) ? QVariant() : it->second.get(b);
}

bool setObjectProperty(ReportObject &o, const QString &name, const QVariant &value, QString *error)
{
    return setIn(objectTable(), objectPropertyNames(o.kind), o, name, value, error);
}

// Follows the same steps and messages as setIn, with a scratch band in place of the copy.
bool setBandProperty(Band &b, const QString &name, const QVariant &value, QString *error)
{
    const auto it = bandTable().find(name);
    if (it == bandTable().end() || !bandPropertyNames(b.kind).contains(name)) {
        *error = QStringLiteral("no property \"%1\" here").arg(name);
        return false;
    }
    // Band is move-only (nested bands), so check on a scratch band first.
    Band scratch;
    scratch.kind = b.kind;
    QString why;
    if (!it->second.set(scratch, value, &why)) {
        *error = QStringLiteral("%1: %2").arg(name, why.trimmed().isEmpty() ? QStringLiteral("wrong value") : why);
        return false;
    }
    // Cannot fail after the scratch run: the setters in the band table judge the value alone and
    // never look at the band's current state.
    it->second.set(b, value, &why);
    return true;
}

} // namespace vn::report::design
