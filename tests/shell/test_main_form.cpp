// The main window on its real widgets: toolbar state by the logged-in
// user's features (real logins against a demo database), log out and log
// in, the Process toggle with a stand-in module opener, the wallpaper, the
// Admin commands and Exit.
#include "TMainForm.h"
#include "service_calls.h"
#include "fbdb.h"
#include "modal.h"
#include "shell_fixture.h"
#include "vnGeneral.h"

#include "bind/teDaHeader.h"
#include "bind/teScHeader.h"
#include "bind/teUsHeader.h"
#include "bind/vnPsHeader.h"
#include "vn/session.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QImage>
#include <QMdiArea>
#include <QMenu>
#include <QSqlQuery>
#include <QToolButton>

using namespace vn::shell;

namespace {

// The openers are called through plain function pointers, which cannot carry captured state, so
// they count in globals that StandInModules sets to zero.
int g_processOpened = 0;
int g_equipmentOpened = 0;
void standInProcessOpener() { ++g_processOpened; }
void standInEquipmentOpener() { ++g_equipmentOpened; }
void standInWindow(QApplication *) {}

// Stand-in openers in the window modules' slots (those modules are not
// part of this test), restored afterwards.
struct StandInModules {
    using Proc = vn::entry::ShowModuleProc;
    using Win = vn::entry::ShowModuleWindow;
    Proc ps = vnPsHeader.ShowModuleProc, eq = vnEqHeader.ShowModuleProc, cm = vnCmHeader.ShowModuleProc;
    // The destructor restores by index, so this order and the one there must stay the same.
    Win windows[5] = {vnPsHeader.ShowScriptEditor, vnPsHeader.ShowConsole, vnPsHeader.ShowTestSetup,
                      vnPsHeader.ShowCalibrationConfig, vnPsHeader.ShowReportEditor};
    StandInModules()
    {
        g_processOpened = g_equipmentOpened = 0;
        vnPsHeader.ShowModuleProc = &standInProcessOpener;
        vnEqHeader.ShowModuleProc = &standInEquipmentOpener;
        // Customer shares the equipment opener, so g_equipmentOpened counts calls from both
        // modules.
        vnCmHeader.ShowModuleProc = &standInEquipmentOpener;
        vnPsHeader.ShowScriptEditor = vnPsHeader.ShowConsole = vnPsHeader.ShowTestSetup =
            vnPsHeader.ShowCalibrationConfig = vnPsHeader.ShowReportEditor = &standInWindow;
    }
    ~StandInModules()
    {
        vnPsHeader.ShowModuleProc = ps;
        vnEqHeader.ShowModuleProc = eq;
        vnCmHeader.ShowModuleProc = cm;
        vnPsHeader.ShowScriptEditor = windows[0];
        vnPsHeader.ShowConsole = windows[1];
        vnPsHeader.ShowTestSetup = windows[2];
        vnPsHeader.ShowCalibrationConfig = windows[3];
        vnPsHeader.ShowReportEditor = windows[4];
    }
};

class MainFormTest : public shelltest::ShellTest {
protected:
    static void SetUpTestSuite() { db = new vntest::TempDatabase(/*demo=*/true); }
    static void TearDownTestSuite() { delete db; db = nullptr; }
    void SetUp() override
    {
        // Must come first: it resets the shell globals that are filled in below.
        ShellTest::SetUp();
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        ASSERT_TRUE(db->demoAccountsEnabled());
        ShellGlobals &g = globals();
        g.dbLocation = db->location();
        g.dbUserName = QStringLiteral("SYSDBA");
        // A negative result means the connection failed. The tests reach the same database through
        // handle 0, for example in addUser.
        g.connectionHandle = svc::connectDB(g.dbLocation, g.dbUserName, QString(), 0);
        ASSERT_GE(g.connectionHandle, 0);
        modules = std::make_unique<StandInModules>();
        form = std::make_unique<TMainForm>();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the form goes while its entries and connection still exist,
        // then the entries are restored, then the base disconnects.
        form.reset();
        modules.reset();
        ShellTest::TearDown();
    }
    QToolButton *button(const char *name) { return vntest::child<QToolButton>(form.get(), QString::fromLatin1(name)); }
    QAction *action(const char *name) { return vntest::child<QAction>(form.get(), QString::fromLatin1(name)); }
    void login(const QString &user, const QString &password)
    {
        // The answer is scheduled first because showLogin does not return until the dialog is
        // closed. Nothing here refreshes the form, so a test must call InitToolbar() or show it
        // for the first time afterwards.
        shelltest::answerLogin(user, password);
        ASSERT_TRUE(svc::showLogin(form->winId()));
    }
    // Enabled state of every toolbar button, by name.
    QStringList enabledButtons()
    {
        QStringList out;
        // Qt can add tool buttons of its own to a toolbar, so only names starting with "tb" count.
        // Sorting makes the result independent of the order of the child objects.
        for (QToolButton *b : form->findChildren<QToolButton *>())
            if (b->objectName().startsWith(QStringLiteral("tb")) && b->isEnabled())
                out << b->objectName();
        out.sort();
        return out;
    }

