// vantrel-dbinit: the database it creates holds every table and column of the
// schema (checked independently with isql-fb), the reference rows and, with
// --demo, the demo lab; it never overwrites a database, and one that fails
// or is killed half way leaves no database at its location.
#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "dbcreate.h"
#include "fbdb.h"
#include "logic/password_hash.h"
#include "sqlscript.h"
#include "vn/loader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include "vn/dataset.h"

namespace {

// code is the tool's exit code, or -1 if it did not end normally within the time limit. out holds
// its standard output and standard error together.
struct ToolRun { int code; QString out; };

// Runs vantrel-dbinit with these variables added to the environment.
ToolRun runTool(const QStringList &args, const QList<std::pair<QString, QString>> &env = {})
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // insert replaces an inherited variable of the same name; the rest of the environment is
    // passed on as it is.
    for (const auto &[name, value] : env)
        e.insert(name, value);
    p.setProcessEnvironment(e);
    p.setProgram(QDir(vn::programFolder()).filePath("vantrel-dbinit"));
    p.setArguments(args);
    // The tests search out for error texts, so standard error has to be merged into what readAll
    // returns.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    // Two minutes for a whole build. On a false result p goes out of scope, and the destructor of
    // QProcess kills a tool that is still running.
    if (!p.waitForFinished(120000))
        return {-1, "timed out"};
    // The exit code has a meaning only after a normal exit, so a crash is reported as -1 and
    // cannot pass for one of the tool's own codes.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// Rows of an isql-fb query on a database file, one line per row.
QStringList isql(const QString &db, const QString &sql)
{
    QProcess p;
    p.start("isql-fb", {"-q", "-user", "SYSDBA", "-pag", "0", db});
    // The statement goes in through standard input. Headings are switched off so that the output
    // holds values alone, which the callers compare literally.
    p.write(("SET HEADING OFF;\n" + sql + ";\n").toUtf8());
    // Closing the channel gives isql-fb its end of input; without it the program would wait for
    // more statements and the call would run into the time limit.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    QStringList rows;
    // isql-fb pads columns and puts blank lines between results. Blank lines are dropped and
    // simplified() reduces runs of spaces to one, so a padded count such as "      2" becomes "2".
    // If the program cannot be started the list is empty, and the comparisons in the tests fail on
    // that.
    for (const QString &l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (!l.trimmed().isEmpty())
            rows << l.simplified();
    return rows;
}

// Every table and column the system reads or writes.
const std::vector<std::pair<const char *, const char *>> kSchema = {
    {"CUSTOMER", "ID COMPANY_NAME CUSTOMER_CODE ADDRESS_LINE1 ADDRESS_LINE2 ADDRESS_LINE3 CITY POSTAL_ZIP_CODE "
                 "STATE_PROVINCE EMAIL1 WEBSITE PHONE1 FAX1 MOBILE_PHONE CONTACT_PERSON REMARK COUNTRY_ID "
                 "CREDIT_TERM CREDIT_LIMIT DATE_TIME_CREATED"},
    {"COUNTRY", "ID NAME"}, {"SHIFT", "ID NAME"}, {"JOB_POSITION", "ID NAME"}, {"USER_LEVEL", "ID NAME"},
    {"EQUIPMENT_CATEGORY", "ID NAME"},
    {"EQUIPMENT", "ID EQUIPMENT_CATEGORY_ID NAME REMARK PHOTO"},
    {"EQUIPMENT_UNIT", "ID EQUIPMENT_ID SERIAL_NO CUSTOMER_ID MATERIAL_NO ORDER_NO REMARK"},
    {"CALIBRATION", "ID EQUIPMENT_ID NAME REMARK REPORT_FILE"},
    {"CALIBRATION_STEP", "ID CALIBRATION_ID INDEX_NO NAME SCRIPT_FILE TEST_SETUP_ID FIELD_DESCRIPTIONS OPTIONS"},
    {"TEST_SETUP", "ID NAME REMARK DIAGRAM"},
    {"CALIBRATION_HISTORY", "ID EQUIPMENT_UNIT_ID CALIBRATION_ID CALIBRATION_DATE PLACE REMARK CERTIFICATE_NO "
                            "TEMPERATURE HUMIDITY TEST_TYPE USER_ID STAGE OPTIONS OPTIONAL_MODULES"},
    {"CALIBRATION_DATA", "ID CALIBRATION_STEP_ID CALIBRATION_HISTORY_ID EXECUTION_ID RESULT FIELD1 FIELD10 FIELD30"},
    {"CALIBRATION_DATA_READINGS", "CALIBRATION_STEP_ID CALIBRATION_HISTORY_ID READING_NO TOTAL_READINGS "
                                  "READING_VALUE EXECUTION_ID"},
    {"USERS", "ID USER_ID USER_PASSWORD USER_LEVEL_ID ACCOUNT_DISABLED LAST_ACTIVE FULLNAME IDENTITY_CARD_NO "
              "MARRITAL_STATUS RACE RELIGION ADDRESS_LINE1 ADDRESS_LINE2 ADDRESS_LINE3 CITY POSTAL_ZIP_CODE "
              "STATE_PROVINCE EMAIL HOME_PHONE MOBILE_PHONE EMPLOYEE_ID EPF_NO INCOME_TAX_NO SOCSO_NO BLOOD_TYPE "
              "SEX BIRTH_DATE JOINED_DATE PHOTO CARD_NO COUNTRY_ID SUPERIOR_ID SHIFT_ID JOB_POSITION_ID SALARY "
              "LEAVE_TAKEN"},
    {"FEATURE", "ID FEATURE_CODE NAME DISPLAY_NAME PARENT_HIERARCHY USER_LEVEL_IDS"},
    {"EVENTLOG", "ID DATE_TIME_CREATED EVENT MODULE EVENT_TYPE USER_ID COMPUTER"},
    {"EVENTLOG_COUNT", "TX DELTA"},
    {"SETTINGS", "SETTING_KEY SETTING_VALUE"},
};

// The pieces join into one string that is later split at single spaces. Each piece but the last
// must therefore end in a space, or two codes would fuse into one. The list has to match the
// FEATURE table exactly, so a new feature needs an entry here too.
const char *kFeatureCodes =
    "PROCESS EQUIPMENT CUSTOMER TOOLS TOOLS_SCRIPT_EDITOR TOOLS_CONSOLE TEST_SETUP CALIBRATION_CONFIG TOOLS_REPORT_EDITOR "
    "IO_EXPLORER "
    "ACTION_TRIGGER PERFORMANCE GEM ADMIN USER_MANAGER PERMISSION_MANAGER EVENT_LOG EXIT "
    "CALIBRATION_CONFIG_ADD_CALIBRATION CALIBRATION_CONFIG_EDIT_CALIBRATION CALIBRATION_CONFIG_DELETE_CALIBRATION "
    "CALIBRATION_CONFIG_ADD_CALIBRATION_STEP CALIBRATION_CONFIG_EDIT_CALIBRATION_STEP "
    "CALIBRATION_CONFIG_DELETE_CALIBRATION_STEP TEST_SETUP_ADD TEST_SETUP_EDIT TEST_SETUP_DELETE "
    "EQUIPMENT_ADD_CATEGORY EQUIPMENT_EDIT_CATEGORY EQUIPMENT_DELETE_CATEGORY EQUIPMENT_ADD_EQUIPMENT "
    "EQUIPMENT_EDIT_EQUIPMENT EQUIPMENT_DELETE_EQUIPMENT EQUIPMENT_ADD_EQUIPMENT_UNIT EQUIPMENT_EDIT_EQUIPMENT_UNIT "
    "EQUIPMENT_DELETE_EQUIPMENT_UNIT USER_MANAGER_GENERAL USER_MANAGER_CONTACT USER_MANAGER_EMPLOYMENT";

// A single run of the tool serves the whole suite. Its exit code and output are kept in first, and
// SetUp fails each test with that output if the run did not succeed. The tests share the database
// file, so they must leave it unchanged.
class DbInitTool : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        scripts = dir->filePath("scripts");
        // The folder lab does not exist yet, so the tool has to create it along with the database.
        db = dir->filePath("lab/demo.fdb");
        // Both passwords end in "Pass", the text that IsqlFindsTheDemoRows searches for in USERS.
        // Changing them means changing that query.
        first = new ToolRun(runTool({db, "--demo", "--scripts-dir", scripts},
                                    {{"VANTREL_ADMIN_PASSWORD", "Adm1nPass"}, {"VANTREL_OPERATOR_PASSWORD", "Op3rPass"}}));
    }
    static void TearDownTestSuite()
    {
        delete first;
        // Deleting the QTemporaryDir also removes the folder with the database and the scripts in
        // it.
        delete dir;
    }
    void SetUp() override { ASSERT_EQ(first->code, 0) << first->out.toStdString(); }

