// The system settings dialog on its real widgets: field rules, browse
// dialogs through the chooser seam, the OK rules with the protected
// password, and the connection test against real databases.
#include "service_calls.h"
#include "database_settings.h"
#include "TfrmSystemSettings.h"
#include "fbdb.h"
#include "shell_fixture.h"
#include "vnGeneral.h"

#include "bind/teDaHeader.h"
#include "vn/chooser.h"
#include "vn/ini.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>

using namespace vn::shell;
using shelltest::readFile;
using shelltest::writeFile;

namespace {

// Drives the real dialog by looking up widgets by object name, clicking them and reading the
// outcome from the widgets, the recorded messages, the settings file and the database. Answers for
// browse dialogs are queued in the chooser before the click that asks for them. Which pages are
// visible stands for the situation: General alone for start-up, Preference as well for a call from
// the main window. A derived fixture adds a temporary database for the tests that connect or store
// settings.
class SettingsDialogTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Installed before the dialog is built, so there is no moment when the dialog could open a
        // real file chooser and wait for a user.
        vn::setChooser(&chooser);
        dlg = std::make_unique<TfrmSystemSettings>();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the dialog goes while its chooser is still installed, and the base
        // fixture is taken down last.
        dlg.reset();
        vn::setChooser(nullptr);
        ShellTest::TearDown();
    }
    // Finds a widget by object name and type; a wrong type gives null just as a wrong name does.
    // The expectation puts the name in the report, since a null pointer used by the caller would
    // not tell which widget was meant.
    template <class T> T *w(const char *name)
    {
        T *c = dlg->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Shown as during start-up: only "General".
    void showForStartup()
    {
        dlg->setPageVisible(TfrmSystemSettings::Preference, false);
        dlg->setPageVisible(TfrmSystemSettings::Pole, false);
        dlg->show();
    }
    // Loads the file anew on each call, so the answer is what is on disk and not what the dialog
    // holds. The text <absent> keeps a missing key apart from a key stored with an empty value.
    QString ini(const QString &key)
    {
        vn::IniFile f(iniPath());
        f.load();
        return f.value(QStringLiteral("GENERAL"), key).value_or(QStringLiteral("<absent>"));
    }

    vn::QueuedChooser chooser;
    std::unique_ptr<TfrmSystemSettings> dlg;
};

TEST_F(SettingsDialogTest, RemoteServerBoxGovernsServerFieldAndBrowse)
{
    showForStartup();
    auto *remote = w<QCheckBox>("ckbRemote");
    auto *server = w<QLineEdit>("edtServerName");
    auto *browse = w<QPushButton>("btnBrowse");
    EXPECT_FALSE(server->isEnabled());
    EXPECT_TRUE(browse->isEnabled());
    remote->click();
    EXPECT_TRUE(server->isEnabled());
    EXPECT_FALSE(browse->isEnabled());
    server->setText(QStringLiteral("labsrv"));
    // Unticking must also empty the server field, not just disable it, or the name typed for the
    // remote case would remain in a dialog set to local.
    remote->click();
    EXPECT_FALSE(server->isEnabled());
    EXPECT_TRUE(server->text().isEmpty());
    EXPECT_TRUE(browse->isEnabled());
}

TEST_F(SettingsDialogTest, TestButtonFollowsThePathField)
{
    showForStartup();
    auto *path = w<QLineEdit>("edtDBPath");
    auto *test = w<QPushButton>("btnTest");
    EXPECT_FALSE(test->isEnabled());
    // The path need not exist: any text enables the button, and only the test itself tries to
    // connect.
    path->setText(QStringLiteral("/data/lab.fdb"));
    EXPECT_TRUE(test->isEnabled());
    path->clear();
    EXPECT_FALSE(test->isEnabled());
}

TEST_F(SettingsDialogTest, WithoutSettingsFileFieldsAreEmptyAndOnlyGeneralShows)
{
    showForStartup();
    EXPECT_TRUE(w<QLineEdit>("edtDBPath")->text().isEmpty());
    EXPECT_TRUE(w<QLineEdit>("edtUserName")->text().isEmpty());
    EXPECT_TRUE(dlg->isPageVisible(TfrmSystemSettings::General));
    EXPECT_FALSE(dlg->isPageVisible(TfrmSystemSettings::Preference));
    EXPECT_FALSE(dlg->isPageVisible(TfrmSystemSettings::Pole));
    EXPECT_EQ(w<QLineEdit>("edtPassword")->echoMode(), QLineEdit::Password);
}

