#pragma once
// Serves one simulated instrument on a loopback TCP port. Each connection
// reads line-feed terminated program messages and answers them in order;
// a delayed or piecewise answer holds back the messages after it.
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include "sim_instrument.h"

namespace vnsim {

class SimServer : public QObject {
    Q_OBJECT
public:
    explicit SimServer(std::unique_ptr<SimInstrument> instrument, QObject *parent = nullptr);
    // Listens on 127.0.0.1 at the definition's port (0: any free port).
    bool listen(bool anyPort, QString *error);
    quint16 port() const { return server_.serverPort(); }
    const SimInstrument &instrument() const { return *instrument_; }

signals:
    void quitRequested();

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray input;
        bool busy = false;
    };
    void accept();
    void process(const std::shared_ptr<Connection> &c);
    void sendPieces(const std::shared_ptr<Connection> &c, QByteArray rest, int size, int gapMs);

    std::unique_ptr<SimInstrument> instrument_;
    QTcpServer server_;
};

} // namespace vnsim
