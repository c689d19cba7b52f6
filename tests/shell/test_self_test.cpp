// Smoke test of the real program: `vantrel --self-test` loads every library
// the shell binds, reads the instrument sections of the settings file,
// connects to the database it names and checks its schema, without a
// window. Any of these failing makes it exit 1 with a report that names
// what failed and why.
//
// Libraries still being written are reported as missing: while any of the
// seven is absent from the program folder, the report must name it with
// the loader's reason and the exit status must be 1; once all seven are
// built, the same tests expect 0.
#include "dbcreate.h"
#include "fbdb.h"
#include "shell_fixture.h"
#include "vn/schema.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <functional>

namespace {

const QStringList kShellLibraries{"teUser.so",   "teGeneral.so",   "teSecurity.so", "teDataAccess.so",
                                  "vnProcess.so", "vnEquipment.so", "vnCustomer.so"};

QString binDir() { return qEnvironmentVariable("VANTREL_BIN_DIR"); }

// The shell's libraries that are not in the program folder (yet).
QStringList absentLibraries()
{
    QStringList out;
    for (const QString &lib : kShellLibraries)
        if (!QFile::exists(QDir(binDir()).filePath(lib)))
            out << lib;
    return out;
}

struct ProgramRun {
    int exitCode = -1;
    QString out;
};

ProgramRun runVantrel(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QDir(binDir()).filePath(QStringLiteral("vantrel")), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
            QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError())};
}

class SelfTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new vntest::TempDatabase(/*demo=*/true); }
    static void TearDownTestSuite() { delete db; db = nullptr; }
    void SetUp() override
    {
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        ASSERT_FALSE(binDir().isEmpty());
        env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VANTREL_INI"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    QString writeIni(const QString &dbPath, const QStringList &more = {})
    {
        const QString ini = tmp.filePath(QStringLiteral("lab.ini"));
        shelltest::writeFile(ini, QStringList{QStringLiteral("[GENERAL]"), QStringLiteral("DBPATH=") + dbPath,
                                              QStringLiteral("DB_USERNAME=SYSDBA")}
                                      + more);
        return ini;
    }
    ProgramRun selfTest(const QString &ini)
    {
        return runVantrel({QStringLiteral("--self-test"), QStringLiteral("--settings"), ini}, env);
    }
    // The libraries part of a report: every present library loaded, every
    // absent one named with the loader's reason, in the report and in the
    // failures; the exit status follows.
    static void expectLibraryReport(const ProgramRun &r, int exitWhenAllPresent)
    {
        const QStringList absent = absentLibraries();
        for (const QString &lib : kShellLibraries) {
            SCOPED_TRACE(lib.toStdString());
            if (absent.contains(lib)) {
                EXPECT_TRUE(r.out.contains(lib + QStringLiteral(": not loaded ("))) << r.out.toStdString();
                EXPECT_TRUE(r.out.contains(lib + QStringLiteral(" not loaded: ")) && r.out.contains("No such file"))
                    << r.out.toStdString();
            } else {
                EXPECT_TRUE(r.out.contains(lib + QStringLiteral(": loaded"))) << r.out.toStdString();
            }
        }
        EXPECT_EQ(r.exitCode, absent.isEmpty() ? exitWhenAllPresent : 1) << r.out.toStdString();
        EXPECT_EQ(r.out.contains(QStringLiteral("self-test passed")), r.exitCode == 0) << r.out.toStdString();
    }
    static vntest::TempDatabase *db;
    QTemporaryDir tmp;
    QProcessEnvironment env;
};
vntest::TempDatabase *SelfTest::db = nullptr;

TEST_F(SelfTest, ConnectsToDemoDatabaseAndReportsEveryLibrary)
{
    const QString ini = writeIni(db->path());
    const ProgramRun r = selfTest(ini);
    expectLibraryReport(r, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("teDataAccess.so: loaded")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("schema: version %1").arg(vn::schema::kVersion))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("instrument settings: read cleanly")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("settings file: ") + ini));
}

