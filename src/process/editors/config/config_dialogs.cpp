/*
 * Runs the modal dialogs that edit a calibration procedure and one of its steps. The shared base
 * ends a dialog only through the two buttons given to endWith(), which puts the confirm click
 * through confirmable() and so through the decision rule check. Each change of the name or index
 * number asks the database whether it is taken and switches the confirm button accordingly. The
 * step dialog also follows its script path and chosen test setup with previews. The dialogs read
 * from the database but write nothing; entered values stay in the widgets and getters for whoever
 * opened the dialog.
 */
#include "config/config_dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/config_data.h"
#include "config/config_text.h"
#include "config/decision_rule_field.h"
#include "script/script_dialects.h"
#include "script/script_file.h"
#include "script/script_text.h"
#include "services/service_calls.h"
#include "vn/named.h"
#include "vn/chooser.h"
#include "vn/messages.h"
#include "gui/scaled_picture.h"

namespace vn::process {

namespace {

using vn::named;

// Field and button must arrive without a layout of their own: adding them to the row's layout
// makes the row their parent. The row itself has no parent until the form layout it is added to is
// installed on a dialog.
QWidget *withButton(QWidget *field, QPushButton *button)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(field, 1);
    h->addWidget(button);
    return row;
}

} // namespace

// ---------------------------------------------------------------- ClosingDialog

ClosingDialog::ClosingDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    // The flags passed above ask for a title bar without the usual system menu and close button;
    // reject() and closeEvent() cover the ways of closing that remain.
    setModal(true);
}

// QDialog calls this for Escape. Code that means to end the dialog must set closing_ first or call
// QDialog::reject() directly, otherwise the call does nothing.
void ClosingDialog::reject()
{
    if (closing_)
        QDialog::reject();
}

void ClosingDialog::closeEvent(QCloseEvent *e)
{
    // An ignored close event leaves the window open, so a close request has no effect until one of
    // the two buttons has been used.
    if (closing_)
        QDialog::closeEvent(e);
    else
        e->ignore();
}

void ClosingDialog::endWith(QPushButton *confirm, QPushButton *cancel)
{
    connect(confirm, &QPushButton::clicked, this, [this] {
        // A refused confirmation returns before the flag is set, so Escape and close requests stay
        // blocked and the user can correct the entry.
        if (!confirmable())
            return;
        // The flag has to be set before accept(), because ending the dialog may itself send a
        // close event, which closeEvent() would ignore while the flag is clear.
        closing_ = true;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        closing_ = true;
        // The qualified call goes past the override. Cancel does not ask confirmable(), so an
        // invalid rule never keeps the user in the dialog.
        QDialog::reject();
    });
}

bool ClosingDialog::ruleConfirmable(const DecisionRuleField &field)
{
    // This tests whether there is a value, not whether the text is filled: a step that follows its
    // procedure yields an empty string and passes, while std::nullopt is refused.
    if (field.rule())
        return true;
    showMsg(QStringLiteral("Decision Rule '%1' is not a rule! Choose simple, guarded, guarded:<m> or nonbinary.")
                .arg(field.cbxRule->currentText()),
            vn::mkWarning, vn::mbOK);
    return false;
}

// ---------------------------------------------------------------- TfrmCalibrationEdit

