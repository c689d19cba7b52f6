/*
 * Carries the board calls over TCP sockets, with one Link per primary address in links_. Send,
 * Receive and DevClear reach the instrument through open, which checks the address, dials unless a
 * connection is live and waits for it. Received bytes gather in pending until an answer is
 * complete; the answer then moves to rest, and deliver hands it out in pieces. drop destroys a
 * Link, so pointers and references to it are dead afterwards.
 */
#include "instruments/lan_board.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTcpSocket>

namespace vn::instruments {

namespace {
// Status word of a successful call: 0x0100 | 0x0020 = 0x0120.
constexpr int kOk = CMPL | CIC;
// Descriptors handed out by ibdev: 100 + primary address.
constexpr int kDeviceDescriptorBase = 100;
// The LAN board is always the controller in charge and its calls complete.
BusResult lanError(int iberr, int extraBits = 0, long count = 0)
{
    // A connect timeout, ENOL with TMO, gives 0x8000 | 0x4000 | 0x0120 = 0xC120.
    return busError(iberr, extraBits | CMPL | CIC, count);
}
} // namespace

std::optional<LanResource> parseLanResource(const QString &text, QString *error)
{
    // The host part excludes colons, so IPv6 literals do not match. Five digits at most keep the
    // port within what toUInt can hold.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*TCPIP\d*::([^:\s]+)::(\d{1,5})::SOCKET\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = form.match(text);
    if (!m.hasMatch()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a resource of the form TCPIP::<host>::<port>::SOCKET")
                         .arg(text.trimmed());
        return std::nullopt;
    }
    const uint port = m.captured(2).toUInt();
    // 70000 passes the pattern but is refused here, which keeps the cast to quint16 lossless.
    if (port == 0 || port > 65535) {
        if (error)
            *error = QStringLiteral("\"%1\": port %2 is outside 1-65535").arg(text.trimmed()).arg(port);
        return std::nullopt;
    }
    return LanResource{m.captured(1), quint16(port)};
}

// The timeout is raised to at least 1 ms: a deadline of 0 would have expired at once, and one of
// -1 would never expire.
LanBoard::LanBoard(std::map<int, LanResource> resources, int timeoutMs, QStringList problems)
    : resources_(std::move(resources)), timeoutMs_(timeoutMs > 0 ? timeoutMs : 1), problems_(std::move(problems))
{
}

// Defined here because the header only forward-declares QTcpSocket, and destroying the unique_ptr
// in Link needs the full type.
LanBoard::~LanBoard() = default;

QString LanBoard::description() const
{
    return QStringLiteral("LAN instruments (%1 mapped)").arg(resources_.size());
}

// Address 0 passes this check; open then answers ENOL for it unless it is mapped.
BusResult LanBoard::checkAddress(int board, Addr4882 address) const
{
    if (board != 0)
        return lanError(ENEB);
    if (!validAddress(address))
        return lanError(EARG);
    return BusResult{kOk, 0, 0};
}

// Closes at once without flushing unsent data, and discards pending and rest with the link. Does
// nothing for an address without a link.
void LanBoard::drop(int pad)
{
    auto it = links_.find(pad);
    if (it == links_.end())
        return;
    if (it->second.socket)
        it->second.socket->abort();
    links_.erase(it);
}

// Starts dialling without waiting and leaves a live or half-made connection alone. The address
// must be in resources_, since at() throws otherwise. A closed socket is replaced, and bytes left
// from it are cleared so they cannot mix with new answers.
void LanBoard::startConnect(int pad)
{
    Link &l = links_[pad];
    if (l.socket && (l.socket->state() == QAbstractSocket::ConnectedState
                     || l.socket->state() == QAbstractSocket::ConnectingState
                     || l.socket->state() == QAbstractSocket::HostLookupState))
        return;
    const LanResource &res = resources_.at(pad);
    l.pending.clear();
    l.rest.clear();
    l.socket = std::make_unique<QTcpSocket>();
    l.socket->connectToHost(res.host, res.port);
}

// Must follow startConnect for the same address, which creates the socket used here. On failure
// the link is dropped, so the next call dials afresh.
BusResult LanBoard::finishConnect(int pad, const QDeadlineTimer &deadline, Link **link)
{
    Link &l = links_[pad];
    // Waits at least 1 ms even past the deadline, so that in FindLstn a connection completed while
    // an earlier address was awaited can still be picked up.
    if (l.socket->state() != QAbstractSocket::ConnectedState
        && !l.socket->waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
        // Worked out before drop, which destroys the socket being asked.
        const bool timedOut = deadline.hasExpired() || l.socket->error() == QAbstractSocket::SocketTimeoutError;
        drop(pad);
        return lanError(ENOL, timedOut ? TMO : 0);
    }
    if (link)
        *link = &l;
    return BusResult{kOk, 0, 0};
}

BusResult LanBoard::open(int board, Addr4882 address, Link **link)
{
    BusResult r = checkAddress(board, address);
    if (r.failed())
        return r;
    const int pad = address & 0xFF;
    if (!resources_.count(pad))
        return lanError(ENOL);   // nothing configured there: no listener
    startConnect(pad);
    return finishConnect(pad, QDeadlineTimer(timeoutMs_), link);
}

BusResult LanBoard::Send(int board, Addr4882 address, const QByteArray &data, int endMode)
{
    Link *link = nullptr;
    BusResult r = open(board, address, &link);
    if (r.failed())
        return r;
    // Also taken when the instrument was still talking at the timeout. The new connection has no
    // old answers, so no second discard is needed.
    if (!discardStale(*link)) {
        // The instrument hung up since the last call: start afresh.
        drop(address & 0xFF);
        r = open(board, address, &link);
        if (r.failed())
            return r;
    }
    QByteArray bytes = data;
    if (endMode == NLend)
        bytes.append('\n');
    QTcpSocket &s = *link->socket;
    QDeadlineTimer deadline(timeoutMs_);
    s.write(bytes);
    // write only queues the bytes; this loop pushes them out, with one deadline for the whole
    // message.
    while (s.bytesToWrite() > 0) {
        if (!s.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())))) {
            const bool timedOut = deadline.hasExpired() || s.error() == QAbstractSocket::SocketTimeoutError;
            // Read before drop destroys the socket; it counts the bytes no longer waiting in its
            // write buffer.
            const long sent = long(bytes.size() - s.bytesToWrite());
            drop(address & 0xFF);
            return timedOut ? lanError(EABO, TMO, sent) : lanError(ENOL, 0, sent);
        }
    }
    // The added line feed is not counted: "*IDN?" with NLend sends 6 bytes and reports 5.
    r.ibcntl = long(data.size());
    return r;
}

