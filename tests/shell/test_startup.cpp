// The start-up sequence against real databases, on the offscreen platform
// with recorded messages: the settings paths, the connection loop with its
// retry question, the login, the splash progress and the logged events, the
// second instance, and bad settings or database files.
#include "AppInit.h"
#include "Container.h"
#include "TFrmSplash.h"
#include "TMainForm.h"
#include "service_calls.h"
#include "startup.h"
#include "TfrmSystemSettings.h"
#include "fbdb.h"
#include "modal.h"
#include "shell_fixture.h"
#include "vnGeneral.h"

#include "bind/teDaHeader.h"

#include <QAbstractButton>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSqlQuery>

using namespace vn::shell;
using shelltest::answerLogin;
using shelltest::writeFile;
using Outcome = Startup::Outcome;

namespace {

// Tests compare this with the whole text of a recorded message, so a changed wording of the
// question has to be changed here too.
const QString kRetry = QStringLiteral("Do you want to try a new setting and re-connect?");

// One demo database is created for the whole suite, and tests that need a working database take
// file copies of it. A test can therefore damage its copy, as the one that drops SCHEMA_VERSION
// does, without touching the next. The accounts are copied along, so db->adminPassword() logs in
// to a copy as well.
class StartupTest : public shelltest::ShellTest {
protected:
    static void SetUpTestSuite()
    {
        db = new vntest::TempDatabase(/*demo=*/true);
        // A pristine copy that each test copies again before anything connects.
        templ = new QTemporaryDir;
        QFile::copy(db->path(), templ->filePath(QStringLiteral("template.fdb")));
    }
    static void TearDownTestSuite()
    {
        delete templ;
        delete db;
    }
    void SetUp() override
    {
        ShellTest::SetUp();
        // GoogleTest skips the test body after a fatal failure in SetUp(), so no test goes on with
        // a database that could not be created.
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        ASSERT_TRUE(db->demoAccountsEnabled());
    }
    // A fresh copy of the demo database in the test's folder.
    QString freshDatabase(const QString &name = QStringLiteral("lab.fdb"))
    {
        const QString path = dir() + QLatin1Char('/') + name;
        // QFile::copy() does not overwrite, so a name can be used once per test folder. A failed
        // copy marks the test as failed but still returns the path.
        EXPECT_TRUE(QFile::copy(templ->filePath(QStringLiteral("template.fdb")), path));
        return path;
    }
    // Startup gets this as the program's path. These tests make no such file; the path matters
    // because InstanceMarker tells programs apart by it.
    QString program() const { return dir() + QStringLiteral("/vantrel"); }
    int countOf(const QString &text) const { return int(messages.texts().count(text)); }

