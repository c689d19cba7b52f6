/*
 * Builds the window for calibration procedures and their steps and runs its add, edit and delete
 * actions. Three combo boxes narrow the choice: a category fills the equipment list, an equipment
 * fills the procedure list, and a procedure fills the details and the step list. A change refills
 * the next box with its signals blocked and then updates the levels below by a direct call. The
 * actions take the current selection, ask through a dialog or a question, write through the config
 * functions, report the outcome as an event and a message, and reload the list concerned.
 */
#include "config/TfrmCalibrationConfig.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/config_data.h"
#include "config/config_dialogs.h"
#include "config/decision_rule_field.h"
#include "config/config_text.h"
#include "services/service_calls.h"
#include "vn/named.h"
#include "vn/messages.h"
#include "vn/row_gone.h"

namespace vn::process {

// Goes with the events that report and reportChange write.
const QString TfrmCalibrationConfig::kModule = QStringLiteral("Calibration Config");

namespace {

using vn::named;

// Both roles keep IDs out of sight in a step's row: the step ID in column 1, the test setup ID in
// column 3. Item data belong to a single column, so selectedStepId must read the column that
// reloadSteps writes.
constexpr int kStepIdRole = Qt::UserRole;
constexpr int kTestSetupIdRole = Qt::UserRole + 1;

// The step row as the step dialog's fields give it (without its IDs).
config::StepRow stepFromDialog(const TfrmCalibrationStep &dlg)
{
    // The caller completes the row: the add handler sets calibrationId, the edit handler sets id.
    config::StepRow s;
    s.indexNo = dlg.edtIndexNo->text();
    s.name = dlg.edtName->text();
    s.scriptFile = dlg.edtScriptFile->text();
    s.fieldDescriptions = dlg.fieldDescriptions();
    s.testSetupId = QString::number(dlg.testSetupId());
    s.options = config::joinOptions(dlg.options());
    // When the field gives no rule, the row gets an empty text in its place.
    s.decisionRule = dlg.fldDecisionRule->rule().value_or(QString());
    return s;
}

} // namespace

TfrmCalibrationConfig::TfrmCalibrationConfig(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmCalibrationConfig"));
    setWindowTitle(QStringLiteral("Calibration Configuration"));

    cbxCategory = named(new QComboBox(this), "cbxCategory");
    cbxEquipment = named(new QComboBox(this), "cbxEquipment");
    cbxCalibration = named(new QComboBox(this), "cbxCalibration");
    btnAddCalibration = named(new QPushButton(QStringLiteral("Add"), this), "btnAddCalibration");
    edtCalName = named(new QLineEdit(this), "edtCalName");
    mmoCalRemark = named(new QPlainTextEdit(this), "mmoCalRemark");
    edtReportFile = named(new QLineEdit(this), "edtReportFile");
    // The details are for reading only and change through the edit dialog, so the Tab key passes
    // them by. The casts give the braced list one element type, without which the loop would not
    // compile.
    for (QWidget *w : {static_cast<QWidget *>(edtCalName), static_cast<QWidget *>(mmoCalRemark), static_cast<QWidget *>(edtReportFile)})
        w->setFocusPolicy(Qt::NoFocus);
    edtCalName->setReadOnly(true);
    mmoCalRemark->setReadOnly(true);
    mmoCalRemark->setMaximumHeight(70);
    edtReportFile->setReadOnly(true);
    btnEditCalibration = named(new QPushButton(QStringLiteral("Edit"), this), "btnEditCalibration");
    btnDeleteCalibration = named(new QPushButton(QStringLiteral("Delete"), this), "btnDeleteCalibration");

    lvwCalStep = named(new QTreeWidget(this), "lvwCalStep");
    lvwCalStep->setRootIsDecorated(false);
    lvwCalStep->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwCalStep->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwCalStep->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwCalStep->setHeaderLabels({QStringLiteral("Index No."), QStringLiteral("Name"), QStringLiteral("Script File"),
                                 QStringLiteral("Test Setup"), QStringLiteral("Field Description")});
    lvwCalStep->header()->setSectionsClickable(false);
    // One width for each of the five header labels; a new column needs a label, a width and a
    // higher loop bound.
    const int widths[] = {80, 180, 200, 110, 280};
    for (int i = 0; i < 5; ++i)
        lvwCalStep->setColumnWidth(i, widths[i]);
    btnAddCalibrationStep = named(new QPushButton(QStringLiteral("Add"), this), "btnAddCalibrationStep");
    btnEditCalibrationStep = named(new QPushButton(QStringLiteral("Edit"), this), "btnEditCalibrationStep");
    btnDeleteCalibrationStep = named(new QPushButton(QStringLiteral("Delete"), this), "btnDeleteCalibrationStep");
    btnClose = named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
    // Nothing is selected yet, so all six start disabled. Edit and Delete of a step later follow
    // the row selection, and the other four follow the combo boxes.
    for (QPushButton *b : {btnAddCalibration, btnEditCalibration, btnDeleteCalibration, btnAddCalibrationStep,
                           btnEditCalibrationStep, btnDeleteCalibrationStep})
        b->setEnabled(false);

    // ---- layout
    auto *choice = new QFormLayout;
    choice->addRow(QStringLiteral("Category:"), cbxCategory);
    choice->addRow(QStringLiteral("Equipment:"), cbxEquipment);
    auto *calRow = new QHBoxLayout;
    calRow->addWidget(cbxCalibration, 1);
    calRow->addWidget(btnAddCalibration);
    choice->addRow(QStringLiteral("Calibration:"), calRow);
    auto *details = new QGroupBox(QStringLiteral("Calibration Details"), this);
    auto *detailForm = new QFormLayout;
    detailForm->addRow(QStringLiteral("Name:"), edtCalName);
    detailForm->addRow(QStringLiteral("Remark:"), mmoCalRemark);
    detailForm->addRow(QStringLiteral("Report File:"), edtReportFile);
    auto *detailButtons = new QHBoxLayout;
    detailButtons->addStretch(1);
    detailButtons->addWidget(btnEditCalibration);
    detailButtons->addWidget(btnDeleteCalibration);
    auto *detailLayout = new QVBoxLayout(details);
    detailLayout->addLayout(detailForm);
    detailLayout->addLayout(detailButtons);
    auto *steps = new QGroupBox(QStringLiteral("Calibration Steps"), this);
    auto *stepButtons = new QHBoxLayout;
    stepButtons->addStretch(1);
    stepButtons->addWidget(btnAddCalibrationStep);
    stepButtons->addWidget(btnEditCalibrationStep);
    stepButtons->addWidget(btnDeleteCalibrationStep);
    auto *stepLayout = new QVBoxLayout(steps);
    stepLayout->addWidget(lvwCalStep, 1);
    stepLayout->addLayout(stepButtons);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addWidget(details);
    layout->addWidget(steps, 1);
    layout->addLayout(bottom);
    setFixedSize(900, 640);

    // ---- permissions: a button the user may not use is not shown at all
    const std::pair<QPushButton *, const char *> features[] = {
        {btnAddCalibration, "CALIBRATION_CONFIG_ADD_CALIBRATION"},
        {btnEditCalibration, "CALIBRATION_CONFIG_EDIT_CALIBRATION"},
        {btnDeleteCalibration, "CALIBRATION_CONFIG_DELETE_CALIBRATION"},
        {btnAddCalibrationStep, "CALIBRATION_CONFIG_ADD_CALIBRATION_STEP"},
        {btnEditCalibrationStep, "CALIBRATION_CONFIG_EDIT_CALIBRATION_STEP"},
        {btnDeleteCalibrationStep, "CALIBRATION_CONFIG_DELETE_CALIBRATION_STEP"},
    };
    // Visibility carries the permission and the enabled state carries the selection. The handlers
    // change only the enabled state, so a hidden button stays hidden; a setVisible call elsewhere
    // would undo this.
    for (auto [button, code] : features)
        button->setVisible(featureGranted(QString::fromLatin1(code)));

    // Adding the first item to an empty combo box selects it, so the index is put back to -1
    // afterwards. The signals are connected only after that, and filling the box therefore does
    // not run cbxCategoryChange.
    for (const config::IdName &c : config::categories())
        cbxCategory->addItem(c.name, c.id);
    cbxCategory->setCurrentIndex(-1);

    connect(cbxCategory, &QComboBox::currentIndexChanged, this, &TfrmCalibrationConfig::cbxCategoryChange);
    connect(cbxEquipment, &QComboBox::currentIndexChanged, this, &TfrmCalibrationConfig::cbxEquipmentChange);
    connect(cbxCalibration, &QComboBox::currentIndexChanged, this, &TfrmCalibrationConfig::cbxCalibrationChange);
    connect(lvwCalStep, &QTreeWidget::itemSelectionChanged, this, [this] {
        const bool selected = !lvwCalStep->selectedItems().isEmpty();
        btnEditCalibrationStep->setEnabled(selected);
        btnDeleteCalibrationStep->setEnabled(selected);
    });
    connect(btnAddCalibration, &QPushButton::clicked, this, &TfrmCalibrationConfig::btnAddCalibrationClick);
    connect(btnEditCalibration, &QPushButton::clicked, this, &TfrmCalibrationConfig::btnEditCalibrationClick);
    connect(btnDeleteCalibration, &QPushButton::clicked, this, &TfrmCalibrationConfig::btnDeleteCalibrationClick);
    connect(btnAddCalibrationStep, &QPushButton::clicked, this, &TfrmCalibrationConfig::btnAddCalibrationStepClick);
    connect(btnEditCalibrationStep, &QPushButton::clicked, this, &TfrmCalibrationConfig::btnEditCalibrationStepClick);
    connect(btnDeleteCalibrationStep, &QPushButton::clicked, this, &TfrmCalibrationConfig::btnDeleteCalibrationStepClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

int TfrmCalibrationConfig::selectedEquipmentId() const
{
    // An empty box has no data, and an invalid QVariant converts to 0, so without the index test
    // it would look as if ID 0 were chosen. Callers treat a value below 0 as no selection.
    return cbxEquipment->currentIndex() >= 0 ? cbxEquipment->currentData().toInt() : -1;
}

int TfrmCalibrationConfig::selectedCalibrationId() const
{
    return cbxCalibration->currentIndex() >= 0 ? cbxCalibration->currentData().toInt() : -1;
}

int TfrmCalibrationConfig::selectedStepId() const
{
    const QList<QTreeWidgetItem *> rows = lvwCalStep->selectedItems();
    // The list is in single selection mode, so first() is the only selected row.
    return rows.isEmpty() ? -1 : rows.first()->data(1, kStepIdRole).toInt();
}

// ---------------------------------------------------------------- lists

void TfrmCalibrationConfig::cbxCategoryChange()
{
    {
        // With signals on, clear() and the first addItem could run cbxEquipmentChange on a
        // half-filled list. The inner braces end the blocking before the procedures are reloaded.
        const QSignalBlocker block(cbxEquipment);
        cbxEquipment->clear();
        if (cbxCategory->currentIndex() >= 0)
            for (const config::IdName &e : config::equipmentOf(cbxCategory->currentData().toInt()))
                cbxEquipment->addItem(e.name, e.id);
        // With the index at -1, the user's choice of even the first equipment is a change of index
        // and runs cbxEquipmentChange.
        cbxEquipment->setCurrentIndex(-1);
    }
    // The procedures shown belonged to another category's equipment: they go,
    // so that no button acts on them.
    reloadProcedures(QString());
}

void TfrmCalibrationConfig::cbxEquipmentChange()
{
    {
        const QSignalBlocker block(cbxCalibration);
        cbxCalibration->clear();
        if (selectedEquipmentId() >= 0)
            for (const config::IdName &c : config::proceduresOf(selectedEquipmentId()))
                cbxCalibration->addItem(c.name, c.id);
        // Choosing an equipment opens its first procedure at once. Without procedures the index is
        // -1, and the call below empties the details and the steps.
        cbxCalibration->setCurrentIndex(cbxCalibration->count() > 0 ? 0 : -1);
    }
    // The blocked box has told nobody of its new index, so the handler is called directly, and
    // just once for the whole refill.
    cbxCalibrationChange();
    btnAddCalibration->setEnabled(cbxCategory->currentIndex() >= 0);
}

void TfrmCalibrationConfig::cbxCalibrationChange()
{
    const bool selected = selectedCalibrationId() >= 0;
    btnEditCalibration->setEnabled(selected);
    btnDeleteCalibration->setEnabled(selected);
    btnAddCalibrationStep->setEnabled(selected);
    // Cleared before the read, so that a procedure that cannot be read leaves empty fields and not
    // the details of the one shown before.
    clearDetails();
    if (!selected) {
        lvwCalStep->clear();
        return;
    }
    if (const auto p = config::readProcedure(selectedCalibrationId())) {
        edtCalName->setText(p->name);
        mmoCalRemark->setPlainText(config::memoText(p->remark));
        edtReportFile->setText(p->reportFile);
    }
    reloadSteps();
}

void TfrmCalibrationConfig::reloadProcedures(const QString &name)
{
    {
        const QSignalBlocker block(cbxCalibration);
        cbxCalibration->clear();
        if (selectedEquipmentId() >= 0)
            for (const config::IdName &c : config::proceduresOf(selectedEquipmentId()))
                cbxCalibration->addItem(c.name, c.id);
        // The selection is restored by name, because the add handler has no ID for its new row.
        // findText gives -1 when the name is not listed, for instance after a failed add of a new
        // name, and the window then shows no procedure. Among equal names the first is selected.
        cbxCalibration->setCurrentIndex(name.isEmpty() ? -1 : cbxCalibration->findText(name, Qt::MatchExactly));
    }
    cbxCalibrationChange();
}

void TfrmCalibrationConfig::clearDetails()
{
    edtCalName->clear();
    mmoCalRemark->clear();
    edtReportFile->clear();
}

void TfrmCalibrationConfig::reloadSteps()
{
    lvwCalStep->clear();
    // The reloaded list has no selected row, so both buttons are disabled here without relying on
    // a selection signal from clear(). The user has to pick a row again after each step action.
    btnEditCalibrationStep->setEnabled(false);
    btnDeleteCalibrationStep->setEnabled(false);
    for (const config::StepRow &s : config::stepsOf(selectedCalibrationId())) {
        // Passing the list as the parent appends the row and makes the list its owner.
        auto *row = new QTreeWidgetItem(lvwCalStep, {s.indexNo, s.name, s.scriptFile, config::testSetupName(s.testSetupId),
                                                     s.fieldDescriptions});
        row->setData(1, kStepIdRole, s.id);
        row->setData(3, kTestSetupIdRole, s.testSetupId);
    }
}

void TfrmCalibrationConfig::report(bool ok, const QString &okEvent, const QString &okMessage, const QString &failEvent,
                                   const QString &failMessage)
{
    // In both branches the event is written before the message is shown, since showMsg waits for
    // the user's answer.
    if (ok) {
        newEvent(okEvent, kModule, 1);
        showMsg(okMessage, vn::mkInformation, vn::mbOK);
    } else {
        newEvent(failEvent, kModule, 3);
        showMsg(failMessage, vn::mkError, vn::mbOK);
    }
}

void TfrmCalibrationConfig::reportEdit(int changed, const QString &what, const QString &okEvent,
                                       const QString &okMessage, const QString &failEvent, const QString &failMessage)
{
    // Turns the result of an update into a RowChange: 1 is Done, 0 is taken as a row that is no
    // longer there, and anything else, such as -1 or 2, is Failed.
    const config::RowChange change = changed == 1   ? config::RowChange::Done
                                     : changed == 0 ? config::RowChange::Gone
                                                    : config::RowChange::Failed;
    reportChange(change, what, okEvent, okMessage, failEvent, failMessage);
}

void TfrmCalibrationConfig::reportChange(config::RowChange change, const QString &what, const QString &okEvent,
                                         const QString &okMessage, const QString &failEvent,
                                         const QString &failMessage)
{
    // Everything but Gone goes to report, where only Done counts as success. InUse would come out
    // as a plain error there, so a caller that can get it must handle it first, as
    // btnDeleteCalibrationClick does.
    if (change != config::RowChange::Gone) {
        report(change == config::RowChange::Done, okEvent, okMessage, failEvent, failMessage);
        return;
    }
    // A vanished row is recorded with the same event type as a failure, but the user sees a
    // warning and not an error.
    newEvent(vn::rowGoneText(what) + QLatin1Char('.'), kModule, 3);
    showMsg(vn::rowGoneText(what) + QLatin1Char('!'), vn::mkWarning, vn::mbOK);
}

// ---------------------------------------------------------------- procedures

void TfrmCalibrationConfig::btnAddCalibrationClick()
{
    // This test is needed although the button can be disabled: once enabled by cbxEquipmentChange,
    // it stays so when another category leaves the equipment box without a selection.
    if (selectedEquipmentId() < 0) {
        showMsg(QStringLiteral("Please select an Equipment first!"), vn::mkWarning, vn::mbOK);
        return;
    }
    // There is no calibration yet, so -1 stands where the edit handler passes its ID.
    TfrmCalibrationEdit dlg(selectedEquipmentId(), -1, this);
    dlg.setWindowTitle(QStringLiteral("Add Calibration"));
    dlg.setConfirmCaption(QStringLiteral("Add"));
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString name = dlg.edtName->text();
    config::ProcedureRow p;
    p.equipmentId = selectedEquipmentId();
    p.name = name;
    // The remark goes through linesJoined here but through linesEachEnded in the edit handler, so
    // the two blocks that fill the row cannot simply be merged.
    p.remark = config::linesJoined(config::memoLines(dlg.mmoRemark->toPlainText()));
    p.reportFile = dlg.edtReportFile->text();
    p.decisionRule = dlg.fldDecisionRule->rule().value_or(QString());
    report(config::insertProcedure(p) == 1, QStringLiteral("New Calibration '%1' added.").arg(name),
           QStringLiteral("New Calibration '%1' added!").arg(name),
           QStringLiteral("Error while adding Calibration details '%1'.").arg(name),
           QStringLiteral("Error occurred while adding Calibration details '%1'!").arg(name));
    // Runs after a failure too, so the list is refreshed either way; after a successful add the
    // new name becomes the selection.
    reloadProcedures(name);
}

void TfrmCalibrationConfig::btnEditCalibrationClick()
{
    if (selectedCalibrationId() < 0) {
        showMsg(QStringLiteral("Please select an Calibration first!"), vn::mkWarning, vn::mbOK);
        return;
    }
    TfrmCalibrationEdit dlg(selectedEquipmentId(), selectedCalibrationId(), this);
    dlg.setWindowTitle(QStringLiteral("Edit Calibration"));
    dlg.setConfirmCaption(QStringLiteral("Edit"));
    // Read afresh and not copied from the window, which does not show the decision rule. If
    // nothing is read, the dialog opens without these values.
    if (const auto p = config::readProcedure(selectedCalibrationId())) {
        dlg.edtName->setText(p->name);
        dlg.mmoRemark->setPlainText(config::memoText(p->remark));
        dlg.edtReportFile->setText(p->reportFile);
        dlg.fldDecisionRule->setRule(p->decisionRule);
    }
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString name = dlg.edtName->text();
    config::ProcedureRow p;
    // The row is addressed by ID and not by name, so a calibration renamed in the dialog still
    // updates its own row.
    p.id = dlg.CalibrationId;
    p.name = name;
    p.remark = config::linesEachEnded(config::memoLines(dlg.mmoRemark->toPlainText()));
    p.reportFile = dlg.edtReportFile->text();
    p.decisionRule = dlg.fldDecisionRule->rule().value_or(QString());
    reportEdit(config::updateProcedure(p), QStringLiteral("Calibration '%1'").arg(name),
               QStringLiteral("Calibration '%1' edited.").arg(name), QStringLiteral("Calibration '%1' edited!").arg(name),
               QStringLiteral("Error while editing Calibration details '%1'.").arg(name),
               QStringLiteral("Error occurred while editing Calibration details '%1'!").arg(name));
    // This is the name as edited, so a renamed calibration is found and selected again.
    reloadProcedures(name);
}

void TfrmCalibrationConfig::btnDeleteCalibrationClick()
{
    // The ID and the name are taken once at the start, so the check, the question, the deletion
    // and the reports all speak of the same calibration.
    const int id = selectedCalibrationId();
    if (id < 0)
        return;
    const QString name = cbxCalibration->currentText();
    const QString hasSteps = QStringLiteral("There are Calibration Steps under this calibration. Delete is not allowed!");
    // Tested before the question, so that the user is not asked to confirm a deletion that would
    // be refused anyway.
    if (config::procedureHasSteps(id)) {
        showMsg(hasSteps, vn::mkWarning, vn::mbOK);
        return;
    }
    if (showMsg(QStringLiteral("Are you sure to delete calibration '%1'?").arg(name), vn::mkConfirmation,
                vn::mbYes | vn::mbCancel)
        != vn::mrYes)
        return;
    // Checked again in the transaction that deletes: a step may have been
    // added elsewhere while the question was open.
    const config::RowChange change = config::deleteProcedure(id);
    // Gives the same warning as the first test and writes no event. Passing the name keeps the
    // calibration selected, and the reload brings its present steps into the list.
    if (change == config::RowChange::InUse) {
        showMsg(hasSteps, vn::mkWarning, vn::mbOK);
        reloadProcedures(name);
        return;
    }
    reportChange(change, QStringLiteral("Calibration '%1'").arg(name), QStringLiteral("Calibration '%1' deleted.").arg(name),
                 QStringLiteral("Calibration '%1' deleted!").arg(name),
                 QStringLiteral("Error while deleting Calibration '%1'.").arg(name),
                 QStringLiteral("Error occurred while deleting Calibration '%1'!").arg(name));
    // An empty name selects nothing, which also empties the details and the step list.
    reloadProcedures(QString());
}

// ---------------------------------------------------------------- steps

void TfrmCalibrationConfig::btnAddCalibrationStepClick()
{
    if (selectedCalibrationId() < 0) {
        showMsg(QStringLiteral("Please select an Calibration first!"), vn::mkWarning, vn::mbOK);
        return;
    }
    TfrmCalibrationStep dlg(selectedCalibrationId(), -1, this);
    dlg.setWindowTitle(QStringLiteral("Add Calibration Step"));
    dlg.setConfirmCaption(QStringLiteral("Add"));
    if (dlg.exec() != QDialog::Accepted)
        return;
    config::StepRow s = stepFromDialog(dlg);
    // Ties the new step to its calibration; its own id is left as StepRow sets it.
    s.calibrationId = dlg.CalibrationId;
    const QString index = s.indexNo;
    // Here Gone concerns the calibration and not the step, so the text passed for it names the
    // calibration, which may have been deleted while the dialog was open.
    reportChange(config::insertStep(s), QStringLiteral("Calibration '%1'").arg(cbxCalibration->currentText()),
                 QStringLiteral("New Calibration Step '%1' added.").arg(index),
                 QStringLiteral("New Calibration Step '%1' added!").arg(index),
                 QStringLiteral("Error while adding Calibration Step details '%1'.").arg(index),
                 QStringLiteral("Error occurred while adding Calibration Step details '%1'!").arg(index));
    reloadSteps();
}

void TfrmCalibrationConfig::btnEditCalibrationStepClick()
{
    // Kept in a variable because the same ID opens the dialog, loads it and addresses the update.
    const int stepId = selectedStepId();
    if (stepId < 0) {
        showMsg(QStringLiteral("Please select an Calibration Step first!"), vn::mkWarning, vn::mbOK);
        return;
    }
    TfrmCalibrationStep dlg(selectedCalibrationId(), stepId, this);
    dlg.setWindowTitle(QStringLiteral("Edit Calibration Step"));
    dlg.setConfirmCaption(QStringLiteral("Edit"));
    dlg.loadStep(stepId);
    if (dlg.exec() != QDialog::Accepted)
        return;
    config::StepRow s = stepFromDialog(dlg);
    // The index number may have been changed in the dialog, so only the ID still identifies the
    // row. The reports below use the new index number.
    s.id = stepId;
    const QString index = s.indexNo;
    reportEdit(config::updateStep(s), QStringLiteral("Calibration Step '%1'").arg(index),
               QStringLiteral("Calibration Step '%1' edited.").arg(index),
               QStringLiteral("Calibration Step '%1' edited!").arg(index),
               QStringLiteral("Error while editing Calibration Step details '%1'.").arg(index),
               QStringLiteral("Error occurred while editing Calibration Step details '%1'!").arg(index));
    reloadSteps();
}

void TfrmCalibrationConfig::btnDeleteCalibrationStepClick()
{
    const int stepId = selectedStepId();
    if (stepId < 0)
        return;
    // first() is valid here because selectedStepId has just found a selected row. Column 0 holds
    // the index number, which the question and the reports use to name the step.
    const QString index = lvwCalStep->selectedItems().first()->text(0);
    // A step with results is turned away before the question is asked, and no event is written for
    // it.
    if (config::stepHasResults(stepId)) {
        showMsg(QStringLiteral("There are Calibration Data under this Calibration Step. Delete is not allowed!"),
                vn::mkWarning, vn::mbOK);
        return;
    }
    if (showMsg(QStringLiteral("Are you sure to delete Calibration Step '%1'?").arg(index), vn::mkConfirmation,
                vn::mbYes | vn::mbCancel)
        != vn::mrYes)
        return;
    // A result above 0 counts as success. Both 0 and a negative value take the error texts,
    // without the separate report for a vanished row that an edit gives.
    report(config::deleteStep(stepId) > 0, QStringLiteral("Calibration Step '%1' deleted.").arg(index),
           QStringLiteral("Calibration Step '%1' deleted!").arg(index),
           QStringLiteral("Error while deleting Calibration Step '%1'.").arg(index),
           QStringLiteral("Error occurred while deleting Calibration Step '%1'!").arg(index));
    reloadSteps();
}

} // namespace vn::process
