/*
 * Writes a plain-text report of library state, settings file and a trial database connection, and
 * turns it into an exit code. It stops at the first failed stage: an unusable service library
 * returns 1 before the database settings are even read.
 */
#include "SelfTest.h"
#include "Bindings.h"
#include "ShellServices.h"
#include "ShellSettings.h"
#include "vnGeneral.h"

#include "vn/ini.h"

namespace vn::shell {

int runSelfTest(QTextStream &out)
{
    bool essentialsLoaded = true;
    for (const LibraryStatus &s : shellLibraryStatus()) {
        out << s.fileName << ": " << (s.loaded ? "loaded" : "not loaded");
        if (!s.missingEntries.isEmpty())
            out << " (missing entries: " << s.missingEntries.join(QStringLiteral(", ")) << ")";
        out << "\n";
        // Only these three decide the result; the other units are just reported.
        const bool essential = s.fileName == QLatin1String("teGeneral.so")
            || s.fileName == QLatin1String("teDataAccess.so") || s.fileName == QLatin1String("teSecurity.so");
        // A library that loaded but lacks an entry counts as missing too.
        if (essential && (!s.loaded || !s.missingEntries.isEmpty()))
            essentialsLoaded = false;
    }
    out << "settings file: " << vn::resolveSettingsFile(globals().settingsFileName) << "\n";
    if (!essentialsLoaded) {
        out << "self-test FAILED: a service library is missing\n";
        return 1;
    }
    const DbSettings s = readDbSettings();
    if (!s.passwordProblem.isEmpty())
        out << "warning: " << s.passwordProblem << "\n";
    const QString location = databaseLocation(s.serverName, s.dbPath);
    out << "database: " << location << " as " << s.userName << "\n";
    // Flushed first, so the target is already visible while the connection attempt runs.
    out.flush();
    const int handle = svc::connectDB(location, s.userName, s.password, 0);
    // Handle 0 counts as connected; only negative values mean failure.
    if (handle < 0) {
        out << "self-test FAILED: cannot connect to the database\n";
        return 1;
    }
    out << "connected (handle " << handle << ")\n";
    svc::disconnectDB(handle);
    out << "self-test passed\n";
    return 0;
}

} // namespace vn::shell
