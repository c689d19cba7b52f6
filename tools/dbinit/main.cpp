// vantrel-dbinit: creates a Vantrel database at a file path (embedded
// engine) or server:path, from the schema and reference rows in db/.
// With --demo it adds the demo lab. It never overwrites a database.
// With --upgrade it brings an existing database up to db/schema.sql.
#include "dbcreate.h"
#include "demodata.h"
#include "upgrade.h"

#include "vn/ini.h"
#include "vn/loader.h"
#include "vn/messages.h"
#include "vn/schema.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <cstdio>
#include <utility>

namespace {

// Writes one line to standard error, which keeps standard output for results. The text is passed
// as an argument and not as the format, so a percent sign in a path or message does no harm.
void err(const QString &text) { std::fprintf(stderr, "vantrel-dbinit: %s\n", qPrintable(text)); }

// Options that would carry a secret, refused, and where the secret goes.
constexpr std::pair<const char *, const char *> kSecretOptions[] = {
    {"password", "ISC_PASSWORD"},
    {"admin-password", "VANTREL_ADMIN_PASSWORD"},
    {"operator-password", "VANTREL_OPERATOR_PASSWORD"},
};

// Why the settings file the program will read (VANTREL_INI, else the
// default) cannot be used; empty when it can, or can be created.
QString settingsFileProblem()
{
    // Resolved by the same library that reads the settings, so the check looks at the file that
    // will be used.
    const QString path = vn::resolveSettingsFile(QStringLiteral("vantrel.ini"));
    const QFileInfo info(path);
    if (info.exists()) {
        // An existing file must both load and be writable. The reason comes from the reader if it
        // has one; a file that loads but is read-only falls back to the general text.
        vn::IniFile ini(path);
        if (!ini.load() || !info.isWritable())
            return QStringLiteral("the settings file %1 cannot be used: %2")
                .arg(path, ini.problem().isEmpty() ? QStringLiteral("it cannot be read and written") : ini.problem());
        return {};
    }
    // A missing file is no problem as long as its folder exists and can be written to. Nothing is
    // created here.
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        return QStringLiteral("the settings file %1 does not exist and cannot be created in %2.")
            .arg(path, folder.absoluteFilePath());
    return {};
}

} // namespace

