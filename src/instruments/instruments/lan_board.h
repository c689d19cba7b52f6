#pragma once
// LAN instruments over raw SCPI sockets: each mapped primary address is a
// TCP connection, opened on first use and kept until the instrument is
// cleared, taken offline or the peer closes it. Every wait is bounded by
// the configured timeout.
//
// One answer per query: Receive reads the whole answer, up to its line
// feed, whatever the read size; what does not fit is handed out by the
// next Receive of the same answer. Send first throws away whatever is left
// of earlier answers, so a long or unread answer never becomes the answer
// to the next query. An answer that times out without its line feed, or
// grows beyond kMaxAnswerBytes, also drops the connection: the rest of it
// could still be on its way.
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include "instruments/board.h"

class QTcpSocket;
class QDeadlineTimer;

namespace vn::instruments {

struct LanResource {
    QString host;
    quint16 port = 0;
};

// Parses "TCPIP[n]::host::port::SOCKET" (case-insensitive). On failure
// returns nothing and puts the reason into *error.
std::optional<LanResource> parseLanResource(const QString &text, QString *error = nullptr);

// Longest answer taken from an instrument; a longer one is an error.
constexpr qsizetype kMaxAnswerBytes = 1024 * 1024;

class LanBoard : public Board {
public:
    // `resources` maps primary addresses (1-30) to instruments.
    LanBoard(std::map<int, LanResource> resources, int timeoutMs, QStringList problems = {});
    ~LanBoard() override;

    QString description() const override;
    QStringList problems() const override { return problems_; }
    int timeoutMs() const { return timeoutMs_; }

    BusResult Send(int board, Addr4882 address, const QByteArray &data, int endMode) override;
    BusResult Receive(int board, Addr4882 address, QByteArray &buffer, long count, int termination) override;
    BusResult SendIFC(int board) override;
    BusResult FindLstn(int board, const std::vector<Addr4882> &padList, std::vector<Addr4882> &results,
                       int limit) override;
    BusResult DevClear(int board, Addr4882 address) override;
    BusResult ibonl(int ud, int online) override;
    BusResult ibdev(int board, int pad, int sad, int tmo, int eot, int eos, int *ud) override;
    BusResult ibloc(int ud) override;
    BusResult EnableLocal(int board, const std::vector<Addr4882> &addresses) override;
    BusResult DeviceOffline(int board, Addr4882 address) override;

private:
    struct Link {
        std::unique_ptr<QTcpSocket> socket;
        QByteArray pending;   // bytes read from the socket, not yet part of an answer
        QByteArray rest;      // the part of the current answer not yet received
        bool restEnds = false;   // `rest` runs to the end of its message
    };
    // Hands out up to `count` bytes of `rest`.
    BusResult deliver(Link &link, QByteArray &buffer, long count);
    // Empties what is left of earlier answers, received or still waiting
    // in the socket. False when the connection turned out to be closed.
    bool discardStale(Link &link);
    // Checks board and address; on success points `link` at a connected link.
    BusResult open(int board, Addr4882 address, Link **link);
    BusResult checkAddress(int board, Addr4882 address) const;
    // Connecting in two halves lets FindLstn dial every instrument at once.
    void startConnect(int pad);
    BusResult finishConnect(int pad, const QDeadlineTimer &deadline, Link **link);
    void drop(int pad);

    std::map<int, LanResource> resources_;
    std::map<int, Link> links_;
    int timeoutMs_;
    QStringList problems_;
};

} // namespace vn::instruments
