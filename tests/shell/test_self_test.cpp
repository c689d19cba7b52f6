// Smoke test of the real program: `vantrel --self-test` loads every library,
// connects to a demo database named by the settings file and exits 0
// without a window; a database it cannot reach makes it fail with a report.
#include "fbdb.h"
#include "shell_fixture.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
};

ProgramRun runVantrel(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QDir(qEnvironmentVariable("VANTREL_BIN_DIR")).filePath(QStringLiteral("vantrel")), args);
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
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VANTREL_BIN_DIR"));
        env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VANTREL_INI"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    QString writeIni(const QString &dbPath)
    {
        const QString ini = tmp.filePath(QStringLiteral("lab.ini"));
        shelltest::writeFile(ini, {QStringLiteral("[GENERAL]"), QStringLiteral("DBPATH=") + dbPath,
                                   QStringLiteral("DB_USERNAME=SYSDBA")});
        return ini;
    }
    static vntest::TempDatabase *db;
    QTemporaryDir tmp;
    QProcessEnvironment env;
};
vntest::TempDatabase *SelfTest::db = nullptr;

TEST_F(SelfTest, ConnectsToDemoDatabaseAndReportsEveryLibrary)
{
    const QString ini = writeIni(db->path());
    const ProgramRun r = runVantrel({QStringLiteral("--self-test"), QStringLiteral("--settings"), ini}, env);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    for (const char *lib : {"teUser.so", "teGeneral.so", "teSecurity.so", "teDataAccess.so", "vnProcess.so",
                            "vnEquipment.so", "vnCustomer.so"})
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(lib) + QLatin1Char(':'))) << lib;
    EXPECT_TRUE(r.out.contains(QStringLiteral("teDataAccess.so: loaded")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("self-test passed")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("settings file: ") + ini));
}

TEST_F(SelfTest, SettingsFileFromEnvironment)
{
    env.insert(QStringLiteral("VANTREL_INI"), writeIni(db->path()));
    const ProgramRun r = runVantrel({QStringLiteral("--self-test")}, env);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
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
        const ProgramRun r = runVantrel({QStringLiteral("--self-test"), QStringLiteral("--settings"), ini}, env);
        EXPECT_EQ(r.exitCode, 1) << (r.exitCode == -2 ? "crashed: " : "") << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.shown)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("cannot connect"))) << r.out.toStdString();
    }
}

} // namespace
