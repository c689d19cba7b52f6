#pragma once
// The series of a chart in a small table dialog: one row per series with
// its label, x expression (a category or number per data row), y expression
// and colour. Values travel as the chart's "series" property: a list of
// [label, x, y, colour] texts.
#include <QDialog>
#include <QVariantList>

class QTableWidget;

namespace vn::report::design {

class SeriesDialog : public QDialog {
    Q_OBJECT
public:
    SeriesDialog(const QVariantList &series, QWidget *parent = nullptr);
    QVariantList series() const;
    QTableWidget *table() const { return table_; }   // "tblSeries"

private:
    void addRow(const QStringList &fields);
    QTableWidget *table_ = nullptr;
};

} // namespace vn::report::design
