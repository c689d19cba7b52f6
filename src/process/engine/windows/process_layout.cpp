/*
 * Shows the identity and photo of the unit currently loaded in the run context. The constructor
 * lays out empty read-only fields, and RefreshInfo() fills them from one query, so it has to be
 * called again whenever another unit is loaded.
 */
#include "windows/process_layout.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "data/query.h"
#include "state/run_context.h"
#include "vn/sql.h"
#include "gui/scaled_picture.h"

namespace vn::process {

namespace {
// Makes a frameless read-only field, which looks like a label but still lets the user select and
// copy its text.
QLineEdit *infoField(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setFrame(false);
    return e;
}
} // namespace

TfrmProcessLayout::TfrmProcessLayout(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmProcessLayout"));
    setWindowTitle(QStringLiteral("DUT Information"));
    auto *form = new QFormLayout;
    // Each field is created and stored in its member within the addRow call.
    form->addRow(QStringLiteral("Equipment:"), edtEquipment = infoField(this, "edtEquipment"));
    form->addRow(QStringLiteral("Serial No.:"), edtSerialNo = infoField(this, "edtSerialNo"));
    form->addRow(QStringLiteral("Customer:"), edtCustomer = infoField(this, "edtCustomer"));
    form->addRow(QStringLiteral("Material No.:"), edtMaterialNo = infoField(this, "edtMaterialNo"));
    form->addRow(QStringLiteral("Order No.:"), edtOrderNo = infoField(this, "edtOrderNo"));
    pnlPhoto = new QGroupBox(QStringLiteral("Equipment Photo"), this);
    pnlPhoto->setObjectName(QStringLiteral("pnlPhoto"));
    imgPhoto = new ScaledPicture(pnlPhoto);
    imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    imgPhoto->setMinimumSize(240, 160);
    auto *photoBox = new QVBoxLayout(pnlPhoto);
    photoBox->addWidget(imgPhoto);
    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(pnlPhoto, 1);
    resize(320, 360);
}

void TfrmProcessLayout::RefreshInfo()
{
    // Everything is cleared before the query, so if there is no unit or the read fails the panel
    // is blank rather than showing the previous unit.
    for (QLineEdit *e : {edtEquipment, edtSerialNo, edtCustomer, edtMaterialNo, edtOrderNo})
        e->clear();
    imgPhoto->clearImage();
    // The customer is a left join, so a unit without one still shows its other data; the equipment
    // is an inner join, so a unit without equipment gives no row.
    auto ds = queryRecords(QStringLiteral("SELECT E.NAME, E.PHOTO, U.SERIAL_NO, U.MATERIAL_NO, U.ORDER_NO, C.COMPANY_NAME "
                                          "FROM EQUIPMENT_UNIT U JOIN EQUIPMENT E ON E.ID = U.EQUIPMENT_ID "
                                          "LEFT JOIN CUSTOMER C ON C.ID = U.CUSTOMER_ID WHERE U.ID = ")
                           + vn::sqlInt(runContext().LoadedUnitId));
    if (!ds || ds->eof())
        return;
    edtEquipment->setText(ds->asString(QStringLiteral("NAME")));
    edtSerialNo->setText(ds->asString(QStringLiteral("SERIAL_NO")));
    edtCustomer->setText(ds->asString(QStringLiteral("COMPANY_NAME")));
    edtMaterialNo->setText(ds->asString(QStringLiteral("MATERIAL_NO")));
    edtOrderNo->setText(ds->asString(QStringLiteral("ORDER_NO")));
    // A NULL photo becomes an empty array, and the picture then stays cleared.
    const QByteArray photo = ds->isNull(QStringLiteral("PHOTO")) ? QByteArray() : ds->asBlob(QStringLiteral("PHOTO"));
    if (!photo.isEmpty())
        imgPhoto->setImageData(photo);   // data that is no picture leaves it empty
}

} // namespace vn::process
