/*
 * Builds the shell's main window: actions, drop-down menus, toolbar, MDI area with wallpaper and
 * logo, and a status bar showing the session. A click runs an action, which either calls an entry
 * point in a module's function table or a handler here. What is enabled follows from the feature
 * checks in InitToolbar and the login state, and enforceAvailability comes last to switch off what
 * has no entry point. Session notices update the window, and an exit or logout during a
 * calibration run must first pass stopRunFirst. An exit agreed to during a run is remembered and
 * carried out when the run reports its end.
 */
#include "TMainForm.h"
#include "TAboutBox.h"
#include "logo.h"
#include "service_calls.h"
#include "database_settings.h"
#include "TfrmSystemSettings.h"
#include "vnGeneral.h"

#include "bind/teScHeader.h"
#include "bind/teUsHeader.h"
#include "bind/vnPsHeader.h"
#include "vn/loader.h"
#include "vn/mdi.h"
#include "vn/messages.h"
#include "vn/session.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <functional>

namespace vn::shell {

namespace {
// Set by the constructor and cleared by the destructor, so it is null outside the window's
// lifetime and users must check it.
TMainForm *g_mainForm = nullptr;

// Hints have the form "short|long". "Event Log|Views all the events" gives the tool tip "Event
// Log" and the status tip "Views all the events"; a hint without a bar serves as both.
QString shortHint(const QString &hint) { return hint.section(QLatin1Char('|'), 0, 0); }
QString longHint(const QString &hint)
{
    return hint.contains(QLatin1Char('|')) ? hint.section(QLatin1Char('|'), 1) : hint;
}
} // namespace

TMainForm *TMainForm::instance() { return g_mainForm; }

// setChecked emits toggled but not triggered, so releasing the button here does not run
// actProcessExecute, which would press it again.
void TMainForm::processModuleClosed(QWidget *, int)
{
    if (g_mainForm)
        g_mainForm->actProcess_->setChecked(false);
}

// The action is a child of the window, which deletes it. With an empty hint the tool tip stays
// Qt's default, taken from the caption.
QAction *TMainForm::makeAction(const char *name, const QString &caption, const QString &hint)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) {
        a->setToolTip(shortHint(hint));
        a->setStatusTip(longHint(hint));
    }
    return a;
}

