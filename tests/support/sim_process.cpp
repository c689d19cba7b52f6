/*
 * Runs the simulator as a child process and turns its standard output into a name-to-port map.
 * start() reads lines until "ready"; port() and resource() then answer from the map, and
 * writeSimSettings() writes those resources into a settings file, so it needs a start() that
 * returned true.
 */
#include "sim_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include "vn/ini.h"

namespace vntest {

QString SimProcess::program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vantrel-instrument-sim");
}

QString SimProcess::definitionsFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/instrument-sim");
}

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start(const QStringList &definitions, int maxSeconds)
{
    // A second start() replaces the running process, and the old ports and error go with it.
    stop();
    ports_.clear();
    error_.clear();
    if (!QFileInfo(program()).isExecutable()) {
        error_ = QStringLiteral("simulator not found: ") + program();
        return false;
    }
    QStringList args{QStringLiteral("--any-port"), QStringLiteral("--max-seconds"), QString::number(maxSeconds)};
    // A name without a slash is a shipped definition: "siggen" becomes
    // <definitionsFolder>/siggen.json, while "./my.json" is passed on as it is.
    for (const QString &d : definitions)
        args << (d.contains(QLatin1Char('/')) ? d : definitionsFolder() + QLatin1Char('/') + d + QStringLiteral(".json"));
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->start(program(), args);
    if (!process_->waitForStarted(5000)) {
        error_ = QStringLiteral("simulator did not start: ") + process_->errorString();
        return false;
    }
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // Buffered lines are used up before the state is tested, so output of a process that has
        // just ended still counts.
        while (process_->canReadLine()) {
            const QString line = QString::fromUtf8(process_->readLine()).trimmed();
            if (line == QLatin1String("ready"))
                return true;
            const QStringList parts = line.split(QLatin1Char(' '));
            // "siggen 50123" maps siggen to 50123; a line that is not two words is ignored.
            if (parts.size() == 2)
                ports_[parts[0]] = parts[1].toInt();
        }
        if (process_->state() == QProcess::NotRunning)
            break;
        process_->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    // Standard error is read before stop(), which destroys the process object.
    error_ = QStringLiteral("simulator did not report ready: ")
             + QString::fromUtf8(process_->readAllStandardError()).trimmed();
    stop();
    return false;
}

void SimProcess::stop()
{
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        // Asks politely first and kills after 3 seconds. The port map is left alone until the next
        // start().
        process_->terminate();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    process_.reset();
}

bool SimProcess::running() const
{
    return process_ && process_->state() == QProcess::Running;
}

int SimProcess::port(const QString &name) const
{
    return ports_.value(name, -1);
}

QString SimProcess::resource(const QString &name) const
{
    return QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(port(name));
}

QString writeSimSettings(const QString &path, const SimProcess &sim, const QMap<int, QString> &addresses,
                         const QStringList &extra)
{
    vn::IniFile ini(path);
    for (auto it = addresses.begin(); it != addresses.end(); ++it)
        ini.setValue(QStringLiteral("INSTRUMENTS"), QString::number(it.key()), sim.resource(it.value()));
    for (const QString &e : extra) {
        const int slash = e.indexOf(QLatin1Char('/'));
        const int eq = e.indexOf(QLatin1Char('='));
        // Splits at the first slash and the first equals sign: "GENERAL/Path=/tmp/a=b" has them at
        // 7 and 12, giving section GENERAL, key Path and value "/tmp/a=b". An entry without both,
        // in that order, is skipped.
        if (slash > 0 && eq > slash)
            ini.setValue(e.left(slash), e.mid(slash + 1, eq - slash - 1), e.mid(eq + 1));
    }
    ini.save();
    return path;
}

} // namespace vntest
