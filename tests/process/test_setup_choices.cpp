// The choices of the Setup dialog without the dialog: the lists and when New
// and Load are available, New adding a history with its own ID and keeping
// the DUT's address only for the same equipment model, and Load asking the
// device under test (simulator, or simulation mode) for the options it
// proposes.
#include <QComboBox>
#include <QDate>
#include <QPushButton>
#include <gtest/gtest.h>

#include "engine_env.h"
#include "executor/script_executor.h"
#include "gpib/gpib.h"
#include "instruments/bus_factory.h"
#include "library/script_library.h"
#include "modal.h"
#include "run_fixture.h"
#include "setup/setup_choices.h"
#include "sim_process.h"
#include "state/module_state.h"
#include "vn/ini.h"

using namespace enginetest;
using namespace vn::process;

namespace {

// Returns the position of the first entry with this ID, or -1 when the list lacks it. The tests
// hand the result straight to the choose methods, so a missing ID arrives there as -1 and shows up
// in a later expectation.
int indexOfId(const QList<Choice> &list, int id)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return i;
    return -1;
}

// Chooses the procedure's category and model.
void chooseModel(SetupChoices &c, const Procedure &p)
{
    // The order matters: open() comes before the lists are read, and the equipment list is only
    // read after the category is chosen, because the model is looked up among the entries of that
    // category.
    c.open();
    // The category comes from the EQUIPMENT row of the procedure's model, so the helper works for
    // whatever category the fixture gave it.
    const int category = scalar(QStringLiteral("SELECT EQUIPMENT_CATEGORY_ID FROM EQUIPMENT WHERE ID = %1").arg(p.equipmentId)).toInt();
    c.chooseCategory(indexOfId(c.categories(), category));
    c.chooseEquipment(indexOfId(c.equipment(), p.equipmentId));
}

