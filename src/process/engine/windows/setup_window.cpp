/*
 * Lets the operator narrow down from category to equipment, unit, calibration and history, ending
 * in a new history or a loaded one. Each change goes to choices_, whose lists are then copied into
 * the widgets that depend on it, down to the button states. Entries are handed over by position,
 * so the widgets must keep the order choices_ gave them. Refilling can fire the same signals as
 * the operator does, so filling_ mutes the handlers meanwhile. After acceptance the caller reads
 * the result from choices().
 */
#include "windows/setup_window.h"
#include "vn/columns.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vn::process {

namespace {

// On Windows the fixed size hint gives a thin border that cannot be dragged. With the flags given
// explicitly, title, system menu and close button have to be named too.
constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                         | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Push buttons in a dialog are auto-default, which lets Enter press them. Turning that off leaves
// Enter to the button marked with setDefault; Setup marks none, so Enter in one of its lists
// starts neither New nor Load.
QPushButton *button(QWidget *parent, const QString &caption, const char *name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLineEdit *edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QComboBox *dropDown(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setMinimumWidth(260);
    return c;
}

// A width of 0 leaves the column at its default: the history list passes 80, 200, 0, 100, so its
// third column is not set here.
QTreeWidget *reportList(QWidget *parent, const char *name, const QStringList &columns, const QList<int> &widths)
{
    auto *l = new QTreeWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setRootIsDecorated(false);
    l->setHeaderLabels(columns);
    for (int i = 0; i < widths.size(); ++i)
        if (widths[i] > 0)
            l->setColumnWidth(i, widths[i]);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setSelectionBehavior(QAbstractItemView::SelectRows);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting must stay off: selectedRow reports a row number, or -1 for no selection, and
    // choices_ takes it as the position in its own list.
    l->setSortingEnabled(false);
    l->setAllColumnsShowFocus(true);
    return l;
}

int selectedRow(const QTreeWidget *list)
{
    const QList<QTreeWidgetItem *> s = list->selectedItems();
    return s.isEmpty() ? -1 : list->indexOfTopLevelItem(s.first());
}

} // namespace

TfrmNewCalibration::TfrmNewCalibration(QWidget *parent) : QDialog(parent, kDialogFlags)
{
    setObjectName(QStringLiteral("frmNewCalibration"));
    setWindowTitle(QStringLiteral("New Calibration"));
    edtPlace = edit(this, "edtPlace");
    edtTemperature = edit(this, "edtTemperature");
    edtHumidity = edit(this, "edtHumidity");
    mmoRemark = new QPlainTextEdit(this);
    mmoRemark->setObjectName(QStringLiteral("mmoRemark"));
    mmoRemark->setMaximumHeight(80);
    edtCertNo = edit(this, "edtCertNo");
    cbxTestType = dropDown(this, "cbxTestType");
    cbxTestType->addItem(QStringLiteral("Incoming"), 1);
    cbxTestType->addItem(QStringLiteral("Outgoing"), 2);
    // The first entry added to an empty drop-down becomes current by itself; -1 undoes this, so
    // that no test type is preset.
    cbxTestType->setCurrentIndex(-1);
    auto *temperature = new QHBoxLayout;
    temperature->addWidget(edtTemperature);
    temperature->addWidget(new QLabel(QStringLiteral("degree Celcius"), this));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Place of Calibration:"), edtPlace);
    form->addRow(QStringLiteral("Ambient Temperature:"), temperature);
    form->addRow(QStringLiteral("Humidity:"), edtHumidity);
    form->addRow(QStringLiteral("Remark:"), mmoRemark);
    form->addRow(QStringLiteral("Certif. No:"), edtCertNo);
    form->addRow(QStringLiteral("Test Type:"), cbxTestType);
    btnOK = button(this, QStringLiteral("&OK"), "btnOK");
    btnCancel = button(this, QStringLiteral("&Cancel"), "btnCancel");
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttons);
}