bool LanBoard::discardStale(Link &link)
{
    link.rest.clear();
    link.pending.clear();
    QTcpSocket &s = *link.socket;
    // waitForReadyRead(0) pulls in what the system already holds for us;
    // an instrument that never stops talking is cut off at the timeout.
    const QDeadlineTimer deadline(timeoutMs_);
    while ((s.bytesAvailable() > 0 || s.waitForReadyRead(0)) && !deadline.hasExpired())
        s.readAll();
    // A deadline that ran out also gives false: more old output may follow, so the connection
    // cannot be used for a new query.
    return s.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired();
}

// With rest "1.25\n" and count 3, the first call returns "1.2" without END and the second "5\n"
// with END. END is thus set only on the piece that finishes the message.
BusResult LanBoard::deliver(Link &link, QByteArray &buffer, long count)
{
    buffer = link.rest.left(count);
    link.rest.remove(0, buffer.size());
    const bool end = link.rest.isEmpty() && link.restEnds;
    return BusResult{kOk | (end ? END : 0), 0, long(buffer.size())};
}

BusResult LanBoard::Receive(int board, Addr4882 address, QByteArray &buffer, long count, int termination)
{
    buffer.clear();
    if (count < 0)
        return lanError(EARG);
    BusResult r = checkAddress(board, address);
    if (r.failed())
        return r;
    const int pad = address & 0xFF;
    // Served before open, so the remainder of an answer can still be read after the instrument has
    // closed the connection.
    if (auto it = links_.find(pad); it != links_.end() && !it->second.rest.isEmpty())
        return deliver(it->second, buffer, count);   // more of the answer read before
    Link *link = nullptr;
    r = open(board, address, &link);
    if (r.failed())
        return r;
    const bool stopAtEnd = termination == STOPend;
    QTcpSocket &s = *link->socket;
    QDeadlineTimer deadline(timeoutMs_);
    for (;;) {
        // The end of a message on a socket is its line feed. Without
        // STOPend the read ends at `count` bytes.
        const qsizetype lf = link->pending.indexOf('\n');
        // With "12\n34" pending, a count of 4 returns "12\n" with END and keeps "34"; a count of 2
        // returns "12" without END and keeps the rest.
        if (!stopAtEnd && (link->pending.size() >= count || (lf >= 0 && lf < count))) {
            const qsizetype n = lf >= 0 && lf < count ? lf + 1 : count;
            buffer = link->pending.left(n);
            link->pending.remove(0, n);
            return BusResult{kOk | (buffer.endsWith('\n') ? END : 0), 0, long(buffer.size())};
        }
        // The line feed counts towards the limit: at index kMaxAnswerBytes - 1 it ends the longest
        // answer accepted.
        if (lf >= 0 && lf < kMaxAnswerBytes) {
            link->rest = link->pending.left(lf + 1);
            link->restEnds = true;
            link->pending.remove(0, lf + 1);
            return deliver(*link, buffer, count);
        }
        if (link->pending.size() >= kMaxAnswerBytes) {
            // Not an answer any caller can use; the rest of it may still
            // be arriving, so the connection goes with it.
            drop(pad);
            return lanError(EABO);
        }
        if (s.bytesAvailable() > 0) {
            // Caps pending at one byte over the limit, however much the instrument sends. pending
            // is below the limit here, so the size asked for is positive.
            link->pending += s.read(kMaxAnswerBytes + 1 - link->pending.size());
            continue;
        }
        // Tested only once the socket has no bytes left to read, so data sent just before the
        // hang-up is kept. "1.5" without a line feed is then returned with END.
        if (s.state() != QAbstractSocket::ConnectedState) {
            // The instrument hung up: what it sent is the message.
            link->rest = link->pending;
            link->restEnds = true;
            link->pending.clear();
            if (link->rest.isEmpty()) {
                drop(pad);
                return lanError(ENOL);
            }
            return deliver(*link, buffer, count);
        }
        if (deadline.hasExpired() || !s.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            if (s.bytesAvailable() > 0)
                continue;
            if (s.state() != QAbstractSocket::ConnectedState)
                continue;   // handled above on the next turn
            if (!deadline.hasExpired() && s.error() != QAbstractSocket::SocketTimeoutError)
                continue;
            // Timed out: hand over what arrived so far. The rest of that
            // answer may come later, so the connection is not used again.
            buffer = link->pending.left(count);
            // buffer already has its own copy; bytes beyond count are lost with the link.
            drop(pad);
            return lanError(EABO, TMO, long(buffer.size()));
        }
    }
}