// Answers the next DUT selection with `address` (-1: Cancel); *asked is set
// when it was shown.
void answerDut(int address, bool *asked = nullptr)
{
    // The answer has to be registered before the call that opens the dialog, since that call does
    // not return until the dialog closes. The pointer is captured by value, so the caller's flag
    // must still exist when the dialog appears.
    vntest::onNextModal([address, asked](QWidget *w) {
        if (asked)
            *asked = true;
        auto *combo = w->findChild<QComboBox *>(QStringLiteral("cbxEquipment"));
        // A dialog without the expected combo box is cancelled as well, so the modal run ends and
        // the test fails on its expectations instead of hanging.
        if (address < 0 || !combo) {
            w->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
            return;
        }
        // The entry is found by the address stored as its data, not by its position. An address
        // that is not offered gives index -1, which leaves the box without a selection when OK is
        // clicked.
        combo->setCurrentIndex(combo->findData(address));
        w->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
}

class SetupChoicesTest : public ::testing::Test {
protected:
    // From here on messages land in the recording presenter, where the tests read them back
    // through entries().
    void SetUp() override { scoped = std::make_unique<vn::ScopedPresenter>(&presenter); }
    // SimulationMode is shared by the whole module. The Load test switches it off for one case,
    // and a fatal assertion there would otherwise leave it off for the tests that follow.
    void TearDown() override { moduleState().SimulationMode = true; }
    vn::RecordingPresenter presenter;
    // Declared after the presenter it points to, so it is destroyed first.
    std::unique_ptr<vn::ScopedPresenter> scoped;
};

TEST(ProposedOptions, ElementsBeginningWithZeroAreDropped)
{
    // Every kept element is followed by a comma, the last one too: "0,1,0,B10" loses both zeros
    // and becomes "1,B10,". The first character decides, so "010" goes although it is more than a
    // plain 0, and so does the empty element in "010,B02,,x". A trailing line feed does not reach
    // the result.
    const struct {
        QString answer, proposed;
    } cases[] = {
        {"0,1,0,B10", "1,B10,"},
        {"0,1,0,B10\n", "1,B10,"},
        {"1", "1,"},
        {"0,0", ""},
        {"", ""},
        {"010,B02,,x", "B02,x,"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SetupChoices::proposedOptions(c.answer), c.proposed) << c.answer.toStdString();
}

TEST_F(SetupChoicesTest, ListsFollowTheChoicesAndNewWaitsForAUnit)
{
    const Procedure p = makeProcedure({{"1", "/x.vqp"}});
    // A second procedure for the same model, inserted later but sorting first by name. It takes
    // index 0 and is the one chosen at the start, ahead of the fixture's procedure.
    insertRow(QStringLiteral("CALIBRATION"), {QStringLiteral("EQUIPMENT_ID"), QStringLiteral("NAME")},
              {QString::number(p.equipmentId), QStringLiteral("A first procedure")});
    // The second unit gives the history list something to switch between; its single history below
    // carries a date and a place to compare.
    const int unitB = insertRow(QStringLiteral("EQUIPMENT_UNIT"), {QStringLiteral("EQUIPMENT_ID"), QStringLiteral("SERIAL_NO")},
                                {QString::number(p.equipmentId), QStringLiteral("RUN-2")});
    const int historyB = insertRow(QStringLiteral("CALIBRATION_HISTORY"),
                                   {QStringLiteral("EQUIPMENT_UNIT_ID"), QStringLiteral("CALIBRATION_ID"), QStringLiteral("CALIBRATION_DATE"),
                                    QStringLiteral("PLACE")},
                                   {QString::number(unitB), QString::number(p.calibrationId), QStringLiteral("2026-01-02"),
                                    QStringLiteral("Bench B")});

    SetupChoices c;
    chooseModel(c, p);
    ASSERT_EQ(c.units().size(), 2);
    ASSERT_EQ(c.calibrations().size(), 2);
    EXPECT_EQ(c.calibrationIndex(), 0);
    EXPECT_EQ(c.calibrations()[0].text, "A first procedure");   // by name
    EXPECT_FALSE(c.newEnabled());
    EXPECT_FALSE(c.loadEnabled());

    // Choosing a unit is enough for New, whereas Load still waits for a history. The history shown
    // belongs to the fixture's procedure while the other procedure is chosen, so the list follows
    // the unit and is not narrowed by procedure.
    c.selectUnit(0);
    EXPECT_TRUE(c.newEnabled());
    ASSERT_EQ(c.histories().size(), 1);
    EXPECT_EQ(c.histories()[0].id, p.historyId);
    c.selectUnit(1);
    ASSERT_EQ(c.histories().size(), 1);
    EXPECT_EQ(c.histories()[0].id, historyB);
    EXPECT_EQ(c.histories()[0].date, "2026-01-02");
    EXPECT_EQ(c.histories()[0].place, "Bench B");
    c.chooseCalibration(1);
    c.chooseCalibration(0);
    EXPECT_EQ(c.histories().size(), 1) << "changing the procedure does not duplicate rows";
    EXPECT_FALSE(c.loadEnabled());
    c.selectHistory(0);
    EXPECT_TRUE(c.loadEnabled());
}

TEST_F(SetupChoicesTest, NewNeedsATestTypeAndTakesTheInsertedRowsId)
{
    const Procedure p = makeProcedure({{"1", "/x.vqp"}});
    SetupChoices c;
    chooseModel(c, p);
    c.selectUnit(0);
    c.chooseCalibration(indexOfId(c.calibrations(), p.calibrationId));
    // Counted beforehand so that the refused attempt can be shown to insert nothing.
    const QString before = scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_HISTORY"));

    // A default input has no test type: the call returns false after one plain message and leaves
    // the table as it was.
    EXPECT_FALSE(c.addHistory(NewCalibrationInput{}));
    ASSERT_EQ(presenter.entries().size(), 1u);
    EXPECT_TRUE(presenter.entries()[0].plain);
    EXPECT_EQ(presenter.entries()[0].text, "Please select the Test Type!");
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_HISTORY")), before);

    NewCalibrationInput in;
    in.testType = 2;
    ASSERT_TRUE(c.addHistory(in));
    // The new row has the highest ID, so MAX(ID) identifies it independently of what addHistory
    // reports.
    EXPECT_EQ(c.historyId, scalar(QStringLiteral("SELECT MAX(ID) FROM CALIBRATION_HISTORY")).toInt());
    EXPECT_EQ(c.unitId, p.unitId);
    EXPECT_EQ(c.equipmentId, p.equipmentId);
    EXPECT_EQ(c.calibrationId, p.calibrationId);
    const auto row = rows(QStringLiteral("SELECT CALIBRATION_DATE, PLACE, TEST_TYPE, EQUIPMENT_UNIT_ID, CALIBRATION_ID "
                                         "FROM CALIBRATION_HISTORY WHERE ID = %1").arg(c.historyId));
    ASSERT_EQ(row.size(), 1);
    // Only the first ten characters, the yyyy-MM-dd part, are compared, so a time stored behind
    // the date does not matter.
    EXPECT_EQ(QDate::fromString(row[0][0].left(10), Qt::ISODate), QDate::currentDate()) << row[0][0].toStdString();
    EXPECT_EQ(row[0][1], "");
    EXPECT_EQ(row[0][2], "2");
    EXPECT_EQ(row[0][3].toInt(), p.unitId);
    EXPECT_EQ(row[0][4].toInt(), p.calibrationId);
    // The doubled quotes are SQL escapes; the logged text has the ID in single quotes. A count of
    // 1 means that New logged this history exactly once.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTLOG WHERE EVENT = 'New Calibration History ''%1'' added.'")
                         .arg(c.historyId)),
              "1");
}

TEST_F(SetupChoicesTest, LoadAsksTheSimulatedDeviceForItsOptions)
{
    vntest::SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("siggen")})) << sim.errorString().toStdString();
    // The settings place the simulated generator at address 5, the one chosen below when
    // simulation mode is off.
    const QString ini = vntest::writeSimSettings(database().folder() + QStringLiteral("/setup.ini"), sim,
                                                 {{5, QStringLiteral("siggen")}}, {QStringLiteral("GPIB/TIMEOUT=1500")});
    vn::IniFile settings(ini);
    ASSERT_TRUE(settings.load());
    setGpibBus(vn::instruments::createBoard(settings));

    const Procedure p = makeProcedure({{"1", "/x.vqp"}});
    // The same steps run over the bus and in simulation mode. The different proposals show which
    // of the two answered.
    struct {
        bool simulation;
        QString proposed;
    } cases[] = {{false, "1,B10,"}, {true, "1,"}};
    for (const auto &c : cases) {
        moduleState().SimulationMode = c.simulation;
        presenter.clear();
        SetupChoices choices;
        chooseModel(choices, p);
        choices.selectUnit(0);
        choices.selectHistory(0);
        scriptExecutor().DutAddress = 13;   // Load asks again whatever was chosen before
        answerDut(c.simulation ? 1 : 5);
        QString proposed;
        // The callback receives the proposal, and what it returns is stored: "1,B10," comes back
        // as "1,B10,X". Both cases use the same history, so the second one also shows that "1,X"
        // replaces the earlier options instead of being added to them.
        ASSERT_TRUE(choices.load([&](const QString &text) -> std::optional<QString> {
            proposed = text;
            return text + QStringLiteral("X");
        }));
        EXPECT_EQ(proposed, c.proposed);
        EXPECT_EQ(scalar(QStringLiteral("SELECT OPTIONS FROM CALIBRATION_HISTORY WHERE ID = %1").arg(p.historyId)),
                  c.proposed + "X");
        EXPECT_EQ(choices.historyId, p.historyId);
        EXPECT_EQ(presenter.entries().front().text, "Please set the GPIB Address to 20 for the Run model.");
        EXPECT_EQ(scriptExecutor().DutAddress, c.simulation ? 1 : 5);
    }
    // The bus is shared, so it is taken away before the simulator and the settings of this test go
    // out of scope.
    setGpibBus(nullptr);
}

