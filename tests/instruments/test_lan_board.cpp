// The LAN back end against the instrument simulator over real sockets.
#include <QElapsedTimer>
#include <QThread>
#include <string_view>
#include "sim_fixture.h"

using namespace vn::instruments;
using vntest::SimTest;

namespace {

// Drives a LanBoard through its bus-style calls and checks the returned status bits, error code,
// byte count and data. The fixture maps address 5 to a signal generator, 7 to a bench instrument
// with awkward replies, 9 to a closed port and 22 to a counter; other addresses stay unmapped. A
// test normally sends a query and then receives from the same address, since the reply waits on
// that instrument's connection. Several tests first provoke a failure and then send *OPC?, whose
// "1" shows that nothing from the earlier exchange leaked into the next one.
class LanBoardTest : public SimTest {
protected:
    void SetUp() override
    {
        board = std::make_unique<LanBoard>(std::map<int, LanResource>{{5, local("siggen")}, {7, local("bench")},
                                                                      {9, local(closedPort())}, {22, local("counter")}},
                                           kTimeoutMs);
    }
    BusResult send(int pad, const char *cmd) { return board->Send(0, Addr4882(pad), QByteArray(cmd), NLend); }
    // The default count of 100 is the most one call may return, so a longer reply needs further
    // calls or a larger count.
    BusResult receive(int pad, QByteArray &out, long count = 100)
    {
        return board->Receive(0, Addr4882(pad), out, count, STOPend);
    }
    std::unique_ptr<LanBoard> board;
};

TEST_F(LanBoardTest, QueryRoundTripEndsAtLineFeedWithEnd)
{
    BusResult r = send(5, "*IDN?");
    ASSERT_FALSE(r.failed());
    // The count covers the five characters of "*IDN?"; the line feed that NLend adds is not
    // included.
    EXPECT_EQ(r.ibcntl, 5);
    QByteArray answer;
    r = receive(5, answer);
    ASSERT_FALSE(r.failed()) << r.iberr;
    EXPECT_EQ(answer, QByteArray("VANTREL INSTRUMENTS,SG-3020,SG2041187,2.14\n"));
    EXPECT_EQ(r.ibcntl, answer.size());
    EXPECT_TRUE(r.ibsta & END);
    EXPECT_TRUE(r.ibsta & CMPL);

    // Compound messages answer once, as the script library expects.
    ASSERT_FALSE(send(5, "FREQ 10MHZ;*OPC?").failed());
    ASSERT_FALSE(receive(5, answer).failed());
    EXPECT_EQ(answer, QByteArray("1\n"));
    ASSERT_FALSE(send(5, "FREQ?").failed());
    ASSERT_FALSE(receive(5, answer).failed());
    EXPECT_EQ(answer, QByteArray("+1.00000000E+07\n"));
    // The empty part between the two semicolons is skipped, and the commands without a question
    // mark add nothing to the reply, so one "1" comes back.
    ASSERT_FALSE(send(5, "*RST;*CLS;;*OPC?").failed());
    ASSERT_FALSE(receive(5, answer).failed());
    EXPECT_EQ(answer, QByteArray("1\n"));
    ASSERT_FALSE(send(5, "*OPT?").failed());
    ASSERT_FALSE(receive(5, answer).failed());
    EXPECT_EQ(answer, QByteArray("0,1,0,B10\n"));
}

TEST_F(LanBoardTest, ReplySplitAcrossReadsIsAssembled)
{
    ASSERT_FALSE(send(7, "SPLIT?").failed());
    QByteArray answer;
    const BusResult r = receive(7, answer);
    ASSERT_FALSE(r.failed()) << r.iberr;
    // The pieces have to be joined until the line feed arrives. Returning after the first socket
    // read would give just a part of the text, without END.
    EXPECT_EQ(answer, QByteArray("PART-ONE,PART-TWO,PART-THREE\n"));
    EXPECT_TRUE(r.ibsta & END);
}

TEST_F(LanBoardTest, ReplyLongerThanTheBufferComesInPieces)
{
    ASSERT_FALSE(send(7, "LONG?").failed());
    QByteArray first, second;
    BusResult r = receive(7, first);
    ASSERT_FALSE(r.failed());
    EXPECT_EQ(first.size(), 100);
    EXPECT_EQ(r.ibcntl, 100);
    // A full buffer is a success without END, which is how the caller learns that more is waiting.
    EXPECT_FALSE(r.ibsta & END);   // not the end of the message yet
    EXPECT_TRUE(first.startsWith("000,001,"));
    r = receive(7, second, 1000);
    ASSERT_FALSE(r.failed());
    EXPECT_TRUE(r.ibsta & END);
    EXPECT_TRUE(second.endsWith("059,END\n"));
    // The whole reply is 60 numbers of four characters each, "000," to "059,", then "END" and a
    // line feed: 240 + 3 + 1 = 244. The first call takes 100 and the second the remaining 144,
    // with nothing lost or repeated at the seam.
    EXPECT_EQ(first.size() + second.size(), 60 * 4 + 3 + 1);
}

TEST_F(LanBoardTest, UnansweredQueryTimesOutWithinTheTimeout)
{
    ASSERT_FALSE(send(7, "SILENT?").failed());
    // Starts with old content to prove that a timed-out read empties the buffer, so a caller
    // cannot mistake an earlier reply for a new one.
    QByteArray answer("stale");
    QElapsedTimer t;
    t.start();
    const BusResult r = receive(7, answer);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.ibsta & TMO);
    EXPECT_EQ(r.iberr, EABO);
    EXPECT_EQ(r.ibcntl, 0);
    EXPECT_TRUE(answer.isEmpty());
    // The lower bound shows that the call really waited, with 50 ms of tolerance; the upper one
    // allows 2 s of extra delay on a loaded machine.
    EXPECT_GE(t.elapsed(), kTimeoutMs - 50);
    EXPECT_LT(t.elapsed(), kTimeoutMs + 2000);
    // The instrument still answers afterwards.
    ASSERT_FALSE(send(7, "*OPC?").failed());
    ASSERT_FALSE(receive(7, answer).failed());
    EXPECT_EQ(answer, QByteArray("1\n"));
}