    static vntest::TempDatabase *db;
    std::unique_ptr<StandInModules> modules;
    std::unique_ptr<TMainForm> form;
};
vntest::TempDatabase *MainFormTest::db = nullptr;

TEST_F(MainFormTest, ToolbarLayoutHintsAndHiddenButtons)
{
    form->resize(1000, 600);
    // isVisible() is false for every child of a window that is not shown, so this must come before
    // the loop.
    form->show();
    const QStringList order = {QStringLiteral("tbProcess"), QStringLiteral("tbEquipment"), QStringLiteral("tbCustomer"),
                               QStringLiteral("tbTools"), QStringLiteral("tbPerformance"), QStringLiteral("tbGEM"),
                               QStringLiteral("tbUser"), QStringLiteral("tbAdmin"), QStringLiteral("tbExit"),
                               QStringLiteral("tbHelp")};
    QStringList visible;
    for (const QString &name : order) {
        QToolButton *b = form->findChild<QToolButton *>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        if (b->isVisible())
            visible << name;
    }
    EXPECT_FALSE(visible.contains(QStringLiteral("tbPerformance")));
    EXPECT_FALSE(visible.contains(QStringLiteral("tbGEM")));
    // Ten names are looked up and two are hidden, which leaves eight.
    EXPECT_EQ(visible.size(), 8);
    EXPECT_EQ(button("tbAdmin")->text(), QStringLiteral("   Admin   "));
    EXPECT_EQ(button("tbExit")->text(), QStringLiteral("     Exit     "));
    EXPECT_EQ(button("tbTools")->toolTip(), QStringLiteral("Tools"));
    EXPECT_EQ(button("tbTools")->statusTip(), QStringLiteral("Access to tools for system monitoring and troubleshooting"));
    EXPECT_EQ(button("tbProcess")->statusTip(), QStringLiteral("Run the equipment in process mode"));
    EXPECT_TRUE(button("tbProcess")->isCheckable());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessary Vantrel"));
    const QMenu *tools = form->findChild<QMenu *>(QStringLiteral("pmnTools"));
    ASSERT_NE(tools, nullptr);
    QStringList items;
    // Hidden commands are skipped. A visible separator would add an empty text, so the comparison
    // also rules out separators between the five items.
    for (QAction *a : tools->actions())
        if (a->isVisible())
            items << a->text();
    EXPECT_EQ(items, QStringList({QStringLiteral("Script Editor"), QStringLiteral("Console"), QStringLiteral("Test Setup"),
                                  QStringLiteral("Calibration Configuration"), QStringLiteral("Report Editor")}));
}

TEST_F(MainFormTest, UserWithoutToolsSeesToolsDisabledAlthoughScriptEditorIsAllowed)
{
    // In the demo data every level may use TOOLS: here only administrators may.
    QSqlQuery q(teDaHeader.GetConnection(0, true));
    // The level list is read before it is changed, so it can be written back for the other tests
    // on this database.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT USER_LEVEL_IDS FROM FEATURE WHERE FEATURE_CODE = 'TOOLS'")) && q.next());
    const QString toolsLevels = q.value(0).toString();
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE FEATURE SET USER_LEVEL_IDS = (SELECT CAST(ID AS VARCHAR(12)) FROM USER_LEVEL "
                                      "WHERE NAME = 'Administrator') WHERE FEATURE_CODE = 'TOOLS'")));
    // A destructor does the restoring so that it also runs when an ASSERT leaves the test early.
    // It runs at the end of the test body, before TearDown closes the connection it needs.
    struct Restore {
        QString levels;
        ~Restore()
        {
            QSqlQuery r(teDaHeader.GetConnection(0, true));
            r.exec(QStringLiteral("UPDATE FEATURE SET USER_LEVEL_IDS = '%1' WHERE FEATURE_CODE = 'TOOLS'").arg(levels));
        }
    } restore{toolsLevels};
    shelltest::addUser(QStringLiteral("tech1"), QStringLiteral("tech1pw"), QStringLiteral("Technician"));
    login(QStringLiteral("tech1"), QStringLiteral("tech1pw"));
    // The form is not shown in this test, so the new user's features have to be applied by hand.
    form->InitToolbar();
    // The button and the commands in its menu are judged by separate features: Tools is off for a
    // technician while Script Editor inside it stays enabled.
    EXPECT_FALSE(button("tbTools")->isEnabled());
    EXPECT_TRUE(action("actScriptEditor")->isEnabled());
    EXPECT_FALSE(button("tbAdmin")->isEnabled());
    EXPECT_TRUE(button("tbExit")->isEnabled());
    EXPECT_TRUE(button("tbProcess")->isEnabled());
    // Somebody is logged in, so logging in is not offered until after a log out.
    EXPECT_FALSE(action("actUserLogIn")->isEnabled());
    // A disabled button cannot open its menu.
    button("tbTools")->click();
    EXPECT_FALSE(vntest::child<QMenu>(form.get(), QStringLiteral("pmnTools"))->isVisible());
}

