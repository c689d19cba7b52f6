#pragma once
// TfrmCalResult ("Calibration Result"): the lines saved by the latest
// execution of one step, in a read-only grid over a live query, with one
// column per caption of the step's FIELD_DESCRIPTIONS; for a step that
// saved measurements also Measured, U (k) and Statement, each row coloured
// by its statement, and a double click on a row opens its budget.
#include <QDialog>

class QLabel;
class QPushButton;
class QSqlQueryModel;
class QTableView;

namespace vn::process {

class MeasurementGridProxy;

class TfrmCalResult : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCalResult(QWidget *parent = nullptr);

    // Opens the query of the step's latest execution in the history.
    void open(int stepId, int historyId);
    // The column titles after "Result": the captions, or FIELD1..FIELD10
    // when there are none (at most as many as the table has fields).
    static QStringList columnTitles(const QString &fieldDescriptions);

    QLabel *lblTitle = nullptr;
    QTableView *dbgCalData = nullptr;
    QPushButton *btnOK = nullptr;
    QSqlQueryModel *model = nullptr;
    MeasurementGridProxy *measurements = nullptr;   // what the grid shows of the model

    // Opens the budget of the measurement on this row of the grid; false
    // for a line without one.
    bool openBudget(int row);
};

} // namespace vn::process