// Open connections and unread answers stay as they are.
BusResult LanBoard::SendIFC(int board)
{
    if (board != 0)
        return lanError(ENEB);
    return BusResult{kOk, 0, 0};
}

BusResult LanBoard::FindLstn(int board, const std::vector<Addr4882> &padList, std::vector<Addr4882> &results,
                             int limit)
{
    results.clear();
    if (board != 0)
        return lanError(ENEB);
    if (limit < 0)
        return lanError(EARG);
    std::vector<Addr4882> probe;
    for (Addr4882 a : padList) {
        if (a == NOADDR)
            break;
        // The list is checked in full before anything is dialled, so a bad address opens no
        // connection.
        if (!validAddress(a))
            return lanError(EARG);
        probe.push_back(a);
    }
    // All configured instruments are dialled at once, so that unreachable
    // ones cost one timeout together, not one each.
    for (Addr4882 a : probe)
        if (resources_.count(a & 0xFF))
            startConnect(a & 0xFF);
    // Shared by all the waits below, which is what keeps the total near one timeout.
    const QDeadlineTimer deadline(timeoutMs_);
    for (Addr4882 a : probe) {
        const int pad = a & 0xFF;
        const bool listens = pad == 0   // the interface's own address
                             || (resources_.count(pad) && !finishConnect(pad, deadline, nullptr).failed());
        if (!listens)
            continue;
        // Tested only after another listener is found: with limit 2, two listeners succeed, while
        // a third gives ETAB with count 2. Connections still being dialled stay in links_, and a
        // later startConnect leaves them to finish.
        if (int(results.size()) >= limit)
            return lanError(ETAB, 0, long(results.size()));
        results.push_back(a);
    }
    return BusResult{kOk, 0, long(results.size())};
}