// Creates a toolbar button in one of two forms. With an action, the button mirrors that action's
// text, icon and enabled state; without one, it carries its own, as the menu buttons do.
// setControlEnabled relies on this difference. tbMain_ must already exist, since it is the
// button's parent.
QToolButton *TMainForm::addButton(const char *name, const QString &caption, const QIcon &icon, QAction *action,
                                  QMenu *menu, const QString &hint)
{
    auto *b = new QToolButton(tbMain_);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumSize(67, 52);
    if (action) {
        action->setIcon(icon);
        // The button shows the icon text, while the action's own text, which a menu would show,
        // stays unchanged.
        action->setIconText(caption);
        b->setDefaultAction(action);
    } else {
        b->setText(caption);
        b->setIcon(icon);
    }
    if (menu) {
        b->setMenu(menu);
        // A press on the face opens the menu, as the arrow does.
        b->setPopupMode(QToolButton::InstantPopup);
    }
    if (!hint.isEmpty()) {
        // Done after setDefaultAction, which copies the action's tips to the button and would
        // overwrite these.
        b->setToolTip(shortHint(hint));
        b->setStatusTip(longHint(hint));
    }
    tbMain_->addWidget(b);
    return b;
}

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    g_mainForm = this;
    // actExitExecute looks in this folder for the deinit program.
    exitFolder_ = vn::programFolder();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kAppTitle);
    setWindowIcon(appIcon());
    // CustomizeWindowHint drops the default title bar buttons, so just the title, the system menu
    // and the close button remain, without minimise or maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    // ---- commands ----
    actProcess_ = makeAction("actProcess", QStringLiteral("Process"),
                             QStringLiteral("Process|Run the equipment in process mode"));
    // The checked state shows as a pressed button and stands for an open process window;
    // actProcessExecute and processModuleClosed keep it in step.
    actProcess_->setCheckable(true);
    actEquipment_ = makeAction("actEquipment", QStringLiteral("Equipment"), {});
    actCustomer_ = makeAction("actCustomer", QStringLiteral("Customer"), {});
    actScriptEditor_ = makeAction("actScriptEditor", QStringLiteral("Script Editor"), {});
    actConsole_ = makeAction("actConsole", QStringLiteral("Console"), {});
    actTestSetup_ = makeAction("actTestSetup", QStringLiteral("Test Setup"), {});
    actCalibrationConfig_ = makeAction("actCalibrationConfig", QStringLiteral("Calibration Configuration"), {});
    actReportEditor_ = makeAction("actReportEditor", QStringLiteral("Report Editor"), {});
    actIOExplorer_ = makeAction("actIOExplorer", QStringLiteral("I/O Explorer"),
                                QStringLiteral("I/O Explorer|Trigger and Monitor I/O"));
    actActionTrigger_ = makeAction("actActionTrigger", QStringLiteral("Action Trigger"),
                                   QStringLiteral("Action Trigger|Manual trigger individual actions of each modules"));
    actGEMTool_ = makeAction("actGEMTool", QStringLiteral("GEM &Tool"), QStringLiteral("GEM Tool|Show GEM Tool"));
    actGEMServer_ = makeAction("actGEMServer", QStringLiteral("GEM &Server"),
                               QStringLiteral("GEM Server|Show GEM Server"));
    actUserManager_ = makeAction("actUserManager", QStringLiteral("User Manager"),
                                 QStringLiteral("User Manager|Open the User Manager to manage the user accounts"));
    actPermissionManager_ = makeAction("actPermissionManager", QStringLiteral("Permission Manager"),
                                       QStringLiteral("Permission Manager|Set permission to user levels"));
    actEventLog_ = makeAction("actEventLog", QStringLiteral("Event Log"), QStringLiteral("Event Log|Views all the events"));
    actSystemSettings_ = makeAction("actSystemSettings", QStringLiteral("System Settings"), {});
    actUserLogOut_ = makeAction("actUserLogOut", QStringLiteral("Log Out"),
                                QStringLiteral("Log Out|Log out current user session"));
    actUserLogIn_ = makeAction("actUserLogIn", QStringLiteral("Log &In"), QStringLiteral("Log In|Log in to the system"));
    actUserChangePassword_ = makeAction("actUserChangePassword", QStringLiteral("&Change Password"),
                                        QStringLiteral("Change Password|Change current user password"));
    actHelpAbout_ = makeAction("actHelpAbout", QStringLiteral("&About Tessary Vantrel"),
                               QStringLiteral("About|Displays program information, version number, and copyright"));
    actExit_ = makeAction("actExit", QStringLiteral("     Exit     "), QStringLiteral("Exit|Exit application"));

    // ---- drop-down menus ----
    auto menu = [this](const char *name, std::initializer_list<QAction *> items) {
        auto *m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        for (QAction *a : items) {
            // A null entry in the list stands for a separator, as in pmnUser between Log In and
            // Change Password.
            if (a)
                m->addAction(a);
            else
                m->addSeparator();
        }
        return m;
    };
    pmnTools_ = menu("pmnTools", {actIOExplorer_, actActionTrigger_, actScriptEditor_, actConsole_, actTestSetup_,
                                  actCalibrationConfig_, actReportEditor_});
    // Hidden entries stay in the menu, and InitToolbar still sets their enabled state, but
    // enabling does not make them visible.
    actIOExplorer_->setVisible(false);
    actActionTrigger_->setVisible(false);
    pmnGEM_ = menu("pmnGEM", {actGEMTool_, actGEMServer_});
    pmnUser_ = menu("pmnUser", {actUserLogOut_, actUserLogIn_, nullptr, actUserChangePassword_});
    pmnAdmin_ = menu("pmnAdmin", {actUserManager_, actPermissionManager_, actEventLog_, actSystemSettings_});
    pmnHelp_ = menu("pmnHelp", {actHelpAbout_});

    // ---- toolbar ----
    tbMain_ = new QToolBar(QStringLiteral("Main"), this);
    tbMain_->setObjectName(QStringLiteral("tbMain"));
    tbMain_->setMovable(false);
    tbMain_->setFloatable(false);
    tbMain_->setIconSize(QSize(32, 32));
    tbMain_->setContentsMargins(5, 0, 0, 0);
    addToolBar(Qt::TopToolBarArea, tbMain_);
    QStyle *st = style();
    tbProcess_ = addButton("tbProcess", QStringLiteral("Process"), st->standardIcon(QStyle::SP_MediaPlay), actProcess_,
                           nullptr, QStringLiteral("Process|Run the equipment in process mode"));
    tbMain_->addSeparator();
    tbEquipment_ = addButton("tbEquipment", QStringLiteral("Equipment"), st->standardIcon(QStyle::SP_ComputerIcon),
                             actEquipment_, nullptr, {});
    tbCustomer_ = addButton("tbCustomer", QStringLiteral("Customer"), st->standardIcon(QStyle::SP_DirHomeIcon),
                            actCustomer_, nullptr, {});
    tbTools_ = addButton("tbTools", QStringLiteral("Tools"), st->standardIcon(QStyle::SP_FileDialogDetailedView),
                         nullptr, pmnTools_,
                         QStringLiteral("Tools|Access to tools for system monitoring and troubleshooting"));
    tbPerformance_ = addButton("tbPerformance", QStringLiteral("Performance"),
                               st->standardIcon(QStyle::SP_FileDialogInfoView), nullptr, nullptr,
                               QStringLiteral("Performance|Monitor the performance of the equipment"));
    tbGEM_ = addButton("tbGEM", QStringLiteral("GEM"), st->standardIcon(QStyle::SP_DriveNetIcon), nullptr, pmnGEM_,
                       QStringLiteral("GEM|Access to SECS/GEM features"));
    // A widget in a toolbar is shown or hidden through the action that addWidget made for it,
    // since the toolbar's layout goes by that action. Hence the lookup from action to widget
    // instead of hiding the two buttons directly.
    for (QAction *a : tbMain_->actions()) {
        QWidget *w = tbMain_->widgetForAction(a);
        if (w == tbPerformance_ || w == tbGEM_)
            a->setVisible(false);
    }
    tbMain_->addSeparator();
    tbUser_ = addButton("tbUser", QStringLiteral("User"), st->standardIcon(QStyle::SP_DialogYesButton), nullptr,
                        pmnUser_, QStringLiteral("User|Access to current login user functions"));
    tbAdmin_ = addButton("tbAdmin", QStringLiteral("   Admin   "), st->standardIcon(QStyle::SP_FileDialogContentsView),
                         nullptr, pmnAdmin_, QStringLiteral("Admin|Access to system administrative functions"));
    tbMain_->addSeparator();
    tbExit_ = addButton("tbExit", QStringLiteral("     Exit     "), st->standardIcon(QStyle::SP_DialogCloseButton),
                        actExit_, nullptr, QStringLiteral("Exit|Exit Tessary Vantrel"));
    tbHelp_ = addButton("tbHelp", QStringLiteral("Help"), st->standardIcon(QStyle::SP_MessageBoxQuestion), nullptr,
                        pmnHelp_, QStringLiteral("Help|Get help on the system"));

    // ---- wallpaper area and status bar ----
    jfwMain_ = new QMdiArea(this);
    jfwMain_->setObjectName(QStringLiteral("jfwMain"));
    jfwMain_->setToolTip(kAppTitle);
    jfwMain_->setStatusTip(kAppTitle);
    // Kept before any wallpaper is set, so that applyWallpaper can go back to it.
    plainBackground_ = jfwMain_->background();
    setCentralWidget(jfwMain_);
    // The viewport is the surface that the background and logo are drawn on, so its resize events,
    // not the window's, drive eventFilter.
    jfwMain_->viewport()->installEventFilter(this);
    imgLogo_ = new QLabel(jfwMain_->viewport());
    imgLogo_->setObjectName(QStringLiteral("imgLogo"));
    imgLogo_->setPixmap(logoPixmap(72));
    // Mouse clicks on the logo go through to the area beneath it.
    imgLogo_->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgLogo_->setAttribute(Qt::WA_TranslucentBackground);
    imgLogo_->adjustSize();
    vn::setMdiArea(jfwMain_);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(status);
    lblSession_ = new QLabel(status);
    lblSession_->setObjectName(QStringLiteral("lblSession"));
    status->addPermanentWidget(lblSession_);
    // Sets the label once for the state at start-up, as the signal below reports only later
    // changes. A missing entry point counts as nobody logged in. The label and the MDI area must
    // exist by now, because followSession uses both.
    followSession(teScHeader.GetSessionUserID ? teScHeader.GetSessionUserID() : QString());
    connect(&vn::sessionNotice(), &vn::SessionNotice::changed, this, &TMainForm::followSession);
    connect(&vn::sessionNotice(), &vn::SessionNotice::runChanged, this, [this](bool running) {
        // The end of a run matters here only if actExitExecute has left an exit pending. The flag
        // is cleared first, so one request leads to one exit.
        if (!running && exitAfterRun_) {
            exitAfterRun_ = false;
            // After the run's own Start has returned.
            QMetaObject::invokeMethod(this, [this] { actExitExecute(); }, Qt::QueuedConnection);
        }
    });

    // ---- dispatch ----
    connect(actProcess_, &QAction::triggered, this, &TMainForm::actProcessExecute);
    // The triggered signal's checked argument is dropped for these handlers; actProcess_ is
    // connected separately because its handler needs it. With the window as context, the
    // connections end when it is destroyed.
    auto call = [this](QAction *a, std::function<void()> f) { connect(a, &QAction::triggered, this, f); };
    // The table entry is tested at each click rather than once at connection, so an entry point
    // that is null at that moment does nothing.
    call(actEquipment_, [] { if (vnEqHeader.ShowModuleProc) vnEqHeader.ShowModuleProc(); });
    call(actCustomer_, [] { if (vnCmHeader.ShowModuleProc) vnCmHeader.ShowModuleProc(); });
    call(actScriptEditor_, [] { if (vnPsHeader.ShowScriptEditor) vnPsHeader.ShowScriptEditor(qApp); });
    call(actConsole_, [] { if (vnPsHeader.ShowConsole) vnPsHeader.ShowConsole(qApp); });
    call(actTestSetup_, [] { if (vnPsHeader.ShowTestSetup) vnPsHeader.ShowTestSetup(qApp); });
    call(actCalibrationConfig_, [] { if (vnPsHeader.ShowCalibrationConfig) vnPsHeader.ShowCalibrationConfig(qApp); });
    call(actReportEditor_, [] { if (vnPsHeader.ShowReportEditor) vnPsHeader.ShowReportEditor(qApp); });
    call(actIOExplorer_, [this] { tbTools_->setDown(false); });
    call(actUserManager_, [this] { if (teUsHeader.ShowUserManager) teUsHeader.ShowUserManager(winId()); });
    call(actPermissionManager_, [this] { if (teScHeader.ShowPermission) teScHeader.ShowPermission(winId()); });
    call(actEventLog_, [this] { if (teScHeader.ShowEventLog) teScHeader.ShowEventLog(winId()); });
    call(actUserChangePassword_,
         [this] { if (teScHeader.ShowChangePassword) teScHeader.ShowChangePassword(winId()); });
    call(actSystemSettings_, [this] { actSystemSettingsExecute(); });
    call(actUserLogOut_, [this] { actUserLogOutExecute(); });
    call(actUserLogIn_, [this] { actUserLogInExecute(); });
    call(actHelpAbout_, [this] {
        // Made at the first use and then reused; as a child of the window it is deleted with it.
        if (!about_)
            about_ = new TAboutBox(this);
        about_->exec();
    });
    call(actExit_, [this] { actExitExecute(); });

    enforceAvailability();
}