TEST_F(SetupChoicesTest, NewKeepsTheDutAddressOnlyForTheSameModel)
{
    moduleState().SimulationMode = true;
    const Procedure generator = makeProcedure({{"1", "/x.vqp"}});
    const Procedure scope = makeProcedure({{"1", "/y.vqp"}});
    TdmScriptExecutor &ex = scriptExecutor();
    // Each call uses a new SetupChoices, so an address that survives from one call to the next can
    // only have survived in the shared executor.
    auto newCalibration = [](const Procedure &p) {
        SetupChoices c;
        chooseModel(c, p);
        c.selectUnit(0);
        c.chooseCalibration(indexOfId(c.calibrations(), p.calibrationId));
        NewCalibrationInput in;
        in.testType = 1;
        EXPECT_TRUE(c.addHistory(in));
    };
    // The first DUT selection of a generator run asks and remembers simulated instrument 2.
    ex.DutAddress = -1;
    // SelectEquipment ties the chosen address to the executor's current EquipmentId, as the
    // DutEquipmentId check further down shows.
    ex.EquipmentId = generator.equipmentId;
    bool asked = false;
    answerDut(2, &asked);
    ASSERT_EQ(SelectEquipment(QStringLiteral("Select DUT"), true), 2);
    ASSERT_TRUE(asked);

    // Starting from address 2 chosen for the generator, New for the generator keeps 2, and New for
    // the other model resets it to -1.
    struct {
        const Procedure *next;
        int kept;          // DutAddress after New
    } cases[] = {{&generator, 2}, {&scope, -1}};
    for (const auto &c : cases) {
        // Both values are set again for each case, because the New of the case before may have
        // changed them.
        ex.DutAddress = 2;
        ex.DutEquipmentId = generator.equipmentId;
        newCalibration(*c.next);
        EXPECT_EQ(ex.DutAddress, c.kept) << c.next->equipmentId;
    }

    // The oscilloscope's first DUT selection asks (and answers 3), then keeps it for the oscilloscope.
    ex.EquipmentId = scope.equipmentId;
    // Cleared, since it is still true from the generator's selection and would hide a dialog that
    // never appeared.
    asked = false;
    answerDut(3, &asked);
    EXPECT_EQ(SelectEquipment(QStringLiteral("Select DUT"), true), 3);
    EXPECT_TRUE(asked) << "the DUT selection of the other model asks";
    EXPECT_EQ(ex.DutEquipmentId, scope.equipmentId);
    newCalibration(scope);
    EXPECT_EQ(ex.DutAddress, 3);
    // The executor outlives this test, so it is left with no device chosen.
    ex.DutAddress = -1;
    ex.DutEquipmentId = -1;
}

} // namespace
