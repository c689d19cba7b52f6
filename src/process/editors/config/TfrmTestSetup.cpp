/*
 * Shows the stored test setups in a list with the details of the selected row, and adds, edits or
 * deletes them, the first two through a modal dialog. The list rows carry name, remark and ID,
 * while the details are read again by that ID when the selection changes. A change is written to
 * the database first, then logged and reported, and then the list is reloaded. The diagram travels
 * through the dialog as JPEG bytes and is written in a second step after the row itself, because
 * that write needs the row's ID.
 */
#include "config/TfrmTestSetup.h"

#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/config_data.h"
#include "config/config_text.h"
#include "services/service_calls.h"
#include "vn/named.h"
#include "vn/chooser.h"
#include "vn/messages.h"
#include "vn/row_gone.h"
#include "gui/scaled_picture.h"
#include "vn/picture.h"

namespace vn::process {

const QString TfrmTestSetup::kModule = QStringLiteral("Test Setup");

namespace {

using vn::named;

// The database ID is stored under this role in column 1, so a read has to name column 1 too;
// column 0 carries no ID.
constexpr int kIdRole = Qt::UserRole;

// Builds the diagram box for both the dialog and the manager. The picture widget is handed back
// through the reference, which sets the caller's imgPhoto; it is a child of the panel and is
// destroyed with it.
QGroupBox *diagramPanel(QWidget *parent, ScaledPicture *&picture)
{
    auto *panel = named(new QGroupBox(QStringLiteral("Diagram"), parent), "pnlDiagram");
    picture = named(new ScaledPicture(panel), "imgPhoto");
    picture->setMinimumSize(240, 180);
    (new QVBoxLayout(panel))->addWidget(picture);
    return panel;
}

} // namespace

// ---------------------------------------------------------------- TfrmTestSetupEdit

TfrmTestSetupEdit::TfrmTestSetupEdit(int testSetupId, QWidget *parent) : ClosingDialog(parent), TestSetupId(testSetupId)
{
    setObjectName(QStringLiteral("frmTestSetupEdit"));
    edtName = named(new QLineEdit(this), "edtName");
    mmoRemark = named(new QPlainTextEdit(this), "mmoRemark");
    mmoRemark->setLineWrapMode(QPlainTextEdit::NoWrap);
    pnlDiagram = diagramPanel(this, imgPhoto);
    btnBrowse = named(new QPushButton(QStringLiteral("&Browse"), this), "btnBrowse");
    btnClear = named(new QPushButton(QStringLiteral("C&lear"), this), "btnClear");
    btnAdd = named(new QPushButton(QStringLiteral("&Add"), this), "btnAdd");
    btnCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    // This constructor connects neither of these two buttons itself; it hands both to the
    // ClosingDialog base.
    endWith(btnAdd, btnCancel);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), edtName);
    form->addRow(QStringLiteral("Remark:"), mmoRemark);
    auto *pictureButtons = new QHBoxLayout;
    pictureButtons->addWidget(btnBrowse);
    pictureButtons->addWidget(btnClear);
    pictureButtons->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(pnlDiagram, 1);
    layout->addLayout(pictureButtons);
    layout->addLayout(buttons);
    resize(560, 560);

    // The name is still empty here, so the dialog opens with the confirm button off. btnEditClick
    // sets the button itself after filling in a stored name.
    btnAdd->setEnabled(!edtName->text().isEmpty());
    connect(edtName, &QLineEdit::textChanged, this, &TfrmTestSetupEdit::edtNameChange);
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString file = vn::chooser().openFile(this, QStringLiteral("Diagram"), QString(),
                                                    QStringLiteral("JPEG Image File (*.jpg);;JPEG Image File (*.jpeg)"));
        // An empty path leaves the current diagram as it is.
        if (!file.isEmpty())
            loadDiagramFile(file);
    });
    // This empties the dialog's copy alone. A stored diagram is removed once the dialog is
    // accepted and btnEditClick writes the empty bytes.
    connect(btnClear, &QPushButton::clicked, this, [this] { setDiagram(QByteArray()); });
}

void TfrmTestSetupEdit::setConfirmCaption(const QString &caption)
{
    btnAdd->setText(caption);
}

