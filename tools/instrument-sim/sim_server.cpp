/*
 * Accepts loopback connections and passes their input line by line to one shared instrument,
 * writing back its replies. Each connection has its own input buffer and busy flag, held by a
 * shared pointer that the read handler and the timers capture. process() consumes buffered lines
 * until none is complete or a timed reply sets busy; sendPieces() clears busy after the last piece
 * and calls process() again for lines that arrived meanwhile.
 */
#include "sim_server.h"

#include <QTimer>

namespace vnsim {

namespace {
constexpr qsizetype kMaxLine = 65536;   // longer input without a line feed is dropped
}

SimServer::SimServer(std::unique_ptr<SimInstrument> instrument, QObject *parent)
    : QObject(parent), instrument_(std::move(instrument))
{
    connect(&server_, &QTcpServer::newConnection, this, &SimServer::accept);
}

bool SimServer::listen(bool anyPort, QString *error)
{
    const quint16 port = anyPort ? 0 : quint16(instrument_->port());
    if (server_.listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error = QStringLiteral("%1: cannot listen on 127.0.0.1:%2: %3")
                     .arg(instrument_->name()).arg(port).arg(server_.errorString());
    return false;
}

void SimServer::accept()
{
    while (QTcpSocket *s = server_.nextPendingConnection()) {
        auto c = std::make_shared<Connection>();
        c->socket = s;
        // Once the socket is destroyed the QPointer in the connection turns null, which is how a
        // timer still pending learns to stop.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, this, [this, c]() {
            if (!c->socket)
                return;
            c->input += c->socket->readAll();
            process(c);
        });
    }
}

void SimServer::process(const std::shared_ptr<Connection> &c)
{
    while (!c->busy && c->socket) {
        const qsizetype lf = c->input.indexOf('\n');
        if (lf < 0) {
            // Bounds an unfinished line only; a line whose line feed is already buffered is
            // handled whatever its length.
            if (c->input.size() > kMaxLine)
                c->input.clear();
            return;
        }
        QByteArray line = c->input.left(lf);
        c->input.remove(0, lf + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        const Reply r = instrument_->handleLine(line);
        if (r.quit) {
            emit quitRequested();
            return;
        }
        if (!r.answer)
            continue;
        if (r.delayMs <= 0 && r.splitBytes <= 0) {
            c->socket->write(r.bytes);
            continue;
        }
        c->busy = true;
        QTimer::singleShot(std::max(0, r.delayMs), this, [this, c, r]() {
            // Without a split size the whole reply is one piece. With splitBytes 4, a 10-byte
            // reply goes out as 4, 4 and 2 bytes.
            sendPieces(c, r.bytes, r.splitBytes > 0 ? r.splitBytes : int(r.bytes.size()), r.splitGapMs);
        });
        return;
    }
}

void SimServer::sendPieces(const std::shared_ptr<Connection> &c, QByteArray rest, int size, int gapMs)
{
    if (!c->socket)
        return;
    c->socket->write(rest.left(size));
    c->socket->flush();
    rest.remove(0, size);
    if (rest.isEmpty()) {
        c->busy = false;
        process(c);
        return;
    }
    QTimer::singleShot(gapMs, this, [this, c, rest, size, gapMs]() { sendPieces(c, rest, size, gapMs); });
}

} // namespace vnsim