TMainForm::~TMainForm()
{
    // Leaves the pointer alone if a later window has already taken it over.
    if (g_mainForm == this)
        g_mainForm = nullptr;
}

// For a button with a default action the state must be set on the action: the button copies it
// from there, and a menu entry using the same action follows too. Menu buttons have no default
// action and are set directly.
void TMainForm::setControlEnabled(QToolButton *button, bool enabled)
{
    if (QAction *a = button->defaultAction())
        a->setEnabled(enabled);
    else
        button->setEnabled(enabled);
}

// Commands whose module or entry point is not loaded stay unavailable,
// whatever the user's features allow.
void TMainForm::enforceAvailability()
{
    // Pairs each action with whether its entry point is present. The loop below only switches off
    // and never on, so it must run after any code that enables actions. If USER_MANAGER is granted
    // but ShowUserManager is null, the action ends up disabled.
    const std::pair<QAction *, bool> entrySlots[] = {
        {actProcess_, vnPsHeader.ShowModuleProc != nullptr},
        {actEquipment_, vnEqHeader.ShowModuleProc != nullptr},
        {actCustomer_, vnCmHeader.ShowModuleProc != nullptr},
        {actScriptEditor_, vnPsHeader.ShowScriptEditor != nullptr},
        {actConsole_, vnPsHeader.ShowConsole != nullptr},
        {actTestSetup_, vnPsHeader.ShowTestSetup != nullptr},
        {actCalibrationConfig_, vnPsHeader.ShowCalibrationConfig != nullptr},
        {actReportEditor_, vnPsHeader.ShowReportEditor != nullptr},
        {actUserManager_, teUsHeader.ShowUserManager != nullptr},
        {actPermissionManager_, teScHeader.ShowPermission != nullptr},
        {actEventLog_, teScHeader.ShowEventLog != nullptr},
        {actUserChangePassword_, teScHeader.ShowChangePassword != nullptr},
        {actUserLogIn_, teScHeader.ShowLogin != nullptr},
        {actUserLogOut_, teScHeader.Logout != nullptr},
    };
    for (const auto &[action, available] : entrySlots)
        if (!available)
            action->setEnabled(false);
}