void TfrmTestSetupEdit::setDiagram(const QByteArray &jpeg)
{
    // The bytes are kept even when the widget cannot show them, so an edit that leaves the diagram
    // alone writes the same data back. The widget is cleared in that case, or the previous picture
    // would stay visible beside the new bytes.
    diagram_ = jpeg;
    if (jpeg.isEmpty() || !imgPhoto->setImageData(jpeg))
        imgPhoto->clearImage();
}

bool TfrmTestSetupEdit::loadDiagramFile(const QString &path)
{
    // Diagrams are stored as JPEG data: another picture format is converted,
    // a file that is no picture (or too large) is refused.
    const vn::PictureFile picture = vn::loadPictureFile(path);
    if (!picture.ok()) {
        showMsg(picture.error, vn::mkError, vn::mbOK);
        return false;
    }
    setDiagram(picture.jpeg);
    return true;
}

// Runs on each text change and checks the whole text so far. With "Cal 1" already taken, typing
// "Cal 10" turns the button off with a message at "Cal 1" and on again at the next character.
void TfrmTestSetupEdit::edtNameChange()
{
    btnAdd->setEnabled(!edtName->text().isEmpty());
    // TestSetupId exempts the row being edited, so its own name does not count as taken. A new
    // setup passes -1, which exempts nothing.
    if (config::testSetupNameTaken(edtName->text(), TestSetupId)) {
        showMsg(QStringLiteral("Test Setup Name already exists!"), vn::mkWarning, vn::mbOK);
        btnAdd->setEnabled(false);
    }
}

// ---------------------------------------------------------------- TfrmTestSetup

TfrmTestSetup::TfrmTestSetup(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTestSetup"));
    setWindowTitle(QStringLiteral("Test Setup"));

    lvwTest = named(new QTreeWidget(this), "lvwTest");
    lvwTest->setRootIsDecorated(false);
    lvwTest->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwTest->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwTest->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwTest->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Remark")});
    // The rows stay in the order the query returns them, by name.
    lvwTest->header()->setSectionsClickable(false);
    // The columns take 180 + 550 = 730 of the window's fixed width of 780, which leaves 50 for
    // margins, frame and scroll bar.
    lvwTest->setColumnWidth(0, 180);
    lvwTest->setColumnWidth(1, 550);
    edtName = named(new QLineEdit(this), "edtName");
    edtName->setReadOnly(true);
    mmoRemark = named(new QPlainTextEdit(this), "mmoRemark");
    mmoRemark->setReadOnly(true);
    mmoRemark->setLineWrapMode(QPlainTextEdit::NoWrap);
    pnlDiagram = diagramPanel(this, imgPhoto);
    btnEdit = named(new QPushButton(QStringLiteral("Edit"), this), "btnEdit");
    btnDelete = named(new QPushButton(QStringLiteral("Delete"), this), "btnDelete");
    btnAdd = named(new QPushButton(QStringLiteral("Add"), this), "btnAdd");
    btnClose = named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
    // Both buttons need a selected row; selectionChanged switches them from here on.
    btnEdit->setEnabled(false);
    btnDelete->setEnabled(false);

    auto *details = new QGroupBox(QStringLiteral("Details"), this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), edtName);
    form->addRow(QStringLiteral("Remark:"), mmoRemark);
    auto *detailButtons = new QHBoxLayout;
    detailButtons->addStretch(1);
    detailButtons->addWidget(btnEdit);
    detailButtons->addWidget(btnDelete);
    auto *detailLayout = new QHBoxLayout(details);
    auto *detailLeft = new QVBoxLayout;
    detailLeft->addLayout(form);
    detailLeft->addLayout(detailButtons);
    detailLayout->addLayout(detailLeft, 1);
    detailLayout->addWidget(pnlDiagram, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(btnAdd);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lvwTest, 1);
    layout->addWidget(details, 1);
    layout->addLayout(bottom);
    setFixedSize(780, 640);

    // Rights are applied through visibility and the selection through the enabled state, so
    // selecting a row never brings back a button that was hidden here.
    const std::pair<QPushButton *, const char *> features[] = {
        {btnAdd, "TEST_SETUP_ADD"}, {btnEdit, "TEST_SETUP_EDIT"}, {btnDelete, "TEST_SETUP_DELETE"}};
    for (auto [button, code] : features)
        button->setVisible(featureGranted(QString::fromLatin1(code)));

    // Connected before the first reload, so a row that reload selects also fills the details.
    connect(lvwTest, &QTreeWidget::itemSelectionChanged, this, &TfrmTestSetup::selectionChanged);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmTestSetup::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmTestSetup::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmTestSetup::btnDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmTestSetup::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Show events also arrive when a hidden window is shown again. The flag limits the loading to
    // the first one, so the list and its selection survive hiding and showing.
    if (!shown_) {
        shown_ = true;
        reload(-1);
    }
}