TEST_F(SettingsDialogTest, BrowseFillsThePathCancelLeavesIt)
{
    showForStartup();
    auto *path = w<QLineEdit>("edtDBPath");
    path->setText(QStringLiteral("/before.fdb"));
    // An empty answer stands for a cancelled browse dialog, so the text set above has to survive
    // the click.
    chooser.queue(QString());
    w<QPushButton>("btnBrowse")->click();
    EXPECT_EQ(path->text(), QStringLiteral("/before.fdb"));
    chooser.queue(dir() + QStringLiteral("/chosen.fdb"));
    w<QPushButton>("btnBrowse")->click();
    EXPECT_EQ(path->text(), dir() + QStringLiteral("/chosen.fdb"));
    // Both clicks reached the chooser. Without this count, a browse button that did nothing would
    // pass the cancel case.
    EXPECT_EQ(chooser.asked(), 2);
}

TEST_F(SettingsDialogTest, WallpaperStretchOnlyForBitmaps)
{
    dlg->show();
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    // The mixed-case ending checks that bitmap names are recognised whatever their case. The
    // format is given to save() explicitly, so writing the image does not depend on the name.
    const QString bmp = dir() + QStringLiteral("/wall.Bmp");
    const QString jpg = dir() + QStringLiteral("/wall.jpg");
    ASSERT_TRUE(img.save(bmp, "BMP"));
    ASSERT_TRUE(img.save(jpg, "JPG"));
    auto *stretch = w<QCheckBox>("ckbStretch");
    auto *wall = w<QLineEdit>("edtWallpaper");
    EXPECT_FALSE(stretch->isEnabled());
    chooser.queue(bmp);
    w<QPushButton>("btnBrowseWallpaper")->click();
    EXPECT_EQ(wall->text(), bmp);
    EXPECT_TRUE(stretch->isEnabled());
    ASSERT_NE(w<QLabel>("imgPreview")->pixmap().isNull(), true);
    // Ticked now so that the next two picks have something to keep or to clear: the cancelled one
    // leaves path and tick alone, the JPG one disables the box and removes the tick.
    stretch->setChecked(true);
    chooser.queue(QString());
    w<QPushButton>("btnBrowseWallpaper")->click();
    EXPECT_EQ(wall->text(), bmp);
    EXPECT_TRUE(stretch->isChecked());
    chooser.queue(jpg);
    w<QPushButton>("btnBrowseWallpaper")->click();
    EXPECT_EQ(wall->text(), jpg);
    EXPECT_FALSE(stretch->isEnabled());
    EXPECT_FALSE(stretch->isChecked());
}