TEST_F(LanBoardTest, AnswerWithoutLineFeedIsHandedOverAtTheTimeout)
{
    ASSERT_FALSE(send(7, "GARBAGE?").failed());
    QByteArray answer;
    const BusResult r = receive(7, answer);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.ibsta & TMO);
    // A timeout does not throw away what has arrived. The seven bytes are returned and counted
    // although the call is marked as failed, so callers have to look at the status before using
    // the data.
    EXPECT_EQ(answer, QByteArray("\x01\xff#?xyz"));
    EXPECT_EQ(r.ibcntl, 7);
}

TEST_F(LanBoardTest, RefusedConnectionAndUnmappedAddressReportNoListener)
{
    // Address 9 is mapped to a port that refuses connections and 3 has no mapping at all. Both
    // must look the same to the caller, for sending and for receiving, and the receive also
    // empties the buffer.
    for (int pad : {9, 3}) {
        SCOPED_TRACE(pad);
        BusResult r = send(pad, "*IDN?");
        EXPECT_TRUE(r.failed());
        EXPECT_EQ(r.iberr, ENOL);
        QByteArray answer("x");
        r = receive(pad, answer);
        EXPECT_TRUE(r.failed());
        EXPECT_EQ(r.iberr, ENOL);
        EXPECT_TRUE(answer.isEmpty());
    }
}

