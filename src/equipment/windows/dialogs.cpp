/*
 * Implements the shared name dialog and the category, model and unit dialogs built on it. Each
 * derived constructor sets a box layout, places the inherited edtName in its form, then calls
 * finishButtons() and setMode(true). From then on a change of the name runs nameChanged() to
 * switch the OK button, and pressing that button calls the derived inputFits() before accept().
 */
#include "windows/dialogs.h"

#include "service_calls.h"
#include "data/catalogue_data.h"
#include "vn/named.h"
#include "vn/picture.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eq {

namespace {
using vn::named;
} // namespace

TNamedDialog::TNamedDialog(Level level, const QString &subject, QWidget *parent)
    : QDialog(parent), level_(level), subject_(subject)
{
    // No close box: the dialog closes through its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    edtName = named(new QLineEdit(this), "edtName");
    connect(edtName, &QLineEdit::textChanged, this, &TNamedDialog::nameChanged);
}

void TNamedDialog::finishButtons()
{
    btnOK = named(new QPushButton(QStringLiteral("&Add"), this), "btnOK");
    btnOK->setDefault(true);
    // The name starts empty and sends no textChanged, so the button has to be disabled here;
    // nameChanged() enables it once there is a free name.
    btnOK->setEnabled(false);
    btnCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (inputFits())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnOK);
    row->addWidget(btnCancel);
    // Needs a box layout already set on the dialog: the cast is unchecked, so a null or different
    // layout would be undefined behaviour.
    static_cast<QBoxLayout *>(layout())->addLayout(row);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Changes the captions and the flag passed to the length checks, not the fields or identifiers.
// With the subject "Equipment", setMode(false) gives the title "Edit Equipment" and the button
// "&Edit", with E as its shortcut letter.
void TNamedDialog::setMode(bool adding)
{
    adding_ = adding;
    const QString verb = adding ? QStringLiteral("Add") : QStringLiteral("Edit");
    setWindowTitle(verb + QLatin1Char(' ') + subject_);
    btnOK->setText(QLatin1Char('&') + verb);
}

// Runs when code fills the field as well as on typing, since textChanged covers both. For example,
// with EquipmentId 7 set first, filling in that row's own name asks nameIsFree() with 7 excluded
// and the button is enabled; with -1 still set, the row would count against itself.
void TNamedDialog::nameChanged(const QString &text)
{
    btnOK->setEnabled(!text.isEmpty());
    if (!text.isEmpty() && !nameIsFree(level_, text, editedId()))
        btnOK->setEnabled(false);
}

// ---- category ----

TfrmCategory::TfrmCategory(QWidget *parent) : TNamedDialog(Level::Category, QStringLiteral("Category"), parent)
{
    setObjectName(QStringLiteral("TfrmCategory"));
    auto box = new QVBoxLayout(this);
    auto form = new QFormLayout;
    edtName->setMinimumWidth(260);
    form->addRow(QStringLiteral("Category Name:"), edtName);
    box->addLayout(form);
    finishButtons();
    setMode(true);
}

// The name is the only input here, so there is no input() method and the result is read from
// edtName.
bool TfrmCategory::inputFits()
{
    return categoryFits(edtName->text());
}

// ---- model ----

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
    finishButtons();
    setMode(true);
}

void TfrmEquipmentEdit::setPhoto(const QByteArray &jpeg)
{
    photo_ = jpeg;
    if (jpeg.isEmpty())
        imgPhoto->clearImage();
    else
        imgPhoto->setImageData(jpeg);
}

void TfrmEquipmentEdit::btnBrowseClick()
{
    QByteArray jpeg;
    // A false return keeps the current photo; removing it takes the Clear button.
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

// ---- unit ----

TfrmEquipmentUnit::TfrmEquipmentUnit(QWidget *parent)
    : TNamedDialog(Level::Unit, QStringLiteral("Equipment Unit"), parent)
{
    setObjectName(QStringLiteral("TfrmEquipmentUnit"));
    auto box = new QVBoxLayout(this);
    auto form = new QFormLayout;
    // Renames the inherited field, so a lookup by object name finds edtSerialNo here and not
    // edtName; the edtName pointer is unchanged.
    edtName->setObjectName(QStringLiteral("edtSerialNo"));
    edtName->setMinimumWidth(300);
    form->addRow(QStringLiteral("Serial Number:"), edtName);
    mmoRemark = named(new QPlainTextEdit(this), "mmoRemark");
    mmoRemark->setFixedHeight(80);
    form->addRow(QStringLiteral("Remark:"), mmoRemark);
    cbxCustomer = named(new QComboBox(this), "cbxCustomer");
    for (const data::Named &c : data::customers())
        cbxCustomer->addItem(c.name, c.id);
    cbxCustomer->setCurrentIndex(-1);
    form->addRow(QStringLiteral("Customer:"), cbxCustomer);
    edtMaterialNo = named(new QLineEdit(this), "edtMaterialNo");
    form->addRow(QStringLiteral("Material Number:"), edtMaterialNo);
    edtOrderNo = named(new QLineEdit(this), "edtOrderNo");
    form->addRow(QStringLiteral("Order Number:"), edtOrderNo);
    box->addLayout(form);
    connect(cbxCustomer, &QComboBox::activated, this,
            [this](int index) { CustomerId = cbxCustomer->itemData(index).toLongLong(); });
    finishButtons();
    setMode(true);
}

// Selecting at show time lets the caller set CustomerId after construction. If no item has that
// id, findData() returns -1 and the list shows blank, while CustomerId keeps its value.
void TfrmEquipmentUnit::showEvent(QShowEvent *e)
{
    if (CustomerId != -1)
        cbxCustomer->setCurrentIndex(cbxCustomer->findData(CustomerId));
    TNamedDialog::showEvent(e);
}

UnitInput TfrmEquipmentUnit::input() const
{
    // The values are matched by position, and the first four are all strings, so swapping two of
    // them would still compile.
    return {edtName->text(), mmoRemark->toPlainText(), edtMaterialNo->text(), edtOrderNo->text(), CustomerId};
}

bool TfrmEquipmentUnit::inputFits()
{
    return unitFits(input(), adding());
}

} // namespace eq