    static QTemporaryDir *dir;
    static QString db, scripts;
    static ToolRun *first;
};
QTemporaryDir *DbInitTool::dir = nullptr;
QString DbInitTool::db, DbInitTool::scripts;
ToolRun *DbInitTool::first = nullptr;

TEST_F(DbInitTool, IsqlFindsEveryTableAndColumn)
{
    // Each row reads TABLE.COLUMN. Firebird pads the names in its system tables with spaces, and
    // without TRIM the joined text would not match the names built from kSchema.
    const QStringList rows = isql(db, "SELECT TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) "
                                      "FROM RDB$RELATION_FIELDS WHERE RDB$SYSTEM_FLAG = 0");
    const QSet<QString> have(rows.begin(), rows.end());
    // The check goes one way: what kSchema does not list, such as the MEASUREMENT table queried in
    // the next test, does not make it fail.
    for (const auto &[table, columns] : kSchema)
        for (const QString &c : QString(columns).split(' '))
            EXPECT_TRUE(have.contains(QString(table) + "." + c)) << table << "." << c.toStdString();
    // kSchema names FIELD1, FIELD10 and FIELD30 as samples; this loop covers all thirty.
    for (int i = 1; i <= 30; ++i)
        EXPECT_TRUE(have.contains(QString("CALIBRATION_DATA.FIELD%1").arg(i))) << i;
    // The execution moment keeps its fraction; pictures are binary BLOBs.
    EXPECT_EQ(isql(db, "SELECT F.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON "
                       "F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = 'CALIBRATION_DATA' "
                       "AND R.RDB$FIELD_NAME = 'EXECUTION_ID'"), QStringList{"27"});
    // In Firebird's system tables type 261 with subtype 0 is a binary BLOB, and type 27 in the
    // query above is DOUBLE PRECISION. The three columns are EQUIPMENT.PHOTO, USERS.PHOTO and
    // TEST_SETUP.DIAGRAM. One declared as a text BLOB would bring the count down to 2.
    EXPECT_EQ(isql(db, "SELECT COUNT(*) FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON "
                       "F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$FIELD_NAME IN ('PHOTO', 'DIAGRAM') "
                       "AND F.RDB$FIELD_TYPE = 261 AND F.RDB$FIELD_SUB_TYPE = 0"), QStringList{"3"});
    EXPECT_EQ(isql(db, "SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"), QStringList{"UTF8"});
    // The trigger that keeps the event count, whole and switched on.
    EXPECT_EQ(isql(db, "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'EVENTLOG_COUNT_KEEP' "
                       "AND RDB$TRIGGER_INACTIVE = 0 AND RDB$VALID_BLR = 1"), QStringList{"1"});
}