TEST_F(MainFormTest, LogOutThenLogInAsAnotherUser)
{
    // Logs in before the form is shown, so the first showing already finds a user.
    login(QStringLiteral("operator"), db->operatorPassword());
    form->show();  // first showing applies the operator's features
    EXPECT_FALSE(button("tbAdmin")->isEnabled());
    EXPECT_TRUE(button("tbTools")->isEnabled());
    // The Report Editor is a feature of its own, not granted to operators.
    EXPECT_FALSE(action("actReportEditor")->isEnabled());

    action("actUserLogOut")->trigger();
    // The User button has to stay enabled, because its menu holds the only way back in.
    EXPECT_EQ(enabledButtons(), QStringList({QStringLiteral("tbUser")}));
    for (QAction *a : vntest::child<QMenu>(form.get(), QStringLiteral("pmnUser"))->actions()) {
        if (!a->isSeparator()) {
            // Compares addresses: the result must be true for the log-in command and false for
            // every other entry of the menu.
            EXPECT_EQ(a->isEnabled(), a == action("actUserLogIn")) << a->text().toStdString();
        }
    }
    EXPECT_TRUE(teScHeader.GetSessionUserID().isEmpty());

    // A cancelled login changes nothing.
    shelltest::answerLogin({}, {}, /*cancel=*/true);
    // The trigger blocks in the login dialog, so its answer had to be scheduled on the line
    // before; the same holds for the admin login below.
    action("actUserLogIn")->trigger();
    EXPECT_EQ(enabledButtons(), QStringList({QStringLiteral("tbUser")}));

    shelltest::answerLogin(QStringLiteral("admin"), db->adminPassword());
    action("actUserLogIn")->trigger();
    EXPECT_EQ(teScHeader.GetSessionUserID(), QStringLiteral("admin"));
    EXPECT_TRUE(button("tbAdmin")->isEnabled());
    EXPECT_TRUE(button("tbHelp")->isEnabled());
    EXPECT_TRUE(action("actHelpAbout")->isEnabled());
    EXPECT_TRUE(action("actUserChangePassword")->isEnabled());
    EXPECT_FALSE(action("actUserLogIn")->isEnabled());
    EXPECT_TRUE(action("actPermissionManager")->isEnabled());
    EXPECT_TRUE(action("actReportEditor")->isEnabled());
    // teUser is not loaded in this build: its command stays unavailable.
    EXPECT_EQ(action("actUserManager")->isEnabled(), teUsHeader.ShowUserManager != nullptr);
    // Covers the whole test, the cancelled login included; on failure the recorded texts are
    // printed.
    EXPECT_TRUE(messages.entries().empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(MainFormTest, StatusBarNamesTheUserAndModuleWindowsFollowTheSession)
{
    auto *session = vntest::child<QLabel>(form.get(), QStringLiteral("lblSession"));
    // Checked before any login, so the label must already be right when the form is built.
    EXPECT_EQ(session->text(), QStringLiteral("Nobody is logged in"));
    login(QStringLiteral("admin"), db->adminPassword());
    form->show();
    EXPECT_EQ(session->text(), QStringLiteral("Logged in: admin"));

    // A module window, and one that follows the session by itself.
    auto *plain = new QWidget;
    auto *own = new QWidget;
    // The form leaves a window with this property alone on log out, so `own` stays enabled while
    // `plain` is disabled.
    own->setProperty("followsSession", true);
    // The MDI area wraps the widget in a subwindow that takes ownership, so the test does not
    // delete it.
    form->wallpaperArea()->addSubWindow(plain)->show();
    form->wallpaperArea()->addSubWindow(own)->show();

    action("actUserLogOut")->trigger();
    EXPECT_EQ(session->text(), QStringLiteral("Nobody is logged in"));
    // isEnabled() is also false when a parent is disabled, so this holds whether the form disables
    // the widget or the subwindow around it.
    EXPECT_FALSE(plain->isEnabled());
    EXPECT_TRUE(own->isEnabled());
    EXPECT_TRUE(plain->isVisible()) << "the windows stay open";

    shelltest::answerLogin(QStringLiteral("operator"), db->operatorPassword());
    // A different user logs in, and the window left open by admin becomes usable again.
    action("actUserLogIn")->trigger();
    EXPECT_EQ(session->text(), QStringLiteral("Logged in: operator"));
    EXPECT_TRUE(plain->isEnabled());
}

TEST_F(MainFormTest, LogOutAndExitDuringARunAskWhetherToStopItFirst)
{
    login(QStringLiteral("admin"), db->adminPassword());
    form->show();
    int closed = 0, stops = 0;
    QObject::connect(form.get(), &TMainForm::closed, [&] { ++closed; });
    // This folder does not exist, so no exit program is started when the form closes.
    form->setExitProgramFolder(dir() + QStringLiteral("/none"));
    vn::SessionNotice &notice = vn::sessionNotice();
    // A callback given to setRun marks a run as active, and an empty one marks it as ended. This
    // callback only counts, so the run goes on after a stop request until the test ends it.
    notice.setRun([&] { ++stops; });
    // The notice outlives the test and its callback refers to the local `stops`. endRun is
    // declared later, so it is destroyed first and clears the callback while `stops` still exists,
    // even after a failed ASSERT.
    struct EndRun { ~EndRun() { vn::sessionNotice().setRun({}); } } endRun;
    const QString logOutQuestion = QStringLiteral("A calibration is running. Stop it and log out?");

    // No: still logged in, the run goes on.
    messages.queueAnswer(vn::mrNo);
    action("actUserLogOut")->trigger();
    EXPECT_EQ(messages.texts(), QStringList{logOutQuestion});
    EXPECT_EQ(messages.entries().back().kind, vn::mkConfirmation);
    EXPECT_EQ(teScHeader.GetSessionUserID(), QStringLiteral("admin"));
    EXPECT_EQ(stops, 0);
    // Yes: the run is asked to stop, then the user is logged out.
    messages.queueAnswer(vn::mrYes);
    action("actUserLogOut")->trigger();
    // Log out does not wait for the run to end: the callback was called once, the run is still
    // registered, and the session is already empty. That is why Exit asks again below.
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(teScHeader.GetSessionUserID().isEmpty());

    // Exit (and the close box) ask the same; No keeps the program.
    login(QStringLiteral("admin"), db->adminPassword());
    // The helper bypasses the form's own log-in command, so the commands disabled by the log out
    // are refreshed here.
    form->InitToolbar();
    // Drops the two log out questions, so the list below holds just the two about exiting.
    messages.clear();
    messages.queueAnswer(vn::mrNo);
    action("actExit")->trigger();
    messages.queueAnswer(vn::mrNo);
    // Takes the close box route, which must ask the same question as the Exit command and also
    // keep the window on No.
    form->close();
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("A calibration is running. Stop it and exit?"),
                                             QStringLiteral("A calibration is running. Stop it and exit?")}));
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(form->isVisible());
    // Yes: the run is stopped, and the program ends once it has ended.
    messages.queueAnswer(vn::mrYes);
    action("actExit")->trigger();
    // The second Yes raises the count from 1 to 2, but the form stays open as long as the run is
    // registered.
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(closed, 0);
    notice.setRun({});
    // Waits instead of checking at once, since closing may need the event loop to run after the
    // run has ended.
    EXPECT_TRUE(vntest::waitUntil([&] { return closed == 1; }));
}

