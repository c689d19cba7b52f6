/*
 * Shows one account at a time as an editable form and moves it between the widgets and a
 * UserRecord. Choosing a list row runs showUser(), which loads a record and fills the fields; Add
 * or Update runs collect() to read them back and passes the result to save(). DetailsModified
 * records that there are unsaved edits and makes a change of row or closing ask first, while
 * filling_ keeps the code's own filling from counting as an edit. AddingUser decides between
 * insert and update, so it must keep its old value until pending edits are dealt with.
 */
#include "windows/teUsUserManager.h"

#include "opener.h"
#include "service_calls.h"
#include "gui/scaled_picture.h"
#include "windows/teUsSetPwd.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace us {

namespace {
// QLineEdit cuts longer text off, whether it is typed or set by code.
constexpr int kMaxEditLength = 255;
// Equals the default dates of UserRecord, so an emptied form collects the same dates as a fresh
// record.
const QDate kNoDate(1900, 1, 1);

QPushButton *button(QWidget *parent, const char *name, const char *text, const char *hint)
{
    auto b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    if (*hint)
        b->setToolTip(QString::fromUtf8(hint));
    return b;
}

QDateEdit *dateEdit(QWidget *parent, const char *name)
{
    auto d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    // QDateEdit starts at 14 September 1752 by default and moves earlier dates up to its minimum;
    // the lower limit lets such stored dates be shown and saved unchanged.
    d->setMinimumDate(QDate(100, 1, 1));
    d->setCalendarPopup(true);
    return d;
}

// Selects the item holding the ID. Both -1 and an ID that no item holds (findData() gives -1)
// leave the list with no selection, so the items must be loaded first.
void selectData(QComboBox *c, qint64 id)
{
    c->setCurrentIndex(id == -1 ? -1 : c->findData(id));
}

// The reverse of selectData(): no selection reads as -1, the value for no reference. Without the
// index test the invalid item data would turn into 0 and be taken for an ID.
qint64 selectedId(const QComboBox *c)
{
    return c->currentIndex() < 0 ? -1 : c->currentData().toLongLong();
}
} // namespace

