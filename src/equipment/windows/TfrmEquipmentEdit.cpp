/*
 * Builds the form for adding or editing an equipment model and gathers its fields into a
 * ModelInput. Browse and Clear both end in setPhoto(), which keeps the bytes in photo_ and the
 * preview in step. Pressing OK runs inputFits() through the base class, and the dialog is accepted
 * only if that returns true; input() then gives the caller the values.
 */
#include "windows/TfrmEquipmentEdit.h"

#include "service_calls.h"
#include "vn/named.h"
#include "gui/scaled_picture.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eq {

using vn::named;

TfrmEquipmentEdit::TfrmEquipmentEdit(QWidget *parent)
    : TNamedDialog(Level::Model, QStringLiteral("Equipment"), parent)
{
    setObjectName(QStringLiteral("TfrmEquipmentEdit"));
    auto box = new QVBoxLayout(this);
    auto form = new QFormLayout;
    edtName->setMinimumWidth(300);
    form->addRow(QStringLiteral("Name:"), edtName);
    mmoRemark = named(new QPlainTextEdit(this), "mmoRemark");
    mmoRemark->setFixedHeight(80);
    form->addRow(QStringLiteral("Remark:"), mmoRemark);
    box->addLayout(form);
    auto panel = named(new QGroupBox(QStringLiteral("Equipment Photo"), this), "pnlPhoto");
    auto pl = new QVBoxLayout(panel);
    imgPhoto = named(new vn::ScaledPicture(panel), "imgPhoto");
    imgPhoto->setFixedSize(300, 220);
    pl->addWidget(imgPhoto);
    box->addWidget(panel);
    btnBrowse = named(new QPushButton(QStringLiteral("&Browse"), this), "btnBrowse");
    btnClear = named(new QPushButton(QStringLiteral("C&lear"), this), "btnClear");
    auto photoButtons = new QHBoxLayout;
    photoButtons->addWidget(btnBrowse);
    photoButtons->addWidget(btnClear);
    photoButtons->addStretch();
    box->addLayout(photoButtons);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmEquipmentEdit::btnBrowseClick);
    connect(btnClear, &QPushButton::clicked, this, [this] { setPhoto({}); });
    // finishButtons() appends its row to the layout set above and creates btnOK, whose caption
    // setMode() writes, so both calls come last and in this order.
    finishButtons();
    setMode(true);
}

void TfrmEquipmentEdit::setPhoto(const QByteArray &jpeg)
{
    // An empty array means no photo: the preview is cleared and input() returns empty bytes.
    photo_ = jpeg;
    if (jpeg.isEmpty())
        imgPhoto->clearImage();
    else
        imgPhoto->setImageData(jpeg);
}

void TfrmEquipmentEdit::btnBrowseClick()
{
    QByteArray jpeg;
    if (mt::choosePicture(this, QStringLiteral("Equipment Photo"), &jpeg))
        setPhoto(jpeg);
}

ModelInput TfrmEquipmentEdit::input() const
{
    return {edtName->text(), mmoRemark->toPlainText(), photo_};
}

bool TfrmEquipmentEdit::inputFits()
{
    return modelFits(input(), adding());
}

} // namespace eq
