#pragma once
// Starts the instrument simulator (vantrel-instrument-sim, beside the test
// binary) on free loopback ports and reads its port map. The process is
// stopped when the object goes away; it also stops by itself after
// maxSeconds, so a crashed test leaves nothing running for long.
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace vntest {

class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Definitions: paths, or bare names of the shipped ones ("siggen" for
    // instrument-sim/siggen.json beside the program). Returns false (see
    // errorString) when the simulator is missing or does not come up.
    bool start(const QStringList &definitions, int maxSeconds = 300);
    void stop();
    bool running() const;

    // Port of a named instrument, -1 when unknown.
    int port(const QString &name) const;
    // "TCPIP::127.0.0.1::<port>::SOCKET" for a named instrument.
    QString resource(const QString &name) const;
    QString errorString() const { return error_; }

    // The simulator program and the folder of the shipped definitions.
    static QString program();
    static QString definitionsFolder();

private:
    std::unique_ptr<QProcess> process_;
    QMap<QString, int> ports_;
    QString error_;
};

// Writes a settings file whose INSTRUMENTS section maps addresses to the
// simulator's instruments (address -> instrument name), plus extra
// "SECTION/KEY=value" settings. Returns the file's path.
QString writeSimSettings(const QString &path, const SimProcess &sim, const QMap<int, QString> &addresses,
                         const QStringList &extra = {});

} // namespace vntest
