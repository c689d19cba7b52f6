#pragma once
// TfrmCalibrationConfig: the editor of calibration procedures per equipment
// model and of their ordered steps. Everything shown is re-read from the
// database after every change.
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace vn::process {

namespace config { enum class RowChange; }

class TfrmCalibrationConfig : public QWidget {
    Q_OBJECT
public:
    static const QString kModule;   // "Calibration Config", the event log's module text

    explicit TfrmCalibrationConfig(QWidget *parent = nullptr);

    void btnAddCalibrationClick();
    void btnEditCalibrationClick();
    void btnDeleteCalibrationClick();
    void btnAddCalibrationStepClick();
    void btnEditCalibrationStepClick();
    void btnDeleteCalibrationStepClick();

    int selectedEquipmentId() const;
    int selectedCalibrationId() const;
    // The selected step row's ID, -1 when none.
    int selectedStepId() const;

    QComboBox *cbxCategory = nullptr, *cbxEquipment = nullptr, *cbxCalibration = nullptr;
    QPushButton *btnAddCalibration = nullptr, *btnEditCalibration = nullptr, *btnDeleteCalibration = nullptr;
    QLineEdit *edtCalName = nullptr, *edtReportFile = nullptr;
    QPlainTextEdit *mmoCalRemark = nullptr;
    QTreeWidget *lvwCalStep = nullptr;
    QPushButton *btnAddCalibrationStep = nullptr, *btnEditCalibrationStep = nullptr, *btnDeleteCalibrationStep = nullptr;
    QPushButton *btnClose = nullptr;

private:
    void cbxCategoryChange();
    void cbxEquipmentChange();
    void cbxCalibrationChange();
    // Reloads the procedures of the selected equipment and selects the one
    // named `name` (none when empty or absent).
    void reloadProcedures(const QString &name);
    void reloadSteps();
    void clearDetails();
    void report(bool ok, const QString &okEvent, const QString &okMessage, const QString &failEvent,
                const QString &failMessage);
    // An edit's outcome from the rows its update changed: none means the
    // row was deleted elsewhere, which is said with 'what' it was.
    void reportEdit(int changed, const QString &what, const QString &okEvent, const QString &okMessage,
                    const QString &failEvent, const QString &failMessage);
    // The same for a delete or an insert under a parent row ('what' names
    // the row that is gone); InUse is the caller's to say.
    void reportChange(config::RowChange change, const QString &what, const QString &okEvent,
                      const QString &okMessage, const QString &failEvent, const QString &failMessage);
};

} // namespace vn::process
