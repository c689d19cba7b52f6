#pragma once
// Builds a prepared report from a template, the report variables and the
// data. Two passes: the first runs the data sets and the expressions and
// produces every printed band with its final height; the second places the
// bands on pages (page header and footer on every page, page breaks,
// start-new-page, keep-together) and fills in [Page] and [TotalPages].
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "prepared.h"
#include "template.h"

namespace vn::report {

struct DataTable {
    QStringList columns;          // upper case
    QList<QVariantList> rows;
    int column(const QString &name) const { return int(columns.indexOf(name.toUpper())); }
};

// Where the report's data sets get their rows.
class ReportData {
public:
    virtual ~ReportData() = default;
    // Runs a SELECT; false with *error (the database's text).
    virtual bool query(const QString &sql, DataTable &out, QString *error) = 0;
};

// Report variables set by the program, by name (case-insensitive).
using ReportVariables = QMap<QString, QVariant>;

// Prepares the report. False with *error naming the place (band, object,
// data set, template line) when anything fails; `out` is then untouched, so
// a partial report is never taken for a complete one.
bool prepareReport(const ReportTemplate &t, const ReportVariables &variables, ReportData *data,
                   PreparedReport &out, QString *error);

// The template's script compiled as prepareReport compiles it (the report's
// functions declared, its <DataSet."FIELD"> and <Variable> references
// translated, the start procedure called), never run. False with the
// problem: `line` and `column` 1-based within t.script, line 0 when it is
// not on a line of the script. Columns on a line with references count in
// the translated text.
bool checkScript(const ReportTemplate &t, int *line, int *column, QString *message);

// The value of `sql` with each :Name parameter replaced by `values[Name]`
// as a quoted literal (NULL for a null value); names inside string literals
// and quoted identifiers are left alone. False with *error for a parameter
// that has no value.
bool bindParameters(const QString &sql, const QMap<QString, QVariant> &values, QString *out, QString *error);
// The :Name parameters of `sql`, in order of first use (upper case).
QStringList parameterNames(const QString &sql);

} // namespace vn::report
