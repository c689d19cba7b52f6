// vantrel-dbinit --upgrade on the kinds of database a laboratory brings:
// the base tables of the data model alone (an earlier system's database)
// and ones made by earlier Vantrel schemas (before versions were recorded,
// and version 1), all with rows. The upgrade
// adds what db/schema.sql declares and the database lacks, leaves every
// existing row as it was, and records the schema version; databases it
// cannot upgrade are refused unchanged.
#include "dbcreate.h"
#include "fbdb.h"
#include "sqlscript.h"
#include "vn/loader.h"
#include "vn/schema.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The environment variable, when set, wins over the source folder compiled in, so the tests can
// run against a tree that has moved.
QString fixture(const QString &name)
{
    return QDir(qEnvironmentVariable("VANTREL_SOURCE_DIR", QStringLiteral(VANTREL_SOURCE_DIR)))
        .filePath(QStringLiteral("tests/services/fixtures/") + name);
}

// `code` is the program's exit code, or -1 when it gave none; `out` holds standard output and
// standard error together.
struct ToolResult { int code; QString out; };

// Runs the real program as a separate process, so callers must have closed their own connections
// first; withDatabase does that before it returns. Arguments in `extra` follow the location.
ToolResult upgrade(const QString &location, const QStringList &extra = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QDir(vn::programFolder()).filePath(QStringLiteral("vantrel-dbinit")),
            QStringList{QStringLiteral("--upgrade"), location} + extra);
    // The limit is in milliseconds, three minutes. waitForFinished also returns false for a
    // program that never started, so this result covers that case too.
    if (!p.waitForFinished(180000))
        return {-1, QStringLiteral("timed out")};
    // A crash becomes -1, so it can't be mistaken for the exit code 1 that the tests expect from a
    // refusal.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// Runs `f` on a connection to the database file.
void withDatabase(const QString &path, const std::function<void(QSqlDatabase &)> &f)
{
    // The counter gives each call its own connection name. Qt replaces an existing connection when
    // a name is used again, which would break a call made inside another.
    static int n = 0;
    const QString name = QStringLiteral("dbupgrade_%1").arg(++n);
    {
        vn::dbinit::Target t;
        t.location = path;
        QString error;
        QSqlDatabase db = vn::dbinit::openDatabase(t, name, &error);
        // ASSERT returns from this function only: `f` is not run, and the caller carries on with
        // whatever its variables held. The same goes for an ASSERT inside `f`, which leaves just
        // the lambda.
        ASSERT_TRUE(db.isOpen()) << error.toStdString();
        f(db);
        db.close();
    }
    // Must stay outside the block above, where the last local handle to the connection has been
    // destroyed.
    QSqlDatabase::removeDatabase(name);
}

// A database made from SQL files, the way the fixture's makers made it.
void buildFrom(const QString &path, const QStringList &files)
{
    vn::dbinit::Target t;
    t.location = path;
    QString error;
    // The scripts run in the order given, so the one with the tables has to come before those with
    // rows. The first script to fail ends the lambda and the rest are not run.
    ASSERT_TRUE(vn::dbinit::createEmptyDatabase(t, &error)) << error.toStdString();
    withDatabase(path, [&](QSqlDatabase &db) {
        for (const QString &f : files)
            ASSERT_TRUE(vn::dbinit::runSqlFile(db, f, &error)) << error.toStdString();
    });
}

