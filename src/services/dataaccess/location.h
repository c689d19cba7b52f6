#pragma once
// Database locations: "server:path" goes to a Firebird server, a bare path
// opens the file with the embedded engine. A relative bare path is taken
// relative to the folder of the settings file.
#include <QString>

namespace vn::da {

struct Location {
    QString server;   // empty for the embedded engine
    QString path;     // absolute for the embedded engine
    // What the QIBASE driver is given as database name.
    QString connectString() const { return server.isEmpty() ? path : server + QLatin1Char(':') + path; }
};

// settingsFolder: where relative bare paths are anchored.
Location parseLocation(const QString &location, const QString &settingsFolder);
// The folder of the resolved "vantrel.ini".
QString settingsFolder();

} // namespace vn::da
