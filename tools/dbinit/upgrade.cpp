/*
 * Compares the statements of schema.sql with the names in the database's system tables and turns
 * each difference into a step, then runs the steps in two transactions. upgradeDatabase reads the
 * files and opens the connection; upgradeOpen decides whether the database may be upgraded, plans,
 * and runs phase 1 before phase 2. Planning only reads, so a statement that cannot be classified
 * stops the work before anything is written. Objects are compared by name alone: one that exists
 * with another definition counts as present. Errors travel through the error string, and result is
 * filled only after a commit.
 */
#include "upgrade.h"

#include "sqlscript.h"
#include "vn/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <vector>

namespace vn::dbinit {

namespace {

// An identifier as Firebird stores it: unquoted in upper case, quoted as written.
const QString kId = QStringLiteral(R"(("(?:[^"]|"")+"|[A-Za-z][A-Za-z0-9_$]*))");

// Gives the spelling the system tables hold, so that names from the script and the catalogue
// compare equal: settings becomes SETTINGS, while "My""Col" in quotes becomes My"Col. Empty input
// gives an empty name, which planSteps uses to notice an item that starts with no identifier.
QString normalName(const QString &id)
{
    if (id.startsWith(QLatin1Char('"')))
        return id.mid(1, id.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return id.toUpper();
}

// Every "ID" in the pattern turns into kId, which is one capture group, so the first ID is
// captured(1) and the second captured(2). A keyword containing the capitals ID would be rewritten
// as well. The match is tied to the start of the statement only; a pattern that must reach the end
// says so with its own '$'.
QRegularExpression statementForm(const QString &pattern)
{
    return QRegularExpression(QStringLiteral("^") + QString(pattern).replace(QStringLiteral("ID"), kId),
                              QRegularExpression::CaseInsensitiveOption
                                  | QRegularExpression::DotMatchesEverythingOption);
}

// The names of each kind of object the database has.
struct Catalogue {
    QHash<QString, QSet<QString>> names;   // kind -> names; "column" holds "TABLE.COLUMN"
    // A kind that was never read gives an empty set, so everything of that kind counts as missing.
    // Names must have gone through normalName first.
    bool has(const QString &kind, const QString &name) const { return names.value(kind).contains(name); }
};

bool readCatalogue(QSqlDatabase &db, Catalogue &c, QString *error)
{
    // System names can come back padded with blanks. The column query trims both parts itself,
    // because padding in the middle of "TABLE.COLUMN" would survive the trimmed() below.
    const std::pair<const char *, const char *> queries[] = {
        {"table", "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS"},
        {"column", "SELECT TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS"},
        {"index", "SELECT RDB$INDEX_NAME FROM RDB$INDICES"},
        {"trigger", "SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS"},
        {"sequence", "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS"},
        {"procedure", "SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES"},
        {"exception", "SELECT RDB$EXCEPTION_NAME FROM RDB$EXCEPTIONS"},
        {"domain", "SELECT RDB$FIELD_NAME FROM RDB$FIELDS"},
        {"constraint", "SELECT RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS"},
    };
    for (const auto &[kind, sql] : queries) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QString::fromLatin1(sql))) {
            *error = QStringLiteral("Cannot read the database's catalogue: ") + q.lastError().text();
            return false;
        }
        QSet<QString> &set = c.names[QString::fromLatin1(kind)];
        while (q.next())
            set.insert(q.value(0).toString().trimmed());
    }
    // Firebird lists views in RDB$RELATIONS beside the tables, so one set serves both kinds.
    c.names[QStringLiteral("view")] = c.names.value(QStringLiteral("table"));
    return true;
}

// The items of a CREATE TABLE body: split at commas outside parentheses,
// literals and quoted names.
QStringList tableItems(const QString &body)
{
    QStringList items;
    QString cur;
    int depth = 0;
    QChar quote;
    // A doubled quote inside a literal closes it and opens it again at once, so it needs no case
    // of its own. "A INTEGER, B NUMERIC(9,2)" gives two items, since the second comma is at depth
    // 1.
    for (const QChar ch : body) {
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
        } else if (ch == QLatin1Char('(')) {
            ++depth;
        } else if (ch == QLatin1Char(')')) {
            --depth;
        } else if (ch == QLatin1Char(',') && depth == 0) {
            items << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += ch;
    }
    if (!cur.trimmed().isEmpty())
        items << cur.trimmed();
    return items;
}

// One step of the upgrade: a statement to run when `name` of `kind` is
// missing (or, for rows, when their table is empty).
struct Step {
    int phase;        // 1: tables, columns, sequences; 2: what builds on them
    QString kind;     // catalogue kind, or "rows"
    QString name;
    QString sql;
};

bool planSteps(const QStringList &statements, const Catalogue &c, std::vector<Step> &steps, QString *error)
{
    // The greedy (.*) runs to the last ')' of the statement, so parentheses within the body stay
    // in captured(2). What follows that ')' may be any text without another one, such as an ON
    // COMMIT clause.
    static const QRegularExpression table = statementForm(QStringLiteral(R"(CREATE\s+(?:GLOBAL\s+TEMPORARY\s+)?TABLE\s+ID\s*\((.*)\)[^)]*$)"));
    static const QRegularExpression alterConstraint = statementForm(QStringLiteral(R"(ALTER\s+TABLE\s+ID\s+ADD\s+CONSTRAINT\s+ID)"));
    static const QRegularExpression insert = statementForm(QStringLiteral(R"(INSERT\s+INTO\s+ID)"));
    struct Simple { int phase; const char *kind; QRegularExpression form; };
    static const Simple simple[] = {
        {1, "sequence", statementForm(QStringLiteral(R"(CREATE\s+(?:SEQUENCE|GENERATOR)\s+ID)"))},
        {1, "domain", statementForm(QStringLiteral(R"(CREATE\s+DOMAIN\s+ID)"))},
        {1, "exception", statementForm(QStringLiteral(R"(CREATE\s+(?:OR\s+ALTER\s+)?EXCEPTION\s+ID)"))},
        {2, "index", statementForm(QStringLiteral(R"(CREATE\s+(?:UNIQUE\s+)?(?:(?:ASC|ASCENDING|DESC|DESCENDING)\s+)?INDEX\s+ID)"))},
        {2, "trigger", statementForm(QStringLiteral(R"(CREATE\s+(?:OR\s+ALTER\s+)?TRIGGER\s+ID)"))},
        {2, "procedure", statementForm(QStringLiteral(R"(CREATE\s+(?:OR\s+ALTER\s+)?PROCEDURE\s+ID)"))},
        {2, "view", statementForm(QStringLiteral(R"(CREATE\s+(?:OR\s+ALTER\s+)?VIEW\s+ID)"))},
    };
    // Words that open a table constraint instead of a column. They are in upper case because
    // normalName has raised the item's first word by the time it is looked up.
    static const QSet<QString> constraintWords{QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"),
                                               QStringLiteral("UNIQUE"), QStringLiteral("FOREIGN"),
                                               QStringLiteral("CHECK")};
    static const QRegularExpression leadingId(QStringLiteral("^") + kId);

    for (const QString &s : statements) {
        if (const auto m = table.match(s); m.hasMatch()) {
            const QString name = normalName(m.captured(1));
            if (!c.has(QStringLiteral("table"), name)) {
                // The whole CREATE TABLE brings its columns and constraints along, so the items
                // are split only for a table that exists.
                steps.push_back({1, QStringLiteral("table"), name, s});
                continue;
            }
            for (const QString &item : tableItems(m.captured(2))) {
                const QString first = normalName(leadingId.match(item).captured(1));
                if (first.isEmpty())
                    continue;
                // Uses the table name as the script spells it, quotes included, because the
                // normalised name would lose them. For table SETTINGS and item "NOTE VARCHAR(80)"
                // this gives "ALTER TABLE SETTINGS ADD NOTE VARCHAR(80)".
                const QString alter = QStringLiteral("ALTER TABLE %1 ADD %2").arg(m.captured(1), item);
                if (first == QLatin1String("CONSTRAINT")) {
                    const QString cname = normalName(
                        QRegularExpression(QStringLiteral(R"(^CONSTRAINT\s+)") + kId,
                                           QRegularExpression::CaseInsensitiveOption)
                            .match(item)
                            .captured(1));
                    // Phase 2, because the constraint may refer to a column or table that phase 1
                    // adds.
                    if (!c.has(QStringLiteral("constraint"), cname))
                        steps.push_back({2, QStringLiteral("constraint"), cname, alter});
                } else if (!constraintWords.contains(first)
                           && !c.has(QStringLiteral("column"), name + QLatin1Char('.') + first)) {
                    // The catalogue key joins both normalised names, as the column query does:
                    // SETTINGS.NOTE.
                    steps.push_back({1, QStringLiteral("column"), name + QLatin1Char('.') + first, alter});
                }
                // An unnamed table constraint cannot be told apart from one
                // the database has under a name of its own: left as it is.
            }
            continue;
        }
        if (const auto m = alterConstraint.match(s); m.hasMatch()) {
            const QString name = normalName(m.captured(2));
            if (!c.has(QStringLiteral("constraint"), name))
                steps.push_back({2, QStringLiteral("constraint"), name, s});
            continue;
        }
        if (const auto m = insert.match(s); m.hasMatch()) {
            // Planned whatever the catalogue says. Whether the table is empty can only be asked in
            // runPhase, since phase 1 may still have to create it.
            steps.push_back({2, QStringLiteral("rows"), normalName(m.captured(1)), s});
            continue;
        }
        bool known = false;
        // The first matching form decides. An object already there is skipped even when its
        // statement says CREATE OR ALTER, so a changed trigger or procedure body does not reach an
        // existing database.
        for (const Simple &k : simple) {
            const auto m = k.form.match(s);
            if (!m.hasMatch())
                continue;
            known = true;
            const QString name = normalName(m.captured(1));
            if (!c.has(QString::fromLatin1(k.kind), name))
                steps.push_back({k.phase, QString::fromLatin1(k.kind), name, s});
            break;
        }
        // A new kind of statement in schema.sql needs a form above, or every upgrade stops here.
        // The steps gathered so far are then never run, because upgradeOpen returns.
        if (!known) {
            *error = QStringLiteral("schema.sql: cannot tell whether the database already has what this statement "
                                    "makes, so nothing was changed:\n%1")
                         .arg(s.left(200));
            return false;
        }
    }
    return true;
}

// The reference rows that every database must have: the MERGE statements
// of reference.sql, each of which inserts its row only where it is missing.
void planReferenceRows(const QStringList &statements, std::vector<Step> &steps)
{
    // Other statements of the file are passed over without an error, unlike in planSteps. The
    // step's name is the target table, used for the report.
    static const QRegularExpression merge = statementForm(QStringLiteral(R"(MERGE\s+INTO\s+ID)"));
    for (const QString &s : statements)
        if (const auto m = merge.match(s); m.hasMatch())
            steps.push_back({2, QStringLiteral("reference row"), normalName(m.captured(1)), s});
}

bool tableIsEmpty(QSqlDatabase &db, const QString &table, bool *empty, QString *error)
{
    QSqlQuery q(db);
    // The name arrives normalised, so it is quoted again with inner quotes doubled; unquoted, a
    // mixed-case name would be raised to upper case and not found. One fetched row is enough to
    // tell.
    if (!q.exec(QStringLiteral("SELECT FIRST 1 1 FROM \"%1\"").arg(QString(table).replace(QLatin1Char('"'), QStringLiteral("\"\""))))) {
        *error = q.lastError().text();
        return false;
    }
    *empty = !q.next();
    return true;
}

// The key a reference row's MERGE matches on: its first quoted text.
QString referenceRowKey(const QString &sql)
{
    // Serves the report only; a statement with no quoted text gives an empty key.
    static const QRegularExpression literal(QStringLiteral("'([^']*)'"));
    return literal.match(sql).captured(1);
}

// A unique index the rows already break: the duplicate values with their
// row counts ("'ACME' (2 rows)"), at most a few of them; empty when the
// index can be made (or the statement is no plain unique index).
QString duplicatesFor(QSqlDatabase &db, const QString &statement, QString *error)
{
    static const QRegularExpression unique = statementForm(
        QStringLiteral(R"(CREATE\s+UNIQUE\s+(?:(?:ASC|ASCENDING|DESC|DESCENDING)\s+)?INDEX\s+ID\s+ON\s+ID\s*\(([^)]*)\)\s*$)"));
    // Captures are the index name, the table and the column list. Indexes that are not unique, or
    // that are built on an expression, do not match and are left for the CREATE itself to judge.
    const auto m = unique.match(statement);
    if (!m.hasMatch())
        return {};
    const QString columns = m.captured(3).simplified();
    // Rows with a null in the key never collide in a unique index.
    QStringList notNull;
    for (const QString &c : columns.split(QLatin1Char(',')))
        notNull << c.trimmed() + QStringLiteral(" IS NOT NULL");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Five values are shown and a sixth is fetched only to learn whether there are more; it
    // becomes "...". Grouping by the whole key finds duplicates of the combination, not of single
    // columns. On failure the result is empty as well, so the caller has to look at the error text
    // to tell the two apart.
    if (!q.exec(QStringLiteral("SELECT FIRST 6 %1, COUNT(*) FROM %2 WHERE %3 GROUP BY %1 HAVING COUNT(*) > 1")
                    .arg(columns, m.captured(2), notNull.join(QStringLiteral(" AND "))))) {
        *error = q.lastError().text();
        return {};
    }
    QStringList found;
    // The count follows the key columns, so for two key columns it is value 2 and a line reads
    // 'ACME', '12' (3 rows).
    const int keyColumns = int(notNull.size());
    while (q.next()) {
        if (found.size() == 5) {
            found << QStringLiteral("...");
            break;
        }
        QStringList key;
        for (int i = 0; i < keyColumns; ++i)
            key << QLatin1Char('\'') + q.value(i).toString() + QLatin1Char('\'');
        found << QStringLiteral("%1 (%2 rows)").arg(key.join(QStringLiteral(", ")), q.value(keyColumns).toString());
    }
    return found.join(QStringLiteral("; "));
}

// Runs the steps of one phase in one transaction.
bool runPhase(QSqlDatabase &db, const std::vector<Step> &steps, int phase, bool recordVersion, UpgradeResult *result,
              QString *error)
{
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    // Callers build the text before the rollback runs, so it still holds the database's own
    // message.
    auto fail = [&](const QString &text) {
        *error = text;
        db.rollback();
        return false;
    };
    // Kept apart from result until the commit, so a phase that is rolled back reports nothing as
    // added.
    QStringList added;
    QStringList leftOut;
    for (const Step &st : steps) {
        if (st.phase != phase)
            continue;
        // Asked inside the transaction, when the tables of phase 1 are already committed and can
        // be read.
        if (st.kind == QLatin1String("rows")) {
            bool empty = false;
            if (!tableIsEmpty(db, st.name, &empty, error))
                return fail(*error);
            if (!empty)
                continue;
        }
        if (st.kind == QLatin1String("index")) {
            // duplicatesFor reports failure through this text alone, so an older message left in
            // it would look like a new failure.
            error->clear();
            const QString duplicates = duplicatesFor(db, st.sql, error);
            if (!error->isEmpty())
                return fail(QStringLiteral("Checking %1 for duplicates failed: %2").arg(st.name, *error));
            if (!duplicates.isEmpty()) {
                leftOut << QStringLiteral("index %1 left out: the rows hold duplicates of what it keeps "
                                                  "unique: %2. Rename or remove them, then run --upgrade again.")
                                       .arg(st.name, duplicates);
                continue;
            }
        }
        QSqlQuery q(db);
        if (!q.exec(st.sql))
            return fail(QStringLiteral("Adding %1 %2 failed: %3\nin: %4")
                            .arg(st.kind, st.name, q.lastError().databaseText(), st.sql.left(200)));
        // A MERGE that finds its row runs without error and affects no rows, so success alone does
        // not mean that something was added.
        if (st.kind == QLatin1String("reference row")) {
            // Present already: nothing added.
            if (q.numRowsAffected() > 0)
                added << QStringLiteral("reference row of %1: %2").arg(st.name, referenceRowKey(st.sql));
            continue;
        }
        added << (st.kind == QLatin1String("rows") ? QStringLiteral("starting rows of ") + st.name
                                                   : st.kind + QLatin1Char(' ') + st.name);
    }
    // Belongs to the same transaction as the last steps: the version and the objects it vouches
    // for are committed together or not at all.
    if (recordVersion && !vn::schema::recordVersion(db, error))
        return fail(*error);
    if (!db.commit())
        return fail(db.lastError().text());
    result->added << added;
    result->leftOut << leftOut;
    return true;
}

// A database whose SCHEMA_VERSION is empty is one whose upgrade was cut
// off before its last step, or whose creation never finished. Only the
// first, which has its reference rows, is upgraded.
bool hasReferenceRows(QSqlDatabase &db)
{
    QSqlQuery q(db);
    // RDB$DATABASE holds exactly one row, so the two counts come back as a single record. If
    // either table is absent the query fails and the answer is false.
    return q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM USER_LEVEL), (SELECT COUNT(*) FROM FEATURE) "
                                 "FROM RDB$DATABASE"))
           && q.next() && q.value(0).toInt() > 0 && q.value(1).toInt() > 0;
}

