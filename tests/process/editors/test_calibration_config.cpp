// The calibration configuration against a real database: procedure and
// step add, edit and delete with their checks, events and messages, the
// permissions that show the buttons (for no user and per user level), and
// bad rows.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <Qsci/qscilexer.h>

#include "config/TfrmCalibrationConfig.h"
#include "config/config_data.h"
#include "config/config_dialogs.h"
#include "config_fixture.h"
#include "script/script_text.h"
#include "jpeg_sample.h"
#include "modal.h"
#include "vn/row_gone.h"
#include "gui/scaled_picture.h"

using namespace vn::process;
using namespace enginetest;
using configtest::clickIfEnabled;

namespace {

// Gives a test its own category with two equipments and a window opened while no user is logged
// in. The buttons of that window are hidden, so most tests call its click handlers directly; the
// dialogs those open are the real ones.
class CalibrationConfig : public configtest::ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // The database is shared between tests, so the category name is made unique. The equipment
        // names can repeat, because the window lists the equipment of the chosen category.
        category = insertRow(QStringLiteral("EQUIPMENT_CATEGORY"), {QStringLiteral("NAME")}, {uniqueName(QStringLiteral("Cat"))});
        equipment = insertRow(QStringLiteral("EQUIPMENT"), {QStringLiteral("EQUIPMENT_CATEGORY_ID"), QStringLiteral("NAME")},
                              {QString::number(category), QStringLiteral("SG-3000")});
        other = insertRow(QStringLiteral("EQUIPMENT"), {QStringLiteral("EQUIPMENT_CATEGORY_ID"), QStringLiteral("NAME")},
                          {QString::number(category), QStringLiteral("SG-4000")});
        // Created after the rows above, so that the category list already contains the new
        // category when it opens.
        window = std::make_unique<TfrmCalibrationConfig>();
        window->show();
        presenter.clear();   // the feature questions of a session without a user
    }
    void chooseEquipment(int id)
    {
        // The category comes first because choosing it fills the equipment list. In the other
        // order findData would return -1 for the equipment and nothing would be chosen.
        window->cbxCategory->setCurrentIndex(window->cbxCategory->findData(category));
        window->cbxEquipment->setCurrentIndex(window->cbxEquipment->findData(id));
    }
    // Adds a procedure through the dialog.
    void addProcedure(const QString &name, const QString &remark = {}, const QString &report = {})
    {
        // The handler is set before the click, since btnAddCalibrationClick does not return until
        // its modal dialog is closed. On return the procedure has been stored and is the selected
        // one, which is why callers read selectedCalibrationId() straight afterwards.
        vntest::onNextModal([=](QWidget *dlg) {
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Add Calibration"));
            dlg->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(name);
            dlg->findChild<QPlainTextEdit *>(QStringLiteral("mmoRemark"))->setPlainText(remark);
            dlg->findChild<QLineEdit *>(QStringLiteral("edtReportFile"))->setText(report);
            clickIfEnabled(dlg, "btnAdd");
        });
        window->btnAddCalibrationClick();
    }
    QStringList procedureNames() const
    {
        // Collects the names in the order of the drop-down list, so a comparison also checks for
        // extra entries.
        QStringList out;
        for (int i = 0; i < window->cbxCalibration->count(); ++i)
            out << window->cbxCalibration->itemText(i);
        return out;
    }
    int category = -1, equipment = -1, other = -1;
    std::unique_ptr<TfrmCalibrationConfig> window;
};

} // namespace

// Follows the chain from category to equipment to procedure: a choice fills the next list but
// selects nothing in it, and the buttons become enabled step by step.
TEST_F(CalibrationConfig, ListsStartEmptyAndFollowTheChoices)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Calibration Configuration"));
    // An index of -1 is Qt's value for a combo box with nothing selected.
    EXPECT_EQ(window->cbxCategory->currentIndex(), -1);
    EXPECT_GE(window->cbxCategory->findData(category), 0);
    // This is about the enabled state alone. Whether the buttons are visible depends on the user
    // and has its own tests below.
    for (QPushButton *b : {window->btnAddCalibration, window->btnEditCalibration, window->btnDeleteCalibration,
                           window->btnAddCalibrationStep, window->btnEditCalibrationStep, window->btnDeleteCalibrationStep})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    window->cbxCategory->setCurrentIndex(window->cbxCategory->findData(category));
    // The two equipments inserted by SetUp, with SG-3000 ahead of SG-4000; the fixed position 0
    // used below relies on that order.
    EXPECT_EQ(window->cbxEquipment->count(), 2);
    EXPECT_EQ(window->cbxEquipment->itemText(0), QStringLiteral("SG-3000"));
    EXPECT_EQ(window->cbxEquipment->currentIndex(), -1);
    // An equipment without procedures: empty list, Add enabled, nothing else.
    window->cbxEquipment->setCurrentIndex(0);
    // An empty procedure list leaves nothing to edit or to put a step under, so adding a procedure
    // is the one action open.
    EXPECT_EQ(window->cbxCalibration->count(), 0);
    EXPECT_TRUE(window->btnAddCalibration->isEnabled());
    EXPECT_FALSE(window->btnEditCalibration->isEnabled());
    EXPECT_FALSE(window->btnAddCalibrationStep->isEnabled());
}