// Creates the widgets and their connections but reads no data; showEvent() does that. The pages
// are built before the connections because addEdit() and addIdList() fill edits and idLists, which
// the connection loops walk.
TfrmUserManager::TfrmUserManager(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmUserManager"));
    setWindowTitle(QStringLiteral("Employee"));

    lbExploreList = new QListWidget(this);
    lbExploreList->setObjectName(QStringLiteral("lbExploreList"));
    lbExploreList->setFixedWidth(180);
    lblTotalUser = new QLabel(QStringLiteral("0"), this);
    lblTotalUser->setObjectName(QStringLiteral("lblTotalUser"));
    auto left = new QVBoxLayout;
    left->addWidget(lbExploreList);
    auto total = new QHBoxLayout;
    total->addWidget(new QLabel(QStringLiteral("Total User:"), this));
    total->addWidget(lblTotalUser);
    total->addStretch();
    left->addLayout(total);

    edtUserID = new QLineEdit(this);
    edtUserID->setObjectName(QStringLiteral("edtUserID"));
    edtUserID->setMaxLength(kMaxEditLength);
    cxDisabled = new QCheckBox(QStringLiteral("Account &Disabled"), this);
    cxDisabled->setObjectName(QStringLiteral("cxDisabled"));
    cxDisabled->setChecked(true);
    auto idRow = new QHBoxLayout;
    auto idLabel = new QLabel(QStringLiteral("&User ID:"), this);
    idLabel->setBuddy(edtUserID);
    idRow->addWidget(idLabel);
    idRow->addWidget(edtUserID);
    idRow->addWidget(cxDisabled);

    pcUserDetails = new QTabWidget(this);
    pcUserDetails->setObjectName(QStringLiteral("pcUserDetails"));
    tsGeneral = buildGeneral();
    tsContact = buildContact();
    tsEmployment = buildEmployment();
    pcUserDetails->addTab(tsGeneral, QStringLiteral("&General"));
    pcUserDetails->addTab(tsContact, QStringLiteral("C&ontact"));
    pcUserDetails->addTab(tsEmployment, QStringLiteral("&Employment"));

    bbNewUser = button(this, "bbNewUser", "&New", "Create New User");
    bbDelete = button(this, "bbDelete", "&Delete", "Delete User");
    bbUpdate = button(this, "bbUpdate", "&Update", "Updatet the changes");
    bbSetPwd = button(this, "bbSetPwd", "&Set Password", "Set password for this user");
    bbClose = button(this, "bbClose", "&Close", "Close the User Manager");
    bbHelp = button(this, "bbHelp", "&Help", "");
    bbHelp->hide();
    for (QPushButton *b : {bbDelete, bbUpdate, bbSetPwd})
        b->setEnabled(false);
    auto buttons = new QHBoxLayout;
    for (QPushButton *b : {bbNewUser, bbDelete, bbUpdate, bbSetPwd})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(bbHelp);
    buttons->addWidget(bbClose);

    auto right = new QVBoxLayout;
    right->addLayout(idRow);
    right->addWidget(pcUserDetails);
    right->addLayout(buttons);
    auto box = new QHBoxLayout(this);
    box->addLayout(left);
    box->addLayout(right);
    box->setSizeConstraint(QLayout::SetFixedSize);

    // textChanged also fires when setText() alters the text. setText() resets isModified(), so
    // showing another user's ID turns DetailsModified off and disables Update, while a typed
    // letter turns both on. Emptying the field leaves the Update button as it is.
    connect(edtUserID, &QLineEdit::textChanged, this, [this](const QString &text) {
        DetailsModified = edtUserID->isModified();
        // A password is set for the user shown or being added, never for nobody.
        bbSetPwd->setEnabled(!text.isEmpty());
        if (!text.isEmpty())
            bbUpdate->setEnabled(DetailsModified);
    });
    // textEdited fires for the user's typing and not for setText(), so filling the form needs no
    // guard here.
    for (QLineEdit *e : std::as_const(edits))
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            DetailsModified = e->isModified();
            bbUpdate->setEnabled(DetailsModified);
        });
    // activated comes only from a choice by the user, not from setCurrentIndex().
    for (QComboBox *c : std::as_const(idLists))
        connect(c, &QComboBox::activated, this, &TfrmUserManager::markModified);
    connect(cbBloodType, &QComboBox::activated, this, &TfrmUserManager::markModified);
    // dateChanged and toggled also fire when code sets the value, so for these markModified()
    // depends on filling_.
    for (QDateEdit *d : {dtpBirthDate, dtpJoinedDate})
        connect(d, &QDateEdit::dateChanged, this, &TfrmUserManager::markModified);
    connect(cxDisabled, &QCheckBox::toggled, this, &TfrmUserManager::markModified);
    // The two radio buttons exclude each other, so a switch either way toggles Female and one
    // connection is enough.
    connect(rbSexFemale, &QRadioButton::toggled, this, &TfrmUserManager::markModified);

    // A choice is a selection: the list sets its current row on focus alone.
    connect(lbExploreList, &QListWidget::itemSelectionChanged, this, [this] {
        const auto items = lbExploreList->selectedItems();
        lbExploreListClick(items.isEmpty() ? -1 : lbExploreList->row(items.first()));
    });
    connect(bbNewUser, &QPushButton::clicked, this, &TfrmUserManager::btnNewUserClick);
    connect(bbUpdate, &QPushButton::clicked, this, &TfrmUserManager::btnUpdateClick);
    connect(bbDelete, &QPushButton::clicked, this, &TfrmUserManager::btnDeleteClick);
    connect(bbSetPwd, &QPushButton::clicked, this, &TfrmUserManager::bbSetPwdClick);
    connect(bbClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(bbLoadPhoto, &QPushButton::clicked, this, &TfrmUserManager::bbLoadPhotoClick);
    // setPhoto() does not mark the form as changed, since filling and clearing use it too; the
    // photo buttons do that themselves.
    connect(bbClearPhoto, &QPushButton::clicked, this, [this] {
        setPhoto({});
        markModified();
    });

    EnableControls(false);
}

// Adds a row and registers the field under its USERS column, the key by which showUser() and
// collect() find it. The field has no parent yet; the layout gives it to the page.
QLineEdit *TfrmUserManager::addEdit(QFormLayout *form, const char *column, const char *name, const char *caption)
{
    auto e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(kMaxEditLength);
    edits.insert(QString::fromLatin1(column), e);
    form->addRow(QString::fromUtf8(caption), e);
    return e;
}

