// The designer's questions to the database and to the script engine. Data
// sets run through the same parameter binding as the report engine, and the
// script is checked by the engine's own compile step, so what the designer
// says is what the report will do.
#include "design_data.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace vn::report::design {

namespace {

// Returns true when the caller has to stop, with the reason already in error, which must not be
// null.
bool noDatabase(ReportData *data, QString *error)
{
    if (data)
        return false;
    *error = QStringLiteral("no database is connected");
    return true;
}

// The value a parameter gets in a test run: a value of the same name, or
// the value its <param> expression names (<Name> or Name), or a number or
// quoted text written as the expression; otherwise NULL.
QVariant testValue(const QString &param, const DataSetDef &ds, const ReportVariables &values)
{
    // Walks all entries because names are compared without regard to case; the first match in the
    // map's order wins.
    auto lookup = [&values](const QString &name, QVariant *out) {
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                *out = it.value();
                return true;
            }
        return false;
    };
    QVariant v;
    // The first definition with the parameter's name decides, as every path after the name check
    // returns. The parameter's own name is looked up among the values only when the data set does
    // not define it.
    for (const DataSetParam &p : ds.params) {
        if (p.name.compare(param, Qt::CaseInsensitive) != 0)
            continue;
        // Each angle bracket is optional, so <EqUnitID> and EqUnitID both capture EqUnitID.
        static const QRegularExpression name(QStringLiteral("^<?\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*>?$"));
        // Inside the quotes a quote must be doubled: 'it''s' matches and yields it's, while 'it's'
        // does not match.
        static const QRegularExpression quoted(QStringLiteral("^'((?:[^']|'')*)'$"));
        const QString e = p.expression.trimmed();
        const QRegularExpressionMatch m = name.match(e);
        if (m.hasMatch() && lookup(m.captured(1), &v))
            return v;
        // A name without a value also falls through to here; if it is neither a number nor quoted
        // text, it ends as NULL.
        bool isNumber = false;
        const double d = e.toDouble(&isNumber);
        if (isNumber)
            return d;
        const QRegularExpressionMatch q = quoted.match(e);
        if (q.hasMatch())
            return q.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
        return QVariant();
    }
    return lookup(param, &v) ? v : QVariant();
}

// The query runs only if binding succeeds; either step's failure returns false and leaves its
// message to the function that failed.
bool runBound(ReportData *data, const DataSetDef &ds, const QMap<QString, QVariant> &values, DataTable *out,
              QString *error)
{
    QString sql;
    if (!bindParameters(ds.sql, values, &sql, error))
        return false;
    return data->query(sql, *out, error);
}

// Dates and date-times are both cut to the ISO day, dropping any time of day; other types, such as
// dates delivered as text, pass through as they are.
QString dateText(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date().toString(Qt::ISODate);
    return v.toString();
}

} // namespace

QStringList programVariableNames()
{
    return {QStringLiteral("CalHistoryID"), QStringLiteral("EqUnitID"), QStringLiteral("CalID"),
            QStringLiteral("DBPath")};
}

QStringList systemValueNames()
{
    return {QStringLiteral("Page"), QStringLiteral("TotalPages"), QStringLiteral("Date")};
}