TfrmCalibrationEdit::TfrmCalibrationEdit(int equipmentId, int calibrationId, QWidget *parent)
    : ClosingDialog(parent), EquipmentId(equipmentId), CalibrationId(calibrationId)
{
    setObjectName(QStringLiteral("frmCalibrationEdit"));
    edtName = named(new QLineEdit(this), "edtName");
    mmoRemark = named(new QPlainTextEdit(this), "mmoRemark");
    edtReportFile = named(new QLineEdit(this), "edtReportFile");
    btnBrowse = named(new QPushButton(QStringLiteral("&Browse"), this), "btnBrowse");
    // A procedure has no rule above it to follow, so the field is built with false and an empty
    // stored rule shows as simple. The step dialog passes true.
    fldDecisionRule = new DecisionRuleField(false, this);
    btnAdd = named(new QPushButton(QStringLiteral("&Add"), this), "btnAdd");
    // As the default button, it is also pressed by Enter in a line edit, and then takes the same
    // path through confirmable().
    btnAdd->setDefault(true);
    btnCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    endWith(btnAdd, btnCancel);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), edtName);
    form->addRow(QStringLiteral("Remark:"), mmoRemark);
    form->addRow(QStringLiteral("Report File:"), withButton(edtReportFile, btnBrowse));
    form->addRow(QStringLiteral("Decision Rule:"), fldDecisionRule);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(520, 320);

    // The name is still empty here, so confirming starts disabled. Setting the name from code
    // later raises textChanged too and passes through edtNameChange().
    btnAdd->setEnabled(!edtName->text().isEmpty());
    connect(edtName, &QLineEdit::textChanged, this, &TfrmCalibrationEdit::edtNameChange);
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString file = vn::chooser().openFile(
            this, QStringLiteral("Report File"),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("reports")),
            QStringLiteral("Tessary Vantrel Report (*.vrt)"));
        // An empty result means that no file was chosen; the path already entered is kept.
        if (!file.isEmpty())
            edtReportFile->setText(QFileInfo(file).absoluteFilePath());
    });
}

void TfrmCalibrationEdit::setConfirmCaption(const QString &caption)
{
    btnAdd->setText(caption);
}

bool TfrmCalibrationEdit::confirmable()
{
    return ruleConfirmable(*fldDecisionRule);
}

// Runs on every change of the text, so each keystroke costs one query. CalibrationId is passed as
// the row to leave out, which lets an edited procedure keep its own name; -1 leaves out none.
void TfrmCalibrationEdit::edtNameChange()
{
    btnAdd->setEnabled(!edtName->text().isEmpty());
    // The emptiness test comes first and a taken name overrides it. If "DC" exists for this
    // equipment, typing "DC" warns and disables the button, and typing on to "DC 2" enables it
    // again.
    if (config::procedureNameTaken(EquipmentId, edtName->text(), CalibrationId)) {
        showMsg(QStringLiteral("Calibration Name already exists!"), vn::mkWarning, vn::mbOK);
        btnAdd->setEnabled(false);
    }
}

// ---------------------------------------------------------------- TfrmCalibrationStep