// Same scheme for lists whose item data is the ID of a row. The items are added later, by
// showEvent() or fillSuperiors().
QComboBox *TfrmUserManager::addIdList(QFormLayout *form, const char *column, const char *name, const char *caption)
{
    auto c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    idLists.insert(QString::fromLatin1(column), c);
    form->addRow(QString::fromUtf8(caption), c);
    return c;
}

QWidget *TfrmUserManager::buildGeneral()
{
    auto page = new QWidget;
    page->setObjectName(QStringLiteral("tsGeneral"));
    auto form = new QFormLayout;
    addEdit(form, "FULLNAME", "edtFullName", "&Full Name:");
    addEdit(form, "IDENTITY_CARD_NO", "edtICNo", "&Identity Card No.:");
    addIdList(form, "USER_LEVEL_ID", "cbUserLevel", "U&ser Level:");
    dtpBirthDate = dateEdit(page, "dtpBirthDate");
    form->addRow(QStringLiteral("&Birth Date:"), dtpBirthDate);
    addEdit(form, "MARRITAL_STATUS", "edtMarritalStatus", "&MarritalStatus:");
    cbBloodType = new QComboBox(page);
    cbBloodType->setObjectName(QStringLiteral("cbBloodType"));
    cbBloodType->addItems({"A+", "A-", "B+", "B-", "AB+", "AB-", "O+", "O-"});
    form->addRow(QStringLiteral("&Blood Type::"), cbBloodType);
    addEdit(form, "RACE", "edtRace", "&Race:");
    addEdit(form, "RELIGION", "edtReligion", "R&eligion:");
    rbSexMale = new QRadioButton(QStringLiteral("M&ale"), page);
    rbSexMale->setObjectName(QStringLiteral("rbSexMale"));
    rbSexFemale = new QRadioButton(QStringLiteral("&Female"), page);
    rbSexFemale->setObjectName(QStringLiteral("rbSexFemale"));
    rbSexMale->setChecked(true);
    auto sex = new QHBoxLayout;
    sex->addWidget(rbSexMale);
    sex->addWidget(rbSexFemale);
    sex->addStretch();
    // addRow() cannot link a caption to a layout, so the label and its buddy are made by hand to
    // keep Alt+X working.
    auto sexLabel = new QLabel(QStringLiteral("Se&x:"), page);
    sexLabel->setBuddy(rbSexMale);
    form->addRow(sexLabel, sex);
    cbCardNo = new QComboBox(page);
    cbCardNo->setObjectName(QStringLiteral("cbCardNo"));
    // Stays hidden: it carries the card number from showUser() to collect(), so that a save writes
    // back the loaded value.
    cbCardNo->hide();

    auto panel = new QGroupBox(QStringLiteral("Photo"), page);
    panel->setObjectName(QStringLiteral("pnlPhoto"));
    iPhoto = new vn::ScaledPicture(panel);
    iPhoto->setObjectName(QStringLiteral("iPhoto"));
    iPhoto->setFixedSize(150, 180);
    bbLoadPhoto = button(panel, "bbLoadPhoto", "&Load", "Load photo from bitmap file");
    bbClearPhoto = button(panel, "bbClearPhoto", "", "Clear the photo");
    bbClearPhoto->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    auto pl = new QVBoxLayout(panel);
    pl->addWidget(iPhoto);
    auto pb = new QHBoxLayout;
    pb->addWidget(bbLoadPhoto);
    pb->addWidget(bbClearPhoto);
    pl->addLayout(pb);

    auto row = new QHBoxLayout(page);
    // Adding the form to the page's layout is what gives its parentless fields their parent.
    row->addLayout(form);
    row->addWidget(panel, 0, Qt::AlignTop);
    return page;
}

