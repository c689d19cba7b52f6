#pragma once
// The modal dialogs of the calibration configuration: a procedure
// (TfrmCalibrationEdit) and a step (TfrmCalibrationStep). Both check
// uniqueness while the user types and end only through their two buttons.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace vn { class ScaledPicture; }

namespace vn::process {

class ScriptText;

using vn::ScaledPicture;
class DecisionRuleField;

// A dialog that ends only through its confirm and cancel buttons: Escape
// and the window's close request are refused while the closing flag is clear.
class ClosingDialog : public QDialog {
    Q_OBJECT
public:
    explicit ClosingDialog(QWidget *parent);
    void reject() override;
    bool closing() const { return closing_; }

protected:
    void closeEvent(QCloseEvent *e) override;
    // Wires the two buttons: each sets the flag, then ends the dialog; the
    // confirm button only when confirmable() agrees.
    void endWith(QPushButton *confirm, QPushButton *cancel);
    // False (having said why) keeps the dialog open on its confirm button.
    virtual bool confirmable() { return true; }
    // The decision rule field's check for confirmable().
    static bool ruleConfirmable(const DecisionRuleField &field);

private:
    bool closing_ = false;
};

class TfrmCalibrationEdit : public ClosingDialog {
    Q_OBJECT
public:
    explicit TfrmCalibrationEdit(int equipmentId, int calibrationId, QWidget *parent = nullptr);
    void setConfirmCaption(const QString &caption);

    int EquipmentId = -1;
    int CalibrationId = -1;
    QLineEdit *edtName = nullptr;
    QPlainTextEdit *mmoRemark = nullptr;
    QLineEdit *edtReportFile = nullptr;
    QPushButton *btnBrowse = nullptr;
    DecisionRuleField *fldDecisionRule = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    bool confirmable() override;

private:
    void edtNameChange();
};

class TfrmCalibrationStep : public ClosingDialog {
    Q_OBJECT
public:
    explicit TfrmCalibrationStep(int calibrationId, int stepId, QWidget *parent = nullptr);
    void setConfirmCaption(const QString &caption);
    // Fills the fields from a stored step (edit).
    void loadStep(int stepId);
    // The chosen test setup's ID, -1 for none.
    int testSetupId() const;
    QStringList options() const;
    // FIELD_DESCRIPTIONS as stored: every memo line followed by CR LF.
    QString fieldDescriptions() const;

    int CalibrationId = -1;
    int StepId = -1;
    QLineEdit *edtIndexNo = nullptr;
    QLineEdit *edtName = nullptr;
    QPlainTextEdit *mmoFieldDescriptions = nullptr;
    QLineEdit *edtScriptFile = nullptr;
    QPushButton *btnBrowse = nullptr;
    ScriptText *fsPreview = nullptr;
    QComboBox *cbxTestSetup = nullptr;
    ScaledPicture *imgPhoto = nullptr;
    QPlainTextEdit *mmoRemark = nullptr;
    QListWidget *lbxOptions = nullptr;
    QLineEdit *edtOption = nullptr;
    QPushButton *btnAddOption = nullptr;
    QPushButton *btnDeleteOption = nullptr;
    DecisionRuleField *fldDecisionRule = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    bool confirmable() override;

private:
    void edtIndexNoChange();
    void edtScriptFileChange();
    void cbxTestSetupChange();
};

} // namespace vn::process
