/*
 * Supplies the SQL for the measurement columns and the proxy that formats them. The proxy reads
 * raw values from the source model at fixed offsets from its first measurement column, then
 * changes only the display text of two columns and the row background; everything else passes
 * through.
 */
#include "windows/measurement_grid.h"

#include "measurement/decision_rule.h"

namespace vn::process {

namespace m = vn::measurement;

namespace {
// Offsets from the first measurement column; they must match the order of
// measurementSelectItems().
enum Offset { kMeasured = 0, kExpanded = 1, kConformity = 2, kCoverage = 3, kId = 4 };
} // namespace

QString measurementSelectItems()
{
    return QStringLiteral("M.MEASURED, M.EXPANDED_UNCERTAINTY, M.CONFORMITY, M.COVERAGE_FACTOR, M.ID AS MEASUREMENT_ID");
}

// A left join keeps result lines that have no measurement; their five columns are NULL.
QString measurementJoin()
{
    return QStringLiteral(" LEFT JOIN MEASUREMENT M ON M.CALIBRATION_DATA_ID = D.ID");
}

// An unknown code makes the conversion throw; this is caught and shown as no text.
QString statementTextOfCode(const QString &code)
{
    try {
        return QString::fromLatin1(m::statementText(m::statementFromCode(code.trimmed().toStdString())));
    } catch (const m::MeasurementError &) {
        return QString();
    }
}

QColor statementColour(const QString &code)
{
    const QString c = code.trimmed();
    if (c == QLatin1String("pass"))
        return QColor(0xd4, 0xf4, 0xd4);
    if (c == QLatin1String("conditionalPass"))
        return QColor(0xee, 0xf6, 0xc0);
    if (c == QLatin1String("conditionalFail"))
        return QColor(0xfc, 0xe0, 0xb8);
    if (c == QLatin1String("fail"))
        return QColor(0xf8, 0xc8, 0xc8);
    return QColor();
}

QString expandedWithK(double expanded, double k)
{
    return QString::number(expanded, 'g', 2) + QStringLiteral(" (k = ") + QString::number(k, 'f', 2)
           + QLatin1Char(')');
}

// Reads the source model rather than this proxy, so callers get the stored code and plain numbers,
// not the formatted text.
QVariant MeasurementGridProxy::sourceValue(int row, int offset) const
{
    return sourceModel() ? sourceModel()->index(row, first_ + offset).data(Qt::DisplayRole) : QVariant();
}

int MeasurementGridProxy::measurementId(int row) const
{
    if (first_ < 0)
        return -1;
    const QVariant id = sourceValue(row, kId);
    return id.isNull() ? -1 : id.toInt();
}

QVariant MeasurementGridProxy::data(const QModelIndex &index, int role) const
{
    if (first_ < 0 || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    const int row = index.row();
    // The column is not looked at, so the whole row takes the colour of its statement.
    if (role == Qt::BackgroundRole) {
        const QColor colour = statementColour(sourceValue(row, kConformity).toString());
        return colour.isValid() ? QVariant(colour) : QIdentityProxyModel::data(index, role);
    }
    if (role != Qt::DisplayRole)
        return QIdentityProxyModel::data(index, role);
    // U and k are joined into one text here, which is why k can be hidden.
    if (index.column() == first_ + kExpanded) {
        const QVariant u = sourceValue(row, kExpanded);
        return u.isNull() ? QVariant() : QVariant(expandedWithK(u.toDouble(), sourceValue(row, kCoverage).toDouble()));
    }
    if (index.column() == first_ + kConformity) {
        const QVariant c = sourceValue(row, kConformity);
        return c.isNull() ? QVariant() : QVariant(statementTextOfCode(c.toString()));
    }
    return QIdentityProxyModel::data(index, role);
}

} // namespace vn::process