QWidget *TfrmUserManager::buildContact()
{
    auto page = new QWidget;
    page->setObjectName(QStringLiteral("tsContact"));
    auto form = new QFormLayout(page);
    addEdit(form, "ADDRESS_LINE1", "edtAddress1", "A&ddress:");
    addEdit(form, "ADDRESS_LINE2", "edtAddress2", "");
    addEdit(form, "ADDRESS_LINE3", "edtAddress3", "");
    addEdit(form, "CITY", "edtCity", "&City:");
    addEdit(form, "STATE_PROVINCE", "edtStateProvince", "&State / Province:");
    addEdit(form, "POSTAL_ZIP_CODE", "edtPostalZipCode", "&Postal / Zip Code:");
    addIdList(form, "COUNTRY_ID", "cbCountry", "C&ountry:");
    addEdit(form, "EMAIL", "edtEmail", "&Email:");
    addEdit(form, "HOME_PHONE", "edtHomePhone", "&Home Phone:");
    addEdit(form, "MOBILE_PHONE", "edtMobilePhone", "&Mobile Phone:");
    return page;
}

QWidget *TfrmUserManager::buildEmployment()
{
    auto page = new QWidget;
    page->setObjectName(QStringLiteral("tsEmployment"));
    auto form = new QFormLayout(page);
    addEdit(form, "EMPLOYEE_ID", "edtEmpID", "E&mployee ID:");
    addIdList(form, "SUPERIOR_ID", "cbSuperior", "&Superior:");
    // Salary and Leave Taken take digits and the point only.
    const auto numbers = QRegularExpression(QStringLiteral("[0-9.]*"));
    // Both fields are kept under their widget names, not column names, because kTextColumns does
    // not list them and UserRecord has separate members for them. The validator limits characters,
    // not form: 12.50 can be typed, and so can 1.2.3, which then reaches save(), whose outcomes
    // include BadNumber.
    for (auto [name, caption] : {std::pair{"edtSalary", "S&alary:"}, std::pair{"edtLeaveTaken", "&Leave Taken::"}}) {
        auto e = new QLineEdit(page);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(kMaxEditLength);
        e->setValidator(new QRegularExpressionValidator(numbers, e));
        edits.insert(QString::fromLatin1(name), e);
        form->addRow(QString::fromUtf8(caption), e);
    }
    addIdList(form, "SHIFT_ID", "cbShift", "&Working Shift:");
    dtpJoinedDate = dateEdit(page, "dtpJoinedDate");
    form->addRow(QStringLiteral("&Joined Date:"), dtpJoinedDate);
    addIdList(form, "JOB_POSITION_ID", "cbJobPosition", "&Job Position:");
    addEdit(form, "EPF_NO", "edtEPFNo", "&EPF No.:");
    addEdit(form, "INCOME_TAX_NO", "edtIncomeTaxNo", "&Income Tax No.::");
    addEdit(form, "SOCSO_NO", "edtSocsoNo", "&Socso No.:");
    return page;
}

void TfrmUserManager::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Show events can come more than once, for instance when a minimised window returns. Loading
    // again would empty the form and add the lookup rows a second time.
    if (shown_)
        return;
    shown_ = true;
    mt::newEvent(QStringLiteral("User Manager started."), kModule, 1);
    const std::pair<QWidget *, const char *> pages[] = {
        {tsGeneral, "USER_MANAGER_GENERAL"},
        {tsContact, "USER_MANAGER_CONTACT"},
        {tsEmployment, "USER_MANAGER_EMPLOYMENT"},
    };
    // Only the tab is hidden. The fields of a hidden page are still filled and collected, so a
    // save writes their loaded values back.
    for (const auto &[page, code] : pages)
        pcUserDetails->setTabVisible(pcUserDetails->indexOf(page), mt::featureAllowed(QString::fromLatin1(code)));
    RefreshListBox();
    const std::pair<const char *, const char *> lookups[] = {
        {"USER_LEVEL_ID", "USER_LEVEL"}, {"COUNTRY_ID", "COUNTRY"}, {"SHIFT_ID", "SHIFT"},
        {"JOB_POSITION_ID", "JOB_POSITION"}};
    // SUPERIOR_ID is left out because its rows depend on the user shown; fillSuperiors() loads
    // them.
    for (const auto &[column, table] : lookups) {
        QComboBox *c = idLists.value(QString::fromLatin1(column));
        for (const Named &n : lookup(QString::fromLatin1(table)))
            c->addItem(n.name, n.id);
        // Adding the first item to an empty list selects it, so the selection is taken away again.
        c->setCurrentIndex(-1);
    }
}

void TfrmUserManager::markModified()
{
    if (filling_)
        return;
    DetailsModified = true;
    bbUpdate->setEnabled(true);
}