TEST_F(MainFormTest, ProcessButtonStaysPressedWhileModuleWindowIsOpen)
{
    login(QStringLiteral("admin"), db->adminPassword());
    form->show();
    QToolButton *process = button("tbProcess");
    ASSERT_TRUE(process->isEnabled());
    process->click();
    EXPECT_EQ(g_processOpened, 1);
    EXPECT_TRUE(process->isChecked());
    // A checkable button flips on each click, so the form has to press it again as well as skip
    // the opener.
    process->click();  // the window is open: nothing happens
    EXPECT_EQ(g_processOpened, 1);
    EXPECT_TRUE(process->isChecked());
    // The calibration module's close notification releases the button.
    vnPsHeader.ModuleClosedProc = &TMainForm::processModuleClosed;
    // Calls the slot as the module would when its window closes. No form is passed, so the handler
    // has to find the button by itself.
    vnPsHeader.ModuleClosedProc(nullptr, 0);
    EXPECT_FALSE(process->isChecked());
    process->click();
    // The count moves from 1 to 2, so the release really made the opener reachable again.
    EXPECT_EQ(g_processOpened, 2);
    EXPECT_TRUE(process->isChecked());
    button("tbEquipment")->click();
    EXPECT_EQ(g_equipmentOpened, 1);
}