bool upgradeOpen(QSqlDatabase &db, const Target &t, const QStringList &statements,
                 const QStringList &referenceStatements, UpgradeResult *result, QString *error)
{
    const vn::schema::Check check = vn::schema::checkSchema(db, t.location);
    result->fromVersion = check.version;
    using vn::schema::State;
    // All tables present but the state incomplete leaves two cases, and the reference rows
    // separate them. Without this flag the check below would turn away a database that a second
    // run can finish.
    const bool unfinishedUpgrade = check.state == State::Incomplete && check.missingTables.isEmpty()
                                   && hasReferenceRows(db);
    if (check.state == State::Incomplete && check.missingTables.isEmpty() && !unfinishedUpgrade) {
        *error = QStringLiteral("The database %1 was never finished being created (it has no reference rows). Move "
                                "it aside and create it again with: vantrel-dbinit %1")
                     .arg(t.location);
        return false;
    }
    if (check.state == State::Unreadable || check.state == State::Newer
        || (check.state == State::Incomplete && !unfinishedUpgrade)) {
        *error = check.message;
        return false;
    }
    Catalogue c;
    std::vector<Step> steps;
    // Both calls finish before the first write, so a failure here leaves the database as it was.
    if (!readCatalogue(db, c, error) || !planSteps(statements, c, steps, error))
        return false;
    planReferenceRows(referenceStatements, steps);
    // A database already current that lacks nothing keeps its version row.
    const bool changes = std::any_of(steps.begin(), steps.end(), [](const Step &s) {
        // Row steps are planned on every run, even when their rows exist, so they cannot count as
        // a change.
        return s.kind != QLatin1String("rows") && s.kind != QLatin1String("reference row");
    });
    // Phase 2 runs only if phase 1 was committed. Phase 1 passes false, so an interruption between
    // the two leaves the version unrecorded. A database with an older version gets the new one
    // even when no object is missing.
    return runPhase(db, steps, 1, false, result, error)
           && runPhase(db, steps, 2, changes || check.state != State::Current, result, error);
}

} // namespace

