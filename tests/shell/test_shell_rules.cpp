// Rules of the shell that need no window: the single-instance marker, the
// protected database password, the database location and the stretch rule.
#include "AppInit.h"
#include "service_calls.h"
#include "database_settings.h"
#include "shell_fixture.h"

#include "bind/teGnHeader.h"
#include "bind/teScHeader.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

using namespace vn::shell;

// Calls the shell's rule functions directly and compares their answers with fixed cases. The
// instance marker is held by an object's lifetime, so the inner blocks in those tests decide which
// instances exist at the same time. The password tests need the security library's Encrypt slot
// filled, while NoGeneralLibrary empties the teGeneral slots to force the fallback and puts them
// back afterwards. The tests that need a settings file build on ShellTest.
TEST(InstanceMarker, NameFollowsTheProgramPath)
{
    // Slashes become underscores and letters upper case, so paths that differ only in case share
    // one marker name.
    EXPECT_EQ(markerName(QStringLiteral("/opt/Lab/vantrel")), QStringLiteral("APPLICATION-_OPT_LAB_VANTREL"));
}

TEST(InstanceMarker, SecondInstanceOfOneFileIsRefusedACopyElsewhereRuns)
{
    QTemporaryDir a, b;
    const QString progA = a.filePath(QStringLiteral("vantrel"));
    InstanceMarker first(progA);
    ASSERT_TRUE(first.isFirst()) << first.problem().toStdString();
    {
        InstanceMarker second(progA);
        EXPECT_FALSE(second.isFirst());
        // An empty problem text tells a refusal because another instance runs from a failure to
        // set up the marker.
        EXPECT_TRUE(second.problem().isEmpty());
        InstanceMarker copy(b.filePath(QStringLiteral("vantrel")));
        EXPECT_TRUE(copy.isFirst());
    }
    // The refused instance took nothing away from the first.
    InstanceMarker third(progA);
    EXPECT_FALSE(third.isFirst());
}

TEST(InstanceMarker, EndedInstanceReleasesTheMarker)
{
    QTemporaryDir a;
    const QString prog = a.filePath(QStringLiteral("vantrel"));
    QString lockFile;
    {
        InstanceMarker first(prog);
        ASSERT_TRUE(first.isFirst());
        // Kept outside the block, because the marker that knows the path is gone when the file is
        // checked.
        lockFile = first.lockFilePath();
        EXPECT_TRUE(QFile::exists(lockFile));
    }
    EXPECT_FALSE(QFile::exists(lockFile)) << "the lock file stays behind";
    InstanceMarker next(prog);
    EXPECT_TRUE(next.isFirst());
}

TEST(InstanceMarker, KilledInstanceDoesNotBlockTheNextStart)
{
    QTemporaryDir a;
    const QString prog = a.filePath(QStringLiteral("vantrel"));
    // The child writes to this pipe once it has tried to take the marker. The parent's read blocks
    // until then, so no sleep is needed to get the order right.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // A separate process is needed because SIGKILL ends it without running destructors, which a
    // marker inside this process could not show.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceMarker held(prog);
        const char ok = held.isFirst() ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        // The child must never return into the test runner or destroy its marker. pause() comes
        // back after a handled signal, hence the loop.
        for (;;)
            pause();
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    {
        InstanceMarker whileRunning(prog);
        EXPECT_FALSE(whileRunning.isFirst());
    }
    kill(child, SIGKILL);
    // Returns only when the child has ended, so the marker below is tried when its holder is
    // really gone.
    waitpid(child, nullptr, 0);
    InstanceMarker afterCrash(prog);
    EXPECT_TRUE(afterCrash.isFirst());
    close(ready[0]);
    close(ready[1]);
}

TEST(InstanceMarker, VeryLongProgramPathStillWorks)
{
    QTemporaryDir a;
    // Each directory name is short enough for a file system with a 255-character limit, but the
    // marker name joins the whole path: 12 characters of prefix, 241 for the two directories with
    // their slash and 8 for the program make 261, even before the temporary directory is added.
    const QString deep = a.filePath(QString(120, QLatin1Char('d')) + QLatin1Char('/') + QString(120, QLatin1Char('e')));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString prog = deep + QStringLiteral("/vantrel");
    InstanceMarker first(prog);
    ASSERT_TRUE(first.isFirst()) << first.problem().toStdString();
    EXPECT_FALSE(InstanceMarker(prog).isFirst());
}

TEST(DatabaseLocation, ServerColonPathOrPathAlone)
{
    EXPECT_EQ(databaseLocation(QStringLiteral("labsrv"), QStringLiteral("/data/lab.fdb")),
              QStringLiteral("labsrv:/data/lab.fdb"));
    // Without a server there must be no leading colon either.
    EXPECT_EQ(databaseLocation(QString(), QStringLiteral("/data/lab.fdb")), QStringLiteral("/data/lab.fdb"));
}

