#pragma once
// The measurement columns of the Results grid: Measured, U (k) and
// Statement, read with the result lines (LEFT JOIN of MEASUREMENT), each row
// coloured by its statement. The query gives five columns at the end, in
// this order: MEASURED, EXPANDED_UNCERTAINTY, CONFORMITY, COVERAGE_FACTOR,
// MEASUREMENT_ID; the proxy shows U with its k in the second and the
// statement's text in the third; the last two are for it and are hidden.
#include <QColor>
#include <QIdentityProxyModel>
#include <QString>

namespace vn::process {

// The SQL select items and the join that bring the five columns to a
// query over CALIBRATION_DATA aliased D.
QString measurementSelectItems();
QString measurementJoin();
// The colour of a row with this stored statement (pass, conditionalPass,
// ...); invalid for none.
QColor statementColour(const QString &code);
// The certificate text of a stored statement; empty for none or unknown.
QString statementTextOfCode(const QString &code);
// "0.23 (k = 2.28)".
QString expandedWithK(double expanded, double k);

class MeasurementGridProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit MeasurementGridProxy(QObject *parent = nullptr) : QIdentityProxyModel(parent) {}
    // The source column of MEASURED; -1: the query has no measurement columns.
    void setFirstColumn(int column) { first_ = column; }
    int firstColumn() const { return first_; }
    // The MEASUREMENT ID of a row, -1 for a line without a measurement.
    int measurementId(int row) const;

    QVariant data(const QModelIndex &index, int role) const override;

private:
    QVariant sourceValue(int row, int offset) const;
    int first_ = -1;
};

} // namespace vn::process
