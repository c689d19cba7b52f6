/*
 * Shows the customer list beside one customer's fields and moves text between those controls and
 * the customer operations. Choosing a row loads that customer, New empties the fields for an
 * insert, and a single button, captioned Update or Add, stores what is shown. newRecord_ decides
 * which of the two it does, currentId_ names the row an update writes, and modified_ tells whether
 * there are changes to store or ask about. Filling controls from code must not count as editing,
 * so the list is refilled with its signals blocked and the line fields react only to typing.
 */
#include "windows/TfrmCustomer.h"

#include "module.h"
#include "opener.h"
#include "service_calls.h"
#include "logic/customers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace cm {

namespace {
// The visible line fields: column, object name, caption.
struct Field {
    // The key of the control in edits and of its text in Customer, so it must be spelled as in
    // kTextColumns.
    const char *column;
    const char *name;
    const char *caption;
};
// Form order. Together with kHidden and the remark box these cover every column of kTextColumns; a
// column left without a control would reach save as empty text and overwrite the stored value.
const Field kFields[] = {
    {"COMPANY_NAME", "edtCompanyName", "&Company Name:"},
    {"ADDRESS_LINE1", "edtAddress1", "A&ddress:"},
    {"ADDRESS_LINE2", "edtAddress2", ""},
    {"ADDRESS_LINE3", "edtAddress3", ""},
    {"CITY", "edtCity", "&City:"},
    {"POSTAL_ZIP_CODE", "edtPostalZipCode", "&Postal / Zip Code:"},
    {"STATE_PROVINCE", "edtStateProvince", "&State / Province:"},
    {"EMAIL1", "edtEmail", "&Email:"},
    {"WEBSITE", "edtWebsite", "&Website"},
    {"PHONE1", "edtPhone", "&Phone:"},
    {"FAX1", "edtFax", "&Fax:"},
    {"MOBILE_PHONE", "edtMobilePhone", "&Mobile Phone:"},
    {"CONTACT_PERSON", "edtContactPerson", "&Contact Person:"},
};
// Hidden fields: they carry stored values through an update.
const Field kHidden[] = {
    {"CREDIT_TERM", "edtCreditTerm", "Credit Term:"},
    {"CREDIT_LIMIT", "edtCreditLimit", "Credit Limit (RM):"},
    {"CUSTOMER_CODE", "edtCode", "Code"},
};
} // namespace