// Asks svc::checkFeatureAccess for each feature code and applies the answer to the matching button
// or action. The User and Help buttons have no code and are not touched here, which is why logout
// and login set them themselves.
void TMainForm::InitToolbar()
{
    using Setter = std::function<void(bool)>;
    // These wrap both kinds of target in one setter type, so a single table can hold them. The
    // pointers are captured by value, so the setters stay valid after the lambda returns.
    auto button = [](QToolButton *b) -> Setter { return [b](bool on) { setControlEnabled(b, on); }; };
    auto action = [](QAction *a) -> Setter { return [a](bool on) { a->setEnabled(on); }; };
    const std::pair<const char *, Setter> features[] = {
        {"PROCESS", button(tbProcess_)},
        {"EQUIPMENT", button(tbEquipment_)},
        {"CUSTOMER", button(tbCustomer_)},
        {"TOOLS", button(tbTools_)},
        {"TOOLS_SCRIPT_EDITOR", action(actScriptEditor_)},
        {"TOOLS_CONSOLE", action(actConsole_)},
        {"TEST_SETUP", action(actTestSetup_)},
        {"CALIBRATION_CONFIG", action(actCalibrationConfig_)},
        {"TOOLS_REPORT_EDITOR", action(actReportEditor_)},
        {"IO_EXPLORER", action(actIOExplorer_)},
        {"ACTION_TRIGGER", action(actActionTrigger_)},
        {"PERFORMANCE", button(tbPerformance_)},
        {"GEM", button(tbGEM_)},
        {"ADMIN", button(tbAdmin_)},
        {"USER_MANAGER", action(actUserManager_)},
        {"PERMISSION_MANAGER", action(actPermissionManager_)},
        {"EVENT_LOG", action(actEventLog_)},
        {"EXIT", button(tbExit_)},
    };
    for (const auto &[code, set] : features)
        set(svc::checkFeatureAccess(QString::fromLatin1(code)));
    // Log In is not a feature: it is off here and is switched on only by logging out.
    actUserLogIn_->setEnabled(false);
    enforceAvailability();
}