// Values are trimmed because Firebird pads CHAR columns, the system tables' names among them, with
// blanks. NULL comes back as an empty string. A query that fails is recorded as a test failure and
// gives an empty list.
QStringList firstColumn(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    QStringList out;
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

// Every table, column (with its type), index, trigger and sequence that is
// not the engine's own.
QSet<QString> catalogue(QSqlDatabase &db)
{
    // Each row starts with its kind, so a table and an index of the same name stay apart in one
    // set. A column reads as type/subtype/length/null flag after its name, so a changed type shows
    // up as one entry missing and one extra. COALESCE is needed because joining NULL with || makes
    // the whole text NULL. Names starting with RDB$ are left out of indexes and sequences, as the
    // engine generates them and they may differ between databases with the same schema.
    const char *queries[] = {
        "SELECT 'table ' || TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
        "SELECT 'column ' || TRIM(R.RDB$RELATION_NAME) || '.' || TRIM(R.RDB$FIELD_NAME) || ' ' || F.RDB$FIELD_TYPE "
        "|| '/' || COALESCE(F.RDB$FIELD_SUB_TYPE, 0) || '/' || F.RDB$FIELD_LENGTH || '/' || COALESCE(R.RDB$NULL_FLAG, 0) "
        "FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
        "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0",
        "SELECT 'index ' || TRIM(RDB$INDEX_NAME) || ' ' || TRIM(RDB$RELATION_NAME) FROM RDB$INDICES "
        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$INDEX_NAME NOT STARTING WITH 'RDB$'",
        "SELECT 'trigger ' || TRIM(RDB$TRIGGER_NAME) || ' ' || COALESCE(RDB$TRIGGER_INACTIVE, 0) FROM RDB$TRIGGERS "
        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
        "SELECT 'sequence ' || TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$GENERATOR_NAME NOT STARTING WITH 'RDB$'",
    };
    // A set, because the order in which objects were created doesn't matter, and two catalogues
    // can then be subtracted from each other to name the differences.
    QSet<QString> out;
    for (const char *q : queries)
        for (const QString &row : firstColumn(db, QString::fromLatin1(q)))
            out.insert(row);
    return out;
}

// Every row of the base tables, column by column, in the columns given.
QStringList rowsOf(QSqlDatabase &db, const QHash<QString, QStringList> &columns)
{
    QStringList out;
    // Selects just the columns passed in. Given the list taken before an upgrade, it reads the
    // same cells afterwards and ignores columns the upgrade added. ORDER BY ID makes the two lists
    // comparable line by line.
    for (const QString &table : vn::schema::baseTables()) {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY ID").arg(columns.value(table).join(','), table)))
            << table.toStdString();
        while (q.next()) {
            QStringList cells;
            // NULL is written as <null> to keep it distinct from an empty string. With the columns
            // ID, COMPANY_NAME and a third that is NULL, a row reads CUSTOMER:90|Pelican
            // Radio|<null>.
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
            out << table + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

// Call it before the upgrade and pass the result to rowsOf both before and after; a list taken
// afterwards would include the new columns and the comparison would fail.
QHash<QString, QStringList> columnsOf(QSqlDatabase &db)
{
    QHash<QString, QStringList> out;
    for (const QString &table : vn::schema::baseTables())
        out[table] = firstColumn(db, QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE "
                                                    "RDB$RELATION_NAME = '%1' ORDER BY RDB$FIELD_POSITION").arg(table));
    return out;
}

// A laboratory's database as an earlier system left it: the tables of the
// data model and nothing of ours (no version, event counter, settings
// table, indexes or triggers), taken from the earlier schema, with only
// twenty FIELD columns in CALIBRATION_DATA. Written into `folder`.
QString writeBaseTables(const QString &folder)
{
    QFile in(fixture(QStringLiteral("schema_v0.sql")));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    // Captures the table name. Any other statement gives an empty capture, which is not a base
    // table, so indexes, triggers and sequences drop out along with the tables that are not in the
    // data model.
    static const QRegularExpression createTable(QStringLiteral("^CREATE TABLE (\\w+) "));
    // Matches FIELD21 to FIELD29, FIELD30 to FIELD39 and FIELD40, so FIELD20 is the last one kept.
    // The comma before each column goes with it, which leaves the column list valid.
    static const QRegularExpression laterFields(QStringLiteral(",\\s*FIELD(2[1-9]|3\\d|40) VARCHAR\\(255\\)"));
    QStringList out;
    for (QString s : vn::dbinit::splitSqlScript(QString::fromUtf8(in.readAll()))) {
        if (!vn::schema::baseTables().contains(createTable.match(s).captured(1)))
            continue;
        // Each statement gets its semicolon back, so that the written file can be split into
        // statements again when it is run.
        out << s.remove(laterFields) + QLatin1Char(';');
    }
    const QString path = QDir(folder).filePath(QStringLiteral("base_tables.sql"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is flushed and closed when `f` is destroyed on return, before the caller can use
    // the path.
    f.write(out.join(QLatin1Char('\n')).toUtf8());
    return path;
}

// `files` are run in order by buildFrom. A version above 0 is recorded afterwards in a separate
// step, and the default for `adds` suits databases that had no SCHEMA_VERSION table.
struct LabFixture {
    const char *name;
    QStringList files;
    int version = 0;   // the schema version recorded in it (0: none)
    // What the upgrade must say it added.
    QStringList adds = {QStringLiteral("added table SCHEMA_VERSION")};
};

// A database as version 1 of our schema left it, finished: its version
// recorded the way vantrel-dbinit records it.
void recordEarlierVersion(const QString &path, int version)
{
    withDatabase(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO SCHEMA_VERSION (VERSION) VALUES (%1)").arg(version)))
            << q.lastError().text().toStdString();
    });
}

// Other tests pick entries by position, [0] for the bare base tables and [1] for the schema
// without a version, so new fixtures belong at the end. Each call writes the base table script
// into `folder` again.
std::vector<LabFixture> labFixtures(const QString &folder)
{
    const QString reference = QDir(vntest::sqlDir()).filePath(QStringLiteral("reference.sql"));
    return {{"base tables of an earlier system",
             {writeBaseTables(folder), reference, fixture(QStringLiteral("lab_rows.sql"))}},
            {"earlier Vantrel schema",
             {fixture(QStringLiteral("schema_v0.sql")), reference, fixture(QStringLiteral("lab_rows.sql"))}},
            {"schema version 1",
             {fixture(QStringLiteral("schema_v1.sql")), reference, fixture(QStringLiteral("lab_rows.sql"))},
             1,
             {QStringLiteral("added table MEASUREMENT"), QStringLiteral("added table UNCERTAINTY_COMPONENT"),
              QStringLiteral("added table RUN_INSTRUMENT"), QStringLiteral("added column CALIBRATION.DECISION_RULE"),
              QStringLiteral("added column CALIBRATION_STEP.DECISION_RULE")}}};
}

// The suite builds one database with today's schema and keeps its catalogue as the yardstick for
// upgraded ones. Each test builds its own databases in `dir`, which is deleted with the test
// object.
class DbUpgrade : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        current = new vntest::TempDatabase;
        // Read once, before the first test. Later changes to the shared database would not show in
        // `expected`.
        withDatabase(current->path(), [](QSqlDatabase &db) { expected = catalogue(db); });
    }
    static void TearDownTestSuite()
    {
        delete current;
        current = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running. The second check catches an
        // empty catalogue, against which nothing could ever be reported missing.
        ASSERT_TRUE(current->ok()) << current->error().toStdString();
        ASSERT_TRUE(expected.contains(QStringLiteral("table SCHEMA_VERSION")));
    }
    // Shared by all tests of the suite, so a test that wants to alter this database must work on a
    // copy of its file.
    static vntest::TempDatabase *current;
    static QSet<QString> expected;   // what a database made today holds
    QTemporaryDir dir;
};
vntest::TempDatabase *DbUpgrade::current = nullptr;
QSet<QString> DbUpgrade::expected;

// Takes each fixture through the upgrade twice: the first run must bring it to today's catalogue
// with its old rows untouched, the second must find nothing to do. The state from before the first
// run is kept in `columns` and `rowsBefore` for both comparisons.
TEST_F(DbUpgrade, EveryFixtureReachesTheCurrentSchemaWithItsRowsIntact)
{
    for (const LabFixture &f : labFixtures(dir.path())) {
        SCOPED_TRACE(f.name);
        // The fixture's name becomes the file name, "schema version 1" giving
        // schema_version_1.fdb, so names have to be unique within the list.
        const QString path = dir.filePath(QString::fromLatin1(f.name).replace(' ', '_') + QStringLiteral(".fdb"));
        buildFrom(path, f.files);
        if (f.version > 0)
            recordEarlierVersion(path, f.version);
        QHash<QString, QStringList> columns;
        QStringList rowsBefore;
        withDatabase(path, [&](QSqlDatabase &db) {
            // A database with no recorded version and one with version 1 must both read as Older.
            EXPECT_EQ(vn::schema::checkSchema(db, path).state, vn::schema::State::Older);
            columns = columnsOf(db);
            rowsBefore = rowsOf(db, columns);
        });
        // Guards the comparisons below: two empty lists would be equal and prove nothing about the
        // rows.
        ASSERT_GE(rowsBefore.size(), 14);

        const ToolResult first = upgrade(path);
        ASSERT_EQ(first.code, 0) << first.out.toStdString();
        for (const QString &added : f.adds)
            EXPECT_TRUE(first.out.contains(added)) << added.toStdString() << "\n" << first.out.toStdString();
        QString recorded;
        withDatabase(path, [&](QSqlDatabase &db) {
            const vn::schema::Check c = vn::schema::checkSchema(db, path);
            EXPECT_EQ(c.state, vn::schema::State::Current) << c.message.toStdString();
            EXPECT_EQ(c.version, vn::schema::kVersion);
            const QSet<QString> have = catalogue(db);
            // The filter looks for part of the text, as the entry goes on with the column's type.
            // This matters most for the first fixture, which starts with FIELD20 as its last such
            // column.
            EXPECT_EQ(QStringList(have.begin(), have.end()).filter("column CALIBRATION_DATA.FIELD40").size(), 1);
            // Subtracting in both directions names every object that differs, where a plain
            // comparison of the sets would only say that they do.
            for (const QString &missing : expected - have)
                ADD_FAILURE() << "missing after the upgrade: " << missing.toStdString();
            for (const QString &extra : have - expected)
                ADD_FAILURE() << "not in a database made today: " << extra.toStdString();
            EXPECT_EQ(rowsOf(db, columns), rowsBefore);
            // The procedures and steps that were there read as the simple
            // rule (no rule of their own).
            EXPECT_EQ(firstColumn(db, "SELECT COUNT(*) FROM CALIBRATION WHERE DECISION_RULE IS NULL"),
                      firstColumn(db, "SELECT COUNT(*) FROM CALIBRATION"));
            EXPECT_EQ(firstColumn(db, "SELECT COUNT(*) FROM CALIBRATION_STEP WHERE DECISION_RULE IS NULL"),
                      firstColumn(db, "SELECT COUNT(*) FROM CALIBRATION_STEP"));
            // The event count starts from the events already there and
            // follows new ones.
            EXPECT_EQ(firstColumn(db, "SELECT SUM(DELTA) FROM EVENTLOG_COUNT"), QStringList{"3"});
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec("INSERT INTO EVENTLOG (EVENT, MODULE, EVENT_TYPE) VALUES ('after', 'Test', 1)"));
            EXPECT_EQ(firstColumn(db, "SELECT SUM(DELTA) FROM EVENTLOG_COUNT"), QStringList{"4"});
            // Takes the test's own event out again, so that the second run starts from the
            // laboratory's rows alone.
            EXPECT_TRUE(q.exec("DELETE FROM EVENTLOG WHERE EVENT = 'after'"));
            // All rows of the version table are joined into one string, so an extra row or a
            // different RECORDED value after the second run makes it differ.
            recorded = firstColumn(db, "SELECT VERSION || ' ' || RECORDED FROM SCHEMA_VERSION").join(';');
        });

        // Nothing left to add: the second run changes nothing, not even the
        // version row.
        const ToolResult second = upgrade(path);
        ASSERT_EQ(second.code, 0) << second.out.toStdString();
        EXPECT_FALSE(second.out.contains(QStringLiteral("added"))) << second.out.toStdString();
        withDatabase(path, [&](QSqlDatabase &db) {
            EXPECT_EQ(firstColumn(db, "SELECT VERSION || ' ' || RECORDED FROM SCHEMA_VERSION").join(';'), recorded);
            EXPECT_EQ(rowsOf(db, columns), rowsBefore);
        });
    }
}

// Rows that already break a unique index of the schema: that index is left
// out with the duplicates named, everything else is added and the version
// recorded; once the rows are mended, the next run adds the index.
TEST_F(DbUpgrade, UniqueIndexesOverDuplicatesAreLeftOutAndNamed)
{
    const QString path = dir.filePath(QStringLiteral("duplicates.fdb"));
    // Entry [1] is the earlier Vantrel schema without a recorded version.
    buildFrom(path, labFixtures(dir.path())[1].files);
    withDatabase(path, [](QSqlDatabase &db) {
        QSqlQuery q(db);
        // The fixture's rows already hold this company once, so these two make the three rows the
        // report must name. The user 'twin' comes only from here and makes two. The inserts
        // succeed because the unique indexes are not there yet.
        ASSERT_TRUE(q.exec("INSERT INTO CUSTOMER (ID, COMPANY_NAME) VALUES (90, 'Pelican Radio')"));
        ASSERT_TRUE(q.exec("INSERT INTO CUSTOMER (ID, COMPANY_NAME) VALUES (91, 'Pelican Radio')"));
        ASSERT_TRUE(q.exec("INSERT INTO USERS (ID, USER_ID) VALUES (90, 'twin')"));
        ASSERT_TRUE(q.exec("INSERT INTO USERS (ID, USER_ID) VALUES (91, 'twin')"));
    });
    auto hasIndex = [](QSqlDatabase &db, const char *name) {
        return !firstColumn(db, QStringLiteral("SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$INDEX_NAME = '%1'")
                                    .arg(QLatin1String(name)))
                    .isEmpty();
    };

    const ToolResult first = upgrade(path);
    // An index left out is reported but is no failure, so the exit code stays 0.
    ASSERT_EQ(first.code, 0) << first.out.toStdString();
    for (const char *said : {"index UX_CUSTOMER_NAME left out", "'Pelican Radio' (3 rows)",
                             "index UX_USERS_USER_ID left out", "'twin' (2 rows)"})
        EXPECT_TRUE(first.out.contains(QLatin1String(said))) << said << "\n" << first.out.toStdString();
    withDatabase(path, [&](QSqlDatabase &db) {
        // The state is Current even with both indexes absent: the programs accept such a database.
        EXPECT_EQ(vn::schema::checkSchema(db, path).state, vn::schema::State::Current);
        EXPECT_FALSE(hasIndex(db, "UX_CUSTOMER_NAME"));
        EXPECT_FALSE(hasIndex(db, "UX_USERS_USER_ID"));
        // A unique index whose rows hold no duplicates is added, so one conflict does not hold
        // back the others.
        EXPECT_TRUE(hasIndex(db, "UX_TESTSETUP_NAME"));
        EXPECT_EQ(firstColumn(db, "SELECT COUNT(*) FROM CUSTOMER WHERE COMPANY_NAME = 'Pelican Radio'"),
                  QStringList{"3"});   // no row touched
        QSqlQuery q(db);
        // Leaves one of the three customers but both 'twin' users, so the next run has one index
        // it can add and one it must leave out again.
        EXPECT_TRUE(q.exec("DELETE FROM CUSTOMER WHERE ID IN (90, 91)"));
    });

    const ToolResult second = upgrade(path);
    ASSERT_EQ(second.code, 0) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains("added index UX_CUSTOMER_NAME")) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains("index UX_USERS_USER_ID left out")) << second.out.toStdString();
    withDatabase(path, [&](QSqlDatabase &db) {
        EXPECT_TRUE(hasIndex(db, "UX_CUSTOMER_NAME"));
        QSqlQuery q(db);
        // ID 92 is unused and the same two columns were enough for the earlier inserts, so only
        // the repeated name can cause the refusal.
        EXPECT_FALSE(q.exec("INSERT INTO CUSTOMER (ID, COMPANY_NAME) VALUES (92, 'Pelican Radio')"));
    });
}