// Takes one procedure through add, a refused duplicate, edit and delete. The parts depend on their
// order, since they work on the row the earlier ones left behind.
TEST_F(CalibrationConfig, ProcedureAddEditDeleteWithChecksEventsAndMessages)
{
    chooseEquipment(equipment);
    // Remembered before the first add, so the event check at the end covers the whole test and
    // ignores rows from earlier ones.
    const qint64 mark = lastEventId();
    addProcedure(QStringLiteral("Annual"), QStringLiteral("line 1\nline 2"), QStringLiteral("/lab/reports/annual.vrt"));
    // A QStringList comparison is exact, so an unexpected second message fails the test as well.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("New Calibration 'Annual' added!")});
    EXPECT_EQ(procedureNames(), QStringList{QStringLiteral("Annual")});
    EXPECT_EQ(window->edtCalName->text(), QStringLiteral("Annual"));
    EXPECT_EQ(window->edtReportFile->text(), QStringLiteral("/lab/reports/annual.vrt"));
    EXPECT_TRUE(window->btnAddCalibrationStep->isEnabled());
    const int id = window->selectedCalibrationId();
    EXPECT_EQ(rows(QStringLiteral("SELECT NAME, REMARK, EQUIPMENT_ID, REPORT_FILE FROM CALIBRATION WHERE ID = %1").arg(id)),
              (QList<QStringList>{{QStringLiteral("Annual"), QStringLiteral("line 1\r\nline 2"), QString::number(equipment),
                                   QStringLiteral("/lab/reports/annual.vrt")}}));

    // The same name for the same equipment is refused while typing; for another one it is allowed.
    presenter.clear();
    vntest::onNextModal([](QWidget *dlg) {
        auto *add = dlg->findChild<QPushButton *>(QStringLiteral("btnAdd"));
        // Add starts disabled because the name is still empty.
        EXPECT_FALSE(add->isEnabled());
        dlg->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(QStringLiteral("Annual"));
        EXPECT_FALSE(add->isEnabled());
        // One different character is enough: "Annual 2" does not clash with "Annual", and the
        // button comes back without reopening the dialog.
        dlg->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(QStringLiteral("Annual 2"));
        EXPECT_TRUE(add->isEnabled());
        dlg->close();   // refused: only the two buttons end it
        EXPECT_TRUE(dlg->isVisible());
        // Cancel is needed to leave the dialog, since close() has just been refused.
        dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    window->btnAddCalibrationClick();
    // The single message comes from typing "Annual". Neither the accepted name nor the Cancel adds
    // another one.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Calibration Name already exists!")});
    EXPECT_EQ(procedureNames(), QStringList{QStringLiteral("Annual")});

    // Edit: keeping the name is allowed; the remark gets a final CR LF.
    presenter.clear();
    vntest::onNextModal([](QWidget *dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Edit Calibration"));
        EXPECT_EQ(dlg->findChild<QPushButton *>(QStringLiteral("btnAdd"))->text(), QStringLiteral("Edit"));
        // The stored CR LF is back to a plain line feed here, so the text looks the same as when
        // it was typed.
        EXPECT_EQ(dlg->findChild<QPlainTextEdit *>(QStringLiteral("mmoRemark"))->toPlainText(), QStringLiteral("line 1\nline 2"));
        // The row being edited must not count as a duplicate of itself, otherwise a procedure
        // could not be saved under its present name.
        dlg->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(QStringLiteral("Annual"));
        clickIfEnabled(dlg, "btnAdd");
    });
    window->btnEditCalibrationClick();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Calibration 'Annual' edited!")});
    EXPECT_EQ(scalar(QStringLiteral("SELECT REMARK FROM CALIBRATION WHERE ID = %1").arg(id)), QStringLiteral("line 1\r\nline 2\r\n"));

    // Delete asks; Cancel keeps it, Yes removes it.
    presenter.clear();
    // The answer is queued before the click, because the question is asked and answered while the
    // handler runs.
    presenter.queueAnswer(vn::mrCancel);
    window->btnDeleteCalibrationClick();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION WHERE ID = %1").arg(id)), QStringLiteral("1"));
    presenter.queueAnswer(vn::mrYes);
    window->btnDeleteCalibrationClick();
    // The presenter was not cleared between the two attempts, so the question appears twice: once
    // for the Cancel, once for the Yes that leads to the deletion.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Are you sure to delete calibration 'Annual'?"),
                                       QStringLiteral("Are you sure to delete calibration 'Annual'?"),
                                       QStringLiteral("Calibration 'Annual' deleted!")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION WHERE ID = %1").arg(id)), QStringLiteral("0"));
    // With the row gone the window selects no neighbour: the selection is -1, the name field is
    // empty and Edit is disabled again.
    EXPECT_EQ(window->cbxCalibration->currentIndex(), -1);
    EXPECT_TRUE(window->edtCalName->text().isEmpty());
    EXPECT_FALSE(window->btnEditCalibration->isEnabled());

    // Three events for five actions: the refused duplicate and the cancelled delete leave no trace
    // in the log. The leading 1 is the event type of a normal change.
    EXPECT_EQ(eventsAfter(mark), (QStringList{QStringLiteral("1 Calibration Config: New Calibration 'Annual' added."),
                                             QStringLiteral("1 Calibration Config: Calibration 'Annual' edited."),
                                             QStringLiteral("1 Calibration Config: Calibration 'Annual' deleted.")}));
}

// Takes steps 10 and 20 through the step dialog and then through the delete checks. Step 10
// carries every field and later gets results, while step 20 has an index and nothing else, so the
// two cover both sides of the rules.
TEST_F(CalibrationConfig, StepAddEditDeleteWithTheDialogsFieldsAndChecks)
{
    chooseEquipment(other);
    addProcedure(QStringLiteral("Steps"));
    const int calibration = window->selectedCalibrationId();
    // The remark ends in CR LF on purpose, so that the dialog has a final line end to drop when it
    // shows the text.
    const int setup = insertRow(QStringLiteral("TEST_SETUP"), {QStringLiteral("NAME"), QStringLiteral("REMARK")},
                                {uniqueName(QStringLiteral("Bench")), QStringLiteral("Wire A to B\r\n")});
    // Asserted because the picture check inside the dialog below makes no sense without a stored
    // diagram.
    ASSERT_TRUE(config::writeDiagram(setup, jpegSample(40, 20)));
    const QString script = file(QStringLiteral("level.vqp"));
    writeBytes(script, "begin\r\n  ShowMessage('x');\r\nend.\r\n");
    // Queued before the dialog opens; the click on Browse takes this path as the user's choice.
    chooser.queue(script);
    // Taken after the procedure was added, so its event stays out of the step events checked at
    // the end.
    const qint64 mark = lastEventId();

    presenter.clear();
    vntest::onNextModal([=](QWidget *dlg) {
        auto *step = qobject_cast<TfrmCalibrationStep *>(dlg);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Add Calibration Step"));
        EXPECT_FALSE(step->btnAdd->isEnabled());
        EXPECT_EQ(step->cbxTestSetup->currentIndex(), -1);
        step->edtIndexNo->setText(QStringLiteral("10"));
        step->edtName->setText(QStringLiteral("Level"));
        step->mmoFieldDescriptions->setPlainText(QStringLiteral("Set,Read\nDeviation"));
        step->btnBrowse->click();
        EXPECT_EQ(step->edtScriptFile->text(), script);
        // The preview keeps the file's CR LF line ends as they are on disk.
        EXPECT_EQ(step->fsPreview->text(), QStringLiteral("begin\r\n  ShowMessage('x');\r\nend.\r\n"));
        // The preview highlights in the dialect of the file's extension.
        ASSERT_NE(step->fsPreview->lexer(), nullptr);
        EXPECT_STREQ(step->fsPreview->lexer()->language(), "Pascal");
        writeBytes(file(QStringLiteral("level.vqc")), "int main() { return 0; }\n");
        // Typing a path refreshes the preview just as browsing does: level.vqp is shown as Pascal,
        // level.vqc as C++.
        step->edtScriptFile->setText(file(QStringLiteral("level.vqc")));
        ASSERT_NE(step->fsPreview->lexer(), nullptr);
        EXPECT_STREQ(step->fsPreview->lexer()->language(), "C++");
        // Puts the first script back, because its path is the one expected in the stored row.
        step->edtScriptFile->setText(script);
        step->cbxTestSetup->setCurrentIndex(step->cbxTestSetup->findData(setup));
        // Choosing a test setup brings in its remark and picture. The stored "Wire A to B\r\n"
        // appears without its final line end.
        EXPECT_EQ(step->mmoRemark->toPlainText(), QStringLiteral("Wire A to B"));
        EXPECT_TRUE(step->imgPhoto->hasImage());
        // With no option typed there is nothing to add; the same state is expected again once the
        // last option has been added.
        EXPECT_FALSE(step->btnAddOption->isEnabled());
        for (const char *o : {"GPS", "OCXO"}) {
            step->edtOption->setText(QString::fromLatin1(o));
            step->btnAddOption->click();
        }
        EXPECT_FALSE(step->btnAddOption->isEnabled());
        clickIfEnabled(dlg, "btnAdd");
    });
    window->btnAddCalibrationStepClick();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("New Calibration Step '10' added!")});
    const auto stored = rows(QStringLiteral("SELECT INDEX_NO, NAME, SCRIPT_FILE, FIELD_DESCRIPTIONS, TEST_SETUP_ID, OPTIONS "
                                            "FROM CALIBRATION_STEP WHERE CALIBRATION_ID = %1").arg(calibration));
    // Shows how the fields are stored. The descriptions "Set,Read\nDeviation" get CR LF ends
    // including a final one, the two options become the single text "GPS,OCXO", and the test setup
    // is kept by its ID.
    EXPECT_EQ(stored, (QList<QStringList>{{QStringLiteral("10"), QStringLiteral("Level"), script,
                                          QStringLiteral("Set,Read\r\nDeviation\r\n"), QString::number(setup),
                                          QStringLiteral("GPS,OCXO")}}));
    ASSERT_EQ(window->lvwCalStep->topLevelItemCount(), 1);
    QTreeWidgetItem *row = window->lvwCalStep->topLevelItem(0);
    EXPECT_EQ(row->text(0), QStringLiteral("10"));
    // The list's column 3 shows the name of the test setup, although the step row holds its ID.
    EXPECT_EQ(row->text(3), scalar(QStringLiteral("SELECT NAME FROM TEST_SETUP WHERE ID = %1").arg(setup)));

    // A second step may not take index 10.
    presenter.clear();
    vntest::onNextModal([](QWidget *dlg) {
        auto *step = qobject_cast<TfrmCalibrationStep *>(dlg);
        step->edtIndexNo->setText(QStringLiteral("10"));
        EXPECT_FALSE(step->btnAdd->isEnabled());
        step->edtIndexNo->setText(QStringLiteral("20"));
        // A free index number is enough to enable Add: this step has no name, script or test
        // setup.
        EXPECT_TRUE(step->btnAdd->isEnabled());
        clickIfEnabled(dlg, "btnAdd");
    });
    window->btnAddCalibrationStepClick();
    // The clash message appears while the number is typed. Changing it to 20 in the same dialog is
    // enough to go on.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Index Number already exists!"),
                                       QStringLiteral("New Calibration Step '20' added!")}));
    ASSERT_EQ(window->lvwCalStep->topLevelItemCount(), 2);
    // Step 20 has no options and no test setup: stored as "" and -1.
    EXPECT_EQ(rows(QStringLiteral("SELECT COALESCE(OPTIONS, ''), TEST_SETUP_ID FROM CALIBRATION_STEP WHERE CALIBRATION_ID = %1 "
                                  "AND INDEX_NO = '20'").arg(calibration)),
              (QList<QStringList>{{QString(), QStringLiteral("-1")}}));

    // Edit step 10: the dialog shows what is stored; an option is deleted and the test setup removed.
    window->lvwCalStep->setCurrentItem(
        window->lvwCalStep->topLevelItem(window->lvwCalStep->topLevelItem(0)->text(0) == QStringLiteral("10") ? 0 : 1));
    // Edit needs a selected step. The row was found by its index text, so the test does not depend
    // on the order of the list.
    EXPECT_TRUE(window->btnEditCalibrationStep->isEnabled());
    presenter.clear();
    presenter.queueAnswer(vn::mrYes);   // delete the option
    vntest::onNextModal([=](QWidget *dlg) {
        auto *step = qobject_cast<TfrmCalibrationStep *>(dlg);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Edit Calibration Step"));
        EXPECT_EQ(step->edtIndexNo->text(), QStringLiteral("10"));
        // The step keeps its own index 10 here, so the check for a used number must leave out the
        // row being edited.
        EXPECT_TRUE(step->btnAdd->isEnabled());
        EXPECT_EQ(step->mmoFieldDescriptions->toPlainText(), QStringLiteral("Set,Read\nDeviation"));
        // The setup is compared by the ID behind the list entry, not by its displayed name.
        EXPECT_EQ(step->cbxTestSetup->currentData().toInt(), setup);
        EXPECT_EQ(step->options(), (QStringList{QStringLiteral("GPS"), QStringLiteral("OCXO")}));
        // Row 0 is GPS. Deleting it asks first, which uses up the Yes queued above.
        step->lbxOptions->setCurrentRow(0);
        step->btnDeleteOption->click();
        // Index -1 clears the choice, the way to take a test setup off a step.
        step->cbxTestSetup->setCurrentIndex(-1);
        step->edtName->setText(QStringLiteral("Level, again"));
        clickIfEnabled(dlg, "btnAdd");
    });
    window->btnEditCalibrationStepClick();
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Are you sure you want to delete this Option 'GPS'?"),
                                       QStringLiteral("Calibration Step '10' edited!")}));
    // "GPS,OCXO" without GPS leaves "OCXO", with no stray comma. The cleared test setup is written
    // as -1 rather than NULL.
    EXPECT_EQ(rows(QStringLiteral("SELECT NAME, TEST_SETUP_ID, OPTIONS FROM CALIBRATION_STEP WHERE CALIBRATION_ID = %1 "
                                  "AND INDEX_NO = '10'").arg(calibration)),
              (QList<QStringList>{{QStringLiteral("Level, again"), QStringLiteral("-1"), QStringLiteral("OCXO")}}));

    // A procedure with steps is not deleted.
    presenter.clear();
    // No answer is queued, as the refusal comes in place of the question: the steps are checked
    // before the user is asked.
    window->btnDeleteCalibrationClick();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("There are Calibration Steps under this calibration. Delete is not allowed!")});

    // A step with results is not deleted; one without is, after Yes.
    auto selectIndex = [&](const QString &index) {
        for (int i = 0; i < window->lvwCalStep->topLevelItemCount(); ++i)
            if (window->lvwCalStep->topLevelItem(i)->text(0) == index)
                window->lvwCalStep->setCurrentItem(window->lvwCalStep->topLevelItem(i));
    };
    selectIndex(QStringLiteral("10"));
    // The ID is read while step 10 is selected, because the result row below refers to the step by
    // ID and not by its index number.
    const int step10 = window->selectedStepId();
    // The result row names both a step and a history entry, so the history entry has to be made
    // first.
    const int history = insertRow(QStringLiteral("CALIBRATION_HISTORY"), {QStringLiteral("EQUIPMENT_UNIT_ID"), QStringLiteral("CALIBRATION_ID")},
                                  {QStringLiteral("1"), QString::number(calibration)});
    insertRow(QStringLiteral("CALIBRATION_DATA"), {QStringLiteral("CALIBRATION_STEP_ID"), QStringLiteral("CALIBRATION_HISTORY_ID"), QStringLiteral("EXECUTION_ID")},
              {QString::number(step10), QString::number(history), QStringLiteral("46000.5")});
    presenter.clear();
    window->btnDeleteCalibrationStepClick();
    // One result row is enough to block the delete, again without a question.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("There are Calibration Data under this Calibration Step. Delete is not allowed!")});
    selectIndex(QStringLiteral("20"));
    presenter.clear();
    // Step 20 has no results, so this time the question is asked and needs its answer ready.
    presenter.queueAnswer(vn::mrYes);
    window->btnDeleteCalibrationStepClick();
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Are you sure to delete Calibration Step '20'?"),
                                       QStringLiteral("Calibration Step '20' deleted!")}));
    // The remaining row is step 10, which its results protected.
    EXPECT_EQ(window->lvwCalStep->topLevelItemCount(), 1);

    // Two adds, one edit and one delete. The number clash and the two refused deletes are missing
    // here because a refusal writes no event.
    EXPECT_EQ(eventsAfter(mark), (QStringList{QStringLiteral("1 Calibration Config: New Calibration Step '10' added."),
                                             QStringLiteral("1 Calibration Config: New Calibration Step '20' added."),
                                             QStringLiteral("1 Calibration Config: Calibration Step '10' edited."),
                                             QStringLiteral("1 Calibration Config: Calibration Step '20' deleted.")}));
}