// Texts are passed on as typed, without trimming or number checks. The test type is the entry's
// stored value and not its position: Outgoing at index 1 gives 2, and no choice gives -1.
NewCalibrationInput TfrmNewCalibration::input() const
{
    NewCalibrationInput in;
    in.place = edtPlace->text();
    in.temperature = edtTemperature->text();
    in.humidity = edtHumidity->text();
    in.remark = mmoRemark->toPlainText();
    in.certificateNo = edtCertNo->text();
    in.testType = cbxTestType->currentIndex() < 0 ? -1 : cbxTestType->currentData().toInt();
    return in;
}

// OK is the only button; closing the dialog with Esc or the title bar counts as rejected, which
// btnLoadClick turns into no answer.
TfrmOption::TfrmOption(QWidget *parent) : QDialog(parent, kDialogFlags)
{
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("Options"));
    edtOption = edit(this, "edtOption");
    edtOption->setMinimumWidth(280);
    btnOK = button(this, QStringLiteral("OK"), "btnOK");
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *box = new QVBoxLayout(this);
    box->addWidget(new QLabel(QStringLiteral("Please confirm the options of the Equipments:"), this));
    box->addWidget(edtOption);
    box->addWidget(btnOK, 0, Qt::AlignRight);
}

TFormSetup::TFormSetup(QWidget *parent) : QDialog(parent, kDialogFlags)
{
    setObjectName(QStringLiteral("FormSetup"));
    setWindowTitle(QStringLiteral("Setup"));
    cbxCategory = dropDown(this, "cbxCategory");
    cbxEquipment = dropDown(this, "cbxEquipment");
    lvwEquipmentUnit = reportList(this, "lvwEquipmentUnit",
                                  {QStringLiteral("Serial No."), QStringLiteral("Customer"), QStringLiteral("Material No."),
                                   QStringLiteral("Order No."), QStringLiteral("Remark")},
                                  {80, 200, 80, 80, 280});
    cbxCalibration = dropDown(this, "cbxCalibration");
    lvwCalibrationHistory = reportList(this, "lvwCalibrationHistory",
                                       {QStringLiteral("Date"), QStringLiteral("Place"), QStringLiteral("Stage"),
                                        QStringLiteral("Cert. No")},
                                       {80, 200, 0, 100});
    btnNew = button(this, QStringLiteral("&New"), "btnNew");
    btnLoad = button(this, QStringLiteral("&Load"), "btnLoad");
    btnCancel = button(this, QStringLiteral("&Cancel"), "btnCancel");

    auto *box = new QVBoxLayout(this);
    auto *top = new QFormLayout;
    top->addRow(QStringLiteral("Category:"), cbxCategory);
    top->addRow(QStringLiteral("Equipment:"), cbxEquipment);
    box->addLayout(top);
    box->addWidget(new QLabel(QStringLiteral("Equipment Unit:"), this));
    box->addWidget(new QLabel(QStringLiteral("(Please select an equipment unit below)"), this));
    box->addWidget(lvwEquipmentUnit);
    auto *cal = new QFormLayout;
    cal->addRow(QStringLiteral("Calibration:"), cbxCalibration);
    box->addLayout(cal);
    box->addWidget(new QLabel(QStringLiteral("Calibration History:"), this));
    box->addWidget(new QLabel(QStringLiteral("(Please select an item below to load an existing calibration)"), this));
    box->addWidget(lvwCalibrationHistory);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnNew);
    buttons->addWidget(btnLoad);
    buttons->addWidget(btnCancel);
    box->addLayout(buttons);
    resize(760, 560);

    // A new category outdates everything below it, so the chain runs through fillEquipment,
    // fillModelLists, fillHistories and updateButtons. In each of these handlers choices_ is told
    // first, since the fill methods read their lists from it.
    connect(cbxCategory, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (filling_)
            return;
        choices_.chooseCategory(i);
        fillEquipment();
    });
    connect(cbxEquipment, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (filling_)
            return;
        choices_.chooseEquipment(i);
        fillModelLists();
    });
    connect(cbxCalibration, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (filling_)
            return;
        choices_.chooseCalibration(i);
        fillHistories();
    });
    // Refills just the histories: rebuilding the unit list here would remove the selection that
    // was just made.
    connect(lvwEquipmentUnit, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (filling_)
            return;
        choices_.selectUnit(selectedRow(lvwEquipmentUnit));
        fillHistories();
    });
    connect(lvwCalibrationHistory, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (filling_)
            return;
        choices_.selectHistory(selectedRow(lvwCalibrationHistory));
        updateButtons();
    });
    connect(btnNew, &QPushButton::clicked, this, &TFormSetup::btnNewClick);
    connect(btnLoad, &QPushButton::clicked, this, &TFormSetup::btnLoadClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    choices_.open();
    // The handlers are already connected. Adding the first category makes it current, and going
    // back to -1 changes the index again; without filling_ both would count as the operator's
    // choice and refill the lists.
    filling_ = true;
    for (const Choice &c : choices_.categories())
        cbxCategory->addItem(c.text, c.id);
    cbxCategory->setCurrentIndex(-1);
    filling_ = false;
    updateButtons();
}

