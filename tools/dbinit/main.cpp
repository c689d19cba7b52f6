// vantrel-dbinit: creates a Vantrel database at a file path (embedded
// engine) or server:path, from the schema and reference rows in db/.
// With --demo it adds the demo lab. It never overwrites a database.
// With --upgrade it brings an existing database up to db/schema.sql.
#include "dbcreate.h"
#include "demodata.h"
#include "upgrade.h"

#include "vn/loader.h"
#include "vn/messages.h"
#include "vn/schema.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <cstdio>

namespace {

void err(const QString &text) { std::fprintf(stderr, "vantrel-dbinit: %s\n", qPrintable(text)); }


} // namespace

int main(int argc, char **argv)
{
    // Pictures are drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantrel-dbinit"));
    // Messages of the libraries go to standard error.
    vn::RecordingPresenter recorder;
    recorder.onMessage = [](const vn::RecordingPresenter::Entry &e) { err(e.text); };
    vn::ScopedPresenter scoped(&recorder);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Creates a Vantrel database at LOCATION: a file path "
                                               "(embedded engine) or server:path.\n"
                                               "The demo passwords are enciphered by teSecurity.so with the key of "
                                               "the settings file (VANTREL_INI), so run it with the settings file "
                                               "the program will use."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("LOCATION"), QStringLiteral("database file path or server:path"));
    p.addOption({QStringLiteral("user"), QStringLiteral("Firebird user (default: ISC_USER, else SYSDBA)."), QStringLiteral("U")});
    p.addOption({QStringLiteral("password"),
                 QStringLiteral("Firebird password; prefer the environment variable ISC_PASSWORD, which other "
                                "users cannot see in the process list (not needed for a file)."),
                 QStringLiteral("P")});
    p.addOption({QStringLiteral("demo"), QStringLiteral("Add the demo laboratory.")});
    p.addOption({QStringLiteral("upgrade"), QStringLiteral("Bring the existing database at LOCATION up to the current "
                                                           "schema, adding only what it lacks.")});
    p.addOption({QStringLiteral("admin-password"), QStringLiteral("Password of the demo account 'admin' (default: generated)."), QStringLiteral("X")});
    p.addOption({QStringLiteral("operator-password"), QStringLiteral("Password of the demo account 'operator' (default: generated)."), QStringLiteral("Y")});
    p.addOption({QStringLiteral("scripts-dir"), QStringLiteral("Folder of the demo step scripts (default: <program folder>/scripts)."), QStringLiteral("DIR")});
    p.addOption({QStringLiteral("sql-dir"), QStringLiteral("Folder of schema.sql and reference.sql (default: <program folder>/db)."), QStringLiteral("DIR")});
    p.process(app);
    if (p.positionalArguments().size() != 1) {
        err(QStringLiteral("give exactly one LOCATION (see --help)."));
        return 2;
    }

    vn::dbinit::Target t;
    t.location = p.positionalArguments().first();
    // The server login comes from ISC_USER and ISC_PASSWORD, as for
    // vantrel-run; the options override them.
    t.user = p.isSet(QStringLiteral("user")) ? p.value(QStringLiteral("user"))
                                             : qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    t.password = p.isSet(QStringLiteral("password")) ? p.value(QStringLiteral("password"))
                                                     : qEnvironmentVariable("ISC_PASSWORD");
    const QString sqlDir = p.isSet(QStringLiteral("sql-dir")) ? p.value(QStringLiteral("sql-dir")) : vn::dbinit::defaultSqlDir();

    if (p.isSet(QStringLiteral("upgrade"))) {
        if (p.isSet(QStringLiteral("demo"))) {
            err(QStringLiteral("--upgrade and --demo do not go together."));
            return 2;
        }
        vn::dbinit::UpgradeResult result;
        QString error;
        if (!vn::dbinit::upgradeDatabase(t, sqlDir, &result, &error)) {
            err(error);
            err(QStringLiteral("the database was not changed by the step that failed; run --upgrade again once "
                               "the cause is fixed."));
            return 1;
        }
        for (const QString &a : result.added)
            std::printf("added %s\n", qPrintable(a));
        std::printf("The database %s is at schema version %d.\n", qPrintable(t.location), vn::schema::kVersion);
        return 0;
    }

    vn::dbinit::DemoOptions demo;
    if (p.isSet(QStringLiteral("demo"))) {
        demo.scriptsDir = QFileInfo(p.isSet(QStringLiteral("scripts-dir"))
                                        ? p.value(QStringLiteral("scripts-dir"))
                                        : QDir(vn::programFolder()).filePath(QStringLiteral("scripts")))
                              .absoluteFilePath();
        for (const QString &opt : {QStringLiteral("admin-password"), QStringLiteral("operator-password")}) {
            const QString v = p.value(opt);
            bool alnum = !v.isEmpty() || !p.isSet(opt);
            for (QChar c : v)
                alnum = alnum && c.isLetterOrNumber();
            if (!alnum) {
                err(QStringLiteral("--%1 must hold only letters and digits.").arg(opt));
                return 2;
            }
        }
        demo.encrypt = vn::dbinit::systemCipher();
    }

    const bool withDemo = p.isSet(QStringLiteral("demo"));
    const bool generatedAdmin = !p.isSet(QStringLiteral("admin-password"));
    const bool generatedOperator = !p.isSet(QStringLiteral("operator-password"));
    if (withDemo) {
        demo.adminPassword = generatedAdmin ? vn::dbinit::generatePassword() : p.value(QStringLiteral("admin-password"));
        demo.operatorPassword =
            generatedOperator ? vn::dbinit::generatePassword() : p.value(QStringLiteral("operator-password"));
    }
    QString error;
    if (!vn::dbinit::createDatabase(t, sqlDir, &error, withDemo ? &demo : nullptr)) {
        err(error);
        if (!vn::dbinit::isServerLocation(t.location))
            err(QStringLiteral("no database was created."));
        return 1;
    }
    std::printf("Created the database %s\n", qPrintable(t.location));
    if (!withDemo)
        return 0;
    std::printf("Added the demo laboratory (step scripts in %s).\n", qPrintable(demo.scriptsDir));
    if (demo.encrypt) {
        // Generated passwords are shown this once; given ones are not echoed.
        auto shown = [](const QString &pw, bool generated) {
            return generated ? pw + QStringLiteral("  (generated, shown only now)") : QStringLiteral("as given");
        };
        std::printf("Demo accounts:\n  admin     password: %s\n  operator  password: %s\n",
                    qPrintable(shown(demo.adminPassword, generatedAdmin)),
                    qPrintable(shown(demo.operatorPassword, generatedOperator)));
    } else {
        std::printf("Demo accounts 'admin' and 'operator' were created DISABLED without passwords: the password "
                    "cipher (teSecurity.so) was not found beside this program. Run vantrel-dbinit again on a new "
                    "location once it is built.\n");
    }
    return 0;
}
