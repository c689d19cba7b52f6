// The driver back end loaded at run time, against the test-only library
// that exports the linux-gpib names.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include "gpib/gpib.h"
#include "guards.h"
#include "instruments/bus_factory.h"
#include "instruments/driver_board.h"
#include "state/module_state.h"
#include "vn/ini.h"
#include "vn/messages.h"

using namespace vn::instruments;

namespace {

// Reads the test library's record of the last end mode it was given.
int lastEotSeen()
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this reads the
    // very copy the board is using. The results -100 (not loaded) and -101 (symbol not found)
    // cannot be mistaken for an end mode.
    void *h = dlopen(VN_TESTGPIB_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!h)
        return -100;
    auto fn = reinterpret_cast<int (*)()>(dlsym(h, "vn_testgpib_last_eot"));
    const int v = fn ? fn() : -101;
    // Opening with RTLD_NOLOAD still adds a reference. Without this the library would stay loaded
    // after its board is gone.
    dlclose(h);
    return v;
}

TEST(DriverBoard, EndModesAreTranslatedPerLibrary)
{
    // The two libraries number the modes differently, so NLend must become 2 for linux-gpib and 1
    // for NI, and DABend the other way round.
    EXPECT_EQ(DriverBoard::driverEndMode(DriverKind::LinuxGpib, NLend), 2);
    EXPECT_EQ(DriverBoard::driverEndMode(DriverKind::LinuxGpib, DABend), 1);
    EXPECT_EQ(DriverBoard::driverEndMode(DriverKind::LinuxGpib, NULLend), 0);
    EXPECT_EQ(DriverBoard::driverEndMode(DriverKind::Ni, NLend), 1);
    EXPECT_EQ(DriverBoard::driverEndMode(DriverKind::Ni, DABend), 2);
}

TEST(DriverBoard, LoadsALinuxGpibLibraryAndListsItsInstruments)
{
    auto board = std::make_unique<DriverBoard>(QStringLiteral(VN_TESTGPIB_PATH));
    ASSERT_TRUE(board->loaded()) << qPrintable(board->problems().join('\n'));
    EXPECT_EQ(board->kind(), DriverKind::LinuxGpib);   // recognised by its exports
    EXPECT_TRUE(board->problems().isEmpty());

    // Declared before the scoped presenter that points to it, so it is destroyed after it. Its
    // texts explain a failed listing below.
    vn::RecordingPresenter messages;
    vn::ScopedPresenter scoped(&messages);
    // The module's bus and mode go back however the test ends.
    vntest::OnScopeExit putBack([] {
        vn::process::moduleState().SimulationMode = true;
        vn::process::setGpibBus(nullptr);
    });
    vn::process::moduleState().SimulationMode = false;
    // The module owns the board from here on and the local pointer is empty, so later calls go
    // through gpibBus().
    vn::process::setGpibBus(std::move(board));
    const auto list = vn::process::ListInstruments();
    ASSERT_EQ(list.size(), 2u) << qPrintable(messages.texts().join('\n'));
    // The text is the address, a dash and the instrument's reply with its line feed still
    // attached.
    EXPECT_EQ(list[0].text, QStringLiteral("5 - FAKE,DEVICE5\n"));
    EXPECT_EQ(list[0].address, 5);
    EXPECT_EQ(list[1].text, QStringLiteral("22 - FAKE,DEVICE22\n"));
    EXPECT_EQ(list[1].address, 22);
    EXPECT_EQ(lastEotSeen(), 2);   // linux-gpib's NLend
    EXPECT_TRUE(messages.entries().empty());

    // Status comes per call from the library's thread status functions.
    Board &bus = vn::process::gpibBus();
    // Nothing answers at address 7. The 0x20 is the library's CIC bit, which shows that its status
    // word arrives unchanged.
    BusResult r = bus.Send(0, 7, "*IDN?", NLend);
    EXPECT_EQ(r.ibsta, ERR | 0x20);
    EXPECT_EQ(r.iberr, ENOL);
    // The listing has already read the reply of device 5, so this read finds nothing and times
    // out. The buffer starts with "x" to show that a failed read empties it.
    QByteArray answer("x");
    r = bus.Receive(0, 5, answer, 100, STOPend);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.ibsta & TMO);
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_FALSE(bus.EnableLocal(0, {5, 22, NOADDR}).failed());
    EXPECT_FALSE(bus.DeviceOffline(0, 5).failed());
    // The test library itself would answer ENOL for 31, so EARG shows that the board refuses the
    // address before calling it.
    EXPECT_EQ(bus.Send(0, 31, "*IDN?", NLend).iberr, EARG);
}

