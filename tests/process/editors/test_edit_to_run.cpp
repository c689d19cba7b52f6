// From writing a script to its saved result: a script typed and saved in the
// script editor, chosen for a new step of a new procedure in the calibration
// configuration, run by the Start action's step loop in simulation mode; its
// result line is then in CALIBRATION_DATA.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "config/TfrmCalibrationConfig.h"
#include "config/config_dialogs.h"
#include "config_fixture.h"
#include "executor/script_executor.h"
#include "modal.h"
#include "run/step_loop.h"
#include "run_fixture.h"
#include "script/TfrmScriptEditor.h"
#include "script/script_text.h"
#include "state/module_state.h"

using namespace vn::process;
using namespace enginetest;
using configtest::clickIfEnabled;

namespace {

// The fixture carries a script from the editor to a run. It switches simulation mode on for the
// test, and afterwards puts back the state that outlives it: the executor's sink, its dialect and
// the simulation flag.
class EditToRun : public configtest::ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // The earlier value is kept so that TearDown can restore it, whatever it was.
        wasSimulated = moduleState().SimulationMode;
        moduleState().SimulationMode = true;
    }
    void TearDown() override
    {
        // The test hands the executor a pointer to the sink member, which dies with the fixture.
        // It has to be withdrawn here, or the shared executor would be left pointing at a
        // destroyed object.
        scriptExecutor().Init(static_cast<EventSink *>(nullptr));
        scriptExecutor().setDialect(TdmScriptExecutor::kPascal);
        moduleState().SimulationMode = wasSimulated;
        ConfigTest::TearDown();
    }
    // Writes `text` as a new Pascal script in the editor and saves it as
    // `stem`; returns the path written.
    QString writeInEditor(const QString &stem, const QString &text)
    {
        // The editor lives just for this call, so what reaches the later steps is the saved file
        // and its path, not text held in a window.
        TfrmScriptEditor editor;
        editor.show();
        // Registered before actNewExecute, because the dialog opens inside that call and the
        // answer must be waiting for it.
        vntest::onNextModal([](QWidget *dlg) {
            dlg->findChild<QRadioButton *>(QStringLiteral("rbPascal"))->click();
            clickIfEnabled(dlg, "btnOK");
        });
        editor.actNewExecute();
        editor.smoMain->insert(text);
        chooser.queue(file(stem));
        // An EXPECT and not an ASSERT, since the fatal form returns without a value and cannot be
        // used in a function returning QString.
        EXPECT_TRUE(editor.actSaveExecute());
        return editor.currentPath();
    }
    RecordedEvents sink;
    bool wasSimulated = false;
};

} // namespace

