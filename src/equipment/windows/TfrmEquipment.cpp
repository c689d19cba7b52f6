/*
 * Shows the catalogue as a chain in which one choice decides the next: category, model, the
 * model's details and its units. Loading a level also refreshes what lies below it, and where
 * nothing is chosen the dependent fields are emptied and their buttons disabled. The click
 * handlers take the chosen ID, run a dialog or a deletion, leave the writing to the catalogue
 * functions and then reload or correct the list concerned. An ID of -1 stands for nothing chosen
 * throughout.
 */
#include "windows/TfrmEquipment.h"
#include "vn/columns.h"

#include "module.h"
#include "opener.h"
#include "service_calls.h"
#include "text.h"
#include "data/catalogue_data.h"
#include "logic/catalogue.h"
#include "gui/scaled_picture.h"
#include "windows/TfrmCategory.h"
#include "windows/TfrmEquipmentEdit.h"
#include "windows/TfrmEquipmentUnit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace eq {

namespace {
QPushButton *button(QWidget *parent, const char *name, const char *text)
{
    auto b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
} // namespace

TfrmEquipment::TfrmEquipment(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TfrmEquipment"));
    setWindowTitle(QStringLiteral("Equipment"));
    // The fixed-size hint has an effect on Windows only; elsewhere the SetFixedSize constraint of
    // the outer layout keeps the window at the size its contents need.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);

    cbxCategory = new QComboBox(this);
    cbxCategory->setObjectName(QStringLiteral("cbxCategory"));
    cbxCategory->setMinimumWidth(280);
    btnAddCategory = button(this, "btnAddCategory", "Add");
    btnEditCategory = button(this, "btnEditCategory", "Edit");
    btnDeleteCategory = button(this, "btnDeleteCategory", "Delete");
    cbxEquipment = new QComboBox(this);
    cbxEquipment->setObjectName(QStringLiteral("cbxEquipment"));
    btnAddEquipment = button(this, "btnAddEquipment", "Add");

    auto top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Category:"), this), 0, 0);
    top->addWidget(cbxCategory, 0, 1);
    top->addWidget(btnAddCategory, 0, 2);
    top->addWidget(btnEditCategory, 0, 3);
    top->addWidget(btnDeleteCategory, 0, 4);
    top->addWidget(new QLabel(QStringLiteral("Equipment:"), this), 1, 0);
    top->addWidget(cbxEquipment, 1, 1);
    top->addWidget(btnAddEquipment, 1, 2);
    top->setColumnStretch(5, 1);

    auto details = new QGroupBox(QStringLiteral("Equipment Details"), this);
    details->setObjectName(QStringLiteral("gbxDetails"));
    edtName = new QLineEdit(details);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setReadOnly(true);
    mmoRemark = new QPlainTextEdit(details);
    mmoRemark->setObjectName(QStringLiteral("mmoRemark"));
    mmoRemark->setReadOnly(true);
    auto photoPanel = new QGroupBox(QStringLiteral("Equipment Photo"), details);
    photoPanel->setObjectName(QStringLiteral("pnlPhoto"));
    imgPhoto = new vn::ScaledPicture(photoPanel);
    imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    imgPhoto->setFixedSize(260, 190);
    (new QVBoxLayout(photoPanel))->addWidget(imgPhoto);
    btnEditEquipment = button(details, "btnEditEquipment", "Edit");
    btnDeleteEquipment = button(details, "btnDeleteEquipment", "Delete");
    auto dl = new QGridLayout(details);
    dl->addWidget(new QLabel(QStringLiteral("Name:"), details), 0, 0);
    dl->addWidget(edtName, 0, 1);
    dl->addWidget(new QLabel(QStringLiteral("Remark:"), details), 1, 0, Qt::AlignTop);
    dl->addWidget(mmoRemark, 1, 1);
    dl->addWidget(photoPanel, 0, 2, 3, 1);
    auto db = new QHBoxLayout;
    db->addWidget(btnEditEquipment);
    db->addWidget(btnDeleteEquipment);
    db->addStretch();
    dl->addLayout(db, 2, 1);

    auto unitsBox = new QGroupBox(QStringLiteral("Equipment Units"), this);
    unitsBox->setObjectName(QStringLiteral("gbxUnits"));
    lvwEqUnit = new QTreeWidget(unitsBox);
    lvwEqUnit->setObjectName(QStringLiteral("lvwEqUnit"));
    lvwEqUnit->setRootIsDecorated(false);
    lvwEqUnit->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwEqUnit->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwEqUnit->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows keep the order in which loadUnits() adds them, which is the ID order of the query.
    lvwEqUnit->setSortingEnabled(false);
    lvwEqUnit->setHeaderLabels({QStringLiteral("Serial No."), QStringLiteral("Customer"), QStringLiteral("Material No."),
                                QStringLiteral("Order No."), QStringLiteral("Remark")});
    // One width per header label, in the same order. They add up to 720, which fits the minimum
    // width of 740 set below.
    const int widths[] = {80, 200, 80, 80, 280};
    for (int c = 0; c < 5; ++c)
        lvwEqUnit->setColumnWidth(c, widths[c]);
    lvwEqUnit->header()->setMinimumSectionSize(80);
    lvwEqUnit->setMinimumSize(740, 180);
    btnAddUnit = button(unitsBox, "btnAddUnit", "Add");
    btnEditUnit = button(unitsBox, "btnEditUnit", "Edit");
    btnDeleteUnit = button(unitsBox, "btnDeleteUnit", "Delete");
    auto ul = new QVBoxLayout(unitsBox);
    ul->addWidget(lvwEqUnit);
    auto ub = new QHBoxLayout;
    ub->addWidget(btnAddUnit);
    ub->addWidget(btnEditUnit);
    ub->addWidget(btnDeleteUnit);
    ub->addStretch();
    ul->addLayout(ub);

    bbClose = button(this, "bbClose", "Close");
    auto bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(bbClose);

    auto box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addWidget(details);
    box->addWidget(unitsBox);
    box->addLayout(bottom);
    box->setSizeConstraint(QLayout::SetFixedSize);

    // Buttons whose feature the user lacks are hidden for the window's life.
    const std::pair<QPushButton *, const char *> gated[] = {
        {btnAddCategory, "EQUIPMENT_ADD_CATEGORY"},
        {btnEditCategory, "EQUIPMENT_EDIT_CATEGORY"},
        {btnDeleteCategory, "EQUIPMENT_DELETE_CATEGORY"},
        {btnAddEquipment, "EQUIPMENT_ADD_EQUIPMENT"},
        {btnEditEquipment, "EQUIPMENT_EDIT_EQUIPMENT"},
        {btnDeleteEquipment, "EQUIPMENT_DELETE_EQUIPMENT"},
        {btnAddUnit, "EQUIPMENT_ADD_EQUIPMENT_UNIT"},
        {btnEditUnit, "EQUIPMENT_EDIT_EQUIPMENT_UNIT"},
        {btnDeleteUnit, "EQUIPMENT_DELETE_EQUIPMENT_UNIT"},
    };
    // Hidden rather than disabled, because the selection code keeps calling setEnabled() on these
    // buttons, and that does not bring a hidden button back.
    for (const auto &[b, code] : gated)
        if (!mt::featureAllowed(QString::fromLatin1(code)))
            b->hide();

    // The activated signal comes only from a choice by the user, not from clear() or
    // setCurrentIndex(). The load methods therefore call categoryChanged() and modelChanged()
    // themselves.
    connect(cbxCategory, &QComboBox::activated, this, [this] { categoryChanged(); });
    connect(cbxEquipment, &QComboBox::activated, this, [this] { modelChanged(); });
    connect(lvwEqUnit, &QTreeWidget::itemSelectionChanged, this, [this] {
        const bool selected = unitId() != -1;
        btnEditUnit->setEnabled(selected);
        btnDeleteUnit->setEnabled(selected);
    });
    connect(btnAddCategory, &QPushButton::clicked, this, &TfrmEquipment::btnAddCategoryClick);
    connect(btnEditCategory, &QPushButton::clicked, this, &TfrmEquipment::btnEditCategoryClick);
    connect(btnDeleteCategory, &QPushButton::clicked, this, &TfrmEquipment::btnDeleteCategoryClick);
    connect(btnAddEquipment, &QPushButton::clicked, this, &TfrmEquipment::btnAddEquipmentClick);
    connect(btnEditEquipment, &QPushButton::clicked, this, &TfrmEquipment::btnEditEquipmentClick);
    connect(btnDeleteEquipment, &QPushButton::clicked, this, &TfrmEquipment::btnDeleteEquipmentClick);
    connect(btnAddUnit, &QPushButton::clicked, this, &TfrmEquipment::btnAddUnitClick);
    connect(btnEditUnit, &QPushButton::clicked, this, &TfrmEquipment::btnEditUnitClick);
    connect(btnDeleteUnit, &QPushButton::clicked, this, &TfrmEquipment::btnDeleteUnitClick);
    connect(bbClose, &QPushButton::clicked, this, [this] { mt::closeWindow(this); });

    // Comes last because it runs through categoryChanged() into noModelState(), which touches
    // widgets created above. The empty text starts the window with no category chosen.
    loadCategories(QString());
}

void TfrmEquipment::closeEvent(QCloseEvent *e)
{
    // The base class handles the event first; then the module's window holder is told which window
    // has closed.
    QWidget::closeEvent(e);
    moduleWindowClosed(this);
}

qint64 TfrmEquipment::categoryId() const
{
    // A box without a choice has no data, and toLongLong() would turn that into 0. The index is
    // tested so that callers get -1, the value they compare with.
    return cbxCategory->currentIndex() < 0 ? -1 : cbxCategory->currentData().toLongLong();
}

qint64 TfrmEquipment::modelId() const
{
    return cbxEquipment->currentIndex() < 0 ? -1 : cbxEquipment->currentData().toLongLong();
}

qint64 TfrmEquipment::unitId() const
{
    // The list allows a single selection, so the first item is the only one. Its ID sits in column
    // 0 under Qt::UserRole, where loadUnits() put it.
    const auto items = lvwEqUnit->selectedItems();
    return items.isEmpty() ? -1 : items.first()->data(0, Qt::UserRole).toLongLong();
}

void TfrmEquipment::loadCategories(const QString &select)
{
    cbxCategory->clear();
    for (const data::Named &c : data::categories())
        cbxCategory->addItem(c.name, c.id);
    // An empty text chooses nothing. findText() answers -1 for a name that is not in the list, the
    // same index that clears the choice, so an unknown name needs no case of its own.
    cbxCategory->setCurrentIndex(select.isEmpty() ? -1 : cbxCategory->findText(select, Qt::MatchExactly));
    categoryChanged();
}

void TfrmEquipment::categoryChanged()
{
    // The models of the category are listed but none is chosen. Without a category the equipment
    // box stays empty and its Add button is disabled.
    const bool selected = categoryId() != -1;
    cbxEquipment->clear();
    if (selected)
        loadModels(QString());
    btnEditCategory->setEnabled(selected);
    btnDeleteCategory->setEnabled(selected);
    btnAddEquipment->setEnabled(selected);
    // Needed for the case without a category, where loadModels() and its call of modelChanged()
    // did not run.
    noModelState();
}

void TfrmEquipment::loadModels(const QString &select)
{
    // Callers make sure that a category is chosen, since its ID goes into the query below.
    cbxEquipment->clear();
    for (const data::Named &m : data::models(categoryId()))
        cbxEquipment->addItem(m.name, m.id);
    cbxEquipment->setCurrentIndex(select.isEmpty() ? -1 : cbxEquipment->findText(select, Qt::MatchExactly));
    modelChanged();
}

void TfrmEquipment::noModelState()
{
    // Clears what depends on a chosen model. The Add button for equipment is left alone, since it
    // depends on the category.
    edtName->clear();
    mmoRemark->clear();
    imgPhoto->clearImage();
    lvwEqUnit->clear();
    for (QPushButton *b : {btnEditEquipment, btnDeleteEquipment, btnAddUnit, btnEditUnit, btnDeleteUnit})
        b->setEnabled(false);
}

void TfrmEquipment::modelChanged()
{
    const qint64 id = modelId();
    // The model is read from the database at each choice, so a row deleted since the list was
    // filled gives nullopt and ends in the state without a model.
    const auto m = id == -1 ? std::nullopt : data::model(id);
    if (!m) {
        noModelState();
        return;
    }
    btnEditEquipment->setEnabled(true);
    btnDeleteEquipment->setEnabled(true);
    btnAddUnit->setEnabled(true);
    edtName->setText(m->name);
    mmoRemark->setPlainText(mt::shownRemark(m->remark));
    // Stored data that is not a readable picture leaves the panel empty.
    if (m->photo.isEmpty() || !imgPhoto->setImageData(m->photo))
        imgPhoto->clearImage();
    loadUnits();
}

void TfrmEquipment::loadUnits()
{
    lvwEqUnit->clear();
    // The rebuilt list has no selection, so the buttons that need a selected unit are switched
    // off.
    btnEditUnit->setEnabled(false);
    btnDeleteUnit->setEnabled(false);
    for (const data::Unit &u : data::units(modelId())) {
        auto item = new QTreeWidgetItem(lvwEqUnit, {u.serialNo, u.customerName, u.materialNo, u.orderNo,
                                                    mt::shownRemark(u.remark)});
        item->setData(0, Qt::UserRole, u.id);
    }
    // Runs after the rows are in, as the widths depend on their contents.
    vn::widenColumnsToContents(lvwEqUnit);
}

void TfrmEquipment::btnAddCategoryClick()
{
    TfrmCategory dlg(this);
    dlg.setMode(true);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString name = dlg.edtName->text();
    addCategory(name);
    // Reloaded whatever addCategory() answered, so the box shows what the table holds. A name that
    // is not found there leaves no category chosen.
    loadCategories(name);
}

void TfrmEquipment::btnEditCategoryClick()
{
    const qint64 id = categoryId();
    if (id == -1)
        return;
    TfrmCategory dlg(this);
    dlg.setMode(false);
    // The dialog answers this from editedId(). It starts at -1, so it has to be set before exec().
    dlg.CategoryId = id;
    dlg.edtName->setText(cbxCategory->currentText());
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The box is not reloaded, so the category stays chosen, its models stay listed and the entry
    // keeps its place until the next loadCategories().
    if (editCategory(id, dlg.edtName->text()))
        cbxCategory->setItemText(cbxCategory->currentIndex(), dlg.edtName->text());
}

void TfrmEquipment::btnDeleteCategoryClick()
{
    const qint64 id = categoryId();
    if (id == -1)
        return;
    const Deletion d = deleteCategory(id, cbxCategory->currentText());
    // A failed deletion reloads too, since another workstation may have deleted the row. Refused
    // and Cancelled changed nothing, so the choice stays.
    if (d == Deletion::Deleted || d == Deletion::Failed)
        loadCategories(QString());
}

void TfrmEquipment::btnAddEquipmentClick()
{
    if (categoryId() == -1) {
        mt::showMsg(QStringLiteral("Please select a Category first!"), vn::mkWarning);
        return;
    }
    TfrmEquipmentEdit dlg(this);
    dlg.setMode(true);
    if (dlg.exec() != QDialog::Accepted)
        return;
    addModel(categoryId(), dlg.input());
    loadModels(dlg.edtName->text());
}

void TfrmEquipment::btnEditEquipmentClick()
{
    const qint64 id = modelId();
    if (id == -1) {
        mt::showMsg(QStringLiteral("Please select an Equipment first!"), vn::mkWarning);
        return;
    }
    // Read again so that the dialog opens with the stored values rather than those on display. A
    // row that is gone or unreadable ends the click without a dialog.
    const auto m = data::model(id);
    if (!m)
        return;
    TfrmEquipmentEdit dlg(this);
    dlg.setMode(false);
    dlg.EquipmentId = id;
    dlg.edtName->setText(m->name);
    dlg.mmoRemark->setPlainText(mt::shownRemark(m->remark));
    // editModel() writes the photo it is given and clears the column for an empty one, so the
    // dialog has to start from the stored photo to be able to hand it back.
    dlg.setPhoto(m->photo);
    if (dlg.exec() != QDialog::Accepted)
        return;
    editModel(id, dlg.input());
    // A renamed model gets its new place in the order, as the whole list is read again and the
    // name looked up in it.
    if (categoryId() != -1)
        loadModels(dlg.edtName->text());
}

void TfrmEquipment::btnDeleteEquipmentClick()
{
    const qint64 id = modelId();
    if (id == -1)
        return;
    const Deletion d = deleteModel(id, cbxEquipment->currentText());
    // As with categories, a failed deletion also reloads, and no model is chosen afterwards.
    if ((d == Deletion::Deleted || d == Deletion::Failed) && categoryId() != -1)
        loadModels(QString());
}

void TfrmEquipment::btnAddUnitClick()
{
    if (modelId() == -1) {
        mt::showMsg(QStringLiteral("Please select an Equipment first!"), vn::mkWarning);
        return;
    }
    TfrmEquipmentUnit dlg(this);
    dlg.setMode(true);
    dlg.EquipmentId = modelId();
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The ID kept in the dialog is used, so the unit goes under the model that was chosen when the
    // dialog opened.
    addUnit(dlg.EquipmentId, dlg.input());
    loadUnits();
}

void TfrmEquipment::btnEditUnitClick()
{
    const qint64 id = unitId();
    const auto u = id == -1 ? std::nullopt : data::unit(id);
    // One message serves both cases: no unit is selected, or the selected row could not be read.
    if (!u) {
        mt::showMsg(QStringLiteral("Please select an Equipment Unit first!"), vn::mkWarning);
        return;
    }
    TfrmEquipmentUnit dlg(this);
    dlg.setMode(false);
    dlg.EquipmentId = modelId();
    dlg.UnitId = id;
    dlg.edtName->setText(u->serialNo);
    dlg.mmoRemark->setPlainText(mt::shownRemark(u->remark));
    dlg.edtMaterialNo->setText(u->materialNo);
    dlg.edtOrderNo->setText(u->orderNo);
    dlg.CustomerId = u->customerId;
    if (dlg.exec() != QDialog::Accepted)
        return;
    editUnit(id, dlg.input());
    // The list is rebuilt without a selection, so a further edit needs a new choice of unit.
    loadUnits();
}

void TfrmEquipment::btnDeleteUnitClick()
{
    const qint64 id = unitId();
    if (id == -1)
        return;
    // The selection cannot be empty here, because id came from it. Column 0 holds the serial
    // number that the question and the messages name.
    const Deletion d = deleteUnit(id, lvwEqUnit->selectedItems().first()->text(0));
    if (d == Deletion::Deleted || d == Deletion::Failed)
        loadUnits();
}

} // namespace eq
