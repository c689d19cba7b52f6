#pragma once
// TfrmMeasurementBudget: one measurement's uncertainty budget, opened from
// its row in the Results grid: the contributions (u_i, c_i, |c_i| u_i and
// their share of u_c^2) and the combination (u_c, nu_eff, k, U), with the
// decision rule's statement.
#include <QDialog>

class QLabel;
class QTableWidget;

namespace vn::process {

struct MeasurementBudget;

class TfrmMeasurementBudget : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMeasurementBudget(const MeasurementBudget &budget, QWidget *parent = nullptr);

    QLabel *lblMeasurement = nullptr;
    QTableWidget *tblComponents = nullptr;
    QLabel *lblCombined = nullptr;
};

} // namespace vn::process
