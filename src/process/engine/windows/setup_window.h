/*
 * Declares three Qt dialogs whose controls are public pointers, so outside code can read or drive
 * them directly. In the setup dialog the click handlers are public too, while the steps that fill
 * its lists and update its buttons are private. The resulting choices are handed out through a
 * const reference.
 */
#pragma once
// The Setup dialog (TFormSetup) with its two helpers: New Calibration
// (TfrmNewCalibration) and Options (TfrmOption). The choices live in
// SetupChoices; the dialog mirrors them.
#include <QDialog>

#include "setup/setup_choices.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace vn::process {

class TfrmNewCalibration : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewCalibration(QWidget *parent = nullptr);
    // The result is a value of its own, not a reference into the dialog's fields.
    NewCalibrationInput input() const;

    QLineEdit *edtPlace = nullptr;
    QLineEdit *edtTemperature = nullptr;
    QLineEdit *edtHumidity = nullptr;
    QPlainTextEdit *mmoRemark = nullptr;
    QLineEdit *edtCertNo = nullptr;
    QComboBox *cbxTestType = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

class TfrmOption : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOption(QWidget *parent = nullptr);
    QLineEdit *edtOption = nullptr;
    QPushButton *btnOK = nullptr;
};

class TFormSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFormSetup(QWidget *parent = nullptr);

    // The reference points into the dialog, so copy what is needed before the dialog is destroyed.
    const SetupChoices &choices() const { return choices_; }

    void btnNewClick();
    void btnLoadClick();

    QComboBox *cbxCategory = nullptr;
    QComboBox *cbxEquipment = nullptr;
    QTreeWidget *lvwEquipmentUnit = nullptr;
    QComboBox *cbxCalibration = nullptr;
    QTreeWidget *lvwCalibrationHistory = nullptr;
    QPushButton *btnNew = nullptr;
    QPushButton *btnLoad = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void fillEquipment();
    void fillModelLists();
    void fillHistories();
    void updateButtons();
    SetupChoices choices_;
    bool filling_ = false;
};

} // namespace vn::process