TEST_F(SettingsDialogTest, BlankPathIsRefusedAndNothingIsWritten)
{
    showForStartup();
    w<QLineEdit>("edtUserName")->setText(QStringLiteral("SYSDBA"));
    w<QPushButton>("bbClose")->click();
    EXPECT_TRUE(dlg->isVisible());
    // Rejected is also the result of a dialog that was never accepted, so this shows that OK did
    // not go through; the visibility check shows that the dialog did not close either.
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    ASSERT_EQ(messages.entries().size(), 1u);
    EXPECT_EQ(messages.entries()[0].text, QStringLiteral("Database path cannot be blank!"));
    EXPECT_EQ(messages.entries()[0].kind, vn::mkWarning);
    EXPECT_EQ(messages.entries()[0].buttons, vn::mbOK);
    // No file existed at the start of this test, so its mere presence would prove a write.
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(SettingsDialogTest, OkStoresProtectedPasswordAndReplacesAnOlderClearOne)
{
    // The comment line and the OTHER section have nothing to do with the dialog; they are there to
    // check that rewriting the file keeps them.
    writeFile(iniPath(), {QStringLiteral("; lab workstation"), QStringLiteral("[GENERAL]"),
                          QStringLiteral("DBPATH=/data/lab.fdb"), QStringLiteral("DB_USERNAME=LAB"),
                          QStringLiteral("DB_PASSWORD=oldsecret"), QStringLiteral("[OTHER]"),
                          QStringLiteral("KEEP=1")});
    showForStartup();
    // The older value in the clear is taken as the password.
    EXPECT_EQ(w<QLineEdit>("edtPassword")->text(), QStringLiteral("oldsecret"));
    EXPECT_EQ(w<QLineEdit>("edtDBPath")->text(), QStringLiteral("/data/lab.fdb"));
    w<QPushButton>("bbClose")->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    const QString text = readFile(iniPath());
    // Searches the whole file, not just the DB_PASSWORD key, so an old line left beside the new
    // one would be caught too.
    EXPECT_FALSE(text.contains(QStringLiteral("oldsecret"))) << text.toStdString();
    EXPECT_TRUE(ini(QStringLiteral("DB_PASSWORD")).startsWith(kProtectedMarker));
    EXPECT_TRUE(text.contains(QStringLiteral("; lab workstation")));
    EXPECT_TRUE(text.contains(QStringLiteral("KEEP=1")));
    // The key was not in the file above, so OK has added it with an empty value; had it not, ini()
    // would answer <absent>.
    EXPECT_EQ(ini(QStringLiteral("SERVERNAME")), QString());
    EXPECT_EQ(ini(QStringLiteral("DB_USERNAME")), QStringLiteral("LAB"));
    // Read back as the start-up reads it.
    const DbSettings s = readDbSettings();
    EXPECT_EQ(s.password, QStringLiteral("oldsecret"));
    EXPECT_TRUE(s.passwordProblem.isEmpty());
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(SettingsDialogTest, UnreadableProtectedPasswordLeavesTheFieldEmpty)
{
    // The marker says the value is protected, but what follows is not hex. The raw text must not
    // appear as if it were the password: the field stays empty and passwordProblem says that
    // something is wrong.
    writeFile(iniPath(), {QStringLiteral("[GENERAL]"), QStringLiteral("DBPATH=/data/lab.fdb"),
                          QStringLiteral("DB_PASSWORD={vnx}NOT-HEX")});
    showForStartup();
    EXPECT_TRUE(w<QLineEdit>("edtPassword")->text().isEmpty());
    EXPECT_FALSE(readDbSettings().passwordProblem.isEmpty());
}

// The database is created once for the suite and shared, so whatever a test stores in it is still
// there for the tests that follow. A failed creation is not noticed here; tests check db->ok()
// before they rely on it.
class SettingsDialogDbTest : public SettingsDialogTest {
protected:
    static void SetUpTestSuite() { db = new vntest::TempDatabase(); }
    static void TearDownTestSuite() { delete db; db = nullptr; }
    // The program's running connection, as the start-up makes it.
    void connectRunning()
    {
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        ShellGlobals &g = globals();
        g.dbLocation = db->location();
        g.dbUserName = QStringLiteral("SYSDBA");
        // The handle goes into the shell's globals, where the tests look it up to see whether the
        // connection survived. A value of 0 or more means connected.
        g.connectionHandle = svc::connectDB(g.dbLocation, g.dbUserName, QString(), 0);
        ASSERT_GE(g.connectionHandle, 0);
    }
    QString setting(const QString &key) { return svc::getSetting(key); }
    static vntest::TempDatabase *db;
};
vntest::TempDatabase *SettingsDialogDbTest::db = nullptr;

TEST_F(SettingsDialogDbTest, TestConnectionPassesWithAnimationRunning)
{
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    showForStartup();
    w<QLineEdit>("edtDBPath")->setText(db->location());
    w<QLineEdit>("edtUserName")->setText(QStringLiteral("SYSDBA"));
    bool runningDuringTest = false;
    // The click returns only after the test has ended, when testRunning() is false again. The
    // signal is the chance to sample the flag while the test is under way.
    QObject::connect(dlg.get(), &TfrmSystemSettings::testStarted, [&] { runningDuringTest = dlg->testRunning(); });
    w<QPushButton>("btnTest")->click();
    EXPECT_TRUE(runningDuringTest);
    EXPECT_FALSE(dlg->testRunning());
    ASSERT_FALSE(messages.entries().empty());
    EXPECT_EQ(messages.entries().back().text, QStringLiteral("Connection Test PASSED!"));
    EXPECT_EQ(messages.entries().back().kind, vn::mkInformation);
    // During start-up the test leaves nothing connected.
    EXPECT_FALSE(svc::isConnected(globals().connectionHandle));
}

TEST_F(SettingsDialogDbTest, TestConnectionToRefusingServerFails)
{
    showForStartup();
    w<QCheckBox>("ckbRemote")->click();
    // With Firebird's host/port form this means port 1 on the local machine, so the test needs no
    // network and no server name to resolve.
    w<QLineEdit>("edtServerName")->setText(QStringLiteral("127.0.0.1/1"));
    w<QLineEdit>("edtDBPath")->setText(QStringLiteral("/nowhere/lab.fdb"));
    w<QPushButton>("btnTest")->click();
    // At least two, not exactly two: the service's own report comes before the dialog's verdict,
    // so the checks look at the first and last entries only.
    ASSERT_GE(messages.entries().size(), 2u);
    // The data access service's own error report comes first.
    EXPECT_EQ(messages.entries().front().kind, vn::mkError);
    EXPECT_EQ(messages.entries().back().text, QStringLiteral("Connection Test FAILED!"));
    EXPECT_EQ(messages.entries().back().kind, vn::mkWarning);
    EXPECT_FALSE(dlg->testRunning());
}

TEST_F(SettingsDialogDbTest, FailedTestFromMainWindowKeepsTheProgramConnected)
{
    connectRunning();
    // The visible Preference page makes this a call from the main window, where a connection is
    // already running and must outlive the failed test.
    dlg->setPageVisible(TfrmSystemSettings::Preference, true);
    dlg->show();
    w<QLineEdit>("edtDBPath")->setText(dir() + QStringLiteral("/missing.fdb"));
    w<QPushButton>("btnTest")->click();
    EXPECT_EQ(messages.entries().back().text, QStringLiteral("Connection Test FAILED!"));
    EXPECT_TRUE(svc::isConnected(globals().connectionHandle));
    // The running connection still answers.
    QSqlQuery q(teDaHeader.GetConnection(globals().connectionHandle, true));
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM USER_LEVEL")));
}

TEST_F(SettingsDialogDbTest, OkFromMainWindowStoresWallpaperSettingsStartupOkDoesNot)
{
    // Connected before the start-up part as well, so the empty WALLPAPER setting there cannot be
    // put down to a missing connection. That part has to come first, while the database holds no
    // wallpaper yet.
    connectRunning();
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString bmp = dir() + QStringLiteral("/w.bmp");
    ASSERT_TRUE(img.save(bmp, "BMP"));

    // During start-up (General only): nothing goes to the database.
    showForStartup();
    // OK refuses a blank path, so one is needed even though this test is about the wallpaper.
    w<QLineEdit>("edtDBPath")->setText(db->location());
    chooser.queue(bmp);
    w<QPushButton>("btnBrowseWallpaper")->click();
    w<QPushButton>("bbClose")->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(setting(QStringLiteral("WALLPAPER")).isEmpty());

    // From the main window: wallpaper and stretch flag are stored.
    dlg->setPageVisible(TfrmSystemSettings::Preference, true);
    dlg->show();
    chooser.queue(bmp);
    w<QPushButton>("btnBrowseWallpaper")->click();
    w<QCheckBox>("ckbStretch")->setChecked(true);
    w<QPushButton>("bbClose")->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(setting(QStringLiteral("WALLPAPER")), bmp);
    // A ticked box is stored as -1, one of the texts that stretchFlag() reads as set.
    EXPECT_EQ(setting(QStringLiteral("WALLPAPER_STRETCH")), QStringLiteral("-1"));

    // Shown again, the stored values come back.
    dlg->show();
    EXPECT_EQ(w<QLineEdit>("edtWallpaper")->text(), bmp);
    EXPECT_TRUE(w<QCheckBox>("ckbStretch")->isChecked());
    // Closes the dialog without going through OK, so nothing is stored again.
    dlg->reject();
}

} // namespace