// Covers Help and Exit as well, so a caller that wants a button to stay usable must enable it
// again afterwards.
void TMainForm::DisableToolButtons()
{
    for (QToolButton *b : {tbProcess_, tbEquipment_, tbCustomer_, tbTools_, tbPerformance_, tbGEM_, tbUser_,
                           tbAdmin_, tbExit_, tbHelp_})
        setControlEnabled(b, false);
}

// Note the sense of the flag: true disables. It acts on every entry of the menu, Log In and Log
// Out alike, so callers correct single entries afterwards.
void TMainForm::DisableMenuItems(QMenu *menu, bool disable)
{
    for (QAction *a : menu->actions())
        a->setEnabled(!disable);
}

// Qt has already flipped the button when this runs, so checked is the new state: false means a
// click on a button that was pressed. setChecked does not emit triggered, so correcting the state
// does not call this again.
void TMainForm::actProcessExecute(bool checked)
{
    if (!checked) {
        // The calibration module's window is open: the button stays pressed.
        actProcess_->setChecked(true);
        return;
    }
    // Without an entry point no window opens, so the button is released again.
    if (vnPsHeader.ShowModuleProc)
        vnPsHeader.ShowModuleProc();
    else
        actProcess_->setChecked(false);
}

// An empty user id means nobody is logged in, and the module windows in the MDI area are then
// disabled but stay open.
void TMainForm::followSession(const QString &userId)
{
    lblSession_->setText(userId.isEmpty() ? QStringLiteral("Nobody is logged in")
                                          : QStringLiteral("Logged in: ") + userId);
    // A window whose followsSession property is true is skipped. A property that was never set
    // reads as false, so windows are handled here by default.
    for (QMdiSubWindow *sub : jfwMain_->subWindowList())
        if (QWidget *w = sub->widget(); w && !w->property("followsSession").toBool())
            w->setEnabled(!userId.isEmpty());
}