// Another workstation deletes the procedure or step while its edit dialog is
// open: the edit says the row is gone, logs an error and stores nothing.
TEST_F(CalibrationConfig, DecisionRulesOfProcedureAndStepWithTheirExplanations)
{
    // Decision rules are typed as free text, explained by a label while typing, checked when Add
    // is clicked and stored in one normal form. The test goes through this for a procedure and
    // then for steps, which may have a rule of their own or none.
    chooseEquipment(equipment);
    // The procedure's rule: a text that is no rule keeps the dialog open.
    presenter.clear();
    vntest::onNextModal([](QWidget *dlg) {
        auto *edit = qobject_cast<TfrmCalibrationEdit *>(dlg);
        // An ASSERT inside the handler leaves the handler alone, not the whole test.
        ASSERT_NE(edit, nullptr);
        auto *rule = dlg->findChild<QComboBox *>(QStringLiteral("cbxDecisionRule"));
        auto *why = dlg->findChild<QLabel *>(QStringLiteral("lblDecisionRule"));
        ASSERT_TRUE(rule && why);
        // A new procedure starts with the rule "simple" already filled in.
        EXPECT_EQ(rule->currentText(), QStringLiteral("simple"));
        EXPECT_TRUE(why->text().startsWith(QStringLiteral("Simple acceptance"))) << why->text().toStdString();
        edit->edtName->setText(QStringLiteral("Ruled"));
        // setEditText puts in text that is not one of the list's entries, as a user can in an
        // editable combo box.
        rule->setEditText(QStringLiteral("guarded:x"));
        EXPECT_TRUE(why->text().startsWith(QStringLiteral("Not a rule"))) << why->text().toStdString();
        // Unlike a duplicate name, a bad rule is reported on the click: the message appears, the
        // dialog stays open and the text can be corrected.
        edit->btnAdd->click();
        EXPECT_TRUE(dlg->isVisible());
        // Tests the tidying of the text: " Guarded:1.50 " loses its outer spaces, its capital and
        // the trailing zero, and is stored as "guarded:1.5". The label already shows the number as
        // 1.5.
        rule->setEditText(QStringLiteral(" Guarded:1.50 "));
        EXPECT_TRUE(why->text().contains(QStringLiteral("w = 1.5 U"))) << why->text().toStdString();
        clickIfEnabled(dlg, "btnAdd");
    });
    window->btnAddCalibrationClick();
    // The first message quotes the refused text. The second belongs to the corrected rule, entered
    // without leaving the dialog.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Decision Rule 'guarded:x' is not a rule! Choose simple, guarded, "
                                                      "guarded:<m> or nonbinary."),
                                       QStringLiteral("New Calibration 'Ruled' added!")}));
    const int calibration = window->selectedCalibrationId();
    EXPECT_EQ(scalar(QStringLiteral("SELECT DECISION_RULE FROM CALIBRATION WHERE ID = %1").arg(calibration)),
              QStringLiteral("guarded:1.5"));

    // Edit shows the stored rule; nonbinary is explained.
    vntest::onNextModal([](QWidget *dlg) {
        auto *rule = dlg->findChild<QComboBox *>(QStringLiteral("cbxDecisionRule"));
        // The dialog shows the normal form and not the text as it was typed.
        EXPECT_EQ(rule->currentText(), QStringLiteral("guarded:1.5"));
        rule->setCurrentText(QStringLiteral("nonbinary"));
        EXPECT_TRUE(dlg->findChild<QLabel *>(QStringLiteral("lblDecisionRule"))->text().startsWith(QStringLiteral("Non-binary")));
        clickIfEnabled(dlg, "btnAdd");
    });
    window->btnEditCalibrationClick();
    // The new rule replaces the whole text, so nothing of the factor 1.5 is left behind.
    EXPECT_EQ(scalar(QStringLiteral("SELECT DECISION_RULE FROM CALIBRATION WHERE ID = %1").arg(calibration)),
              QStringLiteral("nonbinary"));

    // A step follows its procedure unless it has a rule of its own.
    const struct {
        const char *index;
        const char *choice;
        const char *stored;   // "<null>" for none
    } steps[] = {{"1", nullptr, "<null>"}, {"2", "guarded", "guarded"}};
    // Step 1 leaves the box alone and stores no rule, while step 2 picks "guarded" and stores just
    // that.
    for (const auto &c : steps) {
        vntest::onNextModal([&](QWidget *dlg) {
            auto *step = qobject_cast<TfrmCalibrationStep *>(dlg);
            auto *rule = dlg->findChild<QComboBox *>(QStringLiteral("cbxDecisionRule"));
            // The first entry is a description and not a rule. It must not reach the database, as
            // the query for step 1 below confirms.
            EXPECT_EQ(rule->currentText(), QStringLiteral("(the procedure's rule)"));
            EXPECT_EQ(dlg->findChild<QLabel *>(QStringLiteral("lblDecisionRule"))->text(),
                      QStringLiteral("The step follows the decision rule of its procedure."));
            step->edtIndexNo->setText(QString::fromLatin1(c.index));
            if (c.choice)
                rule->setCurrentText(QString::fromLatin1(c.choice));
            clickIfEnabled(dlg, "btnAdd");
        });
        window->btnAddCalibrationStepClick();
        // NULLIF makes an empty text NULL and COALESCE turns NULL into "<null>", so step 1 passes
        // with either form of an absent rule. A stored rule such as "guarded" comes through
        // unchanged.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COALESCE(NULLIF(DECISION_RULE, ''), '<null>') FROM CALIBRATION_STEP "
                                        "WHERE CALIBRATION_ID = %1 AND INDEX_NO = '%2'").arg(calibration).arg(QLatin1String(c.index))),
                  QString::fromLatin1(c.stored));
    }
    // Editing step 2 shows its own rule.
    for (int i = 0; i < window->lvwCalStep->topLevelItemCount(); ++i)
        if (window->lvwCalStep->topLevelItem(i)->text(0) == QStringLiteral("2"))
            window->lvwCalStep->setCurrentItem(window->lvwCalStep->topLevelItem(i));
    // The display is all that matters here, so the dialog is cancelled and the step stays as it
    // was.
    vntest::onNextModal([](QWidget *dlg) {
        EXPECT_EQ(dlg->findChild<QComboBox *>(QStringLiteral("cbxDecisionRule"))->currentText(), QStringLiteral("guarded"));
        dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    window->btnEditCalibrationStepClick();
}

// Deletes a row with plain SQL while its edit dialog is open and then confirms the dialog. The
// step is tried first, while its procedure still exists to be shown, and the procedure second.
TEST_F(CalibrationConfig, AnEditOfARowDeletedElsewhereSaysItIsGone)
{
    chooseEquipment(equipment);
    const QString name = uniqueName(QStringLiteral("Vanishing"));
    addProcedure(name);
    const int calibration = window->selectedCalibrationId();
    // Written straight to the table, so the open window does not know about this step yet.
    insertRow(QStringLiteral("CALIBRATION_STEP"), {QStringLiteral("CALIBRATION_ID"), QStringLiteral("INDEX_NO")},
              {QString::number(calibration), QStringLiteral("7")});
    // Going through -1 forces the window to load the steps again. Setting the index that is
    // already current would emit no change signal and the list would stay empty.
    window->cbxCalibration->setCurrentIndex(-1);
    window->cbxCalibration->setCurrentIndex(window->cbxCalibration->findText(name));
    // The next line uses row 0, so a missing row has to stop the test here.
    ASSERT_EQ(window->lvwCalStep->topLevelItemCount(), 1);
    window->lvwCalStep->setCurrentItem(window->lvwCalStep->topLevelItem(0));
    const int step = window->selectedStepId();
    // A case pairs the SQL that removes the row with the edit to attempt. The text in gone
    // describes the row and is the basis for both the expected message and the expected event.
    struct Case {
        const char *what;
        QString deleteSql;
        std::function<void()> edit;
        QString gone;
    } cases[] = {
        {"step", QStringLiteral("DELETE FROM CALIBRATION_STEP WHERE ID = %1").arg(step),
         [&] { window->btnEditCalibrationStepClick(); }, QStringLiteral("Calibration Step '7'")},
        {"procedure", QStringLiteral("DELETE FROM CALIBRATION WHERE ID = %1").arg(calibration),
         [&] { window->btnEditCalibrationClick(); }, QStringLiteral("Calibration '%1'").arg(name)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for the case, so its event list holds nothing from the case before.
        const qint64 mark = lastEventId();
        presenter.clear();
        // The handler runs inside c.edit(), so the case and the fixture it captures by reference
        // still exist at that point.
        vntest::onNextModal([&](QWidget *dlg) {
            // By now the dialog has been filled from the row, so the loss can first be noticed
            // when the edit is saved.
            exec(c.deleteSql);
            clickIfEnabled(dlg, "btnAdd");
        });
        c.edit();
        const QString text = vn::rowGoneText(c.gone);
        // Message and event share one text and differ in the closing mark: "!" for the user, "."
        // for the log.
        EXPECT_EQ(messages(), QStringList{text + QLatin1Char('!')});
        // back() on an empty list is undefined, so the test stops here if nothing was shown.
        ASSERT_FALSE(presenter.entries().empty());
        EXPECT_EQ(presenter.entries().back().kind, vn::mkWarning);
        // The type is 3 here, against the 1 of a successful change.
        EXPECT_EQ(eventsAfter(mark), QStringList{QStringLiteral("3 Calibration Config: ") + text + QLatin1Char('.')});
    }
    // Zero rows show that saving did not bring the deleted row back.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION WHERE ID = %1").arg(calibration)), QStringLiteral("0"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_STEP WHERE ID = %1").arg(step)), QStringLiteral("0"));
}

// Another workstation acts while a question or dialog is open: a step
// stored meanwhile keeps its procedure (the delete checks again in its own
// transaction), and a step added under a procedure deleted meanwhile is not
// stored, and the window says the procedure is gone.
TEST_F(CalibrationConfig, DeletesAndStepAddsCheckAgainInTheirTransaction)
{
    // Two races are played through: a step that appears while the delete question is open, and a
    // procedure that disappears while the step dialog is open.
    chooseEquipment(equipment);
    const QString name = uniqueName(QStringLiteral("Raced"));
    addProcedure(name);
    const int calibration = window->selectedCalibrationId();
    // The procedure's own add event lies before this mark and stays out of the final check.
    const qint64 mark = lastEventId();

    presenter.clear();
    // The callback runs while the question is being shown. That places the new step after the
    // window's first look for steps, which found none, and before the deletion itself.
    presenter.onMessage = [&](const vn::RecordingPresenter::Entry &e) {
        // Limited to the confirmation, because the refusal that follows is a message too and would
        // insert a second step.
        if (e.kind == vn::mkConfirmation)
            insertRow(QStringLiteral("CALIBRATION_STEP"), {QStringLiteral("CALIBRATION_ID"), QStringLiteral("INDEX_NO")},
                      {QString::number(calibration), QStringLiteral("1")});
    };
    window->btnDeleteCalibrationClick();
    // Removed at once: the lambda refers to local variables of this test and would add another
    // step at a later question.
    presenter.onMessage = nullptr;
    // The question proves that the first check passed. The refusal after it proves that the steps
    // were checked a second time.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Are you sure to delete calibration '%1'?").arg(name),
                                       QStringLiteral("There are Calibration Steps under this calibration. Delete is not allowed!")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION WHERE ID = %1").arg(calibration)), QStringLiteral("1"));

    presenter.clear();
    vntest::onNextModal([&](QWidget *dlg) {
        auto *step = qobject_cast<TfrmCalibrationStep *>(dlg);
        ASSERT_NE(step, nullptr);
        step->edtIndexNo->setText(QStringLiteral("2"));
        // Removes the step that the callback added, and then the procedure, leaving the open
        // dialog without a parent row.
        exec(QStringLiteral("DELETE FROM CALIBRATION_STEP WHERE CALIBRATION_ID = %1").arg(calibration));
        exec(QStringLiteral("DELETE FROM CALIBRATION WHERE ID = %1").arg(calibration));
        clickIfEnabled(dlg, "btnAdd");
    });
    window->btnAddCalibrationStepClick();
    const QString gone = vn::rowGoneText(QStringLiteral("Calibration '%1'").arg(name));
    // The message names the missing procedure and not the step, as the step itself was never
    // stored.
    EXPECT_EQ(messages(), QStringList{gone + QLatin1Char('!')});
    // Without the second check a step could be left behind that belongs to no procedure.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_STEP WHERE CALIBRATION_ID = %1").arg(calibration)),
              QStringLiteral("0"));
    // A single event covers both races: the refused delete logs nothing, the failed add logs an
    // error of type 3.
    EXPECT_EQ(eventsAfter(mark), QStringList{QStringLiteral("3 Calibration Config: ") + gone + QLatin1Char('.')});
}

// Covers the window with too little selected, steps whose test setup cannot be found, and a
// cancelled dialog. The handlers are called directly, so they have to check the selection
// themselves and cannot lean on disabled buttons.
TEST_F(CalibrationConfig, RefusalsWithoutASelectionAndStepsNamingMissingTestSetups)
{
    // Add with a category chosen but no equipment.
    window->cbxCategory->setCurrentIndex(window->cbxCategory->findData(category));
    // No modal handler is set for these four calls, because they are expected to end in a message
    // before a dialog opens.
    window->btnAddCalibrationClick();
    window->btnEditCalibrationClick();
    window->btnAddCalibrationStepClick();
    window->btnEditCalibrationStepClick();
    // The messages ask for what is missing at that level: an equipment to add a procedure, a
    // procedure to add a step, a step to edit one.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Please select an Equipment first!"), QStringLiteral("Please select an Calibration first!"),
                                       QStringLiteral("Please select an Calibration first!"),
                                       QStringLiteral("Please select an Calibration Step first!")}));

    // Steps whose TEST_SETUP_ID is empty, -1 or a deleted row show no test setup; editing one stores -1.
    chooseEquipment(equipment);
    addProcedure(QStringLiteral("Odd rows"));
    const int calibration = window->selectedCalibrationId();
    // A null pointer stands for SQL NULL, "-1" for the stored form of no setup, and "999999" for
    // an ID that no test setup is expected to have.
    for (auto [index, setup] : std::initializer_list<std::pair<const char *, const char *>>{{"1", nullptr}, {"2", "-1"}, {"3", "999999"}}) {
        QStringList fields{QStringLiteral("CALIBRATION_ID"), QStringLiteral("INDEX_NO")};
        QStringList values{QString::number(calibration), QString::fromLatin1(index)};
        insertRow(QStringLiteral("CALIBRATION_STEP"), fields, values);
        // The column is set in a separate UPDATE because NULL has to be written as a keyword, not
        // as a quoted or numeric value. The first case then does not depend on what the insert
        // left in the column.
        exec(setup ? QStringLiteral("UPDATE CALIBRATION_STEP SET TEST_SETUP_ID = %1 WHERE CALIBRATION_ID = %2 AND INDEX_NO = '%3'")
                         .arg(QString::fromLatin1(setup)).arg(calibration).arg(QString::fromLatin1(index))
                   : QStringLiteral("UPDATE CALIBRATION_STEP SET TEST_SETUP_ID = NULL WHERE CALIBRATION_ID = %1 AND INDEX_NO = '%2'")
                         .arg(calibration).arg(QString::fromLatin1(index)));
    }
    // The steps were inserted behind the window's back, so the procedure is deselected and chosen
    // again to load them.
    window->cbxCalibration->setCurrentIndex(-1);
    window->cbxCalibration->setCurrentIndex(window->cbxCalibration->findData(calibration));
    ASSERT_EQ(window->lvwCalStep->topLevelItemCount(), 3);
    // Column 3 holds the setup's name and has to be empty for the three forms alike; a bad ID must
    // not hide the row or show as a number.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(window->lvwCalStep->topLevelItem(i)->text(3).isEmpty()) << i;
    QTreeWidgetItem *missing = nullptr;
    for (int i = 0; i < 3; ++i)
        if (window->lvwCalStep->topLevelItem(i)->text(0) == QStringLiteral("3"))
            missing = window->lvwCalStep->topLevelItem(i);
    // Step 3 is the one pointing to 999999. It is looked up by its index text, since the list
    // order is not checked here.
    window->lvwCalStep->setCurrentItem(missing);
    presenter.clear();
    vntest::onNextModal([](QWidget *dlg) {
        // An ID without a matching entry gives the same -1 as no choice, so the dialog opens
        // normally.
        EXPECT_EQ(qobject_cast<TfrmCalibrationStep *>(dlg)->cbxTestSetup->currentIndex(), -1);
        clickIfEnabled(dlg, "btnAdd");
    });
    window->btnEditCalibrationStepClick();
    // Saving without touching the setup replaces 999999 by -1, so an edit also clears a reference
    // to a missing row.
    EXPECT_EQ(scalar(QStringLiteral("SELECT TEST_SETUP_ID FROM CALIBRATION_STEP WHERE CALIBRATION_ID = %1 AND INDEX_NO = '3'").arg(calibration)),
              QStringLiteral("-1"));

    // Cancelling a dialog writes nothing.
    const QString before = scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_STEP"));
    vntest::onNextModal([](QWidget *dlg) {
        // A free index number is filled in first. The dialog could have been confirmed at this
        // point, so the unchanged count is due to Cancel alone.
        qobject_cast<TfrmCalibrationStep *>(dlg)->edtIndexNo->setText(QStringLiteral("77"));
        dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    window->btnAddCalibrationStepClick();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_STEP")), before);
}

// Uses the window from SetUp, which was opened without a login. isHidden() reports the button's
// own hidden state, whatever the state of the window around it.
TEST_F(CalibrationConfig, ButtonsTheSessionDoesNotGrantAreHidden)
{
    // No user is logged in: no feature is granted, so no button that needs one shows.
    for (QPushButton *b : {window->btnAddCalibration, window->btnEditCalibration, window->btnDeleteCalibration,
                           window->btnAddCalibrationStep, window->btnEditCalibrationStep, window->btnDeleteCalibrationStep})
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
    // Closing needs no permission; without this button the window would offer a user with no
    // rights nothing at all.
    EXPECT_FALSE(window->btnClose->isHidden());
}

// Opens a new window for a user of level 1, 2 and 3. For the levels that may edit, it also adds a
// procedure and a step by real button clicks, which shows that a visible button works.
TEST_F(CalibrationConfig, ButtonsFollowTheLevelOfTheUserLoggedIn)
{
    const QStringList all{QStringLiteral("btnAddCalibration"), QStringLiteral("btnEditCalibration"),
                          QStringLiteral("btnDeleteCalibration"), QStringLiteral("btnAddCalibrationStep"),
                          QStringLiteral("btnEditCalibrationStep"), QStringLiteral("btnDeleteCalibrationStep")};
    // The list names the buttons that should be visible; an empty list means that the level may
    // look but not change anything.
    struct Case { const char *user; int level; QStringList visible; } cases[] = {
        {"ccadmin", 1, all},
        {"ccsuper", 2, all},
        {"cctech", 3, {}},   // opens the window, edits nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        // The login comes before the window is created. The fixture's own window was opened
        // without a user and is of no use here.
        loginAtLevel(QString::fromLatin1(c.user), c.level);
        TfrmCalibrationConfig shown;
        shown.show();
        // Goes through all six buttons for a level, so a button shown by mistake fails just like
        // one that is missing.
        for (const QString &b : all)
            EXPECT_EQ(!shown.findChild<QPushButton *>(b)->isHidden(), c.visible.contains(b)) << b.toStdString();
        EXPECT_FALSE(shown.btnClose->isHidden());
        // A level without buttons has nothing to click, and the rest of the loop is skipped.
        if (c.visible.isEmpty())
            continue;

        // A granted user works through the buttons themselves.
        shown.cbxCategory->setCurrentIndex(shown.cbxCategory->findData(category));
        shown.cbxEquipment->setCurrentIndex(shown.cbxEquipment->findData(equipment));
        // Both editing levels add to the same equipment, so a fixed name would be refused as a
        // duplicate in the second round.
        const QString name = uniqueName(QStringLiteral("By level"));
        presenter.clear();
        vntest::onNextModal([&](QWidget *dlg) {
            dlg->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(name);
            clickIfEnabled(dlg, "btnAdd");
        });
        // click() does nothing on a disabled button. The assertion stops the test here, before the
        // prepared dialog handler is left waiting for a dialog that does not come.
        ASSERT_TRUE(shown.btnAddCalibration->isEnabled());
        shown.btnAddCalibration->click();
        EXPECT_EQ(messages(), QStringList{QStringLiteral("New Calibration '%1' added!").arg(name)});
        // Set after the first dialog has finished, so that it meets the step dialog and not the
        // one for the procedure.
        vntest::onNextModal([](QWidget *dlg) {
            auto *step = qobject_cast<TfrmCalibrationStep *>(dlg);
            ASSERT_NE(step, nullptr);
            step->edtIndexNo->setText(QStringLiteral("1"));
            clickIfEnabled(dlg, "btnAdd");
        });
        // The procedure just added is already selected, which enables the step button without a
        // further choice.
        ASSERT_TRUE(shown.btnAddCalibrationStep->isEnabled());
        shown.btnAddCalibrationStep->click();
        EXPECT_EQ(shown.lvwCalStep->topLevelItemCount(), 1);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_STEP WHERE CALIBRATION_ID = %1")
                             .arg(shown.selectedCalibrationId())),
                  QStringLiteral("1"));
        // The event names the user.
        EXPECT_EQ(scalar(QStringLiteral("SELECT USER_ID FROM EVENTLOG WHERE ID = %1").arg(lastEventId())),
                  QString::fromLatin1(c.user));
    }
}
