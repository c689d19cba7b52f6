/*
 * Compares device and inode numbers, so two paths that reach one file through links count as the
 * same.
 */
#include "vn/same_file.h"

#include <QFile>

#include <sys/stat.h>

namespace vn {

bool sameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa {}, sb {};
    // A path that cannot be examined gives false, even if both texts are equal.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace vn