// Returns -1 when no row is selected, which the edit and delete handlers test for before using the
// ID.
int TfrmTestSetup::selectedId() const
{
    const QList<QTreeWidgetItem *> rows = lvwTest->selectedItems();
    return rows.isEmpty() ? -1 : rows.first()->data(1, kIdRole).toInt();
}

void TfrmTestSetup::reload(int selectId)
{
    lvwTest->clear();
    for (const config::TestSetupRow &t : config::testSetupsByName()) {
        auto *row = new QTreeWidgetItem(lvwTest, {t.name, t.remark});
        // The ID has to be in place before the row is made current below: that selection runs
        // selectionChanged at once, which reads the ID from the row.
        row->setData(1, kIdRole, t.id);
        // An ID that is not in the list, such as -1 or a row deleted meanwhile, leaves the new
        // rows unselected here.
        if (t.id == selectId) {
            lvwTest->setCurrentItem(row);
            row->setSelected(true);
            lvwTest->scrollToItem(row);
        }
    }
    lvwTest->setFocus();
}

void TfrmTestSetup::selectionChanged()
{
    const QList<QTreeWidgetItem *> rows = lvwTest->selectedItems();
    btnEdit->setEnabled(!rows.isEmpty());
    btnDelete->setEnabled(!rows.isEmpty());
    // The fields are emptied before the read, so a row that no longer exists shows blank details
    // instead of those of the previous row.
    edtName->clear();
    mmoRemark->clear();
    imgPhoto->clearImage();
    // A deselected row keeps being shown, as the one that changed.
    QTreeWidgetItem *row = rows.isEmpty() ? lvwTest->currentItem() : rows.first();
    // With neither a selected nor a current row, the details stay blank.
    if (!row)
        return;
    if (const auto t = config::readTestSetup(row->data(1, kIdRole).toInt())) {
        edtName->setText(t->name);
        mmoRemark->setPlainText(config::memoText(t->remark));
        if (!t->diagram.isEmpty())
            imgPhoto->setImageData(t->diagram);
    }
}

// The row's name and remark are already stored when this runs, so a failure is reported but does
// not undo them.
void TfrmTestSetup::storeDiagram(int id, const QByteArray &jpeg)
{
    if (!config::writeDiagram(id, jpeg))
        showMsg(QStringLiteral("Diagram insert error!"), vn::mkError, vn::mbOK);
}

void TfrmTestSetup::btnAddClick()
{
    TfrmTestSetupEdit dlg(-1, this);
    dlg.setWindowTitle(QStringLiteral("Add Test Setup"));
    dlg.setConfirmCaption(QStringLiteral("Add"));
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString name = dlg.edtName->text();
    int newId = -1;
    // A return of 1 means that one row was inserted. If the new ID could not be had, newId is -1,
    // and writeDiagram refuses it, so the user gets the diagram error while the row stays.
    if (config::insertTestSetup(name, config::linesJoined(config::memoLines(dlg.mmoRemark->toPlainText())), &newId) == 1) {
        // The new row by its own ID (the insert returns it), not the greatest ID.
        if (!dlg.diagram().isEmpty())
            storeDiagram(newId, dlg.diagram());
        // The events here carry 1 for a completed change and 3 for a failed one or a row that is
        // gone.
        newEvent(QStringLiteral("New Test Setup '%1' added.").arg(name), kModule, 1);
        showMsg(QStringLiteral("New Test Setup '%1' added!").arg(name), vn::mkInformation, vn::mbOK);
    } else {
        newEvent(QStringLiteral("Error while adding test setup details '%1'.").arg(name), kModule, 3);
        showMsg(QStringLiteral("Error occurred while adding setup details '%1'!").arg(name), vn::mkError, vn::mbOK);
    }
    // Reloads after a failure as well, so the list shows what the database holds; the new row is
    // not selected.
    reload(-1);
}