// Returns true if the caller may go on: no run is active, or the user agreed to stop it. The words
// passed in complete the question, so "log out" gives "Stop it and log out?". After a yes the run
// may still be finishing, which is why the exit path waits for runChanged.
bool TMainForm::stopRunFirst(const QString &what)
{
    vn::SessionNotice &notice = vn::sessionNotice();
    if (!notice.runInProgress())
        return true;
    const int answer = svc::showMsg(
        QStringLiteral("A calibration is running. Stop it and %1?").arg(what), vn::mkConfirmation,
        vn::mbYes | vn::mbNo);
    if (answer != vn::mrYes)
        return false;
    notice.stopRun();
    return true;
}

// Leaves the User button with Log In as its only usable entry. The order matters: everything is
// switched off first, then the button and Log In are switched on again, and enforceAvailability
// finally removes Log In if there is no login entry point. Refusing to stop a run leaves the
// session and the buttons as they were.
void TMainForm::actUserLogOutExecute()
{
    if (!stopRunFirst(QStringLiteral("log out")))
        return;
    DisableToolButtons();
    setControlEnabled(tbUser_, true);
    DisableMenuItems(pmnUser_, true);
    actUserLogIn_->setEnabled(true);
    svc::logout();
    enforceAvailability();
}

// A cancelled or failed login changes nothing. Otherwise the features are read again for the new
// user, and Help, which InitToolbar does not handle, is switched back on.
void TMainForm::actUserLogInExecute()
{
    if (!svc::showLogin(winId()))
        return;
    InitToolbar();
    setControlEnabled(tbHelp_, true);
    // This enables the whole user menu, including Log In and entries without an entry point. The
    // next two lines take those back, so the second enforceAvailability is needed although
    // InitToolbar has already called it.
    DisableMenuItems(pmnUser_, false);
    actUserLogIn_->setEnabled(false);
    enforceAvailability();
}

void TMainForm::actSystemSettingsExecute()
{
    if (!settings_)
        settings_ = new TfrmSystemSettings(this);
    // The dialog is kept between uses, so the visible pages are set again before each run.
    settings_->setPageVisible(TfrmSystemSettings::Preference, true);
    settings_->setPageVisible(TfrmSystemSettings::Pole, false);
    settings_->exec();
    // Read again however the dialog was closed, so a changed wallpaper setting shows at once.
    loadWallpaper();
}

