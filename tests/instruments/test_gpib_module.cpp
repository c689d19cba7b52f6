// The module's bus routines: the instrument list and the error report.
#include <QTemporaryDir>
#include "gpib/gpib.h"
#include "guards.h"
#include "instruments/bus_factory.h"
#include "instruments/failing_board.h"
#include "sim_fixture.h"
#include "state/module_state.h"
#include "vn/messages.h"

using namespace vn::instruments;
using vn::process::InstrumentEntry;
using vn::process::moduleState;
using vntest::SimTest;

namespace {

// Records what the error report does to the run status header.
struct HeaderLog : vn::process::RunStatusHeader {
    void setStatusHeader(const QString &caption, QColor colour) override
    {
        // Joins caption and colour into one entry such as "ERROR #ff0000", so a single list
        // comparison checks the text, the colour and the order of the calls.
        steps << caption + QLatin1Char(' ') + colour.name();
    }
    QStringList steps;
};

// Puts the process-wide module state into a known condition for each test: real bus mode, a
// recording presenter and a logging status header. That state outlives the test, so whatever SetUp
// points at the fixture's own members has to be undone in TearDown.
class GpibModuleTest : public SimTest {
protected:
    void SetUp() override
    {
        vn::setPresenter(&messages);
        moduleState().SimulationMode = false;
        moduleState().statusHeader = &header;
    }
    void TearDown() override
    {
        // Drops whatever bus the test installed or caused to be built, so the next test starts
        // without it. The header and presenter pointers below are cleared while the fixture
        // members they refer to still exist.
        vn::process::setGpibBus(nullptr);
        moduleState().SimulationMode = true;
        moduleState().statusHeader = nullptr;
        vn::setPresenter(nullptr);
    }
    // Points the module's bus at the simulator through a settings file.
    void useSettings(const QMap<int, QString> &addresses, const QStringList &extra = {})
    {
        const QString ini = vntest::writeSimSettings(dir.filePath(QStringLiteral("vantrel.ini")), *sim_, addresses,
                                                     QStringList{QStringLiteral("GPIB/TIMEOUT=600")} + extra);
        // The variable has to be set before the current bus is dropped and a new one requested:
        // the bus is built on demand, and it reads its settings file at that point. Changing the
        // file later would not affect a bus that already exists.
        qputenv("VANTREL_INI", ini.toLocal8Bit());
        vn::process::setGpibBus(nullptr);
    }
    // Holds the settings file for the whole test. Members are destroyed in reverse order, so
    // iniBack restores the variable before this folder is deleted.
    QTemporaryDir dir;
    vn::RecordingPresenter messages;
    HeaderLog header;
    // useSettings points VANTREL_INI at this test's file; the test's end puts
    // the previous value back.
    vntest::ScopedEnv iniBack{"VANTREL_INI"};
};

TEST_F(GpibModuleTest, SimulationListsThreeEntriesWithoutTouchingTheBus)
{
    moduleState().SimulationMode = true;
    // A bus where every call fails: any call would raise an error report.
    vn::process::setGpibBus(std::make_unique<FailingBoard>(QStringLiteral("none"), QStringList{}));
    const auto list = vn::process::ListInstruments();
    ASSERT_EQ(list.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // One arg() call replaces both %1 markers, which gives "1 - Simulated Equipment 1" for i =
        // 0. Addresses start at 1, list indexes at 0.
        EXPECT_EQ(list[i].text, QStringLiteral("%1 - Simulated Equipment %1").arg(i + 1));
        EXPECT_EQ(list[i].address, i + 1);
    }
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(GpibModuleTest, ListsTheSimulatorsInstrumentsByAddress)
{
    // The addresses are given out of order on purpose of the check: 5, 22, 13 must come back as 5,
    // 13, 22. Each entry is the address, " - " and the identity reply with its line feed still
    // attached.
    useSettings({{5, QStringLiteral("siggen")}, {22, QStringLiteral("counter")}, {13, QStringLiteral("powermeter")}});
    const auto list = vn::process::ListInstruments();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].text, QStringLiteral("5 - VANTREL INSTRUMENTS,SG-3020,SG2041187,2.14\n"));
    EXPECT_EQ(list[0].address, 5);
    EXPECT_EQ(list[1].text, QStringLiteral("13 - VANTREL INSTRUMENTS,PM-2200,PM2200-1123,3.01\n"));
    EXPECT_EQ(list[1].address, 13);
    EXPECT_EQ(list[2].text, QStringLiteral("22 - VANTREL INSTRUMENTS,FC-1310,FC1310-0457,1.02\n"));
    EXPECT_EQ(list[2].address, 22);
    EXPECT_TRUE(messages.entries().empty()) << qPrintable(messages.texts().join('\n'));
}

