#include "location.h"

#include "vn/ini.h"

#include <QDir>
#include <QFileInfo>

namespace vn::da {

Location parseLocation(const QString &location, const QString &folder)
{
    Location loc;
    const QString t = location.trimmed();
    const int colon = t.indexOf(QLatin1Char(':'));
    // A path that starts with '/' or '.' is a file; otherwise a colon after a
    // non-empty server part marks the server form ("host:/db/x.fdb", or
    // "host/3051:/db/x.fdb" with a port).
    const bool file = t.startsWith(QLatin1Char('/')) || t.startsWith(QLatin1Char('.'));
    if (!file && colon > 0) {
        loc.server = t.left(colon);
        loc.path = t.mid(colon + 1);
        return loc;
    }
    loc.path = QFileInfo(t).isAbsolute() ? t : QDir(folder).absoluteFilePath(t);
    loc.path = QDir::cleanPath(loc.path);
    return loc;
}

QString settingsFolder()
{
    return QFileInfo(vn::resolveSettingsFile(QStringLiteral("vantrel.ini"))).absolutePath();
}

} // namespace vn::da
