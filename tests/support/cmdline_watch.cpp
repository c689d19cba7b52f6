/*
 * Polls /proc about every millisecond on a background thread and collects what it finds in two
 * lists that a mutex guards. Scanning starts in the constructor and ends with stop(). A process
 * that starts and ends between two scans is missed, so seen() tells whether the programs were
 * caught at all.
 */
#include "cmdline_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <chrono>

namespace vntest {

CmdlineWatch::CmdlineWatch(QStringList secrets, QStringList programs)
    : secrets_(std::move(secrets)), programs_(std::move(programs))
{
    thread_ = std::thread([this] {
        while (!stop_) {
            scanOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

CmdlineWatch::~CmdlineWatch() { stop(); }

void CmdlineWatch::stop()
{
    stop_ = true;
    // A test may call this and the destructor calls it again; joinable() makes the second call do
    // nothing.
    if (thread_.joinable())
        thread_.join();
}

void CmdlineWatch::scanOnce()
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (!pid.front().isDigit())
            continue;
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;   // ended meanwhile
        const QList<QByteArray> args = f.readAll().split('\0');
        if (args.isEmpty())
            continue;
        const QString program = QFileInfo(QString::fromLocal8Bit(args.first())).fileName();
        QString line = QString::fromLocal8Bit(args.join(' ')).trimmed();
        bool leaked = false;
        for (const QString &s : secrets_)
            if (line.contains(s)) {
                leaked = true;
                // Masked before the duplicate check, so the secret is not stored and equal lines
                // are kept once.
                line.replace(s, QStringLiteral("<secret>"));
            }
        QMutexLocker lock(&mutex_);
        if (programs_.contains(program) && !seen_.contains(program))
            seen_ << program;
        if (leaked && !leaks_.contains(line))
            leaks_ << line;
    }
}

QStringList CmdlineWatch::seen() const
{
    QMutexLocker lock(&mutex_);
    return seen_;
}

QStringList CmdlineWatch::leaks() const
{
    QMutexLocker lock(&mutex_);
    return leaks_;
}

} // namespace vntest