// The list is cleared first, so it is empty after a failure. On success it runs from the newest
// calibration to the oldest, undated ones last, with the higher ID first among equal dates.
bool listHistories(ReportData *data, QList<HistoryChoice> *out, QString *error)
{
    out->clear();
    if (noDatabase(data, error))
        return false;
    // The left joins keep a history whose unit, equipment or calibration row is missing; its names
    // come back as NULL and are left out of the caption.
    DataTable t;
    if (!data->query(QStringLiteral(
                         "SELECT H.ID, H.EQUIPMENT_UNIT_ID, H.CALIBRATION_ID, H.CALIBRATION_DATE, "
                         "E.NAME AS EQUIPMENT_NAME, U.SERIAL_NO, C.NAME AS CALIBRATION_NAME "
                         "FROM CALIBRATION_HISTORY H "
                         "LEFT JOIN EQUIPMENT_UNIT U ON U.ID = H.EQUIPMENT_UNIT_ID "
                         "LEFT JOIN EQUIPMENT E ON E.ID = U.EQUIPMENT_ID "
                         "LEFT JOIN CALIBRATION C ON C.ID = H.CALIBRATION_ID "
                         "ORDER BY H.CALIBRATION_DATE DESC NULLS LAST, H.ID DESC"),
                     t, error))
        return false;
    // Two joined tables have a column called NAME, so the lookups depend on the aliases in the
    // query. Rename them in both places together.
    const int id = t.column(QStringLiteral("ID")), unit = t.column(QStringLiteral("EQUIPMENT_UNIT_ID")),
              cal = t.column(QStringLiteral("CALIBRATION_ID")), date = t.column(QStringLiteral("CALIBRATION_DATE")),
              eq = t.column(QStringLiteral("EQUIPMENT_NAME")), serial = t.column(QStringLiteral("SERIAL_NO")),
              calName = t.column(QStringLiteral("CALIBRATION_NAME"));
    for (const QVariantList &r : t.rows) {
        HistoryChoice h;
        h.historyId = r[id].toInt();
        // A NULL would turn into 0 through toInt, so -1 marks a missing link distinctly.
        h.unitId = r[unit].isNull() ? -1 : r[unit].toInt();
        h.calibrationId = r[cal].isNull() ? -1 : r[cal].toInt();
        QStringList parts{QString::number(h.historyId)};
        if (!r[date].isNull())
            parts << dateText(r[date]);
        QString equipment = r[eq].toString();
        if (!r[serial].toString().isEmpty())
            equipment += QStringLiteral(" #") + r[serial].toString();
        // Trimming matters when only the serial number is known: " #A7" becomes "#A7". With
        // neither name nor number the part is skipped, which avoids an empty section between two
        // dashes.
        if (!equipment.trimmed().isEmpty())
            parts << equipment.trimmed();
        if (!r[calName].toString().isEmpty())
            parts << r[calName].toString();
        h.caption = parts.join(QStringLiteral(" \u2014 "));
        out->append(h);
    }
    return true;
}

// Finds the column names by running the query with every parameter bound to NULL and dropping the
// rows. The SQL therefore has to be valid with NULLs, and the field list stays empty on failure.
bool datasetFields(ReportData *data, const DataSetDef &ds, QStringList *fields, QString *error)
{
    fields->clear();
    if (noDatabase(data, error))
        return false;
    QMap<QString, QVariant> nulls;
    for (const QString &p : parameterNames(ds.sql))
        nulls.insert(p, QVariant());
    DataTable t;
    if (!runBound(data, ds, nulls, &t, error))
        return false;
    *fields = t.columns;
    return true;
}

bool testDataset(ReportData *data, const DataSetDef &ds, const ReportVariables &values, int maxRows, DataTable *out,
                 QString *error)
{
    *out = DataTable();
    if (noDatabase(data, error))
        return false;
    QMap<QString, QVariant> bound;
    for (const QString &p : parameterNames(ds.sql))
        bound.insert(p, testValue(p, ds, values));
    // Results go into a local table first, so a failed query leaves the caller's table empty
    // rather than half filled.
    DataTable t;
    if (!runBound(data, ds, bound, &t, error))
        return false;
    // A negative maxRows means no limit, and 0 keeps the columns without rows. The cut comes after
    // the full query has run, so it limits what is shown, not the work of the database.
    if (maxRows >= 0 && t.rows.size() > maxRows)
        t.rows.resize(maxRows);
    *out = std::move(t);
    return true;
}

// Copies the parts besides the script text that the check needs, so the result does not change
// with later edits to the template.
ScriptContext scriptContext(const ReportTemplate &t)
{
    return {t.variables, t.datasets, t.onStart};
}

// Builds a throwaway template around the given text, so a script can be checked before it is
// stored in the document. Template fields outside the context keep their defaults.
ScriptCheck checkTemplateScript(const QString &script, const ScriptContext &context)
{
    ReportTemplate t;
    t.script = script;
    t.variables = context.variables;
    t.datasets = context.datasets;
    t.onStart = context.onStart;
    ScriptCheck r;
    r.ok = checkScript(t, &r.line, &r.column, &r.message);
    return r;
}

} // namespace vn::report::design