TEST_F(EditToRun, ScriptSavedInTheEditorRunsAsANewStepAndSavesItsLine)
{
    // In simulation mode the reading comes out as 0, so the joined text is "Output level,0". Split
    // cuts it at the comma into two fields, and SaveResult stores them with the flag True.
    const QString path = writeInEditor(QStringLiteral("output level"),
                                       QStringLiteral("var v: Variant;\r\n"
                                                      "begin\r\n"
                                                      "  v := Split('Output level,' + FloatToStr(ReadValue(2, 'MEAS?', 2)));\r\n"
                                                      "  SaveResult(v, True);\r\n"
                                                      "end.\r\n"));
    // The stem was queued without an extension; the editor added .vqp for the Pascal script.
    ASSERT_EQ(path, file(QStringLiteral("output level.vqp")));

    // A new procedure with one step on the saved script, through the configuration's dialogs.
    const int category = insertRow(QStringLiteral("EQUIPMENT_CATEGORY"), {QStringLiteral("NAME")}, {uniqueName(QStringLiteral("Cat"))});
    // The rows are inserted from the top down, as each needs the id of the one before: category,
    // equipment, unit. The category name and the serial number are made unique, while the
    // equipment name is fixed.
    const int equipment = insertRow(QStringLiteral("EQUIPMENT"), {QStringLiteral("EQUIPMENT_CATEGORY_ID"), QStringLiteral("NAME")},
                                    {QString::number(category), QStringLiteral("PS-10")});
    const int unit = insertRow(QStringLiteral("EQUIPMENT_UNIT"), {QStringLiteral("EQUIPMENT_ID"), QStringLiteral("SERIAL_NO")},
                               {QString::number(equipment), uniqueName(QStringLiteral("SN"))});
    TfrmCalibrationConfig config;
    config.show();
    // The category is chosen before the equipment, and both by database id through the item data,
    // so the test does not depend on the order of the entries.
    config.cbxCategory->setCurrentIndex(config.cbxCategory->findData(category));
    config.cbxEquipment->setCurrentIndex(config.cbxEquipment->findData(equipment));
    vntest::onNextModal([](QWidget *dlg) {
        dlg->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(QStringLiteral("Output check"));
        clickIfEnabled(dlg, "btnAdd");
    });
    config.btnAddCalibrationClick();
    const int calibration = config.selectedCalibrationId();
    // The new procedure is expected to be the selected one after the add. The id goes into the
    // queries and rows below, so the test stops here without a valid one.
    ASSERT_GT(calibration, 0) << messages().join(QLatin1Char('\n')).toStdString();
    // Queued ahead of the dialog, because the Browse click inside the handler takes it.
    chooser.queue(path);
    vntest::onNextModal([&](QWidget *dlg) {
        auto *step = qobject_cast<TfrmCalibrationStep *>(dlg);
        // A failed ASSERT here leaves just the handler, not the test; the item count checked after
        // the dialog is what stops the test if no step was added.
        ASSERT_NE(step, nullptr);
        step->edtIndexNo->setText(QStringLiteral("1"));
        step->edtName->setText(QStringLiteral("Level"));
        step->btnBrowse->click();
        EXPECT_EQ(step->edtScriptFile->text(), path);
        clickIfEnabled(dlg, "btnAdd");
    });
    config.btnAddCalibrationStepClick();
    ASSERT_EQ(config.lvwCalStep->topLevelItemCount(), 1);
    // The id is read from the database, which also shows that the step was stored. The procedure
    // is new and has one step, so the query matches a single row; no row would give 0 and fail the
    // next check.
    const int stepId = scalar(QStringLiteral("SELECT ID FROM CALIBRATION_STEP WHERE CALIBRATION_ID = %1").arg(calibration)).toInt();
    ASSERT_GT(stepId, 0);

    // The run: a history of the unit on this procedure, the step loop over its one step.
    Procedure run;
    run.equipmentId = equipment;
    run.unitId = unit;
    run.calibrationId = calibration;
    // The history row ties the unit to the procedure, and its id is the key under which the result
    // is looked up at the end.
    run.historyId = insertRow(QStringLiteral("CALIBRATION_HISTORY"), {QStringLiteral("EQUIPMENT_UNIT_ID"), QStringLiteral("CALIBRATION_ID")},
                              {QString::number(unit), QString::number(calibration)});
    // The context has to be loaded before the loop starts, so that the run knows which history it
    // belongs to.
    loadIntoRunContext(run);
    scriptExecutor().Init(&sink);   // as the run window does when it opens
    // Messages from the configuration are dropped, so the check for none after the loop speaks for
    // the run alone.
    presenter.clear();
    StepLoop loop;
    // The same id appears as the step to start at and as the whole list, since the procedure has
    // one step.
    const LoopOutcome outcome = loop.start(stepId, {stepId});
    EXPECT_EQ(outcome.end, LoopEnd::Completed) << outcome.message.toStdString();
    ASSERT_EQ(outcome.executed.size(), 1u);
    EXPECT_EQ(outcome.executed[0].stepId, stepId);
    EXPECT_FALSE(outcome.executed[0].failed);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('\n')).toStdString();
    // The sink sees the two fields joined with a comma and a space, though the script built them
    // with a bare comma; the text was split and put together again.
    EXPECT_EQ(sink.results, QStringList{QStringLiteral("Output level, 0")});

    // Filtered by this history and step, so rows of other runs do not matter. RESULT is 1 for a
    // script that passed True, and the two fields sit in FIELD1 and FIELD2.
    EXPECT_EQ(rows(QStringLiteral("SELECT RESULT, FIELD1, FIELD2 FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1 "
                                  "AND CALIBRATION_STEP_ID = %2").arg(run.historyId).arg(stepId)),
              (QList<QStringList>{{QStringLiteral("1"), QStringLiteral("Output level"), QStringLiteral("0")}}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA_READINGS WHERE CALIBRATION_HISTORY_ID = %1 "
                                    "AND CALIBRATION_STEP_ID = %2").arg(run.historyId).arg(stepId)),
              QStringLiteral("2"));
}
