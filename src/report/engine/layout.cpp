#include "layout.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <cmath>
#include <memory>

#include "render.h"
#include "script_host.h"
#include "vn/sql.h"

namespace vn::report {

// ------------------------------------------------------------ parameters

namespace {

// Calls f(start, length, name) for every :Name outside literals.
template <typename F>
void scanParameters(const QString &sql, F f)
{
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int j = int(sql.indexOf(c, i + 1));
            if (j < 0)
                return;
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const int j = int(sql.indexOf(QLatin1Char('\n'), i));
            if (j < 0)
                return;
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int j = int(sql.indexOf(QLatin1String("*/"), i + 2));
            if (j < 0)
                return;
            i = j + 1;
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            f(i, j - i, sql.mid(i + 1, j - i - 1));
            i = j - 1;
        }
    }
}

} // namespace

QStringList parameterNames(const QString &sql)
{
    QStringList names;
    scanParameters(sql, [&](int, int, const QString &name) {
        if (!names.contains(name.toUpper()))
            names << name.toUpper();
    });
    return names;
}

bool bindParameters(const QString &sql, const QMap<QString, QVariant> &values, QString *out, QString *error)
{
    QMap<QString, QVariant> upper;
    for (auto it = values.begin(); it != values.end(); ++it)
        upper.insert(it.key().toUpper(), it.value());
    QString result;
    int last = 0;
    QString missing;
    scanParameters(sql, [&](int start, int len, const QString &name) {
        result += sql.mid(last, start - last);
        last = start + len;
        const auto it = upper.find(name.toUpper());
        if (it == upper.end()) {
            if (missing.isEmpty())
                missing = name;
            return;
        }
        result += it->isNull() ? QStringLiteral("NULL") : vn::sqlQuote(it->toString());
    });
    if (!missing.isEmpty()) {
        *error = QStringLiteral("parameter :%1 has no value").arg(missing);
        return false;
    }
    result += sql.mid(last);
    *out = result;
    return true;
}

// ------------------------------------------------------------ the builder

