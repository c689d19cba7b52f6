#pragma once
// Small things the designer's widgets share.
#include <QString>

namespace vn::report::design {

// Drag and drop of a data field from the data tree onto a band. The payload
// is the UTF-8 text the new text object gets, e.g. [<Data."FIELD1">].
inline constexpr char kFieldMimeType[] = "application/x-vantrel-report-field";

// The text a text object gets for a field of a data set, a report variable
// or a system value.
inline QString fieldText(const QString &dataset, const QString &field)
{
    return QStringLiteral("[<%1.\"%2\">]").arg(dataset, field);
}
inline QString variableText(const QString &name) { return QStringLiteral("[<%1>]").arg(name); }
inline QString systemValueText(const QString &name) { return QStringLiteral("[%1]").arg(name); }

} // namespace vn::report::design