TEST_F(MainFormTest, MissingModuleLeavesItsCommandUnavailable)
{
    // An empty slot is how a module that is not loaded looks to the shell. The fixture's
    // StandInModules puts the saved entries back afterwards.
    vnPsHeader.ShowModuleProc = nullptr;
    vnPsHeader.ShowConsole = nullptr;
    // Built again so that the form meets the empty slots from its construction on.
    form = std::make_unique<TMainForm>();
    login(QStringLiteral("admin"), db->adminPassword());
    form->InitToolbar();
    EXPECT_FALSE(button("tbProcess")->isEnabled());
    EXPECT_FALSE(action("actConsole")->isEnabled());
    // Script Editor belongs to the same module but its slot is filled, so each command depends on
    // its own entry.
    EXPECT_TRUE(action("actScriptEditor")->isEnabled());
    button("tbProcess")->click();
    EXPECT_FALSE(button("tbProcess")->isChecked());
}

TEST_F(MainFormTest, WallpaperMissingFileTiledAndStretched)
{
    login(QStringLiteral("admin"), db->adminPassword());
    // Ten by ten pixels is far smaller than the window, so the brush size tells a tiled picture
    // from a stretched one.
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QString bmp = dir() + QStringLiteral("/wall.bmp");
    ASSERT_TRUE(img.save(bmp, "BMP"));
    // Kept from before any wallpaper is set, to compare with after the missing file.
    const QBrush plain = form->wallpaperArea()->background();

    // Stored settings name a missing file: plain background, no message.
    ASSERT_EQ(teDaHeader.SetSettingValue(0, QStringLiteral("WALLPAPER"), dir() + QStringLiteral("/gone.bmp"), true), 0);
    // "-1" switches stretching on and "0" switches it off; SetSettingValue gives 0 on success.
    ASSERT_EQ(teDaHeader.SetSettingValue(0, QStringLiteral("WALLPAPER_STRETCH"), QStringLiteral("-1"), true), 0);
    form->resize(400, 300);
    // The stored settings are applied at the first showing, so they had to be written before it.
    form->show();
    EXPECT_FALSE(form->hasWallpaper());
    // False although the stored setting is "-1": without a picture there is nothing to stretch.
    EXPECT_FALSE(form->wallpaperStretched());
    EXPECT_EQ(form->wallpaperArea()->background(), plain);
    // A resize must not put a scaled picture in place of the plain background when none was
    // loaded.
    form->resize(500, 400);
    EXPECT_EQ(form->wallpaperArea()->background(), plain);

    // Tiled: the picture itself is the brush.
    form->setWallpaper(bmp, QStringLiteral("0"));
    EXPECT_TRUE(form->hasWallpaper());
    EXPECT_EQ(form->wallpaperArea()->background().texture().size(), QSize(10, 10));

    // Stretched: the picture is scaled to the wallpaper area, and again on resize.
    form->setWallpaper(bmp, QStringLiteral("-1"));
    EXPECT_TRUE(form->wallpaperStretched());
    // Remembered so that the end of the resize check can tell whether the area really changed.
    const QSize area = form->wallpaperArea()->viewport()->size();
    EXPECT_EQ(form->wallpaperArea()->background().texture().size(), area);
    form->resize(640, 480);
    // Lets pending resize and layout events reach the wallpaper area before its size is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->wallpaperArea()->background().texture().size(), form->wallpaperArea()->viewport()->size());
    // Without a real change of size, the comparison above would pass even if the picture were
    // never scaled again.
    EXPECT_NE(form->wallpaperArea()->viewport()->size(), area);

    // An empty name removes the wallpaper, and the stretch value given with it has no effect.
    form->setWallpaper(QString(), QStringLiteral("-1"));
    EXPECT_FALSE(form->hasWallpaper());
    EXPECT_FALSE(form->wallpaperStretched());
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(MainFormTest, AdminCommandOpensTheSecurityDialogModally)
{
    login(QStringLiteral("admin"), db->adminPassword());
    form->show();
    QString opened;
    // The handler runs inside the trigger below, so capturing the local by reference holds. It
    // must close the dialog, or the trigger would not return.
    vntest::onNextModal([&](QWidget *w) {
        opened = w->objectName();
        w->close();
    });
    action("actPermissionManager")->trigger();
    // `opened` starts empty, so this fails too if no dialog appeared at all.
    EXPECT_EQ(opened, QStringLiteral("TfrmPermission"));
}

TEST_F(MainFormTest, ExitStartsDeinitWithTwoArgumentsAndClosesMissingOneDoesNotStop)
{
    login(QStringLiteral("admin"), db->adminPassword());
    form->show();
    int closed = 0;
    QObject::connect(form.get(), &TMainForm::closed, [&] { ++closed; });
    // Without an exit program the window still closes.
    form->setExitProgramFolder(dir() + QStringLiteral("/none"));
    action("actExit")->trigger();
    // The signal has already been counted when the trigger returns, so no wait is needed without a
    // run.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(form->isVisible());

    const QString out = dir() + QStringLiteral("/deinit.out");
    // The script writes each argument on a line of its own, because printf repeats its format for
    // every argument. The quoted "$@" keeps an argument with spaces in one piece.
    shelltest::writeFile(dir() + QStringLiteral("/deinit"),
                         {QStringLiteral("#!/bin/sh"), QStringLiteral("printf '%s\\n' \"$@\" > '") + out + QStringLiteral("'")});
    // A newly written file is not executable, so the form could not start it without this.
    QFile::setPermissions(dir() + QStringLiteral("/deinit"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    form->setExitProgramFolder(dir());
    // The same form is shown again, so `closed` goes on counting from 1 to 2.
    form->show();
    action("actExit")->trigger();
    EXPECT_EQ(closed, 2);
    // The script runs as a separate process and may still be starting. The output file can exist
    // before it is filled, so the test waits for two line ends and not merely for the file.
    ASSERT_TRUE(vntest::waitUntil([&] { return shelltest::readFile(out).count(QLatin1Char('\n')) == 2; }));
    const QStringList args = shelltest::readFile(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // value() gives an empty string for a missing position, so too few arguments fail the
    // comparison instead of reading past the list.
    EXPECT_EQ(args.value(0), QStringLiteral("Vantrel"));
    EXPECT_EQ(args.value(1), QStringLiteral("test_shell"));
}

} // namespace
