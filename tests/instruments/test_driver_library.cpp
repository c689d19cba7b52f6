// Test-only GPIB driver library exporting the linux-gpib names (and end-mode
// numbering). It simulates a bus with the interface at address 0 and two
// instruments at 5 and 22 that answer "*IDN?" once the message is complete,
// i.e. sent with linux-gpib's NLend (2). Never installed.
#include <cstring>
#include <map>
#include <string>

namespace {
// Status bits are joined with |, so a failed call by the controller reads ERR | CIC, or 0x8020.
// The error codes on the next line are plain numbers and mean something only when ERR is set.
constexpr int ERR = 0x8000, TIMO = 0x4000, END = 0x2000, CMPL = 0x0100, CIC = 0x0020;
constexpr int ENOL = 2, EARG = 4, EABO = 6, ENEB = 7, ETAB = 20;
constexpr int kLinuxNLend = 2;
constexpr unsigned short NOADDR = 0xffff;

// Kept per thread, so the Thread functions below report the last call made on the thread that
// asks.
thread_local int t_ibsta, t_iberr;
thread_local long t_ibcntl;
// Shared by the whole process, and -1 until the first Send.
int lastEot = -1;
int localCalls = 0;
// Holds at most one unread reply per address; a second query replaces it.
std::map<int, std::string> pendingReplies;

bool present(int pad) { return pad == 5 || pad == 22; }
void set(int sta, int err, long cnt)
{
    t_ibsta = sta;
    t_iberr = err;
    t_ibcntl = cnt;
}
} // namespace

extern "C" {

void Send(int board, unsigned short addr, const void *buffer, long count, int eot)
{
    // Recorded before any check, so a send that fails still leaves its end mode for the tests to
    // read.
    lastEot = eot;
    if (board != 0)
        return set(ERR, ENEB, 0);
    if (!present(addr))
        return set(ERR | CIC, ENOL, 0);
    // Built from the given count, because the buffer need not end with a zero byte.
    const std::string cmd(static_cast<const char *>(buffer), size_t(count));
    if (eot == kLinuxNLend && cmd == "*IDN?")
        pendingReplies[addr] = "FAKE,DEVICE" + std::to_string(addr) + "\n";
    set(CMPL | CIC, 0, count);
}

void Receive(int board, unsigned short addr, void *buffer, long count, int)
{
    if (board != 0)
        return set(ERR, ENEB, 0);
    if (!present(addr))
        return set(ERR | CIC, ENOL, 0);
    auto it = pendingReplies.find(addr);
    // No reply is waiting, so the timeout is reported at once and the tests do not have to sit it
    // out.
    if (it == pendingReplies.end())
        return set(ERR | TIMO | CMPL | CIC, EABO, 0);
    // Never copies more than the caller's buffer holds. The reply "FAKE,DEVICE5\n" has 13 bytes,
    // so a count of 100 gives 13.
    const long n = std::min<long>(count, long(it->second.size()));
    std::memcpy(buffer, it->second.data(), size_t(n));
    pendingReplies.erase(it);
    set(CMPL | CIC | END, 0, n);
}

void SendIFC(int board) { set(board == 0 ? CMPL | CIC : ERR, board == 0 ? 0 : ENEB, 0); }

// Collects the addresses that answer, counting the interface itself at 0. The list must end with
// NOADDR. Asked for 0, 5, 7 and 22 it returns 0, 5 and 22 with a count of 3, and on an error the
// count tells how many were found before it.
void FindLstn(int board, const unsigned short *pads, unsigned short *results, int limit)
{
    if (board != 0)
        return set(ERR, ENEB, 0);
    long n = 0;
    for (const unsigned short *p = pads; *p != NOADDR; ++p) {
        if (*p > 30)
            return set(ERR | CIC, EARG, n);
        if (*p == 0 || present(*p)) {
            // Checked before storing, so the result array is never written past its limit.
            if (n >= limit)
                return set(ERR | CIC, ETAB, n);
            results[n++] = *p;
        }
    }
    set(CMPL | CIC, 0, n);
}

void DevClear(int, unsigned short addr)
{
    // Clearing a device drops its unread reply, so the next Receive times out.
    pendingReplies.erase(addr);
    set(CMPL | CIC, 0, 0);
}

#ifndef VN_TESTGPIB_PARTIAL   // the partial build lacks one entry point
void EnableLocal(int, const unsigned short *list)
{
    for (const unsigned short *p = list; *p != NOADDR; ++p)
        ++localCalls;
    set(CMPL | CIC, 0, 0);
}
#endif

int ibdev(int, int pad, int, int, int, int)
{
    set(CMPL, 0, 0);
    // The descriptor is derived from the address, so address 5 gives 21.
    return 16 + pad;
}
// Returns the status that set() has just stored, so the return value and ThreadIbsta() agree.
int ibonl(int, int) { set(CMPL, 0, 0); return t_ibsta; }
int ibloc(int) { set(CMPL, 0, 0); return t_ibsta; }

int ThreadIbsta() { return t_ibsta; }
int ThreadIberr() { return t_iberr; }
int ThreadIbcnt() { return int(t_ibcntl); }
long ThreadIbcntl() { return t_ibcntl; }
const char *gpib_error_string(int) { return "test"; }

// Introspection for the tests.
int vn_testgpib_last_eot() { return lastEot; }
int vn_testgpib_local_calls() { return localCalls; }
}