TEST_F(DbInitTool, IsqlFindsTheDemoRows)
{
    EXPECT_EQ(isql(db, "SELECT COUNT(*) FROM EQUIPMENT_CATEGORY"), QStringList{"2"});
    // A minimum, so demo rows can be added without touching the test. value(0) of an empty list is
    // an empty string, which toInt turns into 0, so a failed query fails the comparison.
    EXPECT_GE(isql(db, "SELECT COUNT(*) FROM CUSTOMER").value(0).toInt(), 3);
    EXPECT_GE(isql(db, "SELECT COUNT(*) FROM EQUIPMENT WHERE PHOTO IS NOT NULL").value(0).toInt(), 2);
    EXPECT_GE(isql(db, "SELECT COUNT(DISTINCT SERIAL_NO) FROM EQUIPMENT_UNIT").value(0).toInt(), 4);
    EXPECT_EQ(isql(db, "SELECT NAME FROM TEST_SETUP WHERE DIAGRAM IS NOT NULL ORDER BY NAME"),
              (QStringList{"Frequency Setup", "Level Setup"}));
    // The database stores full paths, so the expected names are built from the folder given as
    // --scripts-dir. INDEX_NO decides the order of the steps.
    const QStringList steps = isql(db, "SELECT S.SCRIPT_FILE FROM CALIBRATION_STEP S JOIN CALIBRATION C ON "
                                       "C.ID = S.CALIBRATION_ID WHERE C.NAME = 'SG-3000 Performance Verification' "
                                       "ORDER BY S.INDEX_NO");
    EXPECT_EQ(steps, (QStringList{QDir(scripts).filePath("01_identify.vqp"), QDir(scripts).filePath("02_frequency.vqc"),
                                  QDir(scripts).filePath("03_level.vqb"), QDir(scripts).filePath("04_level_flatness.vqp")}));
    // The inner join leaves out steps without a test setup, which is why there are three rows here
    // for the four steps above.
    EXPECT_EQ(isql(db, "SELECT T.NAME FROM CALIBRATION_STEP S JOIN TEST_SETUP T ON T.ID = S.TEST_SETUP_ID ORDER BY S.INDEX_NO"),
              (QStringList{"Frequency Setup", "Level Setup", "Level Setup"}));
    // Both procedures state conformity under the nonbinary rule; the demo
    // certificate's calibration has measurements giving each statement.
    EXPECT_EQ(isql(db, "SELECT DISTINCT DECISION_RULE FROM CALIBRATION"), QStringList{"nonbinary"});
    // Sorted by the joined text, so the order is alphabetical by statement. The counts add up to 1
    // + 1 + 15 = 17 measurements.
    EXPECT_EQ(isql(db, "SELECT CONFORMITY || ' ' || COUNT(*) FROM MEASUREMENT GROUP BY CONFORMITY ORDER BY 1"),
              (QStringList{"conditionalPass 1", "fail 1", "pass 15"}));
    // 17 again: as many components of kind 'A' with a DOF as there are measurements in the query
    // above.
    EXPECT_EQ(isql(db, "SELECT COUNT(*) FROM UNCERTAINTY_COMPONENT C JOIN MEASUREMENT M ON M.ID = C.MEASUREMENT_ID "
                       "WHERE C.KIND = 'A' AND C.DOF IS NOT NULL"),
              QStringList{"17"});
    EXPECT_EQ(isql(db, "SELECT ADDRESS || ' ' || IDENTIFICATION FROM RUN_INSTRUMENT ORDER BY ADDRESS"),
              (QStringList{"10 VANTREL INSTRUMENTS,FC-1310,FC1310-0457,1.02", "13 VANTREL INSTRUMENTS,PM-2200,PM2200-1123,3.01"}));
    EXPECT_EQ(isql(db, "SELECT U.USER_ID || ' ' || L.NAME FROM USERS U JOIN USER_LEVEL L ON L.ID = U.USER_LEVEL_ID ORDER BY U.USER_ID"),
              (QStringList{"admin Administrator", "operator Operator"}));
    EXPECT_EQ(isql(db, "SELECT U.SERIAL_NO || ' ' || C.NAME || ' ' || H.TEST_TYPE FROM CALIBRATION_HISTORY H "
                       "JOIN EQUIPMENT_UNIT U ON U.ID = H.EQUIPMENT_UNIT_ID JOIN CALIBRATION C ON C.ID = H.CALIBRATION_ID ORDER BY H.ID"),
              (QStringList{"SG3K-204118 SG-3000 Performance Verification 1", "SG6K-110042 SG-6000 Full Performance Test 2"}));
    // The completed calibration of the certificate procedure has results.
    EXPECT_EQ(isql(db, "SELECT COUNT(DISTINCT D.CALIBRATION_STEP_ID) FROM CALIBRATION_DATA D JOIN CALIBRATION_HISTORY H "
                       "ON H.ID = D.CALIBRATION_HISTORY_ID WHERE H.CERTIFICATE_NO = 'VC-2024-0815'"),
              QStringList{"14"});
    // No password in the clear anywhere.
    EXPECT_EQ(isql(db, "SELECT COUNT(*) FROM USERS WHERE USER_PASSWORD CONTAINING 'Pass'"), QStringList{"0"});
    EXPECT_FALSE(first->out.contains("Adm1nPass"));  // given passwords are not echoed
}

