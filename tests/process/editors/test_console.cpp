// The instrument console against the simulator over real sockets: find,
// send, read, reset, an instrument that does not answer, an address with no
// instrument, and the saved transcript.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "console/TfrmConsole.h"
#include "editor_fixture.h"
#include "gpib/gpib.h"
#include "instruments/bus_factory.h"
#include "sim_process.h"
#include "state/module_state.h"
#include "vn/ini.h"

using namespace vn::process;

namespace {

// One simulator process serves the whole suite: SetUpTestSuite creates it, SetUp checks it before
// each test, and TearDownTestSuite deletes it and sets the pointer back to null.
vntest::SimProcess *g_sim = nullptr;

// The fixture joins a real console window to a bus whose settings point at the simulator process.
// The helpers drive the window through its own widgets and handlers, and the tests judge the
// outcome by the transcript, the count label and the messages recorded by the base fixture. The
// bus is set up once for the suite, while the window belongs to the single test.
class Console : public editortest::EditorTest {
protected:
    static void SetUpTestSuite()
    {
        g_sim = new vntest::SimProcess;
        ASSERT_TRUE(g_sim->start({QStringLiteral("siggen"),
                                  QStringLiteral(VANTREL_SOURCE_DIR "/tests/process/defs/quirky.json")}))
            << g_sim->errorString().toStdString();
        // Static, so that the directory and its bus.ini stay after this function returns; a plain
        // local would remove them on the way out.
        static QTemporaryDir dir;
        // Addresses 5 and 7 are the ones given an instrument. The tests count on two finds, and on
        // address 9 having nothing behind it.
        const QString ini = vntest::writeSimSettings(dir.filePath(QStringLiteral("bus.ini")), *g_sim,
                                                     {{5, QStringLiteral("siggen")}, {7, QStringLiteral("quirky")}},
                                                     {QStringLiteral("GPIB/TIMEOUT=800")});
        vn::IniFile settings(ini);
        ASSERT_TRUE(settings.load());
        setGpibBus(vn::instruments::createBoard(settings));
    }
    static void TearDownTestSuite()
    {
        // The bus is taken away before the process it was set up against is deleted.
        // SimulationMode is shared state as well, and is left on after this suite.
        setGpibBus(nullptr);
        moduleState().SimulationMode = true;
        delete g_sim;
        g_sim = nullptr;
    }
    void SetUp() override
    {
        EditorTest::SetUp();
        // The pointer is tested first, so a simulator that was never made fails the test here
        // instead of being dereferenced.
        ASSERT_TRUE(g_sim && g_sim->running());
        // Set again for each test, because the flag outlives a test and one of them turns it on.
        moduleState().SimulationMode = false;
        console.show();
    }
    // The address must already be in the box: findData gives -1 for one that is not, and index -1
    // means no instrument chosen.
    void choose(int address) { console.cbxActiveInst->setCurrentIndex(console.cbxActiveInst->findData(address)); }
    void send(const QString &command)
    {
        console.edtCommand->setText(command);
        console.btnSendClick();
    }
    // An empty transcript gives a list of one empty string, not an empty list, so the checks for
    // emptiness look at the plain text itself.
    QStringList transcript() const { return console.mmoConsole->toPlainText().split(QLatin1Char('\n')); }

    TfrmConsole console;
};

} // namespace