TEST_F(SelfTest, SettingsFileFromEnvironment)
{
    env.insert(QStringLiteral("VANTREL_INI"), writeIni(db->path()));
    const ProgramRun r = runVantrel({QStringLiteral("--self-test")}, env);
    expectLibraryReport(r, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("connected")));
}

// A database it cannot use fails the self-test with its report and exit
// status 1; the program ends in order (no crash at exit) whatever the reason.
TEST_F(SelfTest, UnusableDatabaseFailsWithReportAndEndsCleanly)
{
    struct Case { const char *name; QString dbPath; QString shown; } cases[] = {
        {"unreachable", tmp.filePath(QStringLiteral("absent.fdb")), QStringLiteral("absent.fdb")},
        {"empty location", QString(), QStringLiteral("No database location is set")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString ini = writeIni(c.dbPath);
        const ProgramRun r = selfTest(ini);
        EXPECT_EQ(r.exitCode, 1) << (r.exitCode == -2 ? "crashed: " : "") << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.shown)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("cannot connect"))) << r.out.toStdString();
    }
}

TEST_F(SelfTest, UnusableSchemaFailsWithWhatToDo)
{
    // Databases that connect but must not be used, each with the message
    // that says what to do about it.
    struct Case {
        const char *name;
        std::function<void(QSqlDatabase &)> spoil;
        QString says;
    };
    const Case cases[] = {
        {"never finished", [](QSqlDatabase &d) { QSqlQuery(d).exec("DELETE FROM SCHEMA_VERSION"); },
         QStringLiteral("was never finished")},
        {"older", [](QSqlDatabase &d) { QSqlQuery(d).exec("DROP TABLE SCHEMA_VERSION"); },
         QStringLiteral("vantrel-dbinit --upgrade")},
        {"newer",
         [](QSqlDatabase &d) {
             QSqlQuery(d).exec(QStringLiteral("UPDATE SCHEMA_VERSION SET VERSION = %1").arg(vn::schema::kVersion + 1));
         },
         QStringLiteral("newer than version")},
        {"tables missing", [](QSqlDatabase &d) { QSqlQuery(d).exec("DROP TABLE TEST_SETUP"); },
         QStringLiteral("tables missing: TEST_SETUP")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.filePath(QString::fromLatin1(c.name).replace(' ', '_') + QStringLiteral(".fdb"));
        ASSERT_TRUE(QFile::copy(db->path(), path));
        {
            vn::dbinit::Target t;
            t.location = path;
            QString error;
            QSqlDatabase conn = vn::dbinit::openDatabase(t, QStringLiteral("spoil"), &error);
            ASSERT_TRUE(conn.isOpen()) << error.toStdString();
            c.spoil(conn);
            conn.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("spoil"));
        const ProgramRun r = selfTest(writeIni(path));
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.says)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("the database schema is not usable"))) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("self-test passed")));
    }
}

TEST_F(SelfTest, UnreadableInstrumentSectionsFail)
{
    const ProgramRun r = selfTest(writeIni(db->path(), {QStringLiteral("[GPIB]"), QStringLiteral("TIMEOUT=soon"),
                                                        QStringLiteral("[INSTRUMENTS]"),
                                                        QStringLiteral("5=GPIB0::5::INSTR")}));
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("instrument settings: not readable")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("TIMEOUT \"soon\""))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("address 5: \"GPIB0::5::INSTR\""))) << r.out.toStdString();
}

// A settings path that names a database file: the self-test reads no
// settings from it, writes nothing into it (the file stays byte-identical)
// and says which file it left alone and why.
TEST_F(SelfTest, SettingsPathNamingADatabaseLeavesItByteIdentical)
{
    const QString copy = tmp.filePath(QStringLiteral("copy.fdb"));
    ASSERT_TRUE(QFile::copy(db->path(), copy));
    auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes(copy);
    const ProgramRun r = runVantrel({QStringLiteral("--self-test"), QStringLiteral("--settings"), copy}, env);
    EXPECT_TRUE(bytes(copy) == before) << "the database file was rewritten";
    EXPECT_TRUE(r.out.contains(copy + QStringLiteral(" is not a text settings file (it holds NUL bytes)")))
        << r.out.toStdString();
}

} // namespace
