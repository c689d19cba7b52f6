// Property tables: one accessor per editable field of ReportObject and Band,
// with the checks the template reader applies to the same values.
#include "properties.h"

#include <functional>
#include <map>

namespace vn::report::design {

namespace {

template <class T>
struct Prop {
    std::function<QVariant(const T &)> get;
    std::function<bool(T &, const QVariant &, QString *)> set;
};

bool wrongType(const QString &, const char *want, QString *error)
{
    *error = QStringLiteral("needs %1").arg(QLatin1String(want));
    return false;
}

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
                if (!(d >= lo && d <= hi)) {
                    *error = QStringLiteral("%1 is out of range (%2 to %3)").arg(d).arg(lo).arg(hi);
                    return false;
                }
                o.*m = d;
                return true;
            }};
}

template <class T>
Prop<T> color(QColor T::*m, bool allowNone)
{
    return {[m](const T &o) { return QVariant(o.*m); },
            [m, allowNone](T &o, const QVariant &v, QString *error) {
                QColor c;
                if (v.metaType() == QMetaType::fromType<QColor>())
                    c = v.value<QColor>();
                else if (v.metaType() == QMetaType::fromType<QString>() && !v.toString().isEmpty())
                    c = QColor::fromString(v.toString());
                else if (v.metaType() != QMetaType::fromType<QString>())
                    return wrongType(QString(), "a colour", error);
                if (!c.isValid() && !allowNone)
                    return wrongType(QString(), "a colour", error);
                if (!c.isValid() && v.metaType() == QMetaType::fromType<QString>() && !v.toString().isEmpty())
                    return wrongType(QString(), "a colour", error);
                o.*m = c;
                return true;
            }};
}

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

using ObjectTable = std::map<QString, Prop<ReportObject>>;
using BandTable = std::map<QString, Prop<Band>>;

const ObjectTable &objectTable()
{
    using O = ReportObject;
    static const ObjectTable t = {
        {"name", text(&O::name)},
        {"x", number(&O::x, -2000, 2000)},
        {"y", number(&O::y, -2000, 2000)},
        {"width", number(&O::width, -2000, 2000)},
        {"height", number(&O::height, -2000, 2000)},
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
        {"format", text(&O::format)},
        {"color", color(&O::color, false)},
        {"fill", color(&O::fill, true)},
        {"frame", text(&O::frame)},
        {"frameWidth", number(&O::frameWidth, 0, 20)},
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
    };
    return t;
}

const BandTable &bandTable()
{
    using B = Band;
    static const BandTable t = {
        {"name", text(&B::name)},
        {"height", number(&B::height, 0, 2000)},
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

const QStringList &commonObjectNames()
{
    static const QStringList n = {"name", "x", "y", "width", "height", "visible", "beforePrint",
                                  "color", "fill", "frame", "frameWidth", "frameColor"};
    return n;
}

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
        return {"type", "dataset", "title", "legend", "grid"};
    default:
        return {};
    }
}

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
    QString why;
    if (!it->second.set(copy, value, &why)) {
        *error = QStringLiteral("%1: %2").arg(name, why.trimmed().isEmpty() ? QStringLiteral("wrong value") : why);
        return false;
    }
    target = std::move(copy);
    return true;
}

} // namespace

QStringList objectPropertyNames(ObjectKind kind)
{
    return commonObjectNames() + kindObjectNames(kind);
}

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
    it->second.set(b, value, &why);
    return true;
}

} // namespace vn::report::design