// Breaks an upgrade on purpose, checks what state it leaves behind, then runs it again with the
// proper schema file and expects the same result as an upgrade that was never interrupted.
TEST_F(DbUpgrade, AnUpgradeCutOffHalfWayIsRefusedByTheProgramsAndFinishedByASecondRun)
{
    // A schema file whose second half fails: the new tables and columns
    // are in, the version is not.
    const QString badSql = dir.filePath(QStringLiteral("sql"));
    ASSERT_TRUE(QDir().mkpath(badSql));
    QFile in(QDir(vntest::sqlDir()).filePath(QStringLiteral("schema.sql")));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile out(QDir(badSql).filePath(QStringLiteral("schema.sql")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The real schema with one failing statement at its end, so that everything before it is valid
    // and the failure comes late.
    out.write(in.readAll() + "\nCREATE INDEX IX_BROKEN ON CUSTOMER (NO_SUCH_COLUMN);\n");
    // Closing flushes the text to disk; the upgrade reads it from another process.
    out.close();

    const QString path = dir.filePath(QStringLiteral("lab.fdb"));
    // Entry [0] has only the base tables, which leaves the upgrade the most to add.
    buildFrom(path, labFixtures(dir.path())[0].files);
    const ToolResult broken = upgrade(path, {QStringLiteral("--sql-dir"), badSql});
    // Exactly 1, the program's own report of failure; -1 would mean it crashed or ran out of time.
    EXPECT_EQ(broken.code, 1) << broken.out.toStdString();
    EXPECT_TRUE(broken.out.contains(QStringLiteral("IX_BROKEN"))) << broken.out.toStdString();
    withDatabase(path, [&](QSqlDatabase &db) {
        const vn::schema::Check c = vn::schema::checkSchema(db, path);
        // Also Incomplete, like a creation that stopped, but the message must point to the
        // upgrade, since this database holds a laboratory's rows and can be finished.
        EXPECT_EQ(c.state, vn::schema::State::Incomplete);
        EXPECT_TRUE(c.message.contains(QStringLiteral("vantrel-dbinit --upgrade"))) << c.message.toStdString();
        EXPECT_TRUE(firstColumn(db, "SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_CUSTOMER_NAME'")
                        .isEmpty());   // the second half went back as a whole
    });
    const ToolResult again = upgrade(path);
    ASSERT_EQ(again.code, 0) << again.out.toStdString();
    withDatabase(path, [&](QSqlDatabase &db) {
        EXPECT_EQ(vn::schema::checkSchema(db, path).state, vn::schema::State::Current);
        // Equality in both directions: nothing is missing, and nothing such as IX_BROKEN is left
        // over from the broken run.
        EXPECT_EQ(catalogue(db), expected);
        // Still 3 after two runs, so the existing events were not counted a second time.
        EXPECT_EQ(firstColumn(db, "SELECT SUM(DELTA) FROM EVENTLOG_COUNT"), QStringList{"3"});
    });
}

// The missing feature row must come back with its parent's ID and its parent's present user
// levels, while the other rows stay as they are. Once the row exists, later upgrades must leave it
// alone.
TEST_F(DbUpgrade, AFeatureAddedLaterIsAddedOnceUnderItsParentAndNeverChanged)
{
    const QString path = dir.filePath(QStringLiteral("lab.fdb"));
    buildFrom(path, labFixtures(dir.path())[1].files);
    const char *row = "SELECT DISPLAY_NAME || '|' || PARENT_HIERARCHY || '|' || COALESCE(USER_LEVEL_IDS, '<null>') "
                      "FROM FEATURE WHERE FEATURE_CODE = 'TOOLS_REPORT_EDITOR'";
    QStringList others;
    QString tools;
    withDatabase(path, [&](QSqlDatabase &db) {
        // A database from before the feature existed, whose Tools levels
        // the laboratory has changed.
        QSqlQuery q(db);
        // Removing the row stands in for a database older than the feature. Both changes come
        // before `others` is read, so the altered Tools levels are part of what must be preserved.
        ASSERT_TRUE(q.exec("DELETE FROM FEATURE WHERE FEATURE_CODE = 'TOOLS_REPORT_EDITOR'"));
        ASSERT_TRUE(q.exec("UPDATE FEATURE SET USER_LEVEL_IDS = '7;9' WHERE FEATURE_CODE = 'TOOLS'"));
        // The ID is read from the database because the parent path is built from it, and the test
        // should not depend on its value.
        tools = firstColumn(db, "SELECT ID FROM FEATURE WHERE FEATURE_CODE = 'TOOLS'").value(0);
        others = firstColumn(db, "SELECT FEATURE_CODE || '|' || COALESCE(PARENT_HIERARCHY, '') || '|' || "
                                 "COALESCE(USER_LEVEL_IDS, '') FROM FEATURE ORDER BY ID");
    });
    const ToolResult first = upgrade(path);
    ASSERT_EQ(first.code, 0) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("reference row of FEATURE: TOOLS_REPORT_EDITOR"))) << first.out.toStdString();
    withDatabase(path, [&](QSqlDatabase &db) {
        // If the ID of TOOLS were 12, the row would read Report Editor|;12|7;9. The levels 7;9 are
        // the laboratory's own, which shows that they are taken from the parent row in this
        // database.
        EXPECT_EQ(firstColumn(db, QString::fromLatin1(row)), QStringList{"Report Editor|;" + tools + "|7;9"});
        QStringList now = firstColumn(db, "SELECT FEATURE_CODE || '|' || COALESCE(PARENT_HIERARCHY, '') || '|' || "
                                          "COALESCE(USER_LEVEL_IDS, '') FROM FEATURE WHERE FEATURE_CODE <> "
                                          "'TOOLS_REPORT_EDITOR' ORDER BY ID");
        EXPECT_EQ(now, others);
        // The laboratory restricts it afterwards.
        EXPECT_TRUE(QSqlQuery(db).exec("UPDATE FEATURE SET USER_LEVEL_IDS = '9' WHERE FEATURE_CODE = 'TOOLS_REPORT_EDITOR'"));
    });
    // Present now: a second run adds nothing and keeps the laboratory's levels.
    const ToolResult second = upgrade(path);
    ASSERT_EQ(second.code, 0) << second.out.toStdString();
    EXPECT_FALSE(second.out.contains(QStringLiteral("added"))) << second.out.toStdString();
    withDatabase(path, [&](QSqlDatabase &db) {
        // The levels are still 9 although the parent has 7;9, so an existing row is not brought
        // back in line with its parent.
        EXPECT_EQ(firstColumn(db, QString::fromLatin1(row)), QStringList{"Report Editor|;" + tools + "|9"});
    });
}