TEST_F(DbInitTool, PicturesAreJpegs)
{
    const QString name = "dbinit_pictures";
    {
        // The target carries a location and no user or password: the test opens the database file
        // directly.
        vn::dbinit::Target t;
        t.location = db;
        QString error;
        QSqlDatabase conn = vn::dbinit::openDatabase(t, name, &error);
        ASSERT_TRUE(conn.isOpen()) << error.toStdString();
        QSqlQuery q(conn);
        // UNION ALL brings photos and diagrams into one column, so one loop checks both. A row
        // without a picture gives an empty array and fails, so each equipment and test setup of
        // the demo must have one.
        ASSERT_TRUE(q.exec("SELECT PHOTO FROM EQUIPMENT UNION ALL SELECT DIAGRAM FROM TEST_SETUP"));
        int n = 0;
        while (q.next()) {
            const QByteArray bytes = q.value(0).toByteArray();
            // FF D8 are the two bytes every JPEG starts with. Decoding the picture afterwards
            // shows that there is an image behind them.
            EXPECT_TRUE(bytes.startsWith("\xFF\xD8")) << n;
            EXPECT_FALSE(QImage::fromData(bytes, "JPEG").isNull()) << n;
            ++n;
        }
        // Keeps the loop from passing on an empty result: two photos and two diagrams are the
        // least the demo holds.
        EXPECT_GE(n, 4);
    }
    // Called after the block, because Qt wants no QSqlDatabase or QSqlQuery object of a connection
    // left when its name is removed.
    QSqlDatabase::removeDatabase(name);
}

