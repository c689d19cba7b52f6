#include "instruments/lan_board.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTcpSocket>

namespace vn::instruments {

namespace {
constexpr int kOk = CMPL | CIC;
// Descriptors handed out by ibdev: 100 + primary address.
constexpr int kDeviceDescriptorBase = 100;
// The LAN board is always the controller in charge and its calls complete.
BusResult lanError(int iberr, int extraBits = 0, long count = 0)
{
    return busError(iberr, extraBits | CMPL | CIC, count);
}
} // namespace

std::optional<LanResource> parseLanResource(const QString &text, QString *error)
{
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
    if (port == 0 || port > 65535) {
        if (error)
            *error = QStringLiteral("\"%1\": port %2 is outside 1-65535").arg(text.trimmed()).arg(port);
        return std::nullopt;
    }
    return LanResource{m.captured(1), quint16(port)};
}

LanBoard::LanBoard(std::map<int, LanResource> resources, int timeoutMs, QStringList problems)
    : resources_(std::move(resources)), timeoutMs_(timeoutMs > 0 ? timeoutMs : 1), problems_(std::move(problems))
{
}

LanBoard::~LanBoard() = default;

QString LanBoard::description() const
{
    return QStringLiteral("LAN instruments (%1 mapped)").arg(resources_.size());
}

BusResult LanBoard::checkAddress(int board, Addr4882 address) const
{
    if (board != 0)
        return lanError(ENEB);
    if (!validAddress(address))
        return lanError(EARG);
    return BusResult{kOk, 0, 0};
}

void LanBoard::drop(int pad)
{
    auto it = links_.find(pad);
    if (it == links_.end())
        return;
    if (it->second.socket)
        it->second.socket->abort();
    links_.erase(it);
}

void LanBoard::startConnect(int pad)
{
    Link &l = links_[pad];
    if (l.socket && (l.socket->state() == QAbstractSocket::ConnectedState
                     || l.socket->state() == QAbstractSocket::ConnectingState
                     || l.socket->state() == QAbstractSocket::HostLookupState))
        return;
    const LanResource &res = resources_.at(pad);
    l.pending.clear();
    l.socket = std::make_unique<QTcpSocket>();
    l.socket->connectToHost(res.host, res.port);
}

BusResult LanBoard::finishConnect(int pad, const QDeadlineTimer &deadline, Link **link)
{
    Link &l = links_[pad];
    if (l.socket->state() != QAbstractSocket::ConnectedState
        && !l.socket->waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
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
    QByteArray bytes = data;
    if (endMode == NLend)
        bytes.append('\n');
    QTcpSocket &s = *link->socket;
    QDeadlineTimer deadline(timeoutMs_);
    s.write(bytes);
    while (s.bytesToWrite() > 0) {
        if (!s.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())))) {
            const bool timedOut = deadline.hasExpired() || s.error() == QAbstractSocket::SocketTimeoutError;
            const long sent = long(bytes.size() - s.bytesToWrite());
            drop(address & 0xFF);
            return timedOut ? lanError(EABO, TMO, sent) : lanError(ENOL, 0, sent);
        }
    }
    r.ibcntl = long(data.size());
    return r;
}

BusResult LanBoard::Receive(int board, Addr4882 address, QByteArray &buffer, long count, int termination)
{
    buffer.clear();
    if (count < 0)
        return lanError(EARG);
    Link *link = nullptr;
    BusResult r = open(board, address, &link);
    if (r.failed())
        return r;
    const bool stopAtEnd = termination == STOPend;
    QTcpSocket &s = *link->socket;
    QDeadlineTimer deadline(timeoutMs_);
    for (;;) {
        // The end of a message on a socket is its line feed.
        const qsizetype lf = stopAtEnd ? link->pending.indexOf('\n') : -1;
        if (lf >= 0 && lf < count) {
            buffer = link->pending.left(lf + 1);
            link->pending.remove(0, lf + 1);
            return BusResult{kOk | END, 0, long(buffer.size())};
        }
        if (link->pending.size() >= count) {
            buffer = link->pending.left(count);
            link->pending.remove(0, count);
            return BusResult{kOk, 0, long(buffer.size())};
        }
        if (s.bytesAvailable() > 0) {
            link->pending += s.readAll();
            continue;
        }
        if (s.state() != QAbstractSocket::ConnectedState) {
            // The instrument hung up: what it sent is the message.
            buffer = link->pending;
            drop(address & 0xFF);
            if (buffer.isEmpty())
                return lanError(ENOL);
            return BusResult{kOk | END, 0, long(buffer.size())};
        }
        if (deadline.hasExpired() || !s.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            if (s.bytesAvailable() > 0)
                continue;
            if (s.state() != QAbstractSocket::ConnectedState)
                continue;   // handled above on the next turn
            if (!deadline.hasExpired() && s.error() != QAbstractSocket::SocketTimeoutError)
                continue;
            // Timed out: hand over what arrived so far.
            buffer = link->pending;
            link->pending.clear();
            return lanError(EABO, TMO, long(buffer.size()));
        }
    }
}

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
        if (!validAddress(a))
            return lanError(EARG);
        probe.push_back(a);
    }
    // All configured instruments are dialled at once, so that unreachable
    // ones cost one timeout together, not one each.
    for (Addr4882 a : probe)
        if (resources_.count(a & 0xFF))
            startConnect(a & 0xFF);
    const QDeadlineTimer deadline(timeoutMs_);
    for (Addr4882 a : probe) {
        const int pad = a & 0xFF;
        const bool listens = pad == 0   // the interface's own address
                             || (resources_.count(pad) && !finishConnect(pad, deadline, nullptr).failed());
        if (!listens)
            continue;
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
    Link *link = nullptr;
    return open(board, address, &link);
}

BusResult LanBoard::ibonl(int ud, int online)
{
    if (online == 0) {
        if (ud == 0) {
            while (!links_.empty())
                drop(links_.begin()->first);
        } else if (ud >= kDeviceDescriptorBase && ud <= kDeviceDescriptorBase + kMaxPrimaryAddress) {
            drop(ud - kDeviceDescriptorBase);
        }
    }
    return BusResult{kOk, 0, 0};
}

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
    if ((address & 0xFF) == 0)
        return ibonl(0, 0);
    drop(address & 0xFF);
    return r;
}

} // namespace vn::instruments