    static vntest::TempDatabase *db;
    static QTemporaryDir *templ;
};
vntest::TempDatabase *StartupTest::db = nullptr;
QTemporaryDir *StartupTest::templ = nullptr;

TEST_F(StartupTest, NoSettingsFileUsesDefaultsWithoutDialog)
{
    // The default "vantrel.gdb" lies beside the settings file.
    freshDatabase(QStringLiteral("vantrel.gdb"));
    ASSERT_FALSE(QFile::exists(iniPath()));
    // The answer is set before run(), because run() blocks in the login dialog and returns only
    // when that is closed.
    answerLogin({}, {}, /*cancel=*/true);
    Startup st(program());
    EXPECT_EQ(st.run(), Outcome::LoginCancelled);
    EXPECT_EQ(globals().dbLocation, QStringLiteral("vantrel.gdb"));
    EXPECT_EQ(globals().dbUserName, QStringLiteral("SYSDBA"));
    EXPECT_TRUE(globals().dbPassword.isEmpty());
    // The connection is made before the login and is still open after the login was cancelled.
    EXPECT_TRUE(svc::isConnected(globals().connectionHandle));
    EXPECT_TRUE(messages.entries().empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(st.mainForm()->isVisible());
    EXPECT_FALSE(st.splash()->isVisible());
}

// An empty DBPATH is not the same as a missing settings file: there the default name is used, here
// the settings dialog comes first. The test then follows one full start through dialog, login and
// module steps to the logged events.
TEST_F(StartupTest, EmptyDbPathShowsGeneralPageFirstThenStartsWithProgressAndEvents)
{
    const QString lab = freshDatabase();
    writeFile(iniPath(), {QStringLiteral("[GENERAL]"), QStringLiteral("DBPATH=")});
    bool dialogSeen = false;
    vntest::onNextModal([&](QWidget *w) {
        dialogSeen = true;
        auto *dlg = qobject_cast<TfrmSystemSettings *>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->isPageVisible(TfrmSystemSettings::General));
        EXPECT_FALSE(dlg->isPageVisible(TfrmSystemSettings::Preference));
        EXPECT_FALSE(dlg->isPageVisible(TfrmSystemSettings::Pole));
        vntest::setText(dlg, QStringLiteral("edtDBPath"), lab);
        vntest::setText(dlg, QStringLiteral("edtUserName"), QStringLiteral("SYSDBA"));
        // The login follows once this dialog closes, so its answer has to be ready before bbClose
        // is clicked.
        answerLogin(QStringLiteral("admin"), db->adminPassword());
        vntest::click(dlg, QStringLiteral("bbClose"));
    });

    QList<QPair<QString, int>> steps;
    QPair<QString, int> atLogin;
    Startup st(program());
    // This callback is the place to connect: the container and splash exist by then, and no module
    // step has run, as the progress of 0 shows. Connecting after run() would miss the steps.
    st.setOnFormsCreated([&](Startup &s) {
        QObject::connect(s.container(), &TdtmContainer::stepDone, [&] {
            steps.append({st.splash()->status(), st.splash()->progress()});
            EXPECT_FALSE(st.mainForm()->isVisible());
        });
        EXPECT_EQ(s.splash()->progress(), 0);
        EXPECT_TRUE(s.splash()->isVisible());
        EXPECT_EQ(s.splash()->windowTitle(), QStringLiteral("Loading ... "));
    });
    // The login comes with the splash hidden, at "Loading Settings..." and 20.
    QObject guard;  // ends the connection with the test
    QObject::connect(qApp, &QApplication::focusChanged, &guard, [&](QWidget *, QWidget *now) {
        // The focus widget is null when focus leaves the program, and the splash may not exist
        // yet; both are checked before use. Focus moves inside the login overwrite the same pair.
        if (now && now->window()->objectName() == QStringLiteral("TLoginDlg") && st.splash())
            atLogin = {st.splash()->status(), st.splash()->progress()};
    });
    EXPECT_EQ(st.run(), Outcome::Ready);
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(atLogin, qMakePair(QStringLiteral("Loading Settings..."), 20));
    // The login leaves the bar at 20 and the first four modules add 20 each: 40, 60, 80, 100. The
    // fifth finds it full, so 100 appears twice.
    const QList<QPair<QString, int>> expected = {
        {QStringLiteral("Initializing Customer module..."), 40},
        {QStringLiteral("Initializing Equipment module..."), 60},
        {QStringLiteral("Initializing Process module..."), 80},
        {QStringLiteral("Initializing I/O Explorer module..."), 100},
        {QStringLiteral("Initializing Action Trigger module..."), 100},
    };
    EXPECT_EQ(steps, expected);
    // A cancelled login leaves this at 1, as the wrong-password test checks; the five modules
    // bring it to 6.
    EXPECT_EQ(globals().initStep, 6);
    EXPECT_FALSE(st.splash()->isVisible());
    EXPECT_EQ(globals().dbLocation, lab);

    // Read through the program's own connection. The user ID in the rows shows that the events
    // were logged under the account that logged in, and ORDER BY ID fixes the row order so they
    // can be compared as a list.
    QSqlQuery q(teDaHeader.GetConnection(globals().connectionHandle, true));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT EVENT, EVENT_TYPE, USER_ID FROM EVENTLOG WHERE MODULE = 'Main' ORDER BY ID")));
    QStringList events;
    while (q.next()) {
        events << q.value(0).toString();
        EXPECT_EQ(q.value(1).toInt(), 1);
        EXPECT_EQ(q.value(2).toString(), QStringLiteral("admin"));
    }
    EXPECT_EQ(events, QStringList({QStringLiteral("Initializing Customer DLL"), QStringLiteral("Initializing Equipment"),
                                   QStringLiteral("Initializing Process DLL"),
                                   QStringLiteral("Initializing I/O Explorer DLL"),
                                   QStringLiteral("Initializing Action Trigger DLL")}));
}

// The path through the loop: first attempt fails, error, question answered Yes, dialog cancelled,
// second attempt with the unchanged settings fails, error, question answered No. That makes four
// messages and one dialog.
TEST_F(StartupTest, FailedConnectionYesThenCancelRetriesSameSettingsThenGiveUp)
{
    const QString missing = dir() + QStringLiteral("/missing.fdb");
    writeFile(iniPath(), {QStringLiteral("[GENERAL]"), QStringLiteral("DBPATH=") + missing});
    // Kept to prove that cancelling the dialog does not rewrite the settings file.
    const QString before = shelltest::readFile(iniPath());
    // The data access error (OK), then the retry question, twice.
    for (int answer : {vn::mrOk, vn::mrYes, vn::mrOk, vn::mrNo})
        messages.queueAnswer(answer);
    int dialogs = 0;
    vntest::onNextModal([&](QWidget *w) {
        ++dialogs;
        ASSERT_NE(qobject_cast<TfrmSystemSettings *>(w), nullptr);
        vntest::click(w, QStringLiteral("bbCancel"));
    });
    Startup st(program());
    EXPECT_EQ(st.run(), Outcome::GaveUp);
    EXPECT_EQ(dialogs, 1);
    const auto &e = messages.entries();
    ASSERT_EQ(e.size(), 4u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(e[0].kind, vn::mkError);
    EXPECT_TRUE(e[0].text.contains(QStringLiteral("missing.fdb")));
    EXPECT_EQ(e[1].text, kRetry);
    EXPECT_EQ(e[1].kind, vn::mkConfirmation);
    EXPECT_EQ(e[1].buttons, vn::mbYes | vn::mbNo);
    EXPECT_EQ(e[2].kind, vn::mkError);
    EXPECT_EQ(e[3].text, kRetry);
    EXPECT_EQ(shelltest::readFile(iniPath()), before);
    EXPECT_FALSE(st.mainForm()->isVisible());
    EXPECT_FALSE(st.splash()->isVisible());
}

TEST_F(StartupTest, SplashNeverCoversAMessageOrTheSettingsDialog)
{
    writeFile(iniPath(), {QStringLiteral("[GENERAL]"), QStringLiteral("DBPATH=") + dir() + QStringLiteral("/missing.fdb")});
    for (int answer : {vn::mrOk, vn::mrYes, vn::mrOk, vn::mrNo})
        messages.queueAnswer(answer);
    Startup st(program());
    // At every message: whether the splash was up, and whether it could
    // cover the message (up and kept on top).
    QStringList splashUp, covered;
    messages.onMessage = [&](const vn::RecordingPresenter::Entry &e) {
        const TFrmSplash *s = st.splash();
        splashUp << (s && s->isVisible() ? QStringLiteral("up") : QStringLiteral("hidden"));
        // Being visible is allowed; only visible together with the stay-on-top flag counts as
        // covering. The test expects the splash up at all four messages and never with the flag.
        if (s && s->isVisible() && (s->windowFlags() & Qt::WindowStaysOnTopHint))
            covered << e.text;
    };
    QString splashUnderDialog;
    vntest::onNextModal([&](QWidget *w) {
        // Noted while the dialog is open and before the click that closes it, since the splash
        // comes back afterwards.
        splashUnderDialog = st.splash()->isVisible() ? QStringLiteral("up") : QStringLiteral("hidden");
        vntest::click(w, QStringLiteral("bbCancel"));
    });
    EXPECT_EQ(st.run(), Outcome::GaveUp);
    EXPECT_TRUE(covered.isEmpty()) << covered.join(QLatin1Char('|')).toStdString();
    // A real dialog puts the splash aside; it is back once the dialog closed.
    EXPECT_EQ(splashUnderDialog, QStringLiteral("hidden"));
    EXPECT_EQ(splashUp, (QStringList{QStringLiteral("up"), QStringLiteral("up"), QStringLiteral("up"),
                                     QStringLiteral("up")}));
    EXPECT_FALSE(st.splash()->isVisible());
}

TEST_F(StartupTest, DialogTitlesAreTheirOwnTexts)
{
    freshDatabase(QStringLiteral("vantrel.gdb"));
    QString loginTitle;
    vntest::onNextModal([&](QWidget *dlg) {
        loginTitle = dlg->windowTitle();
        vntest::click(dlg, QStringLiteral("bbCancel"));
    });
    Startup st(program());
    EXPECT_EQ(st.run(), Outcome::LoginCancelled);
    EXPECT_EQ(loginTitle, QStringLiteral("Login"));
    EXPECT_EQ(st.mainForm()->windowTitle(), kAppTitle);
    // A display name set for the application is added by the window system
    // to every window's title; only the main window carries the product.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

TEST_F(StartupTest, BadDatabaseLocationsGiveClearErrorAndRetryQuestion)
{
    const QString notFirebird = dir() + QStringLiteral("/notes.fdb");
    writeFile(notFirebird, {QStringLiteral("this is not a database")});
    // In the server case the part after the slash is the port, here port 1 on the local machine,
    // and the path is not reached.
    const struct { QString server, path; } cases[] = {
        {QString(), dir() + QStringLiteral("/absent.fdb")},
        {QString(), notFirebird},
        {QStringLiteral("127.0.0.1/1"), QStringLiteral("/srv/lab.fdb")},  // a server that refuses
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        messages.clear();
        // The globals outlive a Startup object, so each round resets them; otherwise the location
        // of the round before could satisfy or disturb the checks.
        globals() = ShellGlobals{};
        writeFile(iniPath(), {QStringLiteral("[GENERAL]"), QStringLiteral("SERVERNAME=") + c.server,
                              QStringLiteral("DBPATH=") + c.path});
        messages.queueAnswer(vn::mrOk);
        messages.queueAnswer(vn::mrNo);
        Startup st(program());
        EXPECT_EQ(st.run(), Outcome::GaveUp);
        ASSERT_EQ(messages.entries().size(), 2u);
        EXPECT_EQ(messages.entries()[0].kind, vn::mkError);
        EXPECT_FALSE(messages.entries()[0].text.isEmpty());
        EXPECT_EQ(messages.entries()[1].text, kRetry);
        EXPECT_EQ(globals().dbLocation, c.server.isEmpty() ? c.path : c.server + QLatin1Char(':') + c.path);
    }
}

TEST_F(StartupTest, DatabaseOfAnotherSchemaIsRefusedLikeAnUnreachableOne)
{
    // An older schema: connected, then refused with what to do, and the
    // retry question follows.
    const QString lab = freshDatabase();
    {
        const QString name = QStringLiteral("older_schema");
        {
            // The inner braces end conn before removeDatabase(), because Qt wants no QSqlDatabase
            // object or query left on a connection that is removed.
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
            conn.setDatabaseName(lab);
            conn.setUserName(QStringLiteral("SYSDBA"));
            ASSERT_TRUE(conn.open());
            ASSERT_TRUE(QSqlQuery(conn).exec(QStringLiteral("DROP TABLE SCHEMA_VERSION")));
            conn.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    writeFile(iniPath(), {QStringLiteral("[GENERAL]"), QStringLiteral("DBPATH=") + lab});
    messages.queueAnswer(vn::mrOk);
    messages.queueAnswer(vn::mrNo);
    Startup st(program());
    EXPECT_EQ(st.run(), Outcome::GaveUp);
    ASSERT_EQ(messages.entries().size(), 2u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.entries()[0].kind, vn::mkError);
    EXPECT_TRUE(messages.entries()[0].text.contains(QStringLiteral("vantrel-dbinit --upgrade ") + lab))
        << messages.entries()[0].text.toStdString();
    EXPECT_EQ(messages.entries()[1].text, kRetry);
    // The file could be opened, yet a refused schema must not leave a usable connection behind.
    EXPECT_FALSE(svc::isConnected(globals().connectionHandle));
}

// The valid DBPATH stands after broken lines, so the test passes only if the reader skips those
// and goes on. The unreadable password costs one warning, not an error, and start-up still gets as
// far as the login.
TEST_F(StartupTest, GarbageLinesAndUnreadablePasswordStillStart)
{
    const QString lab = freshDatabase();
    writeFile(iniPath(), {QStringLiteral("\x01\x02 garbage ==="), QStringLiteral("[GENERAL"),
                          QStringLiteral("[GENERAL]"), QStringLiteral("no equals sign here"),
                          QStringLiteral("=value without key"), QStringLiteral("DBPATH=") + lab,
                          QStringLiteral("DB_PASSWORD={vnx}QQ"), QStringLiteral("]]][[[")});
    answerLogin({}, {}, /*cancel=*/true);
    Startup st(program());
    EXPECT_EQ(st.run(), Outcome::LoginCancelled);
    EXPECT_EQ(globals().dbLocation, lab);
    ASSERT_EQ(messages.entries().size(), 1u);
    EXPECT_EQ(messages.entries()[0].kind, vn::mkWarning);
    EXPECT_TRUE(messages.entries()[0].text.contains(QStringLiteral("cannot be read")));
}

TEST_F(StartupTest, SecondInstanceStopsCopyElsewhereRuns)
{
    const QString lab = freshDatabase();
    writeFile(iniPath(), {QStringLiteral("[GENERAL]"), QStringLiteral("DBPATH=") + lab});
    // Stands in for a running program: it holds the mark for the same path that the second Startup
    // is given.
    InstanceMarker running(program());
    ASSERT_TRUE(running.isFirst());
    {
        Startup second(program());
        EXPECT_EQ(second.run(), Outcome::SecondInstance);
        // The check comes before any form is created, so both pointers are still null.
        EXPECT_EQ(second.splash(), nullptr);
        EXPECT_EQ(second.mainForm(), nullptr);
        ASSERT_EQ(messages.entries().size(), 1u);
        EXPECT_EQ(messages.entries()[0].text, QStringLiteral("Tessary Vantrel is already running!"));
        EXPECT_EQ(messages.entries()[0].kind, vn::mkError);
        EXPECT_EQ(messages.entries()[0].buttons, vn::mbOK);
    }
    messages.clear();
    QTemporaryDir other;
    answerLogin({}, {}, /*cancel=*/true);
    // Instances are told apart by the program's path, so a copy in another folder starts while the
    // first mark is still held.
    Startup copy(other.filePath(QStringLiteral("vantrel")));
    EXPECT_EQ(copy.run(), Outcome::LoginCancelled);
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(StartupTest, WrongPasswordLoginEndsWithoutMainWindow)
{
    const QString lab = freshDatabase();
    writeFile(iniPath(), {QStringLiteral("[GENERAL]"), QStringLiteral("DBPATH=") + lab});
    // A wrong password keeps the login dialog open; the user then cancels.
    vntest::onNextModal([&](QWidget *dlg) {
        vntest::setText(dlg, QStringLiteral("edtUserID"), QStringLiteral("admin"));
        vntest::setText(dlg, QStringLiteral("edtPassword"), QStringLiteral("wrong1"));
        vntest::click(dlg, QStringLiteral("bbLogin"));
        EXPECT_TRUE(dlg->isVisible());
        vntest::click(dlg, QStringLiteral("bbCancel"));
    });
    Startup st(program());
    EXPECT_EQ(st.run(), Outcome::LoginCancelled);
    EXPECT_FALSE(st.mainForm()->isVisible());
    EXPECT_EQ(globals().initStep, 1);
}

} // namespace