TEST(StretchRule, OnlyBitmapNames)
{
    // The last case shows that the ending alone decides: a bare bmp without a dot is allowed.
    const struct { const char *name; bool allowed; } cases[] = {
        {"/pics/wall.bmp", true}, {"/pics/WALL.BMP", true}, {"/pics/wall.Bmp", true},
        {"/pics/wall.jpg", false}, {"/pics/wall.jpeg", false}, {"", false}, {"bmp", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stretchAllowed(QString::fromLatin1(c.name)), c.allowed) << c.name;
}

TEST(StretchRule, StoredFlagTexts)
{
    // Surrounding spaces are ignored, and text that is neither a number nor a known word counts as
    // not set.
    const struct { const char *text; bool set; } cases[] = {
        {"-1", true}, {"1", true}, {"0", false}, {"", false}, {"yes?", false}, {"true", true}, {" -1 ", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stretchFlag(QString::fromLatin1(c.text)), c.set) << c.text;
}

TEST(ProtectedPassword, RoundTripsAndIsNeverTheClearText)
{
    ASSERT_TRUE(teScHeader.Encrypt) << "teSecurity.so must be loaded";
    // Covers letters outside ASCII, the characters ; and = that have a meaning in settings files,
    // a single letter and the longest password allowed.
    for (const QString &clear : {QStringLiteral("masterkey"), QStringLiteral("p\u00e4ss w\u00f6rd;="),
                                QStringLiteral("x"), QString(kMaxPasswordLength, QLatin1Char('k'))}) {
        const auto stored = protectPassword(clear);
        ASSERT_TRUE(stored.has_value()) << clear.toStdString();
        EXPECT_TRUE(stored->startsWith(kProtectedMarker));
        // The marker is skipped first because {vnx} itself contains the one-letter password x.
        EXPECT_FALSE(stored->mid(kProtectedMarker.size()).contains(clear));
        const auto back = unprotectPassword(*stored);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, clear);
    }
    // An empty password is stored as empty text, without a marker. The question mark would show up
    // if protecting it had failed instead.
    EXPECT_EQ(protectPassword(QString()).value_or(QStringLiteral("?")), QString());
}

TEST(ProtectedPassword, ClearValueIsAcceptedUnreadableValueIsReported)
{
    EXPECT_EQ(unprotectPassword(QStringLiteral("oldclear")).value_or(QString()), QStringLiteral("oldclear"));
    // Three ways to be unreadable: no hex digits at all, an odd number of valid digits, and a pair
    // whose second character is not hex.
    for (const char *bad : {"{vnx}XYZ", "{vnx}ABC", "{vnx}0G"})
        EXPECT_FALSE(unprotectPassword(QString::fromLatin1(bad)).has_value()) << bad;
}

// Without teGeneral the shell still reads and writes its settings file (the
// core reader) and shows its messages (the core presenter).
class NoGeneralLibrary : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // A tuple, since the three slots have different function types.
        saved = {teGnHeader.GetInitSettingStr, teGnHeader.SetInitSettingStr, teGnHeader.ShowMsg};
        teGnHeader.GetInitSettingStr = nullptr;
        teGnHeader.SetInitSettingStr = nullptr;
        teGnHeader.ShowMsg = nullptr;
    }
    void TearDown() override
    {
        teGnHeader.GetInitSettingStr = std::get<0>(saved);
        teGnHeader.SetInitSettingStr = std::get<1>(saved);
        teGnHeader.ShowMsg = std::get<2>(saved);
        ShellTest::TearDown();
    }
    std::tuple<vn::entry::GetInitSettingStr, vn::entry::SetInitSettingStr, vn::entry::ShowMsg> saved;
};

TEST_F(NoGeneralLibrary, SettingsAndMessagesFallBackToTheCore)
{
    // Section and key are written in lower case but asked for in upper case below, so the core
    // reader has to ignore case as well.
    shelltest::writeFile(iniPath(), {QStringLiteral("[general]"), QStringLiteral("dbpath=/data/a.fdb")});
    EXPECT_EQ(svc::iniGet(QStringLiteral("DBPATH"), QStringLiteral("x")), QStringLiteral("/data/a.fdb"));
    // The key is not in the file, so the caller's default comes back.
    EXPECT_EQ(svc::iniGet(QStringLiteral("DB_USERNAME"), QStringLiteral("SYSDBA")), QStringLiteral("SYSDBA"));
    svc::iniSet(QStringLiteral("SERVERNAME"), QStringLiteral("labsrv"));
    EXPECT_EQ(svc::iniGet(QStringLiteral("SERVERNAME"), QString()), QStringLiteral("labsrv"));
    EXPECT_EQ(svc::showMsg(QStringLiteral("hello"), vn::mkInformation, vn::mbOK), vn::mrOk);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("hello")});
}

// Adds nothing to the base fixture; it gives the test a suite name of its own.
class SettingsDialogNeeded : public shelltest::ShellTest {};

TEST_F(SettingsDialogNeeded, PresentButEmptyPathsAskForTheDialog)
{
    // The dialog is needed when DBPATH or MACHINE_DBPATH is present in GENERAL but empty. A
    // missing key does not count, one filled path does not make up for the other being empty, and
    // the same key in another section is ignored.
    const struct { QStringList lines; bool needed; } cases[] = {
        {{}, false},  // no settings file: defaults
        {{QStringLiteral("[GENERAL]"), QStringLiteral("DBPATH=")}, true},
        {{QStringLiteral("[GENERAL]"), QStringLiteral("DBPATH=/d/a.fdb")}, false},
        {{QStringLiteral("[GENERAL]"), QStringLiteral("DBPATH=/d/a.fdb"), QStringLiteral("MACHINE_DBPATH=")}, true},
        {{QStringLiteral("[GENERAL]"), QStringLiteral("DBPATH="), QStringLiteral("MACHINE_DBPATH=/d/m.fdb")}, true},
        {{QStringLiteral("[OTHER]"), QStringLiteral("DBPATH=")}, false},
    };
    for (const auto &c : cases) {
        // Removes the previous case's file, so that the case without lines runs with no settings
        // file at all rather than an empty one.
        QFile::remove(iniPath());
        if (!c.lines.isEmpty())
            shelltest::writeFile(iniPath(), c.lines);
        EXPECT_EQ(settingsDialogNeeded(), c.needed) << c.lines.join(QLatin1Char('|')).toStdString();
    }
}
