// The equipment selection dialog on the offscreen platform.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include "gpib/gpib.h"
#include "guards.h"
#include "libSelectEq.h"
#include "modal.h"
#include "sim_fixture.h"
#include "state/module_state.h"
#include "vn/messages.h"
#include <QTemporaryDir>

namespace {

using vntest::child;

// Checks the equipment selection dialog from its fixed texts to the address it returns. Entries
// from ListInstruments go into the combo box through fillInstruments, the user's choice enables
// OK, and selectedAddress gives the bus address after the dialog closes. Because exec() blocks,
// the clicks are made by a callback that has to be registered with onNextModal beforehand.
// Controls are looked up by object name, so renaming one in the dialog breaks these tests.
TEST(SelectEq, ControlsAndTexts)
{
    TfrmSelectEq dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Select Equipment"));
    EXPECT_EQ(child<QLabel>(&dlg, "lblMsg")->text(), QStringLiteral("Please select an equipment...."));
    EXPECT_EQ(child<QLabel>(&dlg, "Label2")->text(), QStringLiteral("Select Equipment:"));
    auto *combo = child<QComboBox>(&dlg, "cbxEquipment");
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(child<QPushButton>(&dlg, "btnOK")->text(), QStringLiteral("&OK"));
    EXPECT_EQ(child<QPushButton>(&dlg, "btnCancel")->text(), QStringLiteral("&Cancel"));
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST(SelectEq, OkOnlyWithAChoiceAndTheChosenAddressReturned)
{
    vn::process::moduleState().SimulationMode = true;
    TfrmSelectEq dlg;
    dlg.lblMsg->setText(QStringLiteral("Connect the counter"));
    dlg.fillInstruments(vn::process::ListInstruments());
    int address = -2;
    vntest::onNextModal([&](QWidget *w) {
        auto *ok = child<QPushButton>(w, "btnOK");
        auto *combo = child<QComboBox>(w, "cbxEquipment");
        ASSERT_TRUE(ok && combo);
        EXPECT_EQ(combo->count(), 3);
        // Nothing is preselected, so OK stays disabled until the user makes a choice and cannot
        // confirm an instrument by accident.
        EXPECT_EQ(combo->currentIndex(), -1);
        EXPECT_FALSE(ok->isEnabled());
        ok->click();   // disabled: nothing happens
        EXPECT_TRUE(w->isVisible());
        combo->setCurrentIndex(1);
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_EQ(combo->currentText(), QStringLiteral("2 - Simulated Equipment 2"));
        ok->click();
    });
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    address = dlg.selectedAddress();
    // Index 1 is the second entry, "2 - Simulated Equipment 2"; the result is its bus address and
    // not its position.
    EXPECT_EQ(address, 2);
}

TEST(SelectEq, EmptyListOnlyCancels)
{
    TfrmSelectEq dlg;
    dlg.fillInstruments({});
    vntest::onNextModal([](QWidget *w) {
        EXPECT_EQ(child<QComboBox>(w, "cbxEquipment")->count(), 0);
        EXPECT_FALSE(child<QPushButton>(w, "btnOK")->isEnabled());
        child<QPushButton>(w, "btnCancel")->click();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    // -1 stands for no choice, which differs from every address in the lists used here.
    EXPECT_EQ(dlg.selectedAddress(), -1);
}

// googletest does not allow TEST and TEST_F under one suite name, so the test that needs the
// simulator gets a suite of its own.
class SelectEqSimTest : public vntest::SimTest {};

TEST_F(SelectEqSimTest, ListsTheSimulatorsInstrumentsAndReturnsTheChosenAddress)
{
    QTemporaryDir dir;
    vn::RecordingPresenter messages;
    vn::ScopedPresenter scoped(&messages);
    const QString ini = vntest::writeSimSettings(dir.filePath(QStringLiteral("vantrel.ini")), *sim_,
                                                 {{5, QStringLiteral("siggen")}, {22, QStringLiteral("counter")}});
    vntest::ScopedEnv useIni("VANTREL_INI", ini.toLocal8Bit());
    // Runs even when an ASSERT leaves the test early. Declared last, it is also destroyed first,
    // so the bus is dropped before the settings variable gets its old value back.
    vntest::OnScopeExit putBack([] {
        vn::process::moduleState().SimulationMode = true;
        vn::process::setGpibBus(nullptr);
    });
    vn::process::setGpibBus(nullptr);
    vn::process::moduleState().SimulationMode = false;

    TfrmSelectEq dlg;
    dlg.setWindowTitle(QStringLiteral("Select DUT"));
    dlg.Label2->setText(QStringLiteral("Select DUT"));
    dlg.fillInstruments(vn::process::ListInstruments());
    // The entries are already in the dialog, so choosing one needs neither the bus nor real mode.
    vn::process::moduleState().SimulationMode = true;
    vn::process::setGpibBus(nullptr);
    vntest::onNextModal([](QWidget *w) {
        auto *combo = child<QComboBox>(w, "cbxEquipment");
        ASSERT_EQ(combo->count(), 2);
        // The listed text ends with the instrument's line feed; the combo box shows it without.
        EXPECT_EQ(combo->itemText(0), QStringLiteral("5 - VANTREL INSTRUMENTS,SG-3020,SG2041187,2.14"));
        combo->setCurrentIndex(1);
        child<QPushButton>(w, "btnOK")->click();
    });
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.selectedAddress(), 22);
    EXPECT_TRUE(messages.entries().empty());
}

} // namespace
