#pragma once
// The three modal dialogs of the equipment window. Each is created for one
// add or edit: the caller sets the identifier first (so the name check of
// the filling excludes the row itself), fills the fields and shows it.
#include <QDialog>

#include "logic/catalogue.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace vn { class ScaledPicture; }

namespace eq {

// Shared by the dialogs: the Add/Edit button follows the name field (enabled
// when it is not empty and no other row holds the value).
class TNamedDialog : public QDialog {
    Q_OBJECT
public:
    // "Add" or "Edit": the button's caption and the dialog's caption.
    void setMode(bool adding);

    QLineEdit *edtName = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    TNamedDialog(Level level, const QString &subject, QWidget *parent);
    void finishButtons();               // creates OK and Cancel and wires them
    virtual qint64 editedId() const = 0;
    virtual bool inputFits() = 0;       // length checks before closing
    bool adding() const { return adding_; }

private:
    void nameChanged(const QString &text);
    Level level_;
    QString subject_;
    bool adding_ = true;
};

class TfrmCategory : public TNamedDialog {
    Q_OBJECT
public:
    explicit TfrmCategory(QWidget *parent = nullptr);
    qint64 CategoryId = -1;

protected:
    qint64 editedId() const override { return CategoryId; }
    bool inputFits() override;
};

class TfrmEquipmentEdit : public TNamedDialog {
    Q_OBJECT
public:
    explicit TfrmEquipmentEdit(QWidget *parent = nullptr);
    qint64 EquipmentId = -1;

    void setPhoto(const QByteArray &jpeg);
    ModelInput input() const;

    QPlainTextEdit *mmoRemark = nullptr;
    vn::ScaledPicture *imgPhoto = nullptr;
    QPushButton *btnBrowse = nullptr;
    QPushButton *btnClear = nullptr;

protected:
    qint64 editedId() const override { return EquipmentId; }
    bool inputFits() override;

private:
    void btnBrowseClick();
    QByteArray photo_;
};

class TfrmEquipmentUnit : public TNamedDialog {
    Q_OBJECT
public:
    explicit TfrmEquipmentUnit(QWidget *parent = nullptr);
    qint64 EquipmentId = -1;
    qint64 UnitId = -1;
    qint64 CustomerId = -1;

    UnitInput input() const;

    QPlainTextEdit *mmoRemark = nullptr;
    QComboBox *cbxCustomer = nullptr;
    QLineEdit *edtMaterialNo = nullptr;
    QLineEdit *edtOrderNo = nullptr;

protected:
    qint64 editedId() const override { return UnitId; }
    bool inputFits() override;
    void showEvent(QShowEvent *e) override;
};

} // namespace eq