TEST(DriverBoard, NiNumberingSendsTheOtherValue)
{
    // The same library declared as NI: NLend goes out as 1, which this
    // linux-gpib style library takes as "no line feed" and so never answers.
    DriverBoard board(QStringLiteral(VN_TESTGPIB_PATH), DriverKind::Ni);
    ASSERT_TRUE(board.loaded());
    // The send succeeds because device 5 exists, yet the library queues no reply, as the message
    // did not end the way it expects.
    ASSERT_FALSE(board.Send(0, 5, "*IDN?", NLend).failed());
    EXPECT_EQ(lastEotSeen(), 1);
    QByteArray answer;
    EXPECT_TRUE(board.Receive(0, 5, answer, 100, STOPend).ibsta & TMO);
}

TEST(DriverBoard, IncompleteLibraryIsReleasedAndEveryCallFails)
{
    DriverBoard board(QStringLiteral(VN_TESTGPIB_PARTIAL_PATH));
    EXPECT_FALSE(board.loaded());
    // One problem naming the missing function is expected, so a maintainer can tell what the
    // library lacks.
    ASSERT_EQ(board.problems().size(), 1);
    EXPECT_TRUE(board.problems()[0].contains("lacks EnableLocal"));
    EXPECT_EQ(dlopen(VN_TESTGPIB_PARTIAL_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);   // released
    const BusResult r = board.Send(0, 5, "*IDN?", NLend);
    EXPECT_EQ(r.ibsta, ERR);
    EXPECT_EQ(r.iberr, ENEB);
}

TEST(DriverBoard, ChosenFromTheSettingsFile)
{
    QTemporaryDir dir;
    // The settings are filled in memory below. The path still matters, since a relative library
    // path is resolved against its folder.
    vn::IniFile ini(dir.filePath(QStringLiteral("vantrel.ini")));
    ini.setValue(QStringLiteral("GPIB"), QStringLiteral("BOARD"), QStringLiteral("DRIVER"));
    ini.setValue(QStringLiteral("GPIB"), QStringLiteral("LIBRARY"), QStringLiteral(VN_TESTGPIB_PATH));
    auto board = createBoard(ini);
    auto *driver = dynamic_cast<DriverBoard *>(board.get());
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(driver->loaded());
    EXPECT_EQ(driver->kind(), DriverKind::LinuxGpib);

    // The same library was recognised as linux-gpib just above, so an explicit kind has to win
    // over the detection.
    ini.setValue(QStringLiteral("GPIB"), QStringLiteral("LIBRARY_KIND"), QStringLiteral("NI"));
    board = createBoard(ini);
    EXPECT_EQ(dynamic_cast<DriverBoard *>(board.get())->kind(), DriverKind::Ni);

    // A relative path is taken from the settings file's folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("drivers")));
    // The copy exists only under the temporary folder, so it can be loaded only if the relative
    // path was resolved against that folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VN_TESTGPIB_PATH), dir.filePath(QStringLiteral("drivers/libcopy.so"))));
    ini.setValue(QStringLiteral("GPIB"), QStringLiteral("LIBRARY"), QStringLiteral("drivers/libcopy.so"));
    board = createBoard(ini);
    // Assigning the new board destroyed the old one, so the earlier pointer is no longer valid and
    // has to be fetched again.
    driver = dynamic_cast<DriverBoard *>(board.get());
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(driver->loaded()) << qPrintable(driver->problems().join('\n'));
    EXPECT_EQ(driver->libraryName(), dir.filePath(QStringLiteral("drivers/libcopy.so")));
}

} // namespace
