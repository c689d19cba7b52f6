#pragma once
// The equipment unit dialog: serial number, remark, owning customer,
// material and order numbers.
#include "windows/named_dialog.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace eq {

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