TEST_F(GpibModuleTest, SilentAndGarbledInstrumentsStillGetEntries)
{
    useSettings({{3, QStringLiteral("garbled")}, {4, QStringLiteral("mute")}, {8, QStringLiteral("bench")}},
                {QStringLiteral("INSTRUMENTS/9=TCPIP::127.0.0.1::1::SOCKET"), QStringLiteral("INSTRUMENTS/40=junk")});
    // The settings problem is shown once, as a warning, when the bus is built.
    (void)vn::process::gpibBus();
    // Of the two extra lines, address 40 gives the warning. Address 9 is a valid entry whose port
    // is not expected to answer, so it causes no message here and has no entry in the list below.
    // The message is cleared afterwards so that the later count covers the listing alone.
    ASSERT_EQ(messages.entries().size(), 1u);
    EXPECT_EQ(messages.entries()[0].kind, vn::piWarning);
    EXPECT_TRUE(messages.entries()[0].text.contains("address 40 is outside"));
    messages.clear();

    const auto list = vn::process::ListInstruments();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].text, QStringLiteral("3 - \x07\xfe~~\n"));
    // An instrument that accepts the connection but does not answer is still a listener, so it
    // keeps its entry and its address with an empty identity.
    EXPECT_EQ(list[1].text, QStringLiteral("4 - "));   // the identity query timed out
    EXPECT_EQ(list[1].address, 4);
    EXPECT_EQ(list[2].text, QStringLiteral("8 - VANTREL TEST,BENCH-1,0001,1.0\n"));
    // The one report comes from address 4. Its status is the sum of ERR $8000, TMO $4000, CMPL
    // $0100 and CIC $0020, which makes $C120.
    ASSERT_EQ(messages.entries().size(), 1u);
    EXPECT_EQ(messages.entries()[0].text, QStringLiteral("Receive Error  ibsta = $C120  iberr = 6\n\r"
                                                         "ibsta ===>   ERR  TMO  CMPL  CIC\n\r"
                                                         "iberr ===>   EABO\n\r"
                                                         "ibcntl = 0"));
}

TEST_F(GpibModuleTest, MissingBusIsReportedForEachStep)
{
    vn::process::setGpibBus(std::make_unique<FailingBoard>(QStringLiteral("none"), QStringList{}));
    const auto list = vn::process::ListInstruments();
    EXPECT_TRUE(list.empty());
    const QStringList texts = messages.texts();
    // A failed interface clear does not end the listing: the listener search is still tried and
    // reports its own failure. With no listeners found there is no identity query, hence two
    // reports and an empty list.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith("SendIFC error  ibsta = $8000  iberr = 7\n\ribsta ===>   ERR\n\riberr ===>   ENEB"));
    EXPECT_TRUE(texts[1].startsWith("FindLstn error  ibsta = $8000"));
}

