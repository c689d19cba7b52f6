#include "AppInit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vn::shell {

QString markerName(const QString &programPath)
{
    QString name = programPath;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return (QStringLiteral("APPLICATION-") + name).toUpper();
}

namespace {
QString lockFolder()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isWritable())
        dir = QDir::tempPath();
    return dir;
}

// The marker as a file name; names too long for the file system are
// shortened to a digest of the full marker name.
QString lockFileName(const QString &marker)
{
    if (marker.toUtf8().size() <= 200)
        return marker + QStringLiteral(".lock");
    const QByteArray digest = QCryptographicHash::hash(marker.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("APPLICATION-") + QString::fromLatin1(digest) + QStringLiteral(".lock");
}
} // namespace

InstanceMarker::InstanceMarker(const QString &programPath)
{
    path_ = QDir(lockFolder()).filePath(lockFileName(markerName(programPath)));
    const QByteArray native = QFile::encodeName(path_);
    // The holder removes the file when it ends; a lock taken on a file that
    // was removed meanwhile guards nothing, so the lock only counts when the
    // name still refers to the file that was locked.
    for (int attempt = 0; attempt < 5; ++attempt) {
        fd_ = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            problem_ = QStringLiteral("%1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK)
                problem_ = QStringLiteral("%1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd_);
            fd_ = -1;
            return;
        }
        struct stat held {}, named {};
        if (::fstat(fd_, &held) == 0 && ::stat(native.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino)
            return;
        ::close(fd_);
        fd_ = -1;
    }
    problem_ = QStringLiteral("%1: the lock file keeps being replaced").arg(path_);
}

InstanceMarker::~InstanceMarker()
{
    if (fd_ >= 0) {
        // Removed while still locked, so no other start can lock the old file.
        ::unlink(QFile::encodeName(path_).constData());
        ::close(fd_);  // closing the descriptor releases the lock
    }
}

} // namespace vn::shell
