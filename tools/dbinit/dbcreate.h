#pragma once
// Creating a Vantrel database: an empty Firebird database (UTF8, dialect 3)
// at a file path (embedded engine) or "server:path", then the schema and the
// reference rows from the db/ folder.
#include <QSqlDatabase>
#include <QString>

namespace vn::dbinit {

struct Target {
    QString location;                       // path or server:path
    QString user = QStringLiteral("SYSDBA");
    QString password;                       // not needed for the embedded engine
};

// The folder that holds schema.sql and reference.sql: <program folder>/db.
QString defaultSqlDir();

// True when a database already exists at the location (a file for a bare
// path; for a server location, one that can be attached).
bool databaseExists(const Target &t);

// Creates the empty database; refuses when one exists. False with *error set.
bool createEmptyDatabase(const Target &t, QString *error);

// Runs every statement of an SQL file, in order, on an open connection;
// DML runs in one transaction. False with *error naming the statement.
bool runSqlFile(QSqlDatabase &db, const QString &path, QString *error);

// An open QIBASE connection to the location under the given name.
QSqlDatabase openDatabase(const Target &t, const QString &connectionName, QString *error);

struct DemoOptions;

// A complete database: createEmptyDatabase, schema.sql and reference.sql
// from sqlDir, the demo lab when `demo` is given, and the schema version as
// the very last step. A file is built under a temporary name in its folder
// and renamed into place only when complete, so an interrupted run never
// leaves a database at the location; on a server the missing version row
// marks an unfinished database (vn::schema::checkSchema).
bool createDatabase(const Target &t, const QString &sqlDir, QString *error, const DemoOptions *demo = nullptr);

// True for "server:path" (as opposed to a file path).
bool isServerLocation(const QString &location);

} // namespace vn::dbinit