TfrmCalibrationStep::TfrmCalibrationStep(int calibrationId, int stepId, QWidget *parent)
    : ClosingDialog(parent), CalibrationId(calibrationId), StepId(stepId)
{
    setObjectName(QStringLiteral("frmCalibrationStep"));
    edtIndexNo = named(new QLineEdit(this), "edtIndexNo");
    edtName = named(new QLineEdit(this), "edtName");
    mmoFieldDescriptions = named(new QPlainTextEdit(this), "mmoFieldDescriptions");
    mmoFieldDescriptions->setMaximumHeight(90);
    edtScriptFile = named(new QLineEdit(this), "edtScriptFile");
    btnBrowse = named(new QPushButton(QStringLiteral("&Browse"), this), "btnBrowse");

    // The script preview: read-only, in the script editor's text control,
    // highlighted in the dialect of the file's extension.
    fsPreview = named(new ScriptText(this), "fsPreview");
    fsPreview->setReadOnly(true);
    fsPreview->setToolTip(QString());

    cbxTestSetup = named(new QComboBox(this), "cbxTestSetup");
    imgPhoto = named(new ScaledPicture(this), "imgPhoto");
    imgPhoto->setMinimumSize(200, 140);
    mmoRemark = named(new QPlainTextEdit(this), "mmoRemark");
    mmoRemark->setReadOnly(true);
    mmoRemark->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoRemark->setMaximumHeight(80);

    lbxOptions = named(new QListWidget(this), "lbxOptions");
    edtOption = named(new QLineEdit(this), "edtOption");
    btnAddOption = named(new QPushButton(QStringLiteral("&Add"), this), "btnAddOption");
    btnAddOption->setEnabled(false);
    btnDeleteOption = named(new QPushButton(QStringLiteral("&Delete"), this), "btnDeleteOption");
    btnDeleteOption->setEnabled(false);
    fldDecisionRule = new DecisionRuleField(true, this);

    btnAdd = named(new QPushButton(QStringLiteral("&Add"), this), "btnAdd");
    btnCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    endWith(btnAdd, btnCancel);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Index Number:"), edtIndexNo);
    form->addRow(QStringLiteral("Name:"), edtName);
    form->addRow(QStringLiteral("Field Description:"), mmoFieldDescriptions);
    form->addRow(QStringLiteral("Script File:"), withButton(edtScriptFile, btnBrowse));
    form->addRow(QStringLiteral("Decision Rule:"), fldDecisionRule);
    auto *previewBox = new QGroupBox(QStringLiteral("Script Preview"), this);
    (new QVBoxLayout(previewBox))->addWidget(fsPreview);
    auto *setupBox = new QGroupBox(QStringLiteral("Test Setup Preview"), this);
    auto *setupLayout = new QVBoxLayout(setupBox);
    setupLayout->addWidget(imgPhoto, 1);
    setupLayout->addWidget(new QLabel(QStringLiteral("Remark:"), setupBox));
    setupLayout->addWidget(mmoRemark);
    auto *optionsBox = new QGroupBox(QStringLiteral("Required Options:"), this);
    auto *optionsLayout = new QVBoxLayout(optionsBox);
    optionsLayout->addWidget(lbxOptions);
    auto *optionRow = new QHBoxLayout;
    optionRow->addWidget(new QLabel(QStringLiteral("New Option:"), optionsBox));
    optionRow->addWidget(edtOption, 1);
    optionRow->addWidget(btnAddOption);
    optionRow->addWidget(btnDeleteOption);
    optionsLayout->addLayout(optionRow);
    auto *setupRow = new QFormLayout;
    setupRow->addRow(QStringLiteral("Test Setup:"), cbxTestSetup);

    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(previewBox, 1);
    auto *right = new QVBoxLayout;
    right->addLayout(setupRow);
    right->addWidget(setupBox, 1);
    right->addWidget(optionsBox);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    resize(980, 620);

    // At creation: confirm by Index Number, the test setups by ID, none chosen.
    btnAdd->setEnabled(!edtIndexNo->text().isEmpty());
    // The ID travels as item data; loadStep() finds an entry by it and testSetupId() returns it.
    // The position in the list carries no meaning.
    for (const config::IdName &t : config::testSetupsById())
        cbxTestSetup->addItem(t.name, t.id);
    cbxTestSetup->setCurrentIndex(-1);

    // The signals are connected after the list is filled: the first item added to an empty combo
    // box becomes current, which would otherwise load a preview for a setup nobody chose.
    connect(edtIndexNo, &QLineEdit::textChanged, this, &TfrmCalibrationStep::edtIndexNoChange);
    connect(edtScriptFile, &QLineEdit::textChanged, this, &TfrmCalibrationStep::edtScriptFileChange);
    connect(cbxTestSetup, &QComboBox::currentIndexChanged, this, &TfrmCalibrationStep::cbxTestSetupChange);
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString file = vn::chooser().openFile(this, QStringLiteral("Script File"), scriptsFolder(), scriptOpenFilter());
        // Setting the path raises textChanged, so edtScriptFileChange() loads the preview without
        // a further call.
        if (!file.isEmpty())
            edtScriptFile->setText(QFileInfo(file).absoluteFilePath());
    });
    connect(edtOption, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!t.isEmpty())
            btnAddOption->setEnabled(true);
    });
    connect(btnAddOption, &QPushButton::clicked, this, [this] {
        lbxOptions->addItem(edtOption->text());
        edtOption->clear();
        // Clearing the edit raises textChanged with an empty text, for which the slot above does
        // nothing, so the button is disabled here.
        btnAddOption->setEnabled(false);
    });
    connect(lbxOptions, &QListWidget::itemSelectionChanged, this,
            [this] { btnDeleteOption->setEnabled(!lbxOptions->selectedItems().isEmpty()); });
    connect(btnDeleteOption, &QPushButton::clicked, this, [this] {
        QListWidgetItem *item = lbxOptions->currentItem();
        // The current item can exist without being selected, so both are checked before asking.
        if (!item || !item->isSelected())
            return;
        if (showMsg(QStringLiteral("Are you sure you want to delete this Option '%1'?").arg(item->text()),
                    vn::mkConfirmation, vn::mbYes | vn::mbCancel)
            != vn::mrCancel)
            delete item;
    });
}

