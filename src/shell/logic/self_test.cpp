/*
 * Checks the libraries, the instrument settings and the database in turn, printing each finding as
 * it goes. Problems are also gathered in one list, so a failed stage does not hide those after it;
 * only the database stage is skipped when its library is unavailable. The exit code depends solely
 * on whether that list is empty.
 */
#include "self_test.h"
#include "bindings.h"
#include "service_calls.h"
#include "database_settings.h"
#include "vnGeneral.h"

#include "instruments/bus_factory.h"
#include "vn/ini.h"
#include "vn/schema.h"

namespace vn::shell {

int runSelfTest(QTextStream &out)
{
    QStringList failures;
    for (const LibraryStatus &s : shellLibraryStatus()) {
        out << s.fileName << ": " << (s.loaded ? QStringLiteral("loaded") : QStringLiteral("not loaded (%1)").arg(s.loadError));
        // Missing entries appear in the report but add nothing to the failure list.
        if (!s.missingEntries.isEmpty())
            out << " (missing entries: " << s.missingEntries.join(QStringLiteral(", ")) << ")";
        out << "\n";
        if (!s.loaded)
            failures << s.fileName + QStringLiteral(" not loaded: ") + s.loadError;
    }

    // The instrument check below reads this same resolved path, so the printed name is the file
    // that was examined.
    const QString settingsFile = vn::resolveSettingsFile(globals().settingsFileName);
    out << "settings file: " << settingsFile << "\n";
    vn::IniFile ini(settingsFile);
    ini.load();
    const QStringList busProblems = vn::instruments::busSettingsProblems(ini);
    out << "instrument settings: " << (busProblems.isEmpty() ? QStringLiteral("read cleanly") : QStringLiteral("not readable")) << "\n";
    for (const QString &p : busProblems) {
        out << "  " << p << "\n";
        failures << QStringLiteral("settings file ") + p;
    }

    if (svc::haveDataAccess()) {
        const DbSettings s = readDbSettings();
        // A password problem is only a warning; the connection is still tried and decides the
        // outcome.
        if (!s.passwordProblem.isEmpty())
            out << "warning: " << s.passwordProblem << "\n";
        const QString location = databaseLocation(s.serverName, s.dbPath);
        out << "database: " << location << " as " << s.userName << "\n";
        out.flush();
        const int handle = svc::connectDB(location, s.userName, s.password, 0);
        // Handle 0 is a valid connection; only a negative one is a failure, and then there is
        // nothing to check or disconnect.
        if (handle < 0) {
            failures << QStringLiteral("cannot connect to the database");
        } else {
            out << "connected (handle " << handle << ")\n";
            const vn::schema::Check check = svc::checkSchema(handle, location);
            out << "schema: " << (check.ok() ? QStringLiteral("version %1").arg(check.version) : check.message) << "\n";
            if (!check.ok())
                failures << QStringLiteral("the database schema is not usable");
            // Reached whether or not the schema passed, so an opened connection is closed in both
            // cases.
            svc::disconnectDB(handle);
        }
    } else {
        failures << QStringLiteral("no database access without teDataAccess.so");
    }

    if (failures.isEmpty()) {
        out << "self-test passed\n";
        return 0;
    }
    out << "self-test FAILED:\n";
    for (const QString &f : failures)
        out << "  " << f << "\n";
    return 1;
}

} // namespace vn::shell