void TfrmUserManager::setPhoto(const QByteArray &jpeg)
{
    // The bytes are kept even when they cannot be drawn, so collect() still passes on the photo
    // that was loaded.
    photo_ = jpeg;
    if (jpeg.isEmpty() || !iPhoto->setImageData(jpeg))
        iPhoto->clearImage();
    // Load's state stands for the flag last given to EnableControls(). During a fill with the
    // controls off, Clear stays off until EnableControls(true) looks at photo_ again.
    bbClearPhoto->setEnabled(bbLoadPhoto->isEnabled() && !photo_.isEmpty());
}

// Reloads the list and leaves the form empty and disabled; a caller that goes on editing must
// enable it again.
void TfrmUserManager::RefreshListBox()
{
    {
        // Without the block, clearing the list could run lbExploreListClick() in the middle of the
        // refill.
        const QSignalBlocker block(lbExploreList);
        lbExploreList->clear();
        lbExploreList->addItems(userIds());
        lbExploreList->setCurrentRow(-1);
    }
    lblTotalUser->setText(QString::number(lbExploreList->count()));
    EnableControls(false);
    ClearControls();
}

// Switches the entry fields, not the list or the action buttons, whose state depends on the
// selection and on unsaved edits.
void TfrmUserManager::EnableControls(bool flag)
{
    edtUserID->setEnabled(flag);
    cxDisabled->setEnabled(flag);
    for (QLineEdit *e : std::as_const(edits))
        e->setEnabled(flag);
    for (QComboBox *c : std::as_const(idLists))
        c->setEnabled(flag);
    for (QWidget *w : std::initializer_list<QWidget *>{cbBloodType, cbCardNo, dtpBirthDate, dtpJoinedDate,
                                                       rbSexMale, rbSexFemale, bbLoadPhoto})
        w->setEnabled(flag);
    bbClearPhoto->setEnabled(flag && !photo_.isEmpty());
}

// Empties the form and drops the held password, so that one set for the previous user cannot reach
// the next.
void TfrmUserManager::ClearControls()
{
    filling_ = true;
    // setText, not clear(): clear() counts as a change by the user.
    edtUserID->setText(QString());
    for (QLineEdit *e : std::as_const(edits))
        e->setText(QString());
    edits[QStringLiteral("edtSalary")]->setText(QStringLiteral("0.00"));
    edits[QStringLiteral("edtLeaveTaken")]->setText(QStringLiteral("0.00"));
    for (QComboBox *c : std::as_const(idLists))
        c->setCurrentIndex(-1);
    cbBloodType->setCurrentIndex(-1);
    cbCardNo->clear();
    dtpBirthDate->setDate(kNoDate);
    dtpJoinedDate->setDate(kNoDate);
    rbSexMale->setChecked(true);
    setPhoto({});
    HeldPassword.clear();
    filling_ = false;
}

// The shown user is left out so that nobody can be picked as their own superior; -1 is passed for
// a user not stored yet.
void TfrmUserManager::fillSuperiors(qint64 exceptRowId)
{
    QComboBox *c = idLists.value(QStringLiteral("SUPERIOR_ID"));
    c->clear();
    for (const Named &n : superiors(exceptRowId))
        c->addItem(n.name, n.id);
    c->setCurrentIndex(-1);
}

void TfrmUserManager::showUser(const QString &userId)
{
    // Loaded before any field is touched, so when there is no such user the form keeps its
    // contents.
    const auto u = load(userId);
    if (!u)
        return;
    filling_ = true;
    // Tells lbExploreListClick() which row to go back to when a pending save fails.
    shownUserId_ = u->userId;
    edtUserID->setText(u->userId);
    cxDisabled->setChecked(u->disabled);
    // BLOOD_TYPE has no entry in edits, so value() gives null and it is skipped; its list is set
    // below.
    for (const TextColumn &t : kTextColumns)
        if (QLineEdit *e = edits.value(QString::fromLatin1(t.column)))
            e->setText(u->value(t.column));
    edits[QStringLiteral("edtSalary")]->setText(u->salary);
    edits[QStringLiteral("edtLeaveTaken")]->setText(u->leaveTaken);
    // The stored text must match an item exactly; any other text gives -1 and leaves the list
    // blank.
    cbBloodType->setCurrentIndex(cbBloodType->findText(u->value("BLOOD_TYPE")));
    // Must come before the loop that selects the superior: refilling afterwards would lose the
    // selection.
    fillSuperiors(u->rowId);
    for (auto it = idLists.cbegin(); it != idLists.cend(); ++it)
        selectData(it.value(), u->ids.value(it.key(), -1));
    cbCardNo->clear();
    // The number is both item text and item data, so card 1234 comes back from selectedId() as
    // 1234; with no card the list stays empty and gives -1.
    if (u->id("CARD_NO") != -1) {
        cbCardNo->addItem(QString::number(u->id("CARD_NO")), u->id("CARD_NO"));
        cbCardNo->setCurrentIndex(0);
    }
    dtpBirthDate->setDate(u->birthDate);
    dtpJoinedDate->setDate(u->joinedDate);
    (u->male ? rbSexMale : rbSexFemale)->setChecked(true);
    setPhoto(u->photo);
    HeldPassword.clear();   // the stored one is a hash; only a new one is held
    filling_ = false;
}

