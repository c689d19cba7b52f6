/*
 * Creates a Firebird database and fills it from SQL scripts. createDatabase drives the work:
 * createEmptyDatabase issues CREATE DATABASE through the Firebird C API, then fillDatabase works
 * over a named Qt connection. A local file grows under a temporary name and is renamed at the end,
 * while a server database is built in place. Failures travel upwards as false with the reason in
 * *error, and a step runs only when the one before it succeeded.
 */
#include "dbcreate.h"

#include "demodata.h"
#include "lock_timeout.h"
#include "sqlscript.h"
#include "vn/ini.h"
#include "vn/loader.h"
#include "vn/schema.h"
#include "vn/shared_engine.h"
#include "vn/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ibase.h>
#include <unistd.h>

namespace vn::dbinit {

namespace {

// fb_interpret writes one message per call and moves p along the status vector until it returns 0.
// The loop works on its own pointer, so the caller's vector stays as it was. Several messages are
// joined with line breaks.
QString statusText(const ISC_STATUS *status)
{
    QString out;
    char buf[1024];
    const ISC_STATUS *p = status;
    while (fb_interpret(buf, sizeof buf, &p)) {
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        out += QString::fromLocal8Bit(buf);
    }
    return out;
}

// A relative file path is resolved against the current directory. A server location passes
// unchanged, because its path belongs to the server's file system.
QString absoluteLocation(const QString &loc)
{
    return isServerLocation(loc) ? loc : QFileInfo(loc).absoluteFilePath();
}

// Schema, reference rows, demo lab and, last, the schema version, on the
// empty database at t.
bool fillDatabase(const Target &t, const QString &sqlDir, const DemoOptions *demo, QString *error)
{
    const QString name = QStringLiteral("vndbinit_create");
    bool ok = false;
    {
        QSqlDatabase db = openDatabase(t, name, error);
        // The chain stops at the first failure, so *error keeps the message of the step that
        // failed. The order matters: reference and demo rows need the tables of schema.sql.
        ok = db.isOpen() && runSqlFile(db, QDir(sqlDir).filePath(QStringLiteral("schema.sql")), error)
             && runSqlFile(db, QDir(sqlDir).filePath(QStringLiteral("reference.sql")), error)
             && (!demo || fillDemo(db, *demo, error));
        // The version gets a transaction of its own after all other work has succeeded. If this
        // part fails without leaving a text, the connection's last error fills the gap.
        if (ok) {
            ok = db.transaction() && vn::schema::recordVersion(db, error);
            ok = ok && db.commit();
            if (!ok && error->isEmpty())
                *error = db.lastError().text();
        }
        db.close();
    }
    // Qt wants no QSqlDatabase copy alive when a connection is removed, so db lives in the inner
    // block and is gone by now.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Renames without ever replacing a file that appeared at `to` meanwhile.
bool renameNoReplace(const QString &from, const QString &to, QString *error)
{
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    // The kernel tests for the target and renames in a single step, so no other process can create
    // the file in between, as it could after a separate existence check. An existing target gives
    // EEXIST, which reaches the caller as text.
    if (renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    *error = QStringLiteral("Cannot move the new database to %1: %2").arg(to, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

} // namespace

// Decides by spelling alone, without touching disk or network. "lab:/data/x.fdb" has its colon at
// position 3 and is a server location; "/data/a:b.fdb" starts with a slash and is a file. A
// relative file name that contains a colon needs a leading "./" to count as a file.
bool isServerLocation(const QString &loc)
{
    const int colon = loc.indexOf(QLatin1Char(':'));
    return colon > 0 && !loc.startsWith(QLatin1Char('/')) && !loc.startsWith(QLatin1Char('.'));
}

QString defaultSqlDir()
{
    return QDir(vn::programFolder()).filePath(QStringLiteral("db"));
}

// For a file location anything at the path counts, even a folder. For a server the test is a real
// attachment, so a refused login or an unreachable host also gives false; the probe's error text
// is dropped.
bool databaseExists(const Target &t)
{
    if (!isServerLocation(t.location))
        return QFileInfo::exists(t.location);
    QString error;
    const QString name = QStringLiteral("vndbinit_probe");
    bool exists = false;
    {
        QSqlDatabase db = openDatabase(t, name, &error);
        exists = db.isOpen();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return exists;
}

namespace {
// Before the first attachment of the process: database files shared with
// the other programs (a failure leaves the engine in its own mode).
void shareDatabaseFiles()
{
    QString why;
    // Both createEmptyDatabase and openDatabase come through here, since either can make the first
    // attachment, so one run makes this call several times.
    if (!vn::useSharedEmbeddedEngine(&why))
        qWarning("%s", qPrintable(why));
}
} // namespace

bool createEmptyDatabase(const Target &t, QString *error)
{
    shareDatabaseFiles();
    if (t.location.trimmed().isEmpty()) {
        *error = QStringLiteral("No database location given.");
        return false;
    }
    if (databaseExists(t)) {
        *error = QStringLiteral("A database already exists at %1; it is left untouched.").arg(t.location);
        return false;
    }
    const QString loc = absoluteLocation(t.location);
    // Only a local path gets its folder created; mkpath also succeeds when the folder is already
    // there.
    if (!isServerLocation(loc)) {
        const QString dir = QFileInfo(loc).absolutePath();
        if (!QDir().mkpath(dir)) {
            *error = QStringLiteral("Cannot create the folder %1.").arg(dir);
            return false;
        }
    }
    // CREATE DATABASE takes no bound parameters, so location, user and password go into the text
    // as literals through vn::sqlQuote.
    QString sql = QStringLiteral("CREATE DATABASE ") + vn::sqlQuote(loc) + QStringLiteral(" USER ")
                  + vn::sqlQuote(t.user.isEmpty() ? QStringLiteral("SYSDBA") : t.user);
    if (!t.password.isEmpty())
        sql += QStringLiteral(" PASSWORD ") + vn::sqlQuote(t.password);
    sql += QStringLiteral(" PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8");
    const QByteArray stmt = sql.toUtf8();

    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // With both handles zero, the call creates the database and returns an attachment in db. The
    // length 0 tells it that the statement ends at its null byte. A nonzero result means failure,
    // explained by the status vector.
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, stmt.constData(), SQL_DIALECT_V6, nullptr)) {
        *error = statusText(status);
        return false;
    }
    // The creating attachment is not reused: callers connect again through openDatabase.
    isc_detach_database(status, &db);
    return true;
}

QSqlDatabase openDatabase(const Target &t, const QString &connectionName, QString *error)
{
    shareDatabaseFiles();
    // The same lock timeout as the programs: an upgrade never waits without
    // limit for a row that a running workstation holds.
    vn_set_lock_timeout(vn::lockTimeoutSetting(vn::resolveSettingsFile(QStringLiteral("vantrel.ini"))));
    // The connection stays registered under its name after this function returns, so the caller
    // must drop its handle and then call removeDatabase. When opening fails, the handle still
    // comes back, closed, and callers test isOpen().
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName);
    db.setDatabaseName(absoluteLocation(t.location));
    db.setUserName(t.user.isEmpty() ? QStringLiteral("SYSDBA") : t.user);
    db.setPassword(t.password);
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open())
        *error = db.lastError().databaseText().isEmpty() ? db.lastError().text() : db.lastError().databaseText();
    return db;
}

bool runSqlFile(QSqlDatabase &db, const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1.").arg(path);
        return false;
    }
    const QStringList statements = splitSqlScript(QString::fromUtf8(f.readAll()));
    // Definitions commit one by one (a table must exist before rows go in);
    // rows go in one transaction.
    bool inTransaction = false;
    for (const QString &s : statements) {
        // The first word decides: whatever does not begin with CREATE, ALTER or DROP is handled as
        // row data. For CREATE, INSERT, INSERT, CREATE the two inserts share one transaction,
        // which is committed just before the second CREATE.
        const bool ddl = s.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive)
                         || s.startsWith(QLatin1String("ALTER"), Qt::CaseInsensitive)
                         || s.startsWith(QLatin1String("DROP"), Qt::CaseInsensitive);
        if (ddl && inTransaction) {
            db.commit();
            inTransaction = false;
        }
        if (!ddl && !inTransaction)
            inTransaction = db.transaction();
        QSqlQuery q(db);
        if (!q.exec(s)) {
            *error = QStringLiteral("%1: %2\nin: %3").arg(QFileInfo(path).fileName(),
                                                          q.lastError().databaseText(), s.left(200));
            // The rollback undoes only the current batch of rows. Definitions and batches
            // committed earlier in the script stay in the database.
            if (inTransaction)
                db.rollback();
            return false;
        }
    }
    if (inTransaction && !db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

namespace {

// Removes the unfinished builds of `final` whose builder process is gone
// (killed, or the machine went down): ".<name>.<pid>-<tag>.building".
// A build whose process still runs is left alone.
void removeAbandonedBuilds(const QFileInfo &final)
{
    const QString prefix = QStringLiteral(".%1.").arg(final.fileName());
    // The names begin with a dot, and entryList leaves such files out unless QDir::Hidden is
    // given.
    const QStringList found = final.absoluteDir().entryList({prefix + QStringLiteral("*.building")},
                                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : found) {
        // For a target lab.fdb, ".lab.fdb.4711-1a2b3c4d.building" leaves the tag "4711-1a2b3c4d",
        // and the part before the dash gives process 4711.
        const QString tag = name.mid(prefix.size()).chopped(int(QStringLiteral(".building").size()));
        bool ok = false;
        const qint64 pid = tag.section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || !tag.contains(QLatin1Char('-')))
            continue;   // not one of ours, or of the older naming: left alone
        // Signal 0 delivers nothing and only tests whether the process exists. ESRCH alone proves
        // it gone; EPERM means it runs under another user. The pid check above matters here,
        // because kill treats zero and negative numbers as process groups.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        QFile::remove(final.absoluteDir().filePath(name));
    }
}

} // namespace

bool createDatabase(const Target &t, const QString &sqlDir, QString *error, const DemoOptions *demo)
{
    // Both scripts are looked for before anything is created, so a wrong folder leaves no trace at
    // the location.
    for (const char *f : {"schema.sql", "reference.sql"})
        if (!QFileInfo::exists(QDir(sqlDir).filePath(QString::fromLatin1(f)))) {
            *error = QStringLiteral("%1 not found in %2.").arg(QString::fromLatin1(f), sqlDir);
            return false;
        }
    if (isServerLocation(t.location)) {
        if (!createEmptyDatabase(t, error))
            return false;
        if (fillDatabase(t, sqlDir, demo, error))
            return true;
        *error += QStringLiteral("\nThe database at %1 stays incomplete, and the programs refuse it: remove it "
                                 "and run vantrel-dbinit again.")
                      .arg(t.location);
        return false;
    }
    if (t.location.trimmed().isEmpty()) {
        *error = QStringLiteral("No database location given.");
        return false;
    }
    // An early refusal that saves a whole build. A file that appears during the build is caught
    // later by renameNoReplace.
    if (databaseExists(t)) {
        *error = QStringLiteral("A database already exists at %1; it is left untouched.").arg(t.location);
        return false;
    }
    // Built beside its final place (same file system, so the rename is
    // atomic) under a name no program looks for. The name carries the
    // builder's process id, so that what a killed build left behind is
    // recognised and removed by the next one.
    const QFileInfo final(absoluteLocation(t.location));
    removeAbandonedBuilds(final);
    Target work = t;
    work.location = final.absoluteDir().filePath(QStringLiteral(".%1.%2-%3.building")
                                                     .arg(final.fileName())
                                                     .arg(::getpid())
                                                     .arg(QUuid::createUuid().toString(QUuid::Id128).left(8)));
    if (!createEmptyDatabase(work, error))
        return false;
    // fillDatabase has closed and removed its connection by the time it returns, so the file is
    // renamed with no attachment of this process open.
    if (fillDatabase(work, sqlDir, demo, error) && renameNoReplace(work.location, final.filePath(), error))
        return true;
    // Reached after a failed fill as well as a refused rename; in both cases the temporary file
    // goes and *error keeps the reason.
    QFile::remove(work.location);
    return false;
}

} // namespace vn::dbinit
