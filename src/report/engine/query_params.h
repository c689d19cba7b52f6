#pragma once
// The :Name parameters of a data set's SQL. ReportData::query takes finished
// SQL text, so a data set's parameters are bound here as quoted literals;
// the designer uses the same two functions to list a query's parameters and
// to run it with values typed in.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vn::report {

// The value of `sql` with each :Name parameter replaced by `values[Name]`
// as a quoted literal (NULL for a null value); names inside string literals
// and quoted identifiers are left alone. False with *error for a parameter
// that has no value.
bool bindParameters(const QString &sql, const QMap<QString, QVariant> &values, QString *out, QString *error);
// The :Name parameters of `sql`, in order of first use (upper case).
QStringList parameterNames(const QString &sql);

} // namespace vn::report