// Reads the whole form, changed or not, so the record can serve an insert as well as an update.
// rowId is not filled in and stays -1 even for a stored user; userId names the account.
UserRecord TfrmUserManager::collect() const
{
    UserRecord u;
    u.userId = edtUserID->text();
    u.password = HeldPassword;
    u.disabled = cxDisabled->isChecked();
    u.male = rbSexMale->isChecked();
    for (const TextColumn &t : kTextColumns)
        if (QLineEdit *e = edits.value(QString::fromLatin1(t.column)))
            u.text.insert(QString::fromLatin1(t.column), e->text());
    u.text.insert(QStringLiteral("BLOOD_TYPE"), cbBloodType->currentIndex() < 0 ? QString() : cbBloodType->currentText());
    for (auto it = idLists.cbegin(); it != idLists.cend(); ++it)
        u.ids.insert(it.key(), selectedId(it.value()));
    u.ids.insert(QStringLiteral("CARD_NO"), selectedId(cbCardNo));
    u.salary = edits.value(QStringLiteral("edtSalary"))->text();
    u.leaveTaken = edits.value(QStringLiteral("edtLeaveTaken"))->text();
    u.birthDate = dtpBirthDate->date();
    u.joinedDate = dtpJoinedDate->date();
    // The bytes as loaded, not the drawn picture, so collecting does not compress the photo again.
    u.photo = photo_;
    return u;
}

// Returns whether the caller may leave the shown details. Any answer but Yes drops the changes and
// gives true; Yes gives the outcome of the save, so false means the details are still unsaved.
bool TfrmUserManager::resolvePendingChanges()
{
    const int answer = mt::showMsg(QStringLiteral("You did not save the changes to the previous user details.\\n"
                                                  "Do you want to update the changes?"),
                                   vn::mkConfirmation, vn::mbYes | vn::mbNo);
    if (answer != vn::mrYes) {
        DetailsModified = false;
        return true;
    }
    return btnUpdateClick();
}

void TfrmUserManager::lbExploreListClick(int row)
{
    EnableControls(false);
    mt::WaitCursor wait;
    if (row < 0) {
        bbUpdate->setText(QStringLiteral("&Add"));
        EnableControls(true);
        return;
    }
    // Taken as text, not as a row, because a pending Add reloads the list: with bob and carl, carl
    // is row 1, but after adding adam it is row 2. The reload also deletes the old items.
    const QString target = lbExploreList->item(row)->text();
    if (DetailsModified && !resolvePendingChanges()) {
        // The shown details could not be stored: they stay shown.
        const QSignalBlocker block(lbExploreList);
        // DetailsModified is still set here, so the next choice asks again.
        const auto found = lbExploreList->findItems(shownUserId_, Qt::MatchExactly);
        // The condition covers both tests: -1 while adding, as a new user has no row yet, or when
        // the ID is not found; otherwise its row.
        lbExploreList->setCurrentRow(AddingUser || found.isEmpty() ? -1 : lbExploreList->row(found.first()));
        // Current row and selection are separate states in Qt; with no row to return to, both must
        // go.
        if (lbExploreList->currentRow() < 0)
            lbExploreList->clearSelection();
        EnableControls(true);
        return;
    }
    {
        // An Add that ran above has reloaded the list.
        const QSignalBlocker block(lbExploreList);
        const auto found = lbExploreList->findItems(target, Qt::MatchExactly);
        lbExploreList->setCurrentRow(found.isEmpty() ? -1 : lbExploreList->row(found.first()));
    }
    bbUpdate->setText(QStringLiteral("&Update"));
    // The ID names the stored account, so it can be typed only for a new user.
    edtUserID->setReadOnly(true);
    // Not earlier: btnUpdateClick(), run for the pending edits, reads AddingUser to tell whether
    // the old form is an insert or an update.
    AddingUser = false;
    bbDelete->setEnabled(true);
    showUser(target);
    // Comes last, so that the Clear button follows the photo just loaded.
    EnableControls(true);
}

