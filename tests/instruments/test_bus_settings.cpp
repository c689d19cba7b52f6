// Building the board from the settings file.
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "instruments/bus_factory.h"
#include "instruments/lan_board.h"
#include "vn/ini.h"

using namespace vn::instruments;

namespace {

// Writes the lines to a real file, loads it and builds the board from it. The folder and the
// settings object are gone when this returns, so a board can only show what it took over while
// being created.
std::unique_ptr<Board> boardFor(const QStringList &lines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vantrel.ini"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(lines.join(QLatin1Char('\n')).toUtf8());
    f.close();
    vn::IniFile ini(path);
    EXPECT_TRUE(ini.load());
    return createBoard(ini);
}

TEST(BusSettings, MalformedInstrumentLinesAreReportedAndSkipped)
{
    // Nine entries give seven problems: the first line for address 5 is good, and the line without
    // an equals sign is passed over without a report. The problems are expected in file order.
    auto board = boardFor({"[INSTRUMENTS]", "5=TCPIP::127.0.0.1::5025::SOCKET", "31=TCPIP::127.0.0.1::5026::SOCKET",
                           "0=TCPIP::127.0.0.1::5027::SOCKET", "abc=TCPIP::127.0.0.1::5028::SOCKET",
                           "7=GPIB0::7::INSTR", "8=TCPIP::127.0.0.1::99999::SOCKET", "-1=x",
                           "5=TCPIP::127.0.0.1::6000::SOCKET", "garbage line without equals"});
    auto *lan = dynamic_cast<LanBoard *>(board.get());
    ASSERT_NE(lan, nullptr);
    const QStringList p = board->problems();
    // The checks below index up to p[6], so a different count has to stop the test here.
    ASSERT_EQ(p.size(), 7) << qPrintable(p.join('\n'));
    EXPECT_TRUE(p[0].contains("address 31 is outside 1-30"));
    EXPECT_TRUE(p[1].contains("address 0 is outside"));
    EXPECT_TRUE(p[2].contains("\"abc\" is not a primary address"));
    EXPECT_TRUE(p[3].contains("address 7: \"GPIB0::7::INSTR\""));
    EXPECT_TRUE(p[4].contains("port 99999"));
    EXPECT_TRUE(p[5].contains("address -1 is outside"));
    EXPECT_TRUE(p[6].contains("address 5 is mapped twice"));
    // The skipped addresses have no listener; nothing crashes.
    EXPECT_EQ(board->Send(0, 7, "*IDN?", NLend).iberr, ENOL);
    // The two codes differ: 7 is a possible address with nobody mapped to it and gives ENOL, while
    // 31 lies outside the range and gives EARG.
    EXPECT_EQ(board->Send(0, 31, "*IDN?", NLend).iberr, EARG);
}

// Runs through the ways a board gets picked. A mapping alone is enough for LAN, BOARD is accepted
// in lower case even with no mapping, and BOARD=NONE wins over a mapping that is present.
TEST(BusSettings, BoardChoice)
{
    struct Case {
        QStringList lines;
        const char *expectDescription;
        bool lan;
    };
    const Case cases[] = {
        {{"[INSTRUMENTS]", "5=TCPIP::127.0.0.1::5025::SOCKET"}, "LAN instruments (1 mapped)", true},
        {{"[GPIB]", "BOARD=lan"}, "LAN instruments (0 mapped)", true},
        {{"[GPIB]", "BOARD=NONE", "[INSTRUMENTS]", "5=TCPIP::127.0.0.1::5025::SOCKET"}, "no instrument bus (BOARD=NONE)",
         false},
        // No mapping and no driver library on this machine: every call fails.
        {{"[GPIB]", "LIBRARY=/nonexistent/libgpib.so.0"}, "no GPIB driver library", false},
    };
    for (const Case &c : cases) {
        auto board = boardFor(c.lines);
        EXPECT_EQ(board->description(), QString::fromLatin1(c.expectDescription));
        // The concrete type is checked besides the description, so a right text on a wrong board
        // still fails.
        EXPECT_EQ(dynamic_cast<LanBoard *>(board.get()) != nullptr, c.lan);
    }
}

TEST(BusSettings, MissingDriverMakesEveryCallFailWithNoBoard)
{
    auto board = boardFor({"[GPIB]", "BOARD=DRIVER", "LIBRARY=/nonexistent/libgpib.so.0"});
    ASSERT_FALSE(board->problems().isEmpty());
    EXPECT_TRUE(board->problems().first().contains("/nonexistent/libgpib.so.0"));
    // The outputs start with values that no failed call should leave behind. The checks after the
    // loop then prove that they were reset: buffer and list emptied, descriptor set to -1.
    QByteArray buf("x");
    std::vector<Addr4882> found{1};
    int ud = 0;
    // Each call goes into one array, so the same pair of status and error code can be checked for
    // all of them.
    const BusResult results[] = {board->Send(0, 5, "*IDN?", NLend), board->Receive(0, 5, buf, 100, STOPend),
                                 board->SendIFC(0), board->FindLstn(0, {0, 1, NOADDR}, found, 31),
                                 board->DevClear(0, 5), board->ibonl(0, 0), board->ibdev(0, 5, 0, T10s, 1, 0, &ud),
                                 board->ibloc(5), board->EnableLocal(0, {5, NOADDR}), board->DeviceOffline(0, 5)};
    for (const BusResult &r : results) {
        EXPECT_EQ(r.ibsta, ERR);
        EXPECT_EQ(r.iberr, ENEB);
    }
    EXPECT_TRUE(buf.isEmpty());
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(ud, -1);
}

TEST(BusSettings, TimeoutSetting)
{
    // The board is taken by value and lives until the lambda returns, so the raw pointer from the
    // cast stays valid for the call.
    auto lan = [](std::unique_ptr<Board> b) { return dynamic_cast<LanBoard *>(b.get())->timeoutMs(); };
    EXPECT_EQ(lan(boardFor({"[GPIB]", "BOARD=LAN"})), kDefaultTimeoutMs);
    EXPECT_EQ(lan(boardFor({"[GPIB]", "BOARD=LAN", "TIMEOUT=750"})), 750);
    // Text, a negative number, zero and a value that is too large are treated alike: the default
    // timeout stays in force and exactly one problem is reported.
    for (const char *bad : {"TIMEOUT=soon", "TIMEOUT=-5", "TIMEOUT=0", "TIMEOUT=99999999"}) {
        auto b = boardFor({"[GPIB]", "BOARD=LAN", bad});
        EXPECT_EQ(dynamic_cast<LanBoard *>(b.get())->timeoutMs(), kDefaultTimeoutMs) << bad;
        EXPECT_EQ(b->problems().size(), 1) << bad;
    }
}

} // namespace