TfrmCustomer::TfrmCustomer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TfrmCustomer"));
    setWindowTitle(QStringLiteral("Customer"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);

    lbExploreList = new QListWidget(this);
    lbExploreList->setObjectName(QStringLiteral("lbExploreList"));
    lbExploreList->setMinimumWidth(220);
    lblTotal = new QLabel(QStringLiteral("0"), this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    auto left = new QVBoxLayout;
    left->addWidget(lbExploreList);
    auto count = new QHBoxLayout;
    count->addWidget(new QLabel(QStringLiteral("Total Customers:"), this));
    count->addWidget(lblTotal);
    count->addStretch();
    left->addLayout(count);

    auto form = new QFormLayout;
    for (const Field &f : kFields) {
        auto e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(f.name));
        e->setMinimumWidth(300);
        edits.insert(QString::fromLatin1(f.column), e);
        form->addRow(QString::fromUtf8(f.caption), e);
        // The country is a combo box and has no entry in kFields, so its row is added right after
        // the state's.
        if (qstrcmp(f.column, "STATE_PROVINCE") == 0) {
            cbCountry = new QComboBox(this);
            cbCountry->setObjectName(QStringLiteral("cbCountry"));
            cbCountry->setEditable(true);
            // Typed text never becomes a list item, so every item keeps a country ID from the
            // database.
            cbCountry->setInsertPolicy(QComboBox::NoInsert);
            form->addRow(QStringLiteral("C&ountry:"), cbCountry);
        }
    }
    // These get no form row, but they are in edits, so loading fills them and Update reads them
    // like the visible ones.
    for (const Field &f : kHidden) {
        auto e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(f.name));
        e->hide();
        edits.insert(QString::fromLatin1(f.column), e);
    }
    // An empty text passes as well; save turns it into "0".
    edits[QStringLiteral("CREDIT_TERM")]->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    edits[QStringLiteral("CREDIT_LIMIT")]->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), this));
    mmoRemark = new QPlainTextEdit(this);
    mmoRemark->setObjectName(QStringLiteral("mmoRemark"));
    mmoRemark->setFixedHeight(80);
    form->addRow(QStringLiteral("&Remark:"), mmoRemark);

    auto button = [this](const char *name, const char *text) {
        auto b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    bbNew = button("bbNew", "&New");
    bbDelete = button("bbDelete", "&Delete");
    bbUpdate = button("bbUpdate", "&Update");
    bbUpdate->setToolTip(QStringLiteral("Updatet the changes"));
    bbClose = button("bbClose", "&Close");
    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {bbNew, bbDelete, bbUpdate, bbClose})
        buttons->addWidget(b);

    auto right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(buttons);
    auto box = new QHBoxLayout(this);
    box->addLayout(left);
    box->addLayout(right);
    box->setSizeConstraint(QLayout::SetFixedSize);

    // textEdited reports typing but not setText, so loading a customer does not mark it as
    // changed.
    for (QLineEdit *e : std::as_const(edits))
        connect(e, &QLineEdit::textEdited, this, [this, e] { setModified(e->isModified()); });
    // The signal also comes when the document's flag is cleared; only a change to true may touch
    // modified_.
    connect(mmoRemark, &QPlainTextEdit::modificationChanged, this, [this](bool changed) {
        if (changed)
            setModified(true);
    });
    connect(cbCountry, &QComboBox::activated, this, [this] { setModified(true); });
    connect(cbCountry->lineEdit(), &QLineEdit::textEdited, this, [this] { setModified(true); });
    // A choice is a selection: the list sets its current row on focus alone.
    connect(lbExploreList, &QListWidget::itemSelectionChanged, this, [this] {
        // An empty selection is passed on as -1, which listRowChanged ignores.
        const auto items = lbExploreList->selectedItems();
        listRowChanged(items.isEmpty() ? -1 : lbExploreList->row(items.first()));
    });
    connect(bbNew, &QPushButton::clicked, this, &TfrmCustomer::btnNewClick);
    connect(bbUpdate, &QPushButton::clicked, this, &TfrmCustomer::btnUpdateClick);
    connect(bbDelete, &QPushButton::clicked, this, &TfrmCustomer::btnDeleteClick);
    connect(bbClose, &QPushButton::clicked, this, [this] { mt::closeWindow(this); });

    mt::newEvent(QStringLiteral("Customer Manager started."), kModule, 1);
    bbDelete->setEnabled(false);
    bbUpdate->setEnabled(false);
    // Needs all the controls above, because it also empties and disables the fields.
    reloadList();
    for (const Named &c : countries())
        cbCountry->addItem(c.name, c.id);
    // Adding the first item to an empty combo box makes it current; this takes the choice back, so
    // that no country is preselected.
    cbCountry->setCurrentIndex(-1);
}

void TfrmCustomer::showEvent(QShowEvent *e)
{
    // The frame offers no close box: the window closes through Close.
    const Qt::WindowFlags frame =
        Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint;
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    // The window may also be shown outside an MDI frame, and then sub is null. Comparing the flags
    // first keeps a show event caused by sub->show() from setting them again.
    if (sub && sub->windowFlags() != frame) {
        sub->setWindowFlags(frame);
        sub->show();   // changing the flags hid the frame
    }
    QWidget::showEvent(e);
}

void TfrmCustomer::closeEvent(QCloseEvent *e)
{
    // closing_ is never reset, so a further close event does not ask about the changes a second
    // time.
    if (!closing_) {
        closing_ = true;
        if (modified_)
            resolvePendingChanges();
    }
    QWidget::closeEvent(e);
    moduleWindowClosed(this);
}

// modified_ and the state of the Update button change together here; setting modified_ directly
// would let them drift apart.
void TfrmCustomer::setModified(bool on)
{
    modified_ = on;
    bbUpdate->setEnabled(on);
}