void TFormSetup::fillEquipment()
{
    filling_ = true;
    cbxEquipment->clear();
    for (const Choice &c : choices_.equipment())
        cbxEquipment->addItem(c.text, c.id);
    cbxEquipment->setCurrentIndex(-1);
    filling_ = false;
    // The drop-down went to -1 while its handler was muted, so choices_ is told here, before
    // fillModelLists asks it for units and calibrations.
    choices_.chooseEquipment(-1);
    fillModelLists();
}

void TFormSetup::fillModelLists()
{
    filling_ = true;
    lvwEquipmentUnit->clear();
    for (const UnitChoice &u : choices_.units()) {
        auto *item = new QTreeWidgetItem(lvwEquipmentUnit, {u.serialNo, u.customer, u.materialNo, u.orderNo, u.remark});
        item->setData(1, Qt::UserRole, u.id);
    }
    vn::widenColumnsToContents(lvwEquipmentUnit);
    cbxCalibration->clear();
    for (const Choice &c : choices_.calibrations())
        cbxCalibration->addItem(c.text, c.id);
    // The index comes from choices_ and is only displayed; the muted handler does not send it back
    // as a new choice.
    cbxCalibration->setCurrentIndex(choices_.calibrationIndex());
    // filling_ is a plain flag and not a counter: fillHistories sets it and clears it again, so
    // the caller must have finished its own filling first.
    filling_ = false;
    fillHistories();
}

void TFormSetup::fillHistories()
{
    filling_ = true;
    lvwCalibrationHistory->clear();
    for (const HistoryChoice &h : choices_.histories()) {
        auto *item = new QTreeWidgetItem(lvwCalibrationHistory, {h.date, h.place, h.stage, h.certificateNo});
        item->setData(0, Qt::UserRole, h.id);
    }
    vn::widenColumnsToContents(lvwCalibrationHistory);
    filling_ = false;
    updateButtons();
}

// choices_ decides whether New and Load are possible, so a path that changes a choice has to end
// here, or the buttons keep showing the state of the previous one.
void TFormSetup::updateButtons()
{
    btnNew->setEnabled(choices_.newEnabled());
    btnLoad->setEnabled(choices_.loadEnabled());
}

// Setup is accepted only when addHistory returns true. A cancelled input dialog or a false result
// leaves Setup open with its selections.
void TFormSetup::btnNewClick()
{
    TfrmNewCalibration dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (choices_.addHistory(dialog.input()))
        accept();
}

// The callback shows a proposed text for the operator to confirm or edit. nullopt means the dialog
// was dismissed, which differs from an empty text confirmed with OK.
void TFormSetup::btnLoadClick()
{
    const bool loaded = choices_.load([this](const QString &proposed) -> std::optional<QString> {
        TfrmOption options(this);
        options.edtOption->setText(proposed);
        if (options.exec() != QDialog::Accepted)
            return std::nullopt;
        return options.edtOption->text();
    });
    // A false result keeps Setup open; acceptance is what lets actSetupExecute go on to
    // loadCalibration.
    if (loaded)
        accept();
}

} // namespace vn::process