TEST_F(LanBoardTest, BadAddressesAndBoardsAreRefused)
{
    QByteArray answer;
    EXPECT_EQ(board->Send(0, 31, "*IDN?", NLend).iberr, EARG);
    // The low byte alone would be the valid address 5. The value must be refused as a whole and
    // not cut down, or the command would reach the wrong instrument.
    EXPECT_EQ(board->Send(0, 0x0105, "*IDN?", NLend).iberr, EARG);   // secondary address
    EXPECT_EQ(board->Receive(0, 200, answer, 100, STOPend).iberr, EARG);
    EXPECT_EQ(board->DevClear(0, 31).iberr, EARG);
    // Board 0 is the one in use, so another index counts as a missing interface, ENEB, and not as
    // a bad argument.
    EXPECT_EQ(board->Send(1, 5, "*IDN?", NLend).iberr, ENEB);
    std::vector<Addr4882> found;
    // One address out of range, here 40, fails the whole search even though 0 and 5 are valid.
    EXPECT_EQ(board->FindLstn(0, {0, 5, 40, NOADDR}, found, 31).iberr, EARG);
}

TEST_F(LanBoardTest, EveryQueryGetsItsOwnAnswer)
{
    // Each first query leaves something behind: the unread part of a long
    // answer, an answer without its line feed, one that comes after the
    // timeout, one never read at all. The next query still gets its own.
    struct Case {
        const char *first;
        bool firstFails;
    };
    // LONG? succeeds because 100 of its 244 bytes fill the buffer, leaving 144 unread. GARBAGE?
    // and LATE? both run into the timeout. *IDN? is not read at all, so its flag is not used.
    for (const Case &c : {Case{"LONG?", false}, Case{"GARBAGE?", true}, Case{"LATE?", true}, Case{"*IDN?", false}}) {
        SCOPED_TRACE(c.first);
        QByteArray answer;
        ASSERT_FALSE(send(7, c.first).failed());
        // Comparing with a string_view compares the characters; two plain char pointers would
        // compare addresses.
        if (c.first == std::string_view("*IDN?"))
            QThread::msleep(200);   // arrived, and never read
        else
            EXPECT_EQ(receive(7, answer).failed(), c.firstFails);
        ASSERT_FALSE(send(7, "READ?").failed());
        const BusResult r = receive(7, answer);
        ASSERT_FALSE(r.failed()) << r.iberr;
        EXPECT_EQ(answer, QByteArray("+1.23400E+00\n"));
        EXPECT_TRUE(r.ibsta & END);
    }
}

TEST_F(LanBoardTest, AnswerOverTheLimitIsAnErrorNotTwoAnswers)
{
    ASSERT_FALSE(send(7, "HUGE?").failed());
    QByteArray answer("x");
    // The requested count is four times the limit, so it is the limit that stops this read and not
    // a full buffer.
    const BusResult r = board->Receive(0, 7, answer, 4 * kMaxAnswerBytes, STOPend);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.iberr, EABO);
    // Without TMO the caller can tell an oversized reply from a timeout, which reports EABO as
    // well. Here the partial data is dropped, unlike at a timeout.
    EXPECT_FALSE(r.ibsta & TMO);
    EXPECT_TRUE(answer.isEmpty());
    ASSERT_FALSE(send(7, "*OPC?").failed());
    ASSERT_FALSE(receive(7, answer).failed());
    EXPECT_EQ(answer, QByteArray("1\n"));
}

TEST_F(LanBoardTest, DevClearDropsAStaleReply)
{
    QByteArray answer;
    // Address 7 is cleared while its reply is still on the way, address 5 with a reply that nobody
    // has read. Both must then answer *OPC? with its own "1".
    ASSERT_FALSE(send(7, "SLOW?").failed());   // answer still in flight
    ASSERT_FALSE(send(5, "*IDN?").failed());
    ASSERT_FALSE(board->DevClear(0, 5).failed());
    ASSERT_FALSE(board->DevClear(0, 7).failed());
    for (int pad : {5, 7}) {
        ASSERT_FALSE(send(pad, "*OPC?").failed());
        ASSERT_FALSE(receive(pad, answer).failed());
        EXPECT_EQ(answer, QByteArray("1\n")) << pad;
    }
    EXPECT_EQ(board->DevClear(0, 9).iberr, ENOL);
}