// Every case must end with exit code 1, a message giving the reason, and the same catalogue as
// before.
TEST_F(DbUpgrade, RefusesWhatItCannotUpgradeAndChangesNothing)
{
    // `make` runs inside the loop, so its failures are reported under the name of its case. `says`
    // is a part of the message that tells one refusal from another.
    struct Case {
        const char *name;
        std::function<QString()> make;   // returns the location
        const char *says;
    };
    const Case cases[] = {
        {"newer version",
         [&] {
             const QString p = dir.filePath(QStringLiteral("newer.fdb"));
             // Works on a copy, because the original is shared by the whole suite.
             QFile::copy(current->path(), p);
             withDatabase(p, [](QSqlDatabase &db) {
                 // One above the version this build knows is the smallest value that counts as
                 // newer.
                 QSqlQuery(db).exec(QStringLiteral("UPDATE SCHEMA_VERSION SET VERSION = %1").arg(vn::schema::kVersion + 1));
             });
             return p;
         },
         "newer"},
        {"creation never finished",
         [&] {
             const QString p = dir.filePath(QStringLiteral("unfinished.fdb"));
             // Running schema.sql alone gives the tables without reference rows or a recorded
             // version, as when a creation stops after its first script.
             buildFrom(p, {QDir(vntest::sqlDir()).filePath(QStringLiteral("schema.sql"))});
             return p;
         },
         "create it again"},
        {"not a database of ours",
         [&] {
             const QString p = dir.filePath(QStringLiteral("other.fdb"));
             vn::dbinit::Target t;
             t.location = p;
             QString error;
             // EXPECT, because ASSERT cannot be used in a function that returns a value.
             EXPECT_TRUE(vn::dbinit::createEmptyDatabase(t, &error)) << error.toStdString();
             return p;
         },
         "tables missing"},
        {"no database", [&] { return dir.filePath(QStringLiteral("absent.fdb")); }, "no database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.make();
        QSet<QString> before;
        // The case without a file has nothing to open, and withDatabase would report a failure, so
        // `before` stays empty there.
        if (QFile::exists(path))
            withDatabase(path, [&](QSqlDatabase &db) { before = catalogue(db); });
        const ToolResult r = upgrade(path);
        EXPECT_EQ(r.code, 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(c.says))) << r.out.toStdString();
        // Compares tables, columns, indexes, triggers and sequences; the contents of rows are not
        // part of the catalogue.
        if (QFile::exists(path))
            withDatabase(path, [&](QSqlDatabase &db) { EXPECT_EQ(catalogue(db), before); });
        else
            EXPECT_FALSE(QFile::exists(path));
    }
}

} // namespace
