#pragma once
// The instrument bus as the calibration module sees it: the board-level
// calls it makes on interface board 0, each returning its own status word,
// error code and count. There are no global status variables; a caller keeps
// the BusResult of the call it wants to test or report.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace vn::instruments {

// Address as the board-level calls take it: low byte primary address (0-30),
// high byte secondary address (always 0 here).
using Addr4882 = std::uint16_t;
constexpr Addr4882 NOADDR = 0xFFFF;   // end marker of address lists
constexpr int kMaxPrimaryAddress = 30;

// Status word bits.
enum StatusBit : int {
    ERR = 0x8000, TMO = 0x4000, END = 0x2000, SRQI = 0x1000, RQS = 0x0800,
    CMPL = 0x0100, LOK = 0x0080, REM = 0x0040, CIC = 0x0020, ATN = 0x0010,
    TACS = 0x0008, LACS = 0x0004, DTAS = 0x0002, DCAS = 0x0001
};

// Error codes (meaningful when the status word has ERR).
enum ErrorCode : int {
    EDVR = 0, ECIC = 1, ENOL = 2, EADR = 3, EARG = 4, ESAC = 5, EABO = 6,
    ENEB = 7, EDMA = 8, EOIP = 10, ECAP = 11, EFSO = 12, EBUS = 14,
    ESTB = 15, ESRQ = 16, ETAB = 20
};

// End modes of Send, in this interface's own values. Back ends translate
// them into whatever their driver uses.
enum EndMode : int { NULLend = 0, NLend = 1, DABend = 2 };
// Termination of Receive: stop when the end of the message arrives.
constexpr int STOPend = 0x0100;
// Timeout code of ibdev for ten seconds.
constexpr int T10s = 13;

struct BusResult {
    int ibsta = 0;    // status word
    int iberr = 0;    // error code
    long ibcntl = 0;  // bytes or items transferred
    bool failed() const { return (ibsta & ERR) != 0; }
};

// Builds a failed result with the given error (and extra status bits).
inline BusResult busError(int iberr, int extraBits = 0, long count = 0)
{
    return BusResult{ERR | extraBits, iberr, count};
}

class Board {
public:
    virtual ~Board() = default;

    // Short description for messages ("LAN instruments", "linux-gpib ...").
    virtual QString description() const = 0;
    // Problems found while configuring (unreadable resource lines, a driver
    // library that did not load); empty when all is well.
    virtual QStringList problems() const { return {}; }

    // Writes `data` to the instrument; NLend appends a line feed.
    virtual BusResult Send(int board, Addr4882 address, const QByteArray &data, int endMode) = 0;
    // Reads at most `count` bytes into `buffer` (replaced), stopping at the
    // end of the message with STOPend. ibcntl is the number of bytes read.
    virtual BusResult Receive(int board, Addr4882 address, QByteArray &buffer, long count,
                              int termination) = 0;
    // Interface clear.
    virtual BusResult SendIFC(int board) = 0;
    // Probes the addresses of `padList` (up to NOADDR or its end) and puts
    // those that listen into `results`, at most `limit`. ibcntl = how many.
    virtual BusResult FindLstn(int board, const std::vector<Addr4882> &padList,
                               std::vector<Addr4882> &results, int limit) = 0;
    // Device clear: the instrument's pending input and output are dropped.
    virtual BusResult DevClear(int board, Addr4882 address) = 0;
    // Descriptor-level calls. ibdev puts the new descriptor into `ud`.
    virtual BusResult ibonl(int ud, int online) = 0;
    virtual BusResult ibdev(int board, int pad, int sad, int tmo, int eot, int eos, int *ud) = 0;
    virtual BusResult ibloc(int ud) = 0;

    // Address-based calls that replace descriptor calls made with a primary
    // address: return the listed instruments to local operation, and take
    // one instrument offline (its connection and pending data are dropped).
    virtual BusResult EnableLocal(int board, const std::vector<Addr4882> &addresses) = 0;
    virtual BusResult DeviceOffline(int board, Addr4882 address) = 0;
};

// True for a primary address the bus can name (0-30, no secondary address).
inline bool validAddress(Addr4882 a) { return a <= kMaxPrimaryAddress; }

// Names used by the error report ("ERR", "EDVR"; empty when unnamed).
QString statusBitName(int bit);
QString errorName(int iberr);
// The named status bits in report order.
const std::vector<int> &reportedStatusBits();

} // namespace vn::instruments