TEST_F(LanBoardTest, FindLstnReportsTheInterfaceAndTheListeners)
{
    std::vector<Addr4882> pads;
    for (int a = 0; a <= 30; ++a)
        pads.push_back(Addr4882(a));
    // NOADDR ends the address list, as the bus calls expect.
    pads.push_back(NOADDR);
    std::vector<Addr4882> found;
    BusResult r = board->FindLstn(0, pads, found, 31);
    ASSERT_FALSE(r.failed());
    // Address 0 is the interface itself and is listed along with the instruments. Address 9 is
    // mapped but refuses the connection, so it is left out.
    EXPECT_EQ(found, (std::vector<Addr4882>{0, 5, 7, 22}));
    EXPECT_EQ(r.ibcntl, 4);
    // A table too small for every listener.
    r = board->FindLstn(0, pads, found, 2);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.iberr, ETAB);
    // The table keeps the first two listeners although the call fails. The vector still held four
    // entries from the search above, so it must be replaced and not appended to.
    EXPECT_EQ(found, (std::vector<Addr4882>{0, 5}));
}

TEST_F(LanBoardTest, InstrumentTakenOfflineIsReconnectedOnNextUse)
{
    QByteArray answer;
    ASSERT_FALSE(send(5, "*OPC?").failed());
    ASSERT_FALSE(receive(5, answer).failed());
    ASSERT_FALSE(board->DeviceOffline(0, 5).failed());
    // No explicit reconnect is needed: the next send opens the connection again.
    ASSERT_FALSE(send(5, "*OPC?").failed());
    ASSERT_FALSE(receive(5, answer).failed());
    EXPECT_EQ(answer, QByteArray("1\n"));
}

TEST_F(SimTest, UnreachableHostFailsWithinTheTimeout)
{
    // A name that cannot resolve. (Addresses that nobody answers are no
    // use here: sandboxed networks may intercept and accept them.)
    LanBoard board({{6, {QStringLiteral("no-such-host.invalid"), 5025}}}, kTimeoutMs);
    QElapsedTimer t;
    t.start();
    const BusResult r = board.Send(0, 6, "*IDN?", NLend);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.iberr, ENOL);
    EXPECT_LT(t.elapsed(), kTimeoutMs + 2000);
}

TEST_F(SimTest, FindLstnSkipsInstrumentsThatCannotBeReached)
{
    LanBoard board({{2, {QStringLiteral("no-such-host.invalid"), 5025}}, {3, local(closedPort())},
                    {5, local("siggen")}},
                   kTimeoutMs);
    std::vector<Addr4882> found;
    // An unresolvable name at 2, a refused port at 3 and the unmapped addresses 1 and 4 are passed
    // over without failing the search.
    const BusResult r = board.FindLstn(0, {0, 1, 2, 3, 4, 5, NOADDR}, found, 31);
    ASSERT_FALSE(r.failed());
    EXPECT_EQ(found, (std::vector<Addr4882>{0, 5}));
}

TEST(LanResource, ParsesTheSocketFormAndRejectsTheRest)
{
    auto r = parseLanResource(QStringLiteral("TCPIP::127.0.0.1::5025::SOCKET"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(r->port, 5025);
    // Blanks around the text, lower case and a number after "tcpip" are accepted.
    r = parseLanResource(QStringLiteral(" tcpip0::meter.lab::5026::socket "));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->host, QStringLiteral("meter.lab"));
    for (const char *bad : {"", "TCPIP::127.0.0.1::5025::INSTR", "TCPIP::127.0.0.1::SOCKET", "GPIB0::5::INSTR",
                            "TCPIP::127.0.0.1::0::SOCKET", "TCPIP::127.0.0.1::70000::SOCKET",
                            "TCPIP::::5025::SOCKET", "TCPIP::a b::5025::SOCKET"}) {
        // A fresh string for each case, so a reason left from the case before cannot satisfy the
        // check. Ports 0 and 70000 lie just outside and far outside the valid 1 to 65535.
        QString why;
        EXPECT_FALSE(parseLanResource(QString::fromLatin1(bad), &why)) << bad;
        EXPECT_FALSE(why.isEmpty()) << bad;
    }
}

} // namespace