bool upgradeDatabase(const Target &t, const QString &sqlDir, UpgradeResult *result, QString *error)
{
    const QString path = QDir(sqlDir).filePath(QStringLiteral("schema.sql"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1.").arg(path);
        return false;
    }
    const QStringList statements = splitSqlScript(QString::fromUtf8(f.readAll()));
    // reference.sql is optional here: without it no reference row is added.
    QStringList referenceStatements;
    QFile reference(QDir(sqlDir).filePath(QStringLiteral("reference.sql")));
    if (reference.open(QIODevice::ReadOnly))
        referenceStatements = splitSqlScript(QString::fromUtf8(reference.readAll()));
    // Only a local path can be tested as a file; for a server location, opening the connection has
    // to show whether the database exists.
    if (isServerLocation(t.location) ? false : !QFileInfo::exists(t.location)) {
        *error = QStringLiteral("There is no database at %1.").arg(t.location);
        return false;
    }
    const QString name = QStringLiteral("vndbinit_upgrade");
    bool ok = false;
    {
        // The inner block ends the life of db before removeDatabase is called; Qt requires that no
        // QSqlDatabase object still refers to a connection being removed.
        QSqlDatabase db = openDatabase(t, name, error);
        // A failed open skips the upgrade and leaves ok false, with the message to come from
        // openDatabase.
        ok = db.isOpen() && upgradeOpen(db, t, statements, referenceStatements, result, error);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace vn::dbinit