TEST_F(Console, FindsTheInstrumentsSendsAndReads)
{
    EXPECT_EQ(console.windowTitle(), QStringLiteral("Console"));
    EXPECT_EQ(console.lblCount->text(), QStringLiteral("0"));
    console.btnRefreshClick();
    ASSERT_EQ(console.cbxActiveInst->count(), 2) << messages().join('\n').toStdString();
    EXPECT_EQ(console.lblCount->text(), QStringLiteral("2"));
    // Refresh fills the box without choosing an entry; the send that follows depends on this.
    EXPECT_EQ(console.cbxActiveInst->currentIndex(), -1);
    // The listed text ends in a newline, whereas the answer to the same query in the transcript
    // below is one line without a blank one after it.
    EXPECT_EQ(console.cbxActiveInst->itemText(0), QStringLiteral("5 - VANTREL INSTRUMENTS,SG-3020,SG2041187,2.14\n"));

    // Nothing chosen: nothing is sent.
    send(QStringLiteral("*IDN?"));
    EXPECT_TRUE(console.mmoConsole->toPlainText().isEmpty());

    choose(7);
    send(QStringLiteral("*IDN?"));
    EXPECT_TRUE(console.edtCommand->text().isEmpty());
    console.btnReceiveClick();
    send(QStringLiteral("ARM"));
    // The answer "0" follows one of many characters, so leftovers of the earlier answer in a
    // reused buffer would show up behind it.
    console.btnReceiveClick();   // a shorter answer after a longer one
    send(QString());             // an empty command sends nothing
    // Sent lines carry the prefix "C >" and answers the address, here "7 >". Two sends and two
    // reads make four lines; the empty send adds none.
    EXPECT_EQ(transcript(), (QStringList{QStringLiteral("C >*IDN?"), QStringLiteral("7 >VANTREL TEST,QUIRKY,0001,1.0"),
                                         QStringLiteral("C >ARM"), QStringLiteral("7 >0")}));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();

    // Reset: device clear, then "*RST;*CLS" sent and written down.
    console.btnResetClick();
    EXPECT_EQ(transcript().last(), QStringLiteral("C >*RST;*CLS"));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();

    // The transcript saved as CR LF lines; Clear empties it.
    chooser.queue(file(QStringLiteral("session")));
    // The name must be queued before the click that asks for it. It is queued as "session" and the
    // file is read back as session.log, so the extension is added on saving.
    console.btnSaveAsClick();
    EXPECT_EQ(readBytes(file(QStringLiteral("session.log"))),
              QByteArray("C >*IDN?\r\n7 >VANTREL TEST,QUIRKY,0001,1.0\r\nC >ARM\r\n7 >0\r\nC >*RST;*CLS\r\n"));
    console.btnClear->click();
    EXPECT_TRUE(console.mmoConsole->toPlainText().isEmpty());
}

TEST_F(Console, SilentInstrumentsAndMissingAddressesAreReportedAndTheConsoleGoesOn)
{
    console.btnRefreshClick();
    choose(7);
    send(QStringLiteral("HANG?"));
    console.btnReceiveClick();
    // Stops the test unless there is exactly one message, because the next lines index the first
    // entry.
    ASSERT_EQ(presenter.entries().size(), 1u);
    EXPECT_TRUE(presenter.entries()[0].plain);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Receive Error"))) << messages()[0].toStdString();
    EXPECT_EQ(transcript(), QStringList{QStringLiteral("C >HANG?")});   // nothing received, no line

    // An instrument gone since Refresh (nothing at address 9).
    console.cbxActiveInst->addItem(QStringLiteral("9 - gone"), 9);
    // Works because the entry added above carries 9 as its item data, which is what findData
    // searches.
    choose(9);
    // Drops the receive error from the first half, so that the count of one below is the send
    // error alone.
    presenter.clear();
    send(QStringLiteral("*IDN?"));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Send Error"))) << messages()[0].toStdString();
    EXPECT_EQ(transcript().last(), QStringLiteral("C >*IDN?"));   // the sent line is kept
    EXPECT_TRUE(console.edtCommand->text().isEmpty());             // and the field emptied
    presenter.clear();
    console.btnResetClick();
    // A failed device clear does not end the reset: it goes on to send its command, which fails
    // too, giving two messages in that order.
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("DevClear Error"))) << messages()[0].toStdString();
    EXPECT_TRUE(messages()[1].startsWith(QStringLiteral("Send Error")));
}

TEST_F(Console, SimulationModeListsTheSimulatedInstruments)
{
    // Overrides what SetUp chose, before Refresh, so the same handler lists three simulated
    // entries in place of the two found on the bus.
    moduleState().SimulationMode = true;
    console.btnRefreshClick();
    EXPECT_EQ(console.lblCount->text(), QStringLiteral("3"));
    EXPECT_EQ(console.cbxActiveInst->itemText(2), QStringLiteral("3 - Simulated Equipment 3"));
    // Row 2 holds address 3, so the row number cannot stand in for the address; the item data is
    // what identifies the instrument.
    EXPECT_EQ(console.cbxActiveInst->itemData(2).toInt(), 3);
}