// Checks the arguments, then either upgrades an existing database or creates a new one, with the
// demo data if asked. Exit code 2 means wrong use, found before any database is touched; 1 means
// that the settings check or the database work failed; 0 means success. The order matters:
// whatever can be refused is refused before createDatabase, so a refusal leaves nothing behind.
int main(int argc, char **argv)
{
    // Pictures are drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform in this constructor, so the variable must be set before it. The object
    // is needed even without windows, because the pictures draw text with fonts.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantrel-dbinit"));
    // Messages of the libraries go to standard error.
    vn::RecordingPresenter recorder;
    // The recorder is declared before the scoped presenter that points to it, so it is destroyed
    // after it.
    recorder.onMessage = [](const vn::RecordingPresenter::Entry &e) { err(e.text); };
    vn::ScopedPresenter scoped(&recorder);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Creates a Vantrel database at LOCATION: a file path "
                                               "(embedded engine) or server:path.\n"
                                               "Firebird login: ISC_USER (default SYSDBA) and ISC_PASSWORD.\n"
                                               "Demo accounts: VANTREL_ADMIN_PASSWORD and VANTREL_OPERATOR_PASSWORD "
                                               "(default: generated and shown once), stored as salted hashes by "
                                               "teSecurity.so. The settings file (VANTREL_INI) must be usable."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("LOCATION"), QStringLiteral("database file path or server:path"));
    p.addOption({QStringLiteral("user"), QStringLiteral("Firebird user (default: ISC_USER, else SYSDBA)."), QStringLiteral("U")});
    // Secrets never come as arguments, which every local user can read in
    // /proc/*/cmdline: the Firebird password comes from ISC_PASSWORD, the
    // demo passwords from VANTREL_ADMIN_PASSWORD and VANTREL_OPERATOR_PASSWORD.
    for (const auto &[option, variable] : kSecretOptions)
        p.addOption({QString::fromLatin1(option),
                     QStringLiteral("Refused: give it in the environment variable %1.").arg(QLatin1String(variable)),
                     QStringLiteral("SECRET")});
    p.addOption({QStringLiteral("demo"), QStringLiteral("Add the demo laboratory.")});
    p.addOption({QStringLiteral("upgrade"), QStringLiteral("Bring the existing database at LOCATION up to the current "
                                                           "schema, adding only what it lacks.")});
    p.addOption({QStringLiteral("scripts-dir"), QStringLiteral("Folder of the demo step scripts (default: <program folder>/scripts)."), QStringLiteral("DIR")});
    p.addOption({QStringLiteral("sql-dir"), QStringLiteral("Folder of schema.sql and reference.sql (default: <program folder>/db)."), QStringLiteral("DIR")});
    // Ends the program by itself on --help or an unknown option, so the code below sees only known
    // options.
    p.process(app);
    // The secret options are registered above only so that this loop can name the right variable;
    // otherwise the parser would report them as unknown. The value given is not repeated in the
    // message.
    for (const auto &[option, variable] : kSecretOptions) {
        if (p.isSet(QString::fromLatin1(option))) {
            err(QStringLiteral("--%1 is refused: a password on the command line is readable by every local user. "
                               "Give it in the environment variable %2.")
                    .arg(QLatin1String(option), QLatin1String(variable)));
            return 2;
        }
    }
    if (p.positionalArguments().size() != 1) {
        err(QStringLiteral("give exactly one LOCATION (see --help)."));
        return 2;
    }

    vn::dbinit::Target t;
    t.location = p.positionalArguments().first();
    // The server login comes from ISC_USER and ISC_PASSWORD, as for
    // vantrel-run; --user overrides the user.
    t.user = p.isSet(QStringLiteral("user")) ? p.value(QStringLiteral("user"))
                                             : qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    // An unset variable gives an empty password, which is passed on without a message here.
    t.password = qEnvironmentVariable("ISC_PASSWORD");
    const QString sqlDir = p.isSet(QStringLiteral("sql-dir")) ? p.value(QStringLiteral("sql-dir")) : vn::dbinit::defaultSqlDir();

    // The upgrade is complete in this branch and returns from it, so nothing of the demo or the
    // creation below runs.
    if (p.isSet(QStringLiteral("upgrade"))) {
        if (p.isSet(QStringLiteral("demo"))) {
            err(QStringLiteral("--upgrade and --demo do not go together."));
            return 2;
        }
        vn::dbinit::UpgradeResult result;
        QString error;
        // A failure can follow steps that already succeeded, which is why the message speaks only
        // of the step that failed.
        if (!vn::dbinit::upgradeDatabase(t, sqlDir, &result, &error)) {
            err(error);
            err(QStringLiteral("the database was not changed by the step that failed; run --upgrade again once "
                               "the cause is fixed."));
            return 1;
        }
        // Additions go to standard output and what was left out to standard error; items left out
        // do not change the exit code of 0.
        for (const QString &a : result.added)
            std::printf("added %s\n", qPrintable(a));
        for (const QString &l : result.leftOut)
            err(l);
        std::printf("The database %s is at schema version %d.\n", qPrintable(t.location), vn::schema::kVersion);
        return 0;
    }

    vn::dbinit::DemoOptions demo;
    if (p.isSet(QStringLiteral("demo"))) {
        // Made absolute because the path is stored in the step rows and must hold from any working
        // directory. For example, --scripts-dir demo given in /srv/lab becomes /srv/lab/demo.
        demo.scriptsDir = QFileInfo(p.isSet(QStringLiteral("scripts-dir"))
                                        ? p.value(QStringLiteral("scripts-dir"))
                                        : QDir(vn::programFolder()).filePath(QStringLiteral("scripts")))
                              .absoluteFilePath();
        // An empty or unset variable passes, since the loop over its characters does not run; a
        // password is generated for it further down. A value such as abc-1 is refused because of
        // the hyphen.
        for (const char *var : {"VANTREL_ADMIN_PASSWORD", "VANTREL_OPERATOR_PASSWORD"}) {
            const QString v = qEnvironmentVariable(var);
            bool alnum = true;
            for (QChar c : v)
                alnum = alnum && c.isLetterOrNumber();
            if (!alnum) {
                err(QStringLiteral("%1 must hold only letters and digits.").arg(QLatin1String(var)));
                return 2;
            }
        }
        // The program reads this settings file; one it cannot use would
        // leave a demo nobody can start.
        const QString settingsProblem = settingsFileProblem();
        if (!settingsProblem.isEmpty()) {
            err(settingsProblem);
            err(QStringLiteral("no database was created."));
            return 1;
        }
        // An empty result is not an error: the demo is still created, with both accounts disabled.
        demo.hash = vn::dbinit::systemPasswordHash();
    }

    const bool withDemo = p.isSet(QStringLiteral("demo"));
    // True both for an unset variable and for one set to nothing, so an empty password is never
    // taken as given. The flag is kept because the report at the end must tell generated passwords
    // from given ones.
    const bool generatedAdmin = qEnvironmentVariableIsEmpty("VANTREL_ADMIN_PASSWORD");
    const bool generatedOperator = qEnvironmentVariableIsEmpty("VANTREL_OPERATOR_PASSWORD");
    if (withDemo) {
        demo.adminPassword =
            generatedAdmin ? vn::dbinit::generatePassword() : qEnvironmentVariable("VANTREL_ADMIN_PASSWORD");
        demo.operatorPassword =
            generatedOperator ? vn::dbinit::generatePassword() : qEnvironmentVariable("VANTREL_OPERATOR_PASSWORD");
    }
    QString error;
    // A null options pointer asks for a database without the demo. The demo options stay owned by
    // main and are read again for the report.
    if (!vn::dbinit::createDatabase(t, sqlDir, &error, withDemo ? &demo : nullptr)) {
        err(error);
        // Only for a file path does the program say that nothing was created; for a server
        // location it prints just the error.
        if (!vn::dbinit::isServerLocation(t.location))
            err(QStringLiteral("no database was created."));
        return 1;
    }
    std::printf("Created the database %s\n", qPrintable(t.location));
    if (!withDemo)
        return 0;
    std::printf("Added the demo laboratory (step scripts in %s).\n", qPrintable(demo.scriptsDir));
    if (demo.hash) {
        // Generated passwords are shown this once; given ones are not echoed.
        auto shown = [](const QString &pw, bool generated) {
            // A given password is reported as "as given", so it does not end up in a terminal log.
            return generated ? pw + QStringLiteral("  (generated, shown only now)") : QStringLiteral("as given");
        };
        // The strings returned by shown() live until the end of this call, so the pointers taken
        // from them stay valid while it prints.
        std::printf("Demo accounts:\n  admin     password: %s\n  operator  password: %s\n",
                    qPrintable(shown(demo.adminPassword, generatedAdmin)),
                    qPrintable(shown(demo.operatorPassword, generatedOperator)));
    } else {
        std::printf("Demo accounts 'admin' and 'operator' were created DISABLED without passwords: the password "
                    "hashing (teSecurity.so) was not found beside this program. Run vantrel-dbinit again on a new "
                    "location once it is built.\n");
    }
    // Disabled accounts still count as success, since the database itself is complete.
    return 0;
}
