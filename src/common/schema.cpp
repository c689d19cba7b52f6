/*
 * Judges whether a database fits this program and records the schema version in it. checkSchema
 * reads the table names and the stored version, then sets one state and, unless the state is
 * Current, a message that tells the user what to do. Missing tables are judged before the version,
 * because a version number means little while tables are absent. recordVersion writes the number
 * that a later check reads.
 */
#include "vn/schema.h"

#include <QSet>
#include <algorithm>
#include <QSqlError>
#include <QSqlQuery>
#include <optional>

namespace vn::schema {

namespace {

// No value means the query failed, while an empty list means it ran and found no rows. checkSchema
// needs this difference for the table list.
std::optional<QStringList> firstColumn(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        return std::nullopt;
    QStringList out;
    // Firebird pads names in its system tables with blanks; without trimming, none would match
    // baseTables.
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

QString recreateHint(const QString &location)
{
    return QStringLiteral("Move it aside and create it again with: vantrel-dbinit %1").arg(location);
}

} // namespace

const QStringList &baseTables()
{
    static const QStringList t{
        QStringLiteral("CUSTOMER"), QStringLiteral("COUNTRY"), QStringLiteral("SHIFT"), QStringLiteral("JOB_POSITION"),
        QStringLiteral("USER_LEVEL"), QStringLiteral("EQUIPMENT_CATEGORY"), QStringLiteral("EQUIPMENT"),
        QStringLiteral("EQUIPMENT_UNIT"), QStringLiteral("CALIBRATION"), QStringLiteral("CALIBRATION_STEP"),
        QStringLiteral("TEST_SETUP"), QStringLiteral("CALIBRATION_HISTORY"), QStringLiteral("CALIBRATION_DATA"),
        QStringLiteral("CALIBRATION_DATA_READINGS"), QStringLiteral("USERS"), QStringLiteral("FEATURE"),
        QStringLiteral("EVENTLOG")};
    return t;
}

Check checkSchema(const QSqlDatabase &db, const QString &location)
{
    Check c;
    // A null system flag counts as 0 here, so such tables are treated as user tables.
    const auto tables = firstColumn(db, QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                                                       "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    if (!tables) {
        c.message = QStringLiteral("The tables of the database %1 cannot be read.").arg(location);
        return c;
    }
    const QSet<QString> have(tables->begin(), tables->end());
    for (const QString &t : baseTables())
        if (!have.contains(t))
            c.missingTables << t;
    // The version table is not among baseTables, so its absence does not make the database
    // incomplete; it leads to a different message further down.
    const bool versioned = have.contains(kVersionTable);
    if (versioned) {
        const auto rows = firstColumn(db, QStringLiteral("SELECT VERSION FROM ") + kVersionTable);
        // If there are several rows the highest number counts: 2 and 3 give 3. Text that is no
        // number converts to 0.
        for (const QString &v : rows.value_or(QStringList()))
            c.version = std::max(c.version, v.toInt());
    }
    if (!c.missingTables.isEmpty()) {
        c.state = State::Incomplete;
        c.message = QStringLiteral("The database %1 is incomplete (tables missing: %2). %3")
                        .arg(location, c.missingTables.join(QStringLiteral(", ")), recreateHint(location));
    } else if (versioned && c.version <= 0) {
        c.state = State::Incomplete;
        // The hint starts with a capital as a sentence of its own; here it follows a comma, so its
        // first letter is replaced by a small one.
        c.message = QStringLiteral("The database %1 was never finished: vantrel-dbinit was interrupted while "
                                   "creating or upgrading it. If it was being upgraded, run vantrel-dbinit --upgrade "
                                   "%1 again; if it was being created, %2")
                        .arg(location, recreateHint(location).replace(0, 1, QLatin1Char('m')));
    } else if (c.version < kVersion) {
        c.state = State::Older;
        // A database without the version table gets its own wording, since there is no number to
        // show.
        const QString which = versioned ? QStringLiteral("has schema version %1").arg(c.version)
                                        : QStringLiteral("has no schema version (made by an earlier system)");
        c.message = QStringLiteral("The database %1 %2; this program needs version %3. Bring it up to date with: "
                                   "vantrel-dbinit --upgrade %1")
                        .arg(location, which)
                        .arg(kVersion);
    } else if (c.version > kVersion) {
        c.state = State::Newer;
        c.message = QStringLiteral("The database %1 has schema version %2, newer than version %3 of this program. "
                                   "Use the program that matches the database.")
                        .arg(location)
                        .arg(c.version)
                        .arg(kVersion);
    } else {
        c.state = State::Current;
    }
    return c;
}

bool recordVersion(QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    // The old rows go first so that one row remains, and the insert runs only if the delete
    // succeeded. No transaction is started or committed here; that is up to the caller.
    const bool ok = q.exec(QStringLiteral("DELETE FROM ") + kVersionTable)
                    && q.exec(QStringLiteral("INSERT INTO %1 (VERSION) VALUES (%2)").arg(kVersionTable).arg(kVersion));
    if (!ok && error)
        *error = QStringLiteral("Recording the schema version failed: ") + q.lastError().text();
    return ok;
}

} // namespace vn::schema