TEST(GpibReport, TextIsExactForGivenStatusValues)
{
    struct Case {
        BusResult status;
        const char *message;
        const char *expected;
    };
    // Each flag name brings two leading spaces, so a status or error without a name leaves just
    // the arrow and one space. $FFFF sets sixteen bits but prints fourteen names, because bits 9
    // and 10 have none. $000A is bits 3 and 1, TACS and DTAS. That last row also shows that the
    // error name is printed when ERR is not set.
    const Case cases[] = {
        {{ERR | TMO | CMPL | CIC, EABO, 0}, "Receive Error",
         "Receive Error  ibsta = $C120  iberr = 6\n\r"
         "ibsta ===>   ERR  TMO  CMPL  CIC\n\r"
         "iberr ===>   EABO\n\r"
         "ibcntl = 0"},
        {{0xFFFF, ETAB, 31}, "FindLstn error",
         "FindLstn error  ibsta = $FFFF  iberr = 20\n\r"
         "ibsta ===>   ERR  TMO  END  SRQI  RQS  CMPL  LOK  REM  CIC  ATN  TACS  LACS  DTAS  DCAS\n\r"
         "iberr ===>   ETAB\n\r"
         "ibcntl = 31"},
        {{ERR | 0x0200, 9, 12}, "Send Error",   // bit 9 and error 9 have no names
         "Send Error  ibsta = $8200  iberr = 9\n\r"
         "ibsta ===>   ERR\n\r"
         "iberr ===> \n\r"
         "ibcntl = 12"},
        {{0x000A, EDVR, 0}, "x",
         "x  ibsta = $000A  iberr = 0\n\r"
         "ibsta ===>   TACS  DTAS\n\r"
         "iberr ===>   EDVR\n\r"
         "ibcntl = 0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vn::process::formatGpibReport(QString::fromLatin1(c.message), c.status).toLatin1(),
                  QByteArray(c.expected));
}

TEST_F(GpibModuleTest, FailedReadIsReportedAsPlainErrorWithTheHeaderHook)
{
    useSettings({{8, QStringLiteral("bench")}});
    vn::instruments::Board &bus = vn::process::gpibBus();
    // The bench instrument accepts this query but sends no reply, so the send succeeds and the
    // read below fails by timeout. That yields a real status to report.
    ASSERT_FALSE(bus.Send(0, 8, "SILENT?", NLend).failed());
    QByteArray answer;
    const BusResult r = bus.Receive(0, 8, answer, 100, STOPend);
    ASSERT_TRUE(r.failed());
    moduleState().RunActive = true;   // a run's own error
    const QString text = vn::process::ReportGpibError(QStringLiteral("Receive Error"), 8, r);
    moduleState().RunActive = false;
    const QString expected = QStringLiteral("Receive Error  ibsta = $C120  iberr = 6\n\r"
                                            "ibsta ===>   ERR  TMO  CMPL  CIC\n\r"
                                            "iberr ===>   EABO\n\r"
                                            "ibcntl = 0");
    EXPECT_EQ(text, expected);
    ASSERT_EQ(messages.entries().size(), 1u);
    EXPECT_TRUE(messages.entries()[0].plain);
    EXPECT_EQ(messages.entries()[0].kind, vn::piError);
    EXPECT_EQ(messages.entries()[0].text, expected);
    // With a run active the header turns to the error state and then back to the running state, in
    // that order. The report leaves RUN showing, not ERROR.
    EXPECT_EQ(header.steps, (QStringList{"ERROR #ff0000", "RUN #00ff00"}));
    // The instrument was taken offline: its late answer does not linger.
    ASSERT_FALSE(bus.Send(0, 8, "*OPC?", NLend).failed());
    // If the old connection and its pending data had survived the report, this read could return
    // something other than the reply to *OPC?.
    ASSERT_FALSE(bus.Receive(0, 8, answer, 100, STOPend).failed());
    EXPECT_EQ(answer, QByteArray("1\n"));

    // The same error between runs (the console's) is reported but leaves
    // the run status as it is.
    header.steps.clear();
    EXPECT_EQ(vn::process::ReportGpibError(QStringLiteral("Receive Error"), 8, r), expected);
    // The message list was not cleared, so the second report brings the count from one to two,
    // while the header log was emptied and has to stay empty.
    EXPECT_EQ(messages.entries().size(), 2u);
    EXPECT_TRUE(header.steps.isEmpty()) << header.steps.join(", ").toStdString();
}

TEST(GpibColours, DelphiColourValuesAreBlueGreenRed)
{
    // The lowest byte is red, the middle one green and the highest blue: 255 is $0000FF and gives
    // red, 65280 is $00FF00 and gives green. Reading the number as RGB would swap red and blue.
    EXPECT_EQ(vn::process::colourFromTColor(255), QColor(255, 0, 0));
    EXPECT_EQ(vn::process::colourFromTColor(65280), QColor(0, 255, 0));
    EXPECT_EQ(vn::process::colourFromTColor(0xFF0000), QColor(0, 0, 255));
}

} // namespace