namespace {

using vnscript::Value;

Value toValue(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return Value::null();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Value(int32_t(v.toInt()));
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
        return Value(int64_t(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Value(v.toDouble());
    case QMetaType::Bool:
        return Value(v.toBool());
    case QMetaType::QDate:
        return Value::date(double(QDate(1899, 12, 30).daysTo(v.toDate())));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return Value::date(double(QDate(1899, 12, 30).daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0);
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return Value(std::string(b.constData(), size_t(b.size())));
    }
    default:
        return Value(v.toString().toStdString());
    }
}

QString valueText(const Value &v, const QString &format)
{
    if (v.isNull() || v.isEmpty())
        return {};
    if (format.startsWith(QLatin1String("fixed:")) || format.startsWith(QLatin1String("sci:"))) {
        const bool sci = format.startsWith(QLatin1String("sci:"));
        const int decimals = std::clamp(format.mid(sci ? 4 : 6).toInt(), 0, 15);
        bool ok = v.isNumeric();
        double d = 0;
        if (ok)
            d = v.toDouble();
        else
            d = QString::fromStdString(v.toString()).trimmed().toDouble(&ok);
        if (ok)
            return QString::number(d, sci ? 'E' : 'f', decimals);
    } else if (format.startsWith(QLatin1String("date:")) && v.isNumeric()) {
        const double d = v.toDouble();
        const QDateTime dt = QDateTime(QDate(1899, 12, 30).addDays(qint64(std::floor(d))), QTime(0, 0))
                                 .addMSecs(qint64(std::round((d - std::floor(d)) * 86400000.0)));
        return dt.toString(format.mid(5));
    }
    return QString::fromStdString(v.toString());
}

struct Expr {
    enum Kind { None, Field, Var, Script, PageNo, TotalPages, Line };
    Kind kind = None;
    int n = 0;
};

// A text split into literal parts and [expression] fields.
struct TextParts {
    QStringList literals;        // literals.size() == fields.size() + 1
    QList<Expr> fields;
    bool pageDependent = false;
};

// Marks for [Page] and [TotalPages] until the pages are counted.
const QChar kPageMark(0xE000);
const QChar kTotalMark(0xE001);

// A text holding page marks, laid out again on each page.
struct PageText {
    QString text;
    FontSpec font;
    double width = 0;
    QString align;
    bool wrap = true;
};

struct Block {
    double height = 0;
    QList<PreparedItem> items;   // x from the page's left edge, y from the band's top
    QMap<int, PageText> pageTexts;   // by item index
    bool startNewPage = false;
    int keepGroup = 0;
};

struct DsState {
    const DataSetDef *def = nullptr;
    std::shared_ptr<DataTable> table;
    int row = -1;
};

class Builder {
public:
    Builder(const ReportTemplate &t, const ReportVariables &vars, ReportData *data) : t_(t), data_(data)
    {
        for (const Variable &v : t.variables) {
            QVariant val = v.value.isEmpty() ? QVariant() : QVariant(v.value);
            for (auto it = vars.begin(); it != vars.end(); ++it)
                if (it.key().compare(v.name, Qt::CaseInsensitive) == 0)
                    val = it.value();
            varValues_.push_back(toValue(val));
        }
        for (const DataSetDef &d : t.datasets)
            ds_.push_back(DsState{&d, nullptr, -1});
    }

    bool run(PreparedReport &out, QString *error)
    {
        if (!compileAll() || !startScript()) {
            *error = error_;
            return false;
        }
        // Page header and footer are built once; their page fields are filled per page.
        for (const auto &b : t_.bands) {
            if (b->kind == BandKind::PageHeader && !renderBand(*b, pageHeader_, 0))
                return fail(error);
            if (b->kind == BandKind::PageFooter && !renderBand(*b, pageFooter_, 0))
                return fail(error);
            if (b->kind == BandKind::PageHeader) {
                headerBand_ = b.get();
            }
            if (b->kind == BandKind::PageFooter)
                footerBand_ = b.get();
        }
        for (const auto &b : t_.bands) {
            if (b->kind == BandKind::PageHeader || b->kind == BandKind::PageFooter || b->kind == BandKind::Summary)
                continue;
            if (!processBand(*b, 0))
                return fail(error);
        }
        for (const auto &b : t_.bands)
            if (b->kind == BandKind::Summary && !processBand(*b, 0))
                return fail(error);
        host_.stop();
        PreparedReport r;
        r.name = t_.name;
        paginate(r);
        r.warnings = warnings_ + host_.messages();
        out = std::move(r);
        return true;
    }

    // The template script compiled as run() compiles it, never run.
    bool checkScript(int *line, int *column, QString *message)
    {
        registerScriptFunctions();
        return host_.check(translate(t_.script), t_.onStart, line, column, message);
    }

private:
    bool fail(QString *error)
    {
        host_.stop();
        *error = error_;
        return false;
    }
    bool setError(const QString &m)
    {
        if (error_.isEmpty())
            error_ = m;
        return false;
    }

    // ---------------------------------------------------------- expressions

    int datasetIndex(const QString &name) const
    {
        for (size_t i = 0; i < t_.datasets.size(); ++i)
            if (t_.datasets[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
    int variableIndex(const QString &name) const
    {
        for (size_t i = 0; i < t_.variables.size(); ++i)
            if (t_.variables[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
    int fieldSlot(int ds, const QString &field)
    {
        const QString key = QString::number(ds) + QLatin1Char('.') + field.toUpper();
        auto it = slotIndex_.find(key);
        if (it != slotIndex_.end())
            return it.value();
        slots_.push_back({ds, field.toUpper(), nullptr, -1});
        slotIndex_.insert(key, int(slots_.size() - 1));
        return int(slots_.size() - 1);
    }

    // Replaces <DataSet."FIELD">, <DataSet.FIELD> and <Variable> outside
    // string literals; names that are neither are left for the compiler.
    QString translate(const QString &src, int depth = 0)
    {
        static const QRegularExpression ref(QStringLiteral("<\\s*([A-Za-z_][A-Za-z0-9_]*)(?:\\.\"([^\"]+)\"|\\.([A-Za-z_][A-Za-z0-9_]*))?\\s*>"));
        QString out;
        int i = 0;
        const int n = int(src.size());
        while (i < n) {
            const QChar c = src[i];
            if (c == QLatin1Char('\'')) {
                int j = i + 1;
                while (j < n && src[j] != QLatin1Char('\''))
                    ++j;
                out += src.mid(i, j - i + 1);
                i = j + 1;
                continue;
            }
            if (c == QLatin1Char('<')) {
                const QRegularExpressionMatch m = ref.match(src, i, QRegularExpression::NormalMatch,
                                                            QRegularExpression::AnchorAtOffsetMatchOption);
                if (m.hasMatch()) {
                    const QString name = m.captured(1);
                    const QString field = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
                    if (!field.isEmpty() && datasetIndex(name) >= 0) {
                        out += QStringLiteral("__F(%1)").arg(fieldSlot(datasetIndex(name), field));
                        i = int(m.capturedEnd());
                        continue;
                    }
                    if (field.isEmpty() && variableIndex(name) >= 0) {
                        const Variable &v = t_.variables[size_t(variableIndex(name))];
                        if (!v.expression.isEmpty() && depth < 16)
                            out += QLatin1Char('(') + translate(v.expression, depth + 1) + QLatin1Char(')');
                        else
                            out += QStringLiteral("__V(%1)").arg(variableIndex(name));
                        i = int(m.capturedEnd());
                        continue;
                    }
                    if (field.isEmpty() && name.compare(QLatin1String("Line"), Qt::CaseInsensitive) == 0) {
                        out += QStringLiteral("__Line");
                        i = int(m.capturedEnd());
                        continue;
                    }
                }
            }
            out += c;
            ++i;
        }
        return out;
    }

    Expr compile(const QString &source, const QString &place)
    {
        const QString s = source.trimmed();
        Expr e;
        if (s.isEmpty())
            return e;
        const QString bare = QString(s).remove(QLatin1Char('<')).remove(QLatin1Char('>')).trimmed();
        if (bare.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0 || bare.compare(QLatin1String("Page#"), Qt::CaseInsensitive) == 0)
            return {Expr::PageNo, 0};
        if (bare.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0 || bare.compare(QLatin1String("TotalPages#"), Qt::CaseInsensitive) == 0)
            return {Expr::TotalPages, 0};
        const QString tr = translate(s);
        static const QRegularExpression direct(QStringLiteral("^__(F|V)\\((\\d+)\\)$"));
        const QRegularExpressionMatch m = direct.match(tr);
        if (m.hasMatch())
            return {m.captured(1) == QLatin1String("F") ? Expr::Field : Expr::Var, m.captured(2).toInt()};
        if (tr == QLatin1String("__Line"))
            return {Expr::Line, 0};
        return {Expr::Script, host_.addExpression(tr, place)};
    }

    bool parseText(const QString &text, const QString &place, TextParts &out)
    {
        QString lit;
        const int n = int(text.size());
        for (int i = 0; i < n; ++i) {
            if (text[i] != QLatin1Char('[')) {
                lit += text[i];
                continue;
            }
            // Find the matching bracket, stepping over quoted strings.
            int depth = 1, j = i + 1;
            for (; j < n && depth > 0; ++j) {
                if (text[j] == QLatin1Char('\'')) {
                    const int k = int(text.indexOf(QLatin1Char('\''), j + 1));
                    if (k < 0) {
                        j = n;
                        break;
                    }
                    j = k;
                } else if (text[j] == QLatin1Char('['))
                    ++depth;
                else if (text[j] == QLatin1Char(']'))
                    --depth;
            }
            if (depth != 0)
                return setError(QStringLiteral("%1: a [ has no matching ]").arg(place));
            const QString expr = text.mid(i + 1, j - i - 2);
            out.literals << lit;
            lit.clear();
            const Expr e = compile(expr, place);
            if (e.kind == Expr::PageNo || e.kind == Expr::TotalPages)
                out.pageDependent = true;
            out.fields << e;
            i = j - 1;
        }
        out.literals << lit;
        return true;
    }

    static QString placeOf(const ReportObject &o, const char *what = nullptr)
    {
        QString p = QStringLiteral("%1 \"%2\" (line %3)").arg(objectKindName(o.kind), o.name.isEmpty() ? QStringLiteral("?") : o.name).arg(o.line);
        if (what)
            p += QLatin1Char(' ') + QLatin1String(what);
        return p;
    }
    static QString placeOf(const Band &b, const char *what = nullptr)
    {
        QString p = QStringLiteral("band %1%2 (line %3)").arg(bandKindName(b.kind), b.name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(b.name)).arg(b.line);
        if (what)
            p += QLatin1Char(' ') + QLatin1String(what);
        return p;
    }

    struct ObjectCode {
        TextParts text;
        Expr value;                  // check box, picture field
        std::vector<std::pair<Expr, Expr>> series;   // x, y per series
        int beforePrint = 0;
    };

    bool compileBand(const Band &b)
    {
        BandCode bc;
        if (!b.condition.isEmpty())
            bc.condition = compile(b.condition, placeOf(b, "condition"));
        if (!b.beforePrint.isEmpty())
            bc.beforePrint = host_.addCall(b.beforePrint, placeOf(b, "beforePrint"));
        bands_.insert(&b, bc);
        for (const ReportObject &o : b.objects) {
            ObjectCode oc;
            if (o.kind == ObjectKind::Text && !parseText(o.text, placeOf(o), oc.text))
                return false;
            if (o.kind == ObjectKind::CheckBox)
                oc.value = compile(o.expression, placeOf(o, "expression"));
            if (o.kind == ObjectKind::Picture && !o.field.isEmpty()) {
                oc.value = compile(o.field, placeOf(o, "field"));
                if (oc.value.kind != Expr::Field)
                    return setError(QStringLiteral("%1: field must name a data set field such as <Data.\"PHOTO\">").arg(placeOf(o)));
            }
            if (o.kind == ObjectKind::Chart)
                for (const Series &s : o.series)
                    oc.series.push_back({compile(s.x, placeOf(o, "series x")), compile(s.y, placeOf(o, "series y"))});
            if (!o.beforePrint.isEmpty())
                oc.beforePrint = host_.addCall(o.beforePrint, placeOf(o, "beforePrint"));
            objects_.insert(&o, std::move(oc));
        }
        for (const auto &c : b.bands)
            if (!compileBand(*c))
                return false;
        return true;
    }

    bool compileAll()
    {
        for (size_t i = 0; i < t_.datasets.size(); ++i) {
            const DataSetDef &d = t_.datasets[i];
            std::vector<std::pair<QString, Expr>> params;
            for (const QString &name : parameterNames(d.sql)) {
                QString source;
                for (const DataSetParam &p : d.params)
                    if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                        source = p.expression;
                if (source.isEmpty()) {
                    if (variableIndex(name) < 0)
                        return setError(QStringLiteral("data set \"%1\" (line %2): parameter :%3 is neither a <param> nor a variable")
                                            .arg(d.name).arg(d.line).arg(name));
                    source = QLatin1Char('<') + name + QLatin1Char('>');
                }
                params.push_back({name, compile(source, QStringLiteral("data set \"%1\" (line %2) parameter %3").arg(d.name).arg(d.line).arg(name))});
            }
            params_.push_back(std::move(params));
        }
        for (const auto &b : t_.bands)
            if (!compileBand(*b))
                return false;
        return error_.isEmpty();
    }

    bool startScript()
    {
        registerScriptFunctions();
        QString why;
        const QString script = translate(t_.script);
        static const QRegularExpression effects(QStringLiteral("\\b(SetVisible|SetText|SetVariable)\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        scriptIsPure_ = !script.contains(effects) && !t_.onStart.contains(effects) && !host_.itemsMatch(effects);
        if (!host_.start(script, t_.scriptLine, t_.onStart, &why))
            return setError(why);
        return true;
    }

    void registerScriptFunctions()
    {
        host_.registerFunction("function __F(slot: Integer): Variant", [this](const std::string &, std::vector<Value> &a) {
            return fieldValue(a[0].toInt());
        });
        host_.registerFunction("function __V(index: Integer): Variant", [this](const std::string &, std::vector<Value> &a) {
            const int i = a[0].toInt();
            return i >= 0 && i < int(varValues_.size()) ? varValues_[size_t(i)] : Value::null();
        });
        host_.registerFunction("function __Line: Integer", [this](const std::string &, std::vector<Value> &) {
            return Value(int32_t(line_));
        });
        host_.registerFunction("procedure SetVisible(Name: String; Visible: Boolean)",
                               [this](const std::string &, std::vector<Value> &a) {
                                   overrides_[QString::fromStdString(a[0].toString()).toUpper()].visible = a[1].toBool() ? 1 : 0;
                                   return Value();
                               });
        host_.registerFunction("procedure SetText(Name: String; Text: String)",
                               [this](const std::string &, std::vector<Value> &a) {
                                   Override &o = overrides_[QString::fromStdString(a[0].toString()).toUpper()];
                                   o.text = QString::fromStdString(a[1].toString());
                                   o.hasText = true;
                                   return Value();
                               });
        host_.registerFunction("procedure SetVariable(Name: String; Value: Variant)",
                               [this](const std::string &, std::vector<Value> &a) {
                                   const int i = variableIndex(QString::fromStdString(a[0].toString()));
                                   if (i < 0)
                                       throw vnscript::ScriptError("unknown report variable '" + a[0].toString() + "'");
                                   varValues_[size_t(i)] = a[1];
                                   return Value();
                               });
    }

    // Thrown through the script as a script error when a field cannot be read.
    Value fieldValue(int slot)
    {
        if (slot < 0 || slot >= int(slots_.size()))
            throw vnscript::ScriptError("bad field reference");
        Slot &s = slots_[size_t(slot)];
        DsState &d = ds_[size_t(s.ds)];
        if (!d.table) {
            // A data set that no band walks gives its first row.
            QString why;
            if (!openDataset(s.ds, &why))
                throw vnscript::ScriptError(why.toStdString());
            d.row = d.table->rows.isEmpty() ? -1 : 0;
        }
        if (s.table != d.table.get()) {
            s.table = d.table.get();
            s.column = d.table->column(s.field);
        }
        if (s.column < 0)
            throw vnscript::ScriptError(QStringLiteral("data set \"%1\" has no field \"%2\"").arg(d.def->name, s.field).toStdString());
        if (d.row < 0 || d.row >= d.table->rows.size())
            return Value::null();
        return toValue(d.table->rows[d.row][s.column]);
    }

    bool eval(const Expr &e, Value &out)
    {
        switch (e.kind) {
        case Expr::None:
            out = Value();
            return true;
        case Expr::Field:
            try {
                out = fieldValue(e.n);
            } catch (const std::exception &ex) {
                return setError(QString::fromStdString(ex.what()));
            }
            return true;
        case Expr::Var:
            out = varValues_[size_t(e.n)];
            return true;
        case Expr::Line:
            out = Value(int32_t(line_));
            return true;
        case Expr::PageNo:
        case Expr::TotalPages:
            out = Value();
            return true;
        case Expr::Script: {
            const auto ready = pre_.find(e.n);
            if (ready != pre_.end()) {
                out = ready.value();
                return true;
            }
            if (preFailed_ && e.n == preFailed_)
                return setError(preError_);
            QString why;
            if (!host_.evaluate(e.n, out, &why))
                return setError(why);
            return true;
        }
        }
        return true;
    }

    bool openDataset(int i, QString *why)
    {
        DsState &d = ds_[size_t(i)];
        QMap<QString, QVariant> values;
        for (const auto &p : params_[size_t(i)]) {
            Value v;
            if (!eval(p.second, v)) {
                *why = error_;
                return false;
            }
            values.insert(p.first, v.isNull() || v.isEmpty() ? QVariant() : QVariant(QString::fromStdString(v.toString())));
        }
        QString sql, err;
        if (!bindParameters(d.def->sql, values, &sql, &err)) {
            *why = QStringLiteral("data set \"%1\" (line %2): %3").arg(d.def->name).arg(d.def->line).arg(err);
            return false;
        }
        auto cached = queryCache_.find(sql);
        if (cached != queryCache_.end()) {
            d.table = cached.value();
            return true;
        }
        auto table = std::make_shared<DataTable>();
        if (!data_) {
            *why = QStringLiteral("data set \"%1\" (line %2): the report has no database").arg(d.def->name).arg(d.def->line);
            return false;
        }
        if (!data_->query(sql, *table, &err)) {
            *why = QStringLiteral("data set \"%1\" (line %2): the query failed: %3").arg(d.def->name).arg(d.def->line).arg(err);
            return false;
        }
        d.table = table;
        queryCache_.insert(sql, table);
        return true;
    }

    // ---------------------------------------------------------- bands

    struct Override {
        int visible = -1;
        bool hasText = false;
        QString text;
    };
    // A data row's text script fields, evaluated with the band's other rows.
    struct RowValues {
        std::vector<Value> values;   // the row's text script fields, in textScriptFields order
        size_t count = 0;            // how many were evaluated; fewer on a failure ...
        QString error;               // ... with its message
    };

    // The script fields of the band's text objects that are shown, in the
    // order the band evaluates them.
    std::vector<int> textScriptFields(const Band &b)
    {
        std::vector<int> ids;
        for (const ReportObject &o : b.objects) {
            const Override ov = o.name.isEmpty() || overrides_.isEmpty() ? Override() : overrides_.value(o.name.toUpper());
            if (o.kind != ObjectKind::Text || ov.hasText || ov.visible == 0 || (ov.visible < 0 && !o.visible))
                continue;
            for (const Expr &e : objects_[&o].text.fields)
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
    bool rowsInOneTurn(const Band &b) const
    {
        if (!scriptIsPure_ || !b.visible || !b.beforePrint.isEmpty())
            return false;
        for (const auto &c : b.bands)
            if (c->kind != BandKind::DataHeader && c->kind != BandKind::DataFooter)
                return false;
        for (const ReportObject &o : b.objects) {
            if (!o.beforePrint.isEmpty() || o.kind == ObjectKind::Chart)
                return false;
            if (o.kind == ObjectKind::CheckBox && objects_.value(&o).value.kind == Expr::Script)
                return false;
        }
        return true;
    }

    // Evaluates the text fields of rows [0, rows) of data set `di` for band
    // `b` in one turn, keeping each row's values (up to a failure).
    void evaluateRows(const Band &b, int di, int rows, std::vector<RowValues> &out)
    {
        out.clear();
        const std::vector<int> ids = textScriptFields(b);
        if (ids.empty())
            return;
        const size_t k = ids.size();
        std::vector<int> all;
        all.reserve(k * size_t(rows));
        for (int r = 0; r < rows; ++r)
            all.insert(all.end(), ids.begin(), ids.end());
        const std::function<void(size_t)> before = [&](size_t i) {
            if (i % k == 0) {
                ds_[size_t(di)].row = int(i / k);
                line_ = int(i / k) + 1;
            }
        };
        std::vector<Value> values;
        QString why;
        size_t done = 0;
        host_.evaluateBatch(all, values, &why, before, &done);
        out.resize(size_t(rows));
        for (size_t r = 0; r < size_t(rows); ++r) {
            RowValues &rv = out[r];
            const size_t first = r * k;
            rv.count = done <= first ? 0 : std::min(k, done - first);
            rv.values.assign(std::make_move_iterator(values.begin() + qsizetype(first)),
                             std::make_move_iterator(values.begin() + qsizetype(first + rv.count)));
            if (rv.count < k)
                rv.error = why;
        }
    }

    bool renderBand(const Band &b, Block &out, int keepGroup)
    {
        const BandCode &bc = bands_[&b];
        overrides_.clear();
        if (bc.beforePrint) {
            Value ignored;
            if (!eval({Expr::Script, bc.beforePrint}, ignored))
                return false;
        }
        out = Block();
        out.keepGroup = keepGroup;
        out.startNewPage = b.startNewPage;
        if (!b.visible || (!b.name.isEmpty() && overrides_.value(b.name.toUpper()).visible == 0)) {
            out.height = -1;  // hidden
            return true;
        }
        // The band's text fields go to the script in one turn, unless an
        // object handler could change what a later field reads.
        pre_.clear();
        preFailed_ = 0;
        bool handlers = false;
        for (const ReportObject &o : b.objects)
            handlers = handlers || !o.beforePrint.isEmpty();
        if (!handlers) {
            const std::vector<int> ids = textScriptFields(b);
            if (rowValues_) {
                // Evaluated already with the data band's other rows.
                const RowValues &rv = *rowValues_;
                for (size_t i = 0; i < ids.size() && i < rv.count; ++i)
                    pre_.insert(ids[i], rv.values[i]);
                if (rv.count < ids.size()) {
                    // The field that failed: at once for a turn of several
                    // fields, else when the field is reached.
                    if (ids.size() > 1)
                        return setError(rv.error);
                    preFailed_ = ids[rv.count];
                    preError_ = rv.error;
                }
            } else if (ids.size() > 1) {
                std::vector<Value> values;
                QString why;
                if (!host_.evaluateBatch(ids, values, &why))
                    return setError(why);
                for (size_t i = 0; i < ids.size(); ++i)
                    pre_.insert(ids[i], values[i]);
            }
        }
        struct Placed { double top, bottom, grow; };
        QList<Placed> grown;
        double contentBottom = 0;
        for (const ReportObject &o : b.objects) {
            ObjectCode &oc = objects_[&o];
            if (oc.beforePrint) {
                Value ignored;
                if (!eval({Expr::Script, oc.beforePrint}, ignored))
                    return false;
            }
            const Override ov = o.name.isEmpty() || overrides_.isEmpty() ? Override() : overrides_.value(o.name.toUpper());
            if (ov.visible == 0 || (ov.visible < 0 && !o.visible))
                continue;
            PreparedItem it;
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
                if (ov.hasText) {
                    text = ov.text;
                } else {
                    const TextParts &tp = oc.text;
                    text = tp.literals[0];
                    for (int i = 0; i < tp.fields.size(); ++i) {
                        const Expr &e = tp.fields[i];
                        if (e.kind == Expr::PageNo)
                            text += kPageMark;
                        else if (e.kind == Expr::TotalPages)
                            text += kTotalMark;
                        else {
                            Value v;
                            if (!eval(e, v))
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
                if ((o.canGrow && tb.height > h) || (o.canShrink && tb.height < h))
                    h = tb.height;
                growth = h - o.height;
                it.rect.setHeight(h);
                // Vertical alignment inside the box.
                const double spare = h - tb.height;
                if (spare > 0 && o.valign != QLatin1String("top"))
                    for (TextLine &l : it.lines)
                        l.origin.ry() += o.valign == QLatin1String("center") ? spare / 2 : spare;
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
                if (!eval(oc.value, v))
                    return false;
                try {
                    it.checked = !v.isNull() && !v.isEmpty() && v.toBool();
                } catch (const std::exception &) {
                    return setError(QStringLiteral("%1: the expression is not true or false").arg(placeOf(o)));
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
            for (const Placed &g : grown)
                if (o.y >= g.bottom - 0.01)
                    shift = std::max(shift, g.grow);
            if (o.kind == ObjectKind::Line)
                it.rect = QRectF(QPointF(t_.page.left + o.x, o.y + shift), QPointF(t_.page.left + o.x + o.width, o.y + o.height + shift));
            else
                it.rect.translate(0, shift);
            contentBottom = std::max(contentBottom, std::max(it.rect.top(), it.rect.bottom()));
            out.items << std::move(it);
        }
        pre_.clear();
        double h = b.height;
        if ((b.canGrow && contentBottom > h) || (b.canShrink && contentBottom < h))
            h = contentBottom;
        out.height = h;
        return true;
    }

    bool loadPicture(const ReportObject &o, ObjectCode &oc, QImage &image)
    {
        if (!o.file.isEmpty()) {
            const QString path = o.file.startsWith(QLatin1Char(':')) || QDir::isAbsolutePath(o.file) || t_.baseDir.isEmpty()
                                     ? o.file : QDir(t_.baseDir).filePath(o.file);
            QImageReader r(path);
            if (!r.read(&image))
                return setError(QStringLiteral("%1: \"%2\" is not a readable image: %3").arg(placeOf(o), path, r.errorString()));
            return true;
        }
        if (oc.value.kind == Expr::None)
            return true;
        const Slot &s = slots_[size_t(oc.value.n)];
        try {
            fieldValue(oc.value.n);  // opens the data set and resolves the column
        } catch (const std::exception &e) {
            return setError(QStringLiteral("%1: %2").arg(placeOf(o), QString::fromStdString(e.what())));
        }
        const DsState &d = ds_[size_t(s.ds)];
        if (d.row < 0 || d.row >= d.table->rows.size())
            return true;
        const QByteArray bytes = d.table->rows[d.row][s.column].toByteArray();
        if (bytes.isEmpty())
            return true;
        if (!bytes.startsWith("\xFF\xD8"))
            return setError(QStringLiteral("%1: the picture in %2.%3 is not a JPEG").arg(placeOf(o), d.def->name, s.field));
        QBuffer buf;
        buf.setData(bytes);
        QImageReader r(&buf, "jpeg");
        if (!r.read(&image))
            return setError(QStringLiteral("%1: the JPEG in %2.%3 cannot be read: %4").arg(placeOf(o), d.def->name, s.field, r.errorString()));
        return true;
    }

    bool buildChart(const ReportObject &o, ObjectCode &oc, PreparedItem &it)
    {
        it.chartType = o.chartType;
        it.title = o.title;
        it.legend = o.legend;
        it.grid = o.grid;
        for (size_t s = 0; s < o.series.size(); ++s)
            it.series.append({o.series[s].label, o.series[s].color, {}});
        if (o.dataset.isEmpty())
            return true;   // not bound yet: the frame with no points
        const int di = datasetIndex(o.dataset);
        QString why;
        if (!openDataset(di, &why))
            return setError(QStringLiteral("%1: %2").arg(placeOf(o), why));
        DsState &d = ds_[size_t(di)];
        const int saved = d.row;
        bool numeric = true;
        for (int r = 0; r < d.table->rows.size(); ++r) {
            d.row = r;
            for (size_t s = 0; s < o.series.size(); ++s) {
                Value x, y;
                if (!eval(oc.series[s].first, x) || !eval(oc.series[s].second, y)) {
                    d.row = saved;
                    return false;
                }
                if (s == 0) {
                    const QString xs = x.isEmpty() ? QString::number(r + 1) : QString::fromStdString(x.toString());
                    it.categories << xs;
                    bool ok = false;
                    const double xv = x.isNumeric() ? x.toDouble() : xs.trimmed().toDouble(&ok);
                    if (x.isNumeric())
                        ok = true;
                    numeric = numeric && ok;
                    it.xValues << xv;
                }
                bool ok = y.isNumeric();
                double yv = ok ? y.toDouble() : QString::fromStdString(y.toString()).trimmed().toDouble(&ok);
                it.series[int(s)].y << (ok ? yv : std::nan(""));
            }
        }
        if (!numeric)
            it.xValues.clear();
        d.row = saved;
        return true;
    }

    void push(Block &&b)
    {
        if (b.height >= 0)
            blocks_.push_back(std::move(b));
    }

    // A band with its nested bands: data bands walk their rows.
    bool processBand(const Band &b, int keepGroup)
    {
        const bool isData = b.kind == BandKind::MasterData || b.kind == BandKind::DetailData;
        if (!isData) {
            Block blk;
            if (!renderBand(b, blk, keepGroup))
                return false;
            push(std::move(blk));
            for (const auto &c : b.bands)
                if (c->kind == BandKind::Child && !processBand(*c, keepGroup))
                    return false;
            return true;
        }
        const int di = b.dataset.isEmpty() ? -1 : datasetIndex(b.dataset);
        int rows = 1;
        if (di >= 0) {
            QString why;
            if (!openDataset(di, &why))
                return setError(QStringLiteral("%1: %2").arg(placeOf(b), why));
            rows = int(ds_[size_t(di)].table->rows.size());
        }
        const int group = b.keepTogether && keepGroup == 0 ? ++keepCounter_ : keepGroup;
        std::vector<const Band *> headers, footers, groupHeaders, groupFooters, children, details;
        for (const auto &c : b.bands) {
            switch (c->kind) {
            case BandKind::DataHeader: headers.push_back(c.get()); break;
            case BandKind::DataFooter: footers.push_back(c.get()); break;
            case BandKind::GroupHeader: groupHeaders.push_back(c.get()); break;
            case BandKind::GroupFooter: groupFooters.push_back(c.get()); break;
            case BandKind::Child: children.push_back(c.get()); break;
            case BandKind::DetailData: case BandKind::MasterData: details.push_back(c.get()); break;
            default:
                return setError(QStringLiteral("%1: a %2 band cannot be nested in a data band").arg(placeOf(*c), bandKindName(c->kind)));
            }
        }
        for (const Band *h : headers)
            if (rows > 0 || h->printIfEmpty) {
                if (!processBand(*h, group))
                    return false;
            }
        const int savedLine = line_;
        const int savedRow = di >= 0 ? ds_[size_t(di)].row : -1;
        std::vector<RowValues> rowValues;
        if (di >= 0 && rows > 1 && groupHeaders.empty() && rowsInOneTurn(b)) {
            evaluateRows(b, di, rows, rowValues);
            // The rows evaluated after a failure are never reached.
        }
        QList<QString> groupValues;
        for (size_t g = 0; g < groupHeaders.size(); ++g)
            groupValues << QString();
        int groupKeep = 0;
        for (int r = 0; r < rows; ++r) {
            if (di >= 0)
                ds_[size_t(di)].row = r;
            line_ = r + 1;
            // Groups: from the outermost header that changed, close the old
            // groups (footers innermost first) and open the new ones.
            int changed = -1;
            QList<QString> now;
            for (size_t g = 0; g < groupHeaders.size(); ++g) {
                Value v;
                if (!eval(bands_[groupHeaders[g]].condition, v))
                    return false;
                now << QString::fromStdString(v.toString());
                if (changed < 0 && (r == 0 || now.last() != groupValues[int(g)]))
                    changed = int(g);
            }
            if (changed >= 0) {
                if (r > 0) {
                    if (di >= 0)
                        ds_[size_t(di)].row = r - 1;
                    for (int g = int(groupFooters.size()) - 1; g >= changed; --g)
                        if (!processBand(*groupFooters[size_t(g)], groupKeep))
                            return false;
                    if (di >= 0)
                        ds_[size_t(di)].row = r;
                }
                for (size_t g = size_t(changed); g < groupHeaders.size(); ++g) {
                    groupKeep = group ? group : (groupHeaders[g]->keepTogether ? ++keepCounter_ : 0);
                    if (!processBand(*groupHeaders[g], groupKeep))
                        return false;
                }
                groupValues = now;
            }
            const int rowKeep = group ? group : groupKeep;
            Block blk;
            rowValues_ = rowValues.empty() ? nullptr : &rowValues[size_t(r)];
            const bool rendered = renderBand(b, blk, rowKeep);
            rowValues_ = nullptr;
            if (!rendered)
                return false;
            // Keep-together on a band without a group holds one row with its details.
            int inner = rowKeep;
            if (!group && !groupKeep && b.keepTogether)
                inner = blk.keepGroup = ++keepCounter_;
            push(std::move(blk));
            for (const Band *c : children)
                if (!processBand(*c, inner))
                    return false;
            for (const Band *d : details)
                if (!processBand(*d, inner))
                    return false;
            line_ = r + 1;
            if (di >= 0)
                ds_[size_t(di)].row = r;
        }
        if (rows > 0 && !groupFooters.empty()) {
            for (int g = int(groupFooters.size()) - 1; g >= 0; --g)
                if (!processBand(*groupFooters[size_t(g)], groupKeep))
                    return false;
        }
        for (const Band *f : footers)
            if (rows > 0 || f->printIfEmpty) {
                if (!processBand(*f, group))
                    return false;
            }
        line_ = savedLine;
        if (di >= 0) {
            // A detail data set is read anew for the next master row.
            if (!t_.datasets[size_t(di)].master.isEmpty())
                ds_[size_t(di)].table.reset();
            ds_[size_t(di)].row = savedRow;
        }
        return true;
    }

    // ---------------------------------------------------------- pages

    // Puts the items of `b` on `page`, `top` mm from the page's top. A
    // block placed once (`consume`) gives its items away.
    void place(PreparedPage &page, Block &b, double top, int pageNo, int total, bool consume)
    {
        for (int i = 0; i < b.items.size(); ++i) {
            PreparedItem it = consume ? std::move(b.items[i]) : b.items[i];
            it.rect.translate(0, top);
            const auto pt_ = b.pageTexts.find(i);
            if (pt_ != b.pageTexts.end()) {
                const PageText &pt = pt_.value();
                QString s = pt.text;
                s.replace(kPageMark, QString::number(pageNo)).replace(kTotalMark, QString::number(total));
                it.lines = layoutText(s, pt.font, pt.width, pt.align, pt.wrap).lines;
            }
            page.items << std::move(it);
        }
        if (consume)
            b.items.clear();
    }

    void paginate(PreparedReport &r)
    {
        const QSizeF size = t_.page.pageSize();
        const double top = t_.page.top, bottom = size.height() - t_.page.bottom;
        const bool hasHeader = headerBand_ && pageHeader_.height >= 0;
        const bool hasFooter = footerBand_ && pageFooter_.height >= 0;
        struct Pos { int block; int page; double y; };
        QList<Pos> positions;
        int page = 0;
        double y = 0, limit = 0;
        auto startPage = [&] {
            ++page;
            y = top + (hasHeader && (page > 1 || headerBand_->printOnFirstPage) ? pageHeader_.height : 0);
            limit = bottom - (hasFooter && (page > 1 || footerBand_->printOnFirstPage) ? pageFooter_.height : 0);
        };
        startPage();
        bool empty = true;
        for (int i = 0; i < int(blocks_.size()); ++i) {
            const Block &b = blocks_[size_t(i)];
            if (b.startNewPage && !empty) {
                startPage();
                empty = true;
            }
            double need = b.height;
            // The first band of a keep-together group brings the whole group.
            if (b.keepGroup && (i == 0 || blocks_[size_t(i - 1)].keepGroup != b.keepGroup)) {
                need = 0;
                for (int j = i; j < int(blocks_.size()) && blocks_[size_t(j)].keepGroup == b.keepGroup; ++j)
                    need += blocks_[size_t(j)].height;
            }
            if (!empty && y + need > limit + 1e-6 && (need <= limit - (top + (hasHeader ? pageHeader_.height : 0)) || y + b.height > limit + 1e-6)) {
                startPage();
                empty = true;
            }
            positions << Pos{i, page, y};
            y += b.height;
            empty = false;
        }
        const int total = page;
        // Room for each page's items, so that the lists do not grow item by item.
        std::vector<qsizetype> counts(size_t(total), 0);
        for (const Pos &pos : positions)
            counts[size_t(pos.page - 1)] += blocks_[size_t(pos.block)].items.size();
        for (int p = 1; p <= total; ++p) {
            PreparedPage pg;
            pg.size = size;
            pg.items.reserve(counts[size_t(p - 1)] + pageHeader_.items.size() + pageFooter_.items.size());
            if (hasHeader && (p > 1 || headerBand_->printOnFirstPage))
                place(pg, pageHeader_, top, p, total, false);
            r.pages << std::move(pg);
        }
        for (const Pos &pos : positions)
            place(r.pages[pos.page - 1], blocks_[size_t(pos.block)], pos.y, pos.page, total, true);
        if (hasFooter)
            for (int p = 1; p <= total; ++p)
                if (p > 1 || footerBand_->printOnFirstPage)
                    place(r.pages[p - 1], pageFooter_, bottom - pageFooter_.height, p, total, false);
    }

    struct BandCode {
        Expr condition;
        int beforePrint = 0;
    };
    struct Slot {
        int ds;
        QString field;
        const DataTable *table;
        int column;
    };

    const ReportTemplate &t_;
    ReportData *data_;
    ScriptHost host_;
    QString error_;
    QStringList warnings_;
    std::vector<Value> varValues_;
    std::vector<DsState> ds_;
    std::vector<std::vector<std::pair<QString, Expr>>> params_;
    std::vector<Slot> slots_;
    QHash<QString, int> slotIndex_;
    QHash<const Band *, BandCode> bands_;
    QHash<const ReportObject *, ObjectCode> objects_;
    QHash<QString, std::shared_ptr<DataTable>> queryCache_;
    QHash<QString, Override> overrides_;
    QHash<int, Value> pre_;      // script fields of the band being built, evaluated together
    int preFailed_ = 0;          // the script field whose evaluation failed (0: none) ...
    QString preError_;           // ... and why
    const RowValues *rowValues_ = nullptr;   // of the data row being built, when evaluated with the others
    bool scriptIsPure_ = false;  // no script text can call SetVisible, SetText or SetVariable
    std::vector<Block> blocks_;
    Block pageHeader_, pageFooter_;
    const Band *headerBand_ = nullptr, *footerBand_ = nullptr;
    int keepCounter_ = 0;
    int line_ = 0;
};

} // namespace

bool prepareReport(const ReportTemplate &t, const ReportVariables &variables, ReportData *data,
                   PreparedReport &out, QString *error)
{
    Builder b(t, variables, data);
    return b.run(out, error);
}

bool checkScript(const ReportTemplate &t, int *line, int *column, QString *message)
{
    Builder b(t, {}, nullptr);
    return b.checkScript(line, column, message);
}

} // namespace vn::report
