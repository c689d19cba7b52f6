#pragma once
// The schema version of a Vantrel database and the check every program
// makes when it connects. vantrel-dbinit records the version, in the table
// SCHEMA_VERSION, as the very last step of creating or upgrading a database,
// so a database without that row was never finished.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include "vn/export.h"

namespace vn::schema {

// The version this program's db/schema.sql describes. Raise it whenever
// schema.sql gains something that the programs rely on.
constexpr int kVersion = 2;
inline const QString kVersionTable = QStringLiteral("SCHEMA_VERSION");

// The tables of the laboratory's data model, which a database made by an
// earlier system already has (without our counter, settings and version
// tables or our indexes).
VN_EXPORT const QStringList &baseTables();

enum class State {
    Current,      // finished, this program's version
    Incomplete,   // creation never finished, or tables missing
    Older,        // an earlier version, or base tables only: upgrade it
    Newer,        // made for a newer program
    Unreadable,   // the catalogue could not be read
};

struct Check {
    State state = State::Unreadable;
    int version = 0;              // recorded version (0: none)
    QStringList missingTables;    // base tables the database lacks
    QString message;              // for the user: what is wrong and what to do
    bool ok() const { return state == State::Current; }
};

// Reads the catalogue and SCHEMA_VERSION of an open connection. `location`
// is the database as the user names it, for the message.
VN_EXPORT Check checkSchema(const QSqlDatabase &db, const QString &location);

// Records the current version as the last step of a create or upgrade, in
// the connection's current transaction when one is open. False with *error.
VN_EXPORT bool recordVersion(QSqlDatabase &db, QString *error);

} // namespace vn::schema