TEST_F(DbInitTool, AccountsAreUsableOnlyWithTheHashing)
{
    // Each row reads name:disabled:hash. COALESCE is needed because joining NULL to a text makes
    // the whole row NULL in SQL.
    const QStringList rows = isql(db, "SELECT USER_ID || ':' || COALESCE(ACCOUNT_DISABLED, 0) || ':' || "
                                      "COALESCE(USER_PASSWORD, '') FROM USERS ORDER BY USER_ID");
    // The tool's own output tells which kind of build is under test. Without hashing, both
    // accounts must be disabled and have an empty password, and the checks further down do not
    // apply.
    if (first->out.contains("DISABLED")) {
        // Built without teSecurity.so: nobody can log in to them.
        EXPECT_EQ(rows, (QStringList{"admin:1:", "operator:1:"}));
        return;
    }
    // The passwords from the environment, each as its own salted hash.
    ASSERT_EQ(rows.size(), 2);
    // section(':', 2) takes everything from the third field to the end, so a colon within the hash
    // would not cut it short. "admin:0:$argon2id$..." gives "$argon2id$...".
    const QString admin = rows[0].section(':', 2), op = rows[1].section(':', 2);
    EXPECT_TRUE(rows[0].startsWith("admin:0:$argon2id$")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith("operator:0:$argon2id$")) << rows[1].toStdString();
    EXPECT_TRUE(sc::verifyPasswordHash(admin, "Adm1nPass"));
    EXPECT_TRUE(sc::verifyPasswordHash(op, "Op3rPass"));
    // A check that accepted any password would pass the two lines above; this one makes it fail.
    EXPECT_FALSE(sc::verifyPasswordHash(admin, "Op3rPass"));
}

TEST_F(DbInitTool, NeverOverwritesAndRejectsBadArguments)
{
    const QFileInfo before(db);
    const ToolRun again = runTool({db, "--demo", "--scripts-dir", scripts});
    EXPECT_NE(again.code, 0);
    EXPECT_TRUE(again.out.contains("already exists")) << again.out.toStdString();
    EXPECT_EQ(QFileInfo(db).size(), before.size());
    EXPECT_EQ(QFileInfo(db).lastModified(), before.lastModified());

    const QString other = dir->filePath("other.fdb");
    // Exit code 2 stands for a call refused because of its arguments or the passwords given in the
    // environment. In the tests further down, 1 stands for a creation that could not be completed.
    EXPECT_EQ(runTool({}).code, 2);
    EXPECT_EQ(runTool({other, "--demo"}, {{"VANTREL_ADMIN_PASSWORD", "has space"}}).code, 2);
    // A password is never taken from the command line, where every local
    // user can read it.
    for (const char *option : {"--password", "--admin-password", "--operator-password"}) {
        // The option is refused as such, although the value has no space in it. The message has to
        // point the user to the environment instead.
        const ToolRun secret = runTool({other, "--demo", option, "Secret11"});
        EXPECT_EQ(secret.code, 2) << option;
        EXPECT_TRUE(secret.out.contains("environment")) << secret.out.toStdString();
    }
    // Checked before the next run, which uses the same path for a different failure.
    EXPECT_FALSE(QFileInfo::exists(other));
    // The folder does not exist, so the schema cannot be read. The message has to name the file
    // that was looked for.
    const ToolRun noSql = runTool({other, "--sql-dir", dir->filePath("nothing")});
    EXPECT_NE(noSql.code, 0);
    EXPECT_TRUE(noSql.out.contains("schema.sql")) << noSql.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(other));
}

// Files in a folder whose names end with `suffix`.
QStringList filesEndingWith(const QString &folder, const QString &suffix)
{
    // QDir::Hidden also lists names that begin with a dot, which entryList otherwise leaves out. A
    // folder that does not exist gives an empty list, and the polling in the interruption test
    // relies on that until the tool has created the folder.
    return QDir(folder).entryList({"*" + suffix}, QDir::Files | QDir::Hidden);
}