void TfrmTestSetup::btnEditClick()
{
    const int id = selectedId();
    if (id < 0) {
        showMsg(QStringLiteral("Please select a Test Setup first!"), vn::mkWarning, vn::mbOK);
        return;
    }
    TfrmTestSetupEdit dlg(id, this);
    dlg.setWindowTitle(QStringLiteral("Edit Test Setup"));
    dlg.setConfirmCaption(QStringLiteral("Edit"));
    // If the row has been deleted since the list was loaded, the dialog opens blank with its
    // button off. A name typed and confirmed then ends in the branch for zero changed rows.
    if (const auto t = config::readTestSetup(id)) {
        // Filling in the stored name is no user input, so the name lookup in edtNameChange is kept
        // from running.
        dlg.edtName->blockSignals(true);
        dlg.edtName->setText(t->name);
        dlg.edtName->blockSignals(false);
        // With the signals blocked, edtNameChange has not set the button, so it is set by hand.
        dlg.btnAdd->setEnabled(!t->name.isEmpty());
        dlg.mmoRemark->setPlainText(config::memoText(t->remark));
        dlg.setDiagram(t->diagram);
    }
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString name = dlg.edtName->text();
    const int changed =
        config::updateTestSetup(id, name, config::linesEachEnded(config::memoLines(dlg.mmoRemark->toPlainText())));
    // 1 is a stored edit and 0 means that no row has this ID any more. Other values, such as -1
    // for an unavailable update call, are errors.
    if (changed == 1) {
        // Written even when empty, unlike for a new row: this is how a cleared diagram is removed
        // from the row.
        storeDiagram(id, dlg.diagram());
        newEvent(QStringLiteral("Test Setup '%1' edited.").arg(name), kModule, 1);
        showMsg(QStringLiteral("Test Setup '%1' edited!").arg(name), vn::mkInformation, vn::mbOK);
    } else if (changed == 0) {
        // The text comes without end punctuation, because the log entry ends in a full stop and
        // the message in an exclamation mark.
        const QString gone = vn::rowGoneText(QStringLiteral("Test Setup '%1'").arg(name));
        newEvent(gone + QLatin1Char('.'), kModule, 3);
        showMsg(gone + QLatin1Char('!'), vn::mkWarning, vn::mbOK);
    } else {
        newEvent(QStringLiteral("Error while editing test setup details '%1'.").arg(name), kModule, 3);
        showMsg(QStringLiteral("Error occurred while editing test setup details '%1'!").arg(name), vn::mkError, vn::mbOK);
    }
    reload(id);
}

void TfrmTestSetup::btnDeleteClick()
{
    const int id = selectedId();
    if (id < 0)
        return;
    // A valid ID implies a selected row, so first() has an item. The name is copied now because
    // the reload at the end destroys the item.
    const QString name = lvwTest->selectedItems().first()->text(0);
    if (showMsg(QStringLiteral("Are you sure to delete test setup '%1'?").arg(name), vn::mkConfirmation,
                vn::mbYes | vn::mbCancel)
        != vn::mrYes)
        return;
    // An unavailable delete call returns 0 and so lands in the error branch.
    if (config::deleteTestSetup(id) > 0) {
        newEvent(QStringLiteral("Test Setup '%1' deleted.").arg(name), kModule, 1);
        showMsg(QStringLiteral("Test Setup '%1' deleted!").arg(name), vn::mkInformation, vn::mbOK);
    } else {
        newEvent(QStringLiteral("Error while deleting test setup '%1'.").arg(name), kModule, 3);
        showMsg(QStringLiteral("Error occurred while deleting test setup '%1'!").arg(name), vn::mkError, vn::mbOK);
    }
    reload(-1);
}

} // namespace vn::process