void TfrmCalibrationStep::setConfirmCaption(const QString &caption)
{
    btnAdd->setText(caption);
}

void TfrmCalibrationStep::loadStep(int stepId)
{
    // StepId is set before anything else, so that later index number checks leave out this step's
    // own row.
    StepId = stepId;
    const auto step = config::readStep(stepId);
    // With no such row the fields keep what they held, although StepId has already changed.
    if (!step)
        return;
    edtIndexNo->blockSignals(true);   // the stored number is the step's own
    edtIndexNo->setText(step->indexNo);
    edtIndexNo->blockSignals(false);
    // edtIndexNoChange() did not run while signals were blocked, so the button state is brought up
    // to date by hand.
    btnAdd->setEnabled(!edtIndexNo->text().isEmpty());
    edtName->setText(step->name);
    // Signals are live here: a changed path fills the script preview, and a changed selection
    // below fills the test setup preview.
    edtScriptFile->setText(step->scriptFile);
    if (!step->testSetupId.isEmpty()) {
        const int index = cbxTestSetup->findData(step->testSetupId.toInt());
        cbxTestSetup->setCurrentIndex(index);   // -1 when the test setup no longer exists
    }
    mmoFieldDescriptions->setPlainText(config::memoText(step->fieldDescriptions));
    lbxOptions->clear();
    lbxOptions->addItems(config::splitOptions(step->options));
    // An empty stored rule appears as the entry for the procedure's rule.
    fldDecisionRule->setRule(step->decisionRule);
}

bool TfrmCalibrationStep::confirmable()
{
    return ruleConfirmable(*fldDecisionRule);
}

int TfrmCalibrationStep::testSetupId() const
{
    // Without a selection currentData() is invalid and would convert to 0, which could be taken
    // for an ID; hence the explicit -1.
    return cbxTestSetup->currentIndex() >= 0 ? cbxTestSetup->currentData().toInt() : -1;
}

QStringList TfrmCalibrationStep::options() const
{
    QStringList out;
    for (int i = 0; i < lbxOptions->count(); ++i)
        out << lbxOptions->item(i)->text();
    return out;
}

QString TfrmCalibrationStep::fieldDescriptions() const
{
    // A memo holding A and B on two lines is stored as A CR LF B CR LF, and an empty memo as an
    // empty text. loadStep() reverses this with memoText(), which drops the final break.
    return config::linesEachEnded(config::memoLines(mmoFieldDescriptions->toPlainText()));
}

void TfrmCalibrationStep::edtIndexNoChange()
{
    btnAdd->setEnabled(!edtIndexNo->text().isEmpty());
    if (config::indexNoTaken(CalibrationId, edtIndexNo->text(), StepId)) {
        showMsg(QStringLiteral("Index Number already exists!"), vn::mkWarning, vn::mbOK);
        btnAdd->setEnabled(false);
    }
}

void TfrmCalibrationStep::edtScriptFileChange()
{
    const QString path = edtScriptFile->text();
    ScriptFileText script;
    QString error;
    // While a path is being typed it mostly names no file, so the file is read only once it
    // exists. A failed read clears the preview, and its error text is not shown.
    if (!path.isEmpty() && QFileInfo(path).isFile() && readScriptFile(path, script, error)) {
        fsPreview->setDialect(dialectIndexForPath(path), {});
        fsPreview->setText(script.text);
    } else {
        fsPreview->clear();
    }
}

void TfrmCalibrationStep::cbxTestSetupChange()
{
    // Both previews are emptied first, so nothing of the previous setup remains when none is
    // chosen, its row is gone or it has no diagram.
    imgPhoto->clearImage();
    mmoRemark->clear();
    if (cbxTestSetup->currentIndex() < 0)
        return;
    // The combo box holds only names and IDs, so remark and diagram are read afresh at each
    // selection.
    if (const auto row = config::readTestSetup(cbxTestSetup->currentData().toInt())) {
        mmoRemark->setPlainText(config::memoText(row->remark));
        if (!row->diagram.isEmpty())
            imgPhoto->setImageData(row->diagram);
    }
}

} // namespace vn::process