void TfrmUserManager::btnNewUserClick()
{
    {
        // Blocked so that dropping the selection does not start lbExploreListClick().
        const QSignalBlocker block(lbExploreList);
        lbExploreList->setCurrentRow(-1);
        lbExploreList->clearSelection();
    }
    edtUserID->setReadOnly(false);
    EnableControls(true);
    ClearControls();
    fillSuperiors(-1);
    shownUserId_.clear();
    AddingUser = true;
    bbUpdate->setText(QStringLiteral("&Add"));
    edtUserID->setFocus();
    // Delete works on the selected row, and there is none now.
    bbDelete->setEnabled(false);
}

// Stores the form and returns true only when save() reports Saved. The button ignores the result;
// resolvePendingChanges() needs it. After any other outcome DetailsModified and the fields stay as
// they were, for another try.
bool TfrmUserManager::btnUpdateClick()
{
    EnableControls(false);
    lbExploreList->setEnabled(false);
    mt::WaitCursor wait;
    const Save result = save(AddingUser, collect());
    switch (result) {
    case Save::BlankUserId:
        pcUserDetails->setCurrentWidget(tsGeneral);
        break;
    case Save::BadEmail:
        pcUserDetails->setCurrentWidget(tsContact);
        break;
    case Save::Saved:
        DetailsModified = false;
        bbUpdate->setEnabled(false);
        // After an Add the form is emptied too, and AddingUser stays set, so the next user can be
        // typed at once.
        if (AddingUser)
            RefreshListBox();
        break;
    default:
        break;
    }
    // Must precede the setFocus() calls: a disabled widget does not take the focus.
    EnableControls(true);
    lbExploreList->setEnabled(true);
    // For a stored user the ID field is read-only, so there would be nothing to type there.
    if (result == Save::BlankUserId && AddingUser)
        edtUserID->setFocus();
    if (result == Save::BadEmail)
        edits[QStringLiteral("EMAIL")]->setFocus();
    return result == Save::Saved;
}

void TfrmUserManager::btnDeleteClick()
{
    const auto selected = lbExploreList->selectedItems();
    if (selected.isEmpty())
        return;
    // Valid only until RefreshListBox(), which deletes the list's items.
    QListWidgetItem *item = selected.first();
    // On Cancelled or Failed the user stays selected and shown.
    if (deleteUser(item->text()) == Deletion::Deleted) {
        RefreshListBox();
        bbDelete->setEnabled(false);
    }
}

// The new password is only held here; collect() puts it in the record at the next Add or Update.
void TfrmUserManager::bbSetPwdClick()
{
    if (edtUserID->text().isEmpty())
        return;
    TSetPasswordDlg dlg(this);
    dlg.Password = HeldPassword;
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The password is in no form field, so the change has to be marked by hand.
    DetailsModified = true;
    bbUpdate->setEnabled(true);
    HeldPassword = dlg.Password;
    edits[QStringLiteral("FULLNAME")]->setFocus();
}

void TfrmUserManager::bbLoadPhotoClick()
{
    QByteArray jpeg;
    // On a false return the old photo stays and nothing is marked.
    if (!mt::choosePicture(this, QStringLiteral("Photo"), &jpeg))
        return;
    setPhoto(jpeg);
    markModified();
}

// Close, Escape and the title bar's close button all end here through reject(), so unsaved edits
// are asked about on each of these ways out. The question comes before QDialog::done(), which
// hides the window.
void TfrmUserManager::done(int result)
{
    if (DetailsModified)
        resolvePendingChanges();
    QDialog::done(result);
}

} // namespace us