// During a run this never closes the window: it asks, notes the exit in exitAfterRun_ and returns,
// and the runChanged handler calls it again once the run is over. Without a run it starts the
// optional deinit program and closes.
void TMainForm::actExitExecute()
{
    if (vn::sessionNotice().runInProgress()) {
        // The run ends at its next line; the program ends after it.
        if (stopRunFirst(QStringLiteral("exit")))
            exitAfterRun_ = true;
        return;
    }
    const QFileInfo deinit(QDir(exitFolder_).filePath(QStringLiteral("deinit")));
    // The program is optional: if the file is absent or not executable, the exit goes on without
    // it.
    if (deinit.isFile() && deinit.isExecutable()) {
        // On Linux this link points to the running executable, so the name is right even if the
        // program was started through another path. For a link to /opt/app/shell the argument is
        // "shell".
        const QString self = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
        // Started detached so that it can outlive this process.
        QProcess::startDetached(deinit.absoluteFilePath(), {kProductName, self});
    }
    close();
}

// Called once, from the first showEvent, when the feature states and the stored wallpaper are
// first applied.
void TMainForm::FormShow()
{
    InitToolbar();
    loadWallpaper();
}

void TMainForm::loadWallpaper()
{
    const QString file = svc::getSetting(QStringLiteral("WALLPAPER"));
    const QString stretch = svc::getSetting(QStringLiteral("WALLPAPER_STRETCH"));
    setWallpaper(file, stretch);
}

// An empty name, a missing file or one that Qt cannot load leaves the picture null, which
// applyWallpaper turns into the plain background. stretch_ is then false as well, so resizes have
// nothing to redo.
void TMainForm::setWallpaper(const QString &file, const QString &stretchText)
{
    QPixmap picture;
    if (!file.isEmpty() && QFileInfo(file).isFile())
        picture.load(file);
    wallpaper_ = picture;
    stretch_ = !picture.isNull() && stretchFlag(stretchText);
    applyWallpaper();
}

void TMainForm::FormResize()
{
    // Only a stretched picture depends on the size; a tiled one fills any area by repeating.
    if (stretch_)
        applyWallpaper();
}

// The scaled copy is always made from the picture as loaded, so repeated resizing does not add up
// losses. Proportions are not kept: an 800 by 600 picture in a 1200 by 700 viewport becomes 1200
// by 700. Unstretched, the brush repeats the picture as tiles.
void TMainForm::applyWallpaper()
{
    if (wallpaper_.isNull())
        jfwMain_->setBackground(plainBackground_);
    else if (stretch_)
        jfwMain_->setBackground(QBrush(wallpaper_.scaled(jfwMain_->viewport()->size(), Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation)));
    else
        jfwMain_->setBackground(QBrush(wallpaper_));
}

// Keeps the logo 8 pixels from the right and bottom edges. For a viewport of 1000 by 600 and a 72
// by 72 label the position is 920, 520.
void TMainForm::placeLogo()
{
    const QSize area = jfwMain_->viewport()->size();
    imgLogo_->move(area.width() - imgLogo_->width() - 8, area.height() - imgLogo_->height() - 8);
    // Puts the logo under its sibling widgets, so open MDI windows cover it.
    imgLogo_->lower();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A window can be shown more than once. Without this guard, showing it again after a logout
    // would run InitToolbar and switch Log In off.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // The close box during a run: the same question as Exit.
    if (vn::sessionNotice().runInProgress()) {
        // The event is refused first, as the window must stay open until the run has ended.
        // actExitExecute does not call close() while a run is active, so the two do not call each
        // other in a loop.
        event->ignore();
        actExitExecute();
        return;
    }
    QMainWindow::closeEvent(event);
    // Announced only when the close was accepted.
    if (event->isAccepted())
        emit closed();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport already has its new size when this event arrives, so both calls can read it.
    // The event is passed on and the area still handles its own resize.
    if (watched == jfwMain_->viewport() && event->type() == QEvent::Resize) {
        placeLogo();
        FormResize();
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace vn::shell