// Leaves the buttons, the list and modified_ alone, so it can be used around a save without losing
// track of changes.
void TfrmCustomer::enableFields(bool on)
{
    for (QLineEdit *e : std::as_const(edits))
        e->setEnabled(on);
    cbCountry->setEnabled(on);
    mmoRemark->setEnabled(on);
}

void TfrmCustomer::clearFields()
{
    for (QLineEdit *e : std::as_const(edits))
        e->setText(QString());   // not clear(), which counts as a change by the user
    cbCountry->setCurrentIndex(-1);
    cbCountry->setEditText(QString());
    mmoRemark->clear();
    mmoRemark->document()->setModified(false);
    // Comes last, so modified_ ends false whatever the controls signalled while they were emptied.
    setModified(false);
}

void TfrmCustomer::reloadList()
{
    {
        // Without this, emptying the list could change the selection and run listRowChanged in the
        // middle of the refill.
        const QSignalBlocker block(lbExploreList);
        lbExploreList->clear();
        const QList<Named> rows = customers();
        for (const Named &c : rows) {
            // Giving the list as parent appends the item and makes the list its owner; clear()
            // deletes it on the next reload.
            auto item = new QListWidgetItem(c.name, lbExploreList);
            item->setData(Qt::UserRole, c.id);
        }
        lbExploreList->clearSelection();
        lblTotal->setText(QString::number(rows.size()));
    }
    // No row is selected now, so there is nothing to edit. newRecord_ stays as it was; a caller
    // that goes on adding enables the fields again.
    enableFields(false);
    clearFields();
}

// Yes stores the shown details first (Kept when that fails: the details
// stay shown so nothing typed is lost); No drops them.
TfrmCustomer::Pending TfrmCustomer::resolvePendingChanges()
{
    const int answer = mt::showMsg(QStringLiteral("Do you want to save the changes to the customer details?"),
                                   vn::mkConfirmation, vn::mbYes | vn::mbNo);
    // Any answer other than Yes drops the changes. The fields keep their text, but it no longer
    // counts as unsaved.
    if (answer != vn::mrYes) {
        setModified(false);
        return Pending::Dropped;
    }
    const bool wasAdding = newRecord_;
    btnUpdateClick();
    // btnUpdateClick returns nothing; the flag tells how it went, since only a successful save
    // clears it.
    if (modified_)
        return Pending::Kept;
    return wasAdding ? Pending::SavedNew : Pending::Saved;
}

// Returns -1 for an ID that is not listed, which setCurrentRow takes as no row.
int TfrmCustomer::rowOf(qint64 id) const
{
    for (int r = 0; r < lbExploreList->count(); ++r)
        if (lbExploreList->item(r)->data(Qt::UserRole).toLongLong() == id)
            return r;
    return -1;
}

void TfrmCustomer::listRowChanged(int row)
{
    if (row < 0)
        return;
    // Read before the question below, because saving a new customer rebuilds the list and row
    // would then point at another item or none.
    const qint64 id = lbExploreList->item(row)->data(Qt::UserRole).toLongLong();
    enableFields(false);
    mt::WaitCursor wait;
    if (modified_) {
        const Pending p = resolvePendingChanges();
        if (p == Pending::Kept) {
            // Puts the selection back on the customer still shown, or on nothing for a new one.
            // Blocked, since the change would otherwise call this method again and repeat the
            // question.
            const QSignalBlocker block(lbExploreList);
            lbExploreList->setCurrentRow(newRecord_ ? -1 : rowOf(currentId_));
            // Having no current row does not by itself deselect the row the user clicked.
            if (lbExploreList->currentRow() < 0)
                lbExploreList->clearSelection();
            enableFields(true);
            return;
        }
        // The save has rebuilt the list and emptied the fields, so the clicked row is not
        // followed; the window stays ready for another new customer.
        if (p == Pending::SavedNew) {
            enableFields(true);
            return;
        }
    }
    bbUpdate->setText(QStringLiteral("&Update"));
    newRecord_ = false;
    bbDelete->setEnabled(true);
    if (const auto c = load(id)) {
        // Set only after a successful load, so an update is aimed at the customer whose details
        // were last read.
        currentId_ = id;
        for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
            it.value()->setText(c->text.value(it.key()));
            it.value()->setModified(false);
        }
        mmoRemark->setPlainText(c->value("REMARK"));
        mmoRemark->document()->setModified(false);
        // An ID that the list does not hold gives index -1, and the box is then emptied so that no
        // earlier country name remains.
        cbCountry->setCurrentIndex(cbCountry->findData(c->countryId));
        if (cbCountry->currentIndex() < 0)
            cbCountry->setEditText(QString());
        setModified(false);
    }
    enableFields(true);
}

