#pragma once
// Watches the command line of every process (/proc/*/cmdline) from a thread
// of its own while a test runs programs: which of the named programs it saw
// (so that a clean result means something), and every command line that
// carried one of the secrets, which any local user could have read there.
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <thread>

namespace vntest {

class CmdlineWatch {
public:
    CmdlineWatch(QStringList secrets, QStringList programs);
    ~CmdlineWatch();
    void stop();
    // The programs (file name of the first argument) seen at least once.
    QStringList seen() const;
    // Command lines that held a secret, the secret itself masked.
    QStringList leaks() const;

private:
    void scanOnce();
    const QStringList secrets_, programs_;
    mutable QMutex mutex_;
    QStringList seen_, leaks_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace vntest
