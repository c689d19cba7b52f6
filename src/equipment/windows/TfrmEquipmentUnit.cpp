/*
 * Builds the form for one equipment unit, reusing the base class's name field for the serial
 * number, so the check for an empty or taken name applies to serial numbers. The chosen customer
 * is kept in CustomerId rather than read from the list: a user's pick writes it, showEvent() turns
 * it back into a selection, and input() returns it. A value of -1 means no customer.
 */
#include "windows/TfrmEquipmentUnit.h"

#include "data/catalogue_data.h"
#include "vn/named.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace eq {

using vn::named;

TfrmEquipmentUnit::TfrmEquipmentUnit(QWidget *parent)
    : TNamedDialog(Level::Unit, QStringLiteral("Equipment Unit"), parent)
{
    setObjectName(QStringLiteral("TfrmEquipmentUnit"));
    auto box = new QVBoxLayout(this);
    auto form = new QFormLayout;
    edtName->setObjectName(QStringLiteral("edtSerialNo"));
    edtName->setMinimumWidth(300);
    form->addRow(QStringLiteral("Serial Number:"), edtName);
    mmoRemark = named(new QPlainTextEdit(this), "mmoRemark");
    mmoRemark->setFixedHeight(80);
    form->addRow(QStringLiteral("Remark:"), mmoRemark);
    cbxCustomer = named(new QComboBox(this), "cbxCustomer");
    for (const data::Named &c : data::customers())
        cbxCustomer->addItem(c.name, c.id);
    // Adding the first item to an empty list selects it, so the selection is cleared to match
    // CustomerId being -1.
    cbxCustomer->setCurrentIndex(-1);
    form->addRow(QStringLiteral("Customer:"), cbxCustomer);
    edtMaterialNo = named(new QLineEdit(this), "edtMaterialNo");
    form->addRow(QStringLiteral("Material Number:"), edtMaterialNo);
    edtOrderNo = named(new QLineEdit(this), "edtOrderNo");
    form->addRow(QStringLiteral("Order Number:"), edtOrderNo);
    box->addLayout(form);
    // activated fires for the user's picks only, so setCurrentIndex() calls don't overwrite
    // CustomerId.
    connect(cbxCustomer, &QComboBox::activated, this,
            [this](int index) { CustomerId = cbxCustomer->itemData(index).toLongLong(); });
    finishButtons();
    setMode(true);
}

void TfrmEquipmentUnit::showEvent(QShowEvent *e)
{
    if (CustomerId != -1)
        cbxCustomer->setCurrentIndex(cbxCustomer->findData(CustomerId));
    TNamedDialog::showEvent(e);
}

UnitInput TfrmEquipmentUnit::input() const
{
    return {edtName->text(), mmoRemark->toPlainText(), edtMaterialNo->text(), edtOrderNo->text(), CustomerId};
}

bool TfrmEquipmentUnit::inputFits()
{
    return unitFits(input(), adding());
}

} // namespace eq