void TfrmCustomer::btnNewClick()
{
    {
        // Taking the selection away is part of this action, not a choice of a customer.
        const QSignalBlocker block(lbExploreList);
        lbExploreList->setCurrentRow(-1);
        lbExploreList->clearSelection();
    }
    // Comes before setFocus below, because a disabled field cannot take the focus.
    enableFields(true);
    clearFields();
    setModified(false);
    // From here the button inserts. currentId_ keeps its old value, which save does not use while
    // adding.
    newRecord_ = true;
    bbUpdate->setText(QStringLiteral("&Add"));
    edits[QStringLiteral("COMPANY_NAME")]->setFocus();
    bbDelete->setEnabled(false);
}

void TfrmCustomer::btnUpdateClick()
{
    enableFields(false);
    // Keeps the user from choosing another customer while save works or shows its messages.
    lbExploreList->setEnabled(false);
    mt::WaitCursor wait;
    Customer c;
    // Hidden fields are collected too, so the stored credit values and code are written back
    // unchanged.
    for (auto it = edits.cbegin(); it != edits.cend(); ++it)
        c.text.insert(it.key(), it.value()->text());
    c.text.insert(QStringLiteral("REMARK"), mmoRemark->toPlainText());
    // A typed name that was not chosen from the list stores no country.
    const int ci = cbCountry->currentIndex();
    // The index can outlast the text it stood for: with "Norway" chosen and then cut to "Norwa",
    // an index still on that item no longer matches its text, and -1 is stored.
    c.countryId = ci >= 0 && cbCountry->currentText() == cbCountry->itemText(ci) ? cbCountry->itemData(ci).toLongLong()
                                                                                 : -1;
    const Save result = save(newRecord_, currentId_, c);
    // save may have filled in "0" and "0.00"; showing them keeps the fields equal to what was
    // stored. setText does not count as typing.
    edits[QStringLiteral("CREDIT_TERM")]->setText(c.value("CREDIT_TERM"));
    edits[QStringLiteral("CREDIT_LIMIT")]->setText(c.value("CREDIT_LIMIT"));
    // Before the switch, since the field at fault must be enabled to receive the focus.
    enableFields(true);
    lbExploreList->setEnabled(true);
    switch (result) {
    case Save::BlankName: edits[QStringLiteral("COMPANY_NAME")]->setFocus(); break;
    case Save::BadEmail: edits[QStringLiteral("EMAIL1")]->setFocus(); break;
    case Save::Saved:
        setModified(false);
        // The new customer must appear in the list. The reload also empties and disables the
        // fields, so they are enabled again for the next one; newRecord_ stays true and the button
        // stays Add.
        if (newRecord_) {
            reloadList();
            enableFields(true);
        }
        break;
    // A duplicate name, a text that is too long or a failed write leaves everything shown and
    // modified_ untouched, so the user can correct it and try again.
    default: break;
    }
}

void TfrmCustomer::btnDeleteClick()
{
    const auto selected = lbExploreList->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem *item = selected.first();
    // The item is read before reloadList, which deletes it. Any other outcome leaves the list, the
    // selection and the fields as they are.
    if (deleteCustomer(item->data(Qt::UserRole).toLongLong(), item->text()) == Deletion::Deleted) {
        reloadList();
        // Nothing is selected after the reload; choosing a row enables the button again.
        bbDelete->setEnabled(false);
    }
}

} // namespace cm