BusResult LanBoard::DevClear(int board, Addr4882 address)
{
    BusResult r = checkAddress(board, address);
    if (r.failed())
        return r;
    // A new connection leaves whatever the instrument still had to say,
    // in flight or buffered here, behind with the old one.
    drop(address & 0xFF);
    // The pointer is not used; the call only needs the new connection, and its failure becomes the
    // result.
    Link *link = nullptr;
    return open(board, address, &link);
}

// Descriptor 0 closes all links, and 105 closes that of address 5. Other descriptors, or a
// non-zero online, change nothing and still succeed.
BusResult LanBoard::ibonl(int ud, int online)
{
    if (online == 0) {
        if (ud == 0) {
            // drop erases the entry, so the loop takes the first one anew each time instead of
            // holding an iterator.
            while (!links_.empty())
                drop(links_.begin()->first);
        } else if (ud >= kDeviceDescriptorBase && ud <= kDeviceDescriptorBase + kMaxPrimaryAddress) {
            drop(ud - kDeviceDescriptorBase);
        }
    }
    return BusResult{kOk, 0, 0};
}

// Only does arithmetic: address 5 gives 105 without dialling or checking that it is mapped, so
// success does not mean an instrument is there.
BusResult LanBoard::ibdev(int board, int pad, int sad, int, int, int, int *ud)
{
    if (ud)
        *ud = -1;
    if (board != 0)
        return lanError(ENEB);
    if (pad < 0 || pad > kMaxPrimaryAddress || sad != 0)
        return lanError(EARG);
    if (ud)
        *ud = kDeviceDescriptorBase + pad;
    return BusResult{kOk, 0, 0};
}

BusResult LanBoard::ibloc(int)
{
    return BusResult{kOk, 0, 0};
}

BusResult LanBoard::EnableLocal(int board, const std::vector<Addr4882> &addresses)
{
    if (board != 0)
        return lanError(ENEB);
    for (Addr4882 a : addresses) {
        if (a == NOADDR)
            break;
        if (!validAddress(a))
            return lanError(EARG);
    }
    // Raw sockets have no remote/local state to change.
    return BusResult{kOk, 0, 0};
}

BusResult LanBoard::DeviceOffline(int board, Addr4882 address)
{
    BusResult r = checkAddress(board, address);
    if (r.failed())
        return r;
    // Address 0 stands for the interface, so all connections are closed, not just one. Later calls
    // dial again as needed.
    if ((address & 0xFF) == 0)
        return ibonl(0, 0);
    drop(address & 0xFF);
    return r;
}

} // namespace vn::instruments