// --demo with a settings file the program could not use creates nothing:
// the demo's accounts and settings would be of no use.
TEST(DbInitDemo, RefusesAnUnusableSettingsFile)
{
    QTemporaryDir dir;
    const QString binary = dir.filePath("binary.ini");
    QFile f(binary);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length is given because the data holds zero bytes: without it the array would end after
    // the first 4 of its 7 bytes. The literal is split after \x7f because E is a hex digit and
    // would be read as part of the escape.
    f.write(QByteArray("\x7f" "ELF\0\0\x01", 7));
    f.close();
    const QString folder = dir.filePath("folder.ini");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString underAFile = binary + "/vantrel.ini";   // cannot be created

    // Three ways to be unusable: a file that does not hold settings, a folder in place of a file,
    // and a path below something that is not a folder.
    for (const QString &ini : {binary, folder, underAFile}) {
        SCOPED_TRACE(ini.toStdString());
        // The same path in each round. The check at the end of a round that nothing exists there
        // also ensures that the next round starts with a free location.
        const QString target = dir.filePath("demo.fdb");
        const ToolRun r = runTool({target, "--demo", "--scripts-dir", dir.filePath("scripts")}, {{"VANTREL_INI", ini}});
        EXPECT_EQ(r.code, 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("settings file")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("no database was created")) << r.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

TEST(DbInitInterrupted, LeavesNoDatabaseAtItsLocation)
{
    QTemporaryDir dir;
    // Reference rows that fail half way through.
    const QString badSql = dir.filePath("sql");
    ASSERT_TRUE(QDir().mkpath(badSql));
    ASSERT_TRUE(QFile::copy(QDir(vntest::sqlDir()).filePath("schema.sql"), QDir(badSql).filePath("schema.sql")));
    QFile ref(QDir(vntest::sqlDir()).filePath("reference.sql"));
    ASSERT_TRUE(ref.open(QIODevice::ReadOnly));
    QFile badRef(QDir(badSql).filePath("reference.sql"));
    ASSERT_TRUE(badRef.open(QIODevice::WriteOnly));
    // The bad statement comes after all the good ones, so the run fails with the tables made and
    // rows already inserted, not at the very start.
    badRef.write(ref.readAll() + "\nINSERT INTO NO_SUCH_TABLE (X) VALUES (1);\n");
    // Writes out what QFile still buffers. The tool reads the file from another process and would
    // otherwise miss the end of it, where the bad statement is.
    badRef.close();

    // A case either fails by itself because of its args or, with kill set, would succeed if it
    // were left alone. name also serves as the folder name and in the trace of a failure.
    struct Case {
        const char *name;
        QStringList args;
        bool kill;   // killed while it works instead of failing by itself
    };
    const Case cases[] = {
        {"reference rows fail", {"--sql-dir", badSql}, false},
        // Step scripts in a folder whose path is longer than SCRIPT_FILE holds.
        {"demo step fails", {"--demo", "--scripts-dir", "/" + QString(1100, 'x')}, false},
        {"killed", {"--demo", "--scripts-dir", dir.filePath("scripts")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, "reference rows fail" becoming reference_rows_fail,
        // so that leftovers of one case cannot be taken for those of another.
        const QString folder = dir.filePath(QString(c.name).replace(' ', '_'));
        const QString target = QDir(folder).filePath("lab.fdb");
        if (!c.kill) {
            const ToolRun r = runTool(QStringList{target} + c.args);
            EXPECT_EQ(r.code, 1) << r.out.toStdString();
            EXPECT_TRUE(r.out.contains("no database was created")) << r.out.toStdString();
            // While it works, the tool builds in a file ending in .building beside the target. A
            // failure it notices itself must remove that file too.
            EXPECT_TRUE(filesEndingWith(folder, ".building").isEmpty());   // cleaned up
        } else {
            // Started directly, since runTool returns after the tool has ended and this case needs
            // its process id while it is still at work.
            QProcess p;
            p.start(QDir(vn::programFolder()).filePath("vantrel-dbinit"), QStringList{target} + c.args);
            ASSERT_TRUE(p.waitForStarted());
            // Killed once the database is being built.
            QElapsedTimer t;
            t.start();
            // Looks every 20 ms for the work file, for at most 60 seconds, and stops early if the
            // tool ends by itself. The assertion after the loop tells these outcomes apart.
            while (filesEndingWith(folder, ".building").isEmpty() && t.elapsed() < 60000 && p.state() == QProcess::Running)
                QThread::msleep(20);
            ASSERT_FALSE(filesEndingWith(folder, ".building").isEmpty()) << p.readAll().toStdString();
            // The kill comes 300 ms after the file is first seen, not at the moment it appears,
            // which leaves the tool time to write to it.
            QThread::msleep(300);
            ::kill(pid_t(p.processId()), SIGKILL);
            // SIGKILL cannot be caught, so the tool gets no chance to clean up. That is why this
            // branch does not ask for the work file to be gone; the check after the next run does.
            ASSERT_TRUE(p.waitForFinished(30000));
            // QProcess reports an end by signal as CrashExit. A normal exit would mean that the
            // tool had finished first and nothing had been interrupted.
            EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        }
        EXPECT_FALSE(QFileInfo::exists(target));
        // Nothing stands in the way of the next attempt.
        const ToolRun again = runTool({target});
        // The retry runs without the arguments of the case, so all that remains of the first
        // attempt is what it left in the folder.
        EXPECT_EQ(again.code, 0) << again.out.toStdString();
        EXPECT_TRUE(QFileInfo::exists(target));
        // What a killed build left behind is gone with the next one.
        EXPECT_TRUE(filesEndingWith(folder, ".building").isEmpty());
    }
}

// The reference rows themselves, on a fresh database from the fixture.
class ReferenceRows : public ::testing::Test {
protected:
    // bind() fills the function pointers of teGnHeader. The test needs GetArrayInt from it and
    // checks the pointer for null before use.
    static void SetUpTestSuite() { fixture = new vntest::TempDatabase(); teGnHeader.binding.bind(); }
    static void TearDownTestSuite() { delete fixture; }
    static vntest::TempDatabase *fixture;
};
vntest::TempDatabase *ReferenceRows::fixture = nullptr;

TEST_F(ReferenceRows, FeatureTreeCoversEveryCodeAndAdministratorHasAll)
{
    ASSERT_TRUE(fixture->ok()) << fixture->error().toStdString();
    ASSERT_NE(teGnHeader.GetArrayInt, nullptr);
    const QString name = "reference_rows";
    {
        vn::dbinit::Target t;
        t.location = fixture->path();
        QString error;
        QSqlDatabase conn = vn::dbinit::openDatabase(t, name, &error);
        ASSERT_TRUE(conn.isOpen()) << error.toStdString();
        QSqlQuery q(conn);
        // The id is looked up by name, so the test does not depend on the number the reference
        // rows give to the level.
        ASSERT_TRUE(q.exec("SELECT ID FROM USER_LEVEL WHERE NAME = 'Administrator'") && q.next());
        const int admin = q.value(0).toInt();
        ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM USER_LEVEL WHERE NAME = 'Operator'") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);

        struct F { int id; QString code, hierarchy, levels; };
        // Hierarchies refer to features by id, so the rows are collected by id first and the tree
        // is checked once all of them are known.
        QHash<int, F> byId;
        QStringList codes;
        ASSERT_TRUE(q.exec("SELECT ID, FEATURE_CODE, PARENT_HIERARCHY, USER_LEVEL_IDS, DISPLAY_NAME FROM FEATURE"));
        while (q.next()) {
            // The initialisers follow the column order of the SELECT. DISPLAY_NAME, the fifth
            // column, is not kept and is checked in the loop itself.
            F f{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
            byId.insert(f.id, f);
            codes << f.code;
            EXPECT_FALSE(q.value(4).toString().isEmpty()) << f.code.toStdString();
        }
        QStringList expected = QString(kFeatureCodes).split(' ');
        // Both lists are sorted and compared as lists, not as sets, so a duplicate code fails as
        // well as a missing or an extra one.
        expected.sort();
        codes.sort();
        EXPECT_EQ(codes, expected);
        int topLevel = 0;
        for (const F &f : byId) {
            // Compared as numbers, since a text search for level 1 would also find it in 11.
            EXPECT_TRUE(teGnHeader.GetArrayInt(f.levels).contains(admin)) << f.code.toStdString();
            if (f.hierarchy.isEmpty()) {
                ++topLevel;
                continue;
            }
            // ";top;...;parent": every ancestor exists and the parent's own
            // path is this path without its last element.
            ASSERT_TRUE(f.hierarchy.startsWith(';')) << f.code.toStdString();
            // mid(1) drops the leading semicolon, which would otherwise give an empty first
            // element. For ";3;17" the parent is 17 and its own path must be ";3"; for ";3" the
            // parent is 3 and its path must be empty. As this holds for each feature in turn, the
            // whole chain up to the top is covered.
            const QStringList ids = f.hierarchy.mid(1).split(';');
            const int parent = ids.last().toInt();
            // An assertion and not an expectation, because byId[parent] would insert an empty
            // entry for an unknown id while the loop is still walking the hash.
            ASSERT_TRUE(byId.contains(parent)) << f.code.toStdString();
            const QString parentPath = ids.size() == 1 ? QString() : ";" + QStringList(ids.mid(0, ids.size() - 1)).join(';');
            EXPECT_EQ(byId[parent].hierarchy, parentPath) << f.code.toStdString();
        }
        EXPECT_EQ(topLevel, 8); // the toolbar areas
        // Window buttons hang below their window.
        for (const F &f : byId)
            if (f.code.startsWith("TEST_SETUP_") || f.code.startsWith("CALIBRATION_CONFIG_")
                || f.code.startsWith("EQUIPMENT_") || f.code.startsWith("USER_MANAGER_")) {
                // The last element of the path is the direct parent. TEST_SETUP_ADD, for example,
                // must hang below TEST_SETUP. The prefixes end in an underscore, so the windows
                // themselves are not tested here.
                const int parent = f.hierarchy.split(';').last().toInt();
                EXPECT_TRUE(f.code.startsWith(byId[parent].code + "_")) << f.code.toStdString();
            }
    }
    QSqlDatabase::removeDatabase(name);
}

TEST(DemoFixture, DemoDatabaseConnectsAndItsAccountsMatchTheirPasswords)
{
    // The argument asks the fixture for the demo data, among it the test setup and the two
    // accounts checked below.
    vntest::TempDatabase demo(true);
    ASSERT_TRUE(demo.ok()) << demo.error().toStdString();
    const int h = demo.connect();
    ASSERT_GE(h, 0);
    EXPECT_EQ(teDaHeader.QueryIfRecordExists(h, "SELECT ID FROM TEST_SETUP WHERE NAME = 'Level Setup'", true), 1);
    // With equal passwords, a mix-up of the two accounts would go unnoticed in the loop.
    EXPECT_NE(demo.adminPassword(), demo.operatorPassword());
    vn::DataSet *raw = nullptr;
    // ORDER BY USER_ID puts admin before operator. The loop goes through the passwords in that
    // order and moves on one row at a time, so the two orders have to stay in step.
    teDaHeader.QueryRecords(h, "SELECT USER_ID, USER_PASSWORD, ACCOUNT_DISABLED FROM USERS ORDER BY USER_ID", &raw, true);
    std::unique_ptr<vn::DataSet> users(raw);
    ASSERT_EQ(users->recordCount(), 2);
    for (const QString &pw : {demo.adminPassword(), demo.operatorPassword()}) {
        // Depending on the build, the accounts either work with their passwords or are disabled
        // with an empty hash, the same two states that AccountsAreUsableOnlyWithTheHashing tells
        // apart.
        if (demo.demoAccountsEnabled()) {
            EXPECT_TRUE(sc::verifyPasswordHash(users->asString("USER_PASSWORD"), pw));
            EXPECT_EQ(users->asInteger("ACCOUNT_DISABLED"), 0);
        } else {
            EXPECT_EQ(users->asString("USER_PASSWORD"), "");
            EXPECT_EQ(users->asInteger("ACCOUNT_DISABLED"), 1);
        }
        users->next();
    }
}

TEST(SqlScript, SplitsOnSemicolonsOutsideLiteralsAndComments)
{
    // Semicolons stand in both kinds of comment, in a literal that also has a doubled quote, and
    // in a quoted identifier; none of them may split a statement. COMMIT and SET TERM steer the
    // script and are not returned. The last statement has no terminator and must still come out.
    const QStringList s = vn::dbinit::splitSqlScript(
        "-- a; comment\nCREATE TABLE A (X VARCHAR(5));\n/* b; */ INSERT INTO A VALUES ('x;''y');\n"
        "COMMIT;\nSET TERM ^ ;\nINSERT INTO \"A;\" VALUES (1)");
    EXPECT_EQ(s, (QStringList{"CREATE TABLE A (X VARCHAR(5))", "INSERT INTO A VALUES ('x;''y')",
                              "INSERT INTO \"A;\" VALUES (1)"}));
}

TEST(SqlScript, SetTermChangesTheTerminatorForBodiesHoldingSemicolons)
{
    // Covers SET TERM in lower case, a terminator of two characters, and one that follows a body
    // with no space or line break in between. Each SET TERM is itself ended by the terminator
    // valid until then, as in "SET TERM ; !!".
    const QStringList s = vn::dbinit::splitSqlScript(
        "CREATE TABLE A (X INTEGER);\n"
        "set term !! ;\n"
        "CREATE TRIGGER T FOR A AS BEGIN X = 1; /* !! */ X = '!!'; END!!\n"
        "SET TERM ; !!\n"
        "DROP TABLE A;\n"
        "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN END^SET TERM ;^\n"
        "SELECT 1 FROM RDB$DATABASE;");
    // The semicolons within the trigger body stay, and the !! in its comment and in its literal do
    // not end it. The comment is replaced by one space, which together with the spaces on either
    // side makes the three after "X = 1;".
    EXPECT_EQ(s, (QStringList{"CREATE TABLE A (X INTEGER)", "CREATE TRIGGER T FOR A AS BEGIN X = 1;   X = '!!'; END",
                              "DROP TABLE A", "CREATE PROCEDURE P AS BEGIN END", "SELECT 1 FROM RDB$DATABASE"}));
}

} // namespace
