#include "startup.h"
#include "TAboutBox.h"
#include "AppInit.h"
#include "Container.h"
#include "TFrmSplash.h"
#include "TMainForm.h"
#include "service_calls.h"
#include "database_settings.h"
#include "TfrmSystemSettings.h"
#include "vnGeneral.h"

#include "vn/messages.h"
#include "vn/termination.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

namespace vn::shell {

namespace {

// SIGTERM (a desktop logout) and SIGINT end the program as closing its main
// window does: the message loop ends (an open dialog, the login included, is
// closed) and the modules and the connection are released in order; a
// running script ends at its next line. Taken over once connected, because
// the database client installs handlers of its own at connection that would
// shut the connection down under the open windows.
void closeOnTerminationSignal(QWidget *mainWindow)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [mainWindow, fd = fds[0]] {
        char byte;
        while (::read(fd, &byte, 1) > 0) {
        }
        // Open dialogs (the login, a message box) are closed as rejected;
        // every running event loop ends, the main one included.
        QApplication::closeAllWindows();
        mainWindow->close();
        QCoreApplication::exit(0);
    });
    vn::takeTerminationSignals(fds[1]);
}

} // namespace

Startup::Startup(const QString &programPath) : programPath_(programPath) {}

Startup::~Startup() = default;

std::unique_ptr<TMainForm> Startup::takeMainForm() { return std::move(mainForm_); }

Startup::Outcome Startup::run()
{
    // 1. One instance per program file.
    marker_ = std::make_unique<InstanceMarker>(programPath_);
    if (!marker_->isFirst()) {
        svc::showMsg(kAppTitle + QStringLiteral(" is already running!"), vn::mkError, vn::mbOK);
        return Outcome::SecondInstance;
    }
    if (!svc::haveDataAccess()) {
        svc::showMsg(svc::missingLibraryText(QStringLiteral("teDataAccess.so"),
                                             QStringLiteral("the database cannot be reached")),
                     vn::mkError, vn::mbOK);
        return Outcome::MissingLibrary;
    }
    if (!svc::haveLogin()) {
        svc::showMsg(svc::missingLibraryText(QStringLiteral("teSecurity.so"), QStringLiteral("nobody can log in")),
                     vn::mkError, vn::mbOK);
        return Outcome::MissingLibrary;
    }

    // 2. The splash window.
    splash_ = std::make_unique<TFrmSplash>();
    splash_->setProgress(0);
    splash_->show();
    splash_->paintNow();

    // 3. The forms. The product name is the main window's title alone: set
    // as the application's display name, the window system would add it to
    // every dialog's title as well.
    mainForm_ = std::make_unique<TMainForm>();
    // The main window opens maximised; given that place now, the dialogs it
    // owns before it is shown (settings, login) come up centred on the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        mainForm_->setGeometry(screen->availableGeometry());
    container_ = std::make_unique<TdtmContainer>();
    container_->setSplash(splash_.get());
    container_->setProcessClosedProc(&TMainForm::processModuleClosed);
    mainForm_->setAboutBox(new TAboutBox(mainForm_.get()));
    settings_ = new TfrmSystemSettings(mainForm_.get());
    mainForm_->setSettingsDialog(settings_);
    if (onFormsCreated_)
        onFormsCreated_(*this);

    // 4.-5. Connect, offering the settings dialog until it works or the user gives up.
    const bool connected = connectLoop();

    // 6. The splash window goes while the user logs in.
    splash_->hide();
    splash_->setStatus(QStringLiteral("Loading Settings..."));
    splash_->stepIt();

    // 7. Given up.
    if (!connected)
        return Outcome::GaveUp;
    closeOnTerminationSignal(mainForm_.get());

    // 8. Login.
    if (!svc::showLogin(mainForm_->winId()))
        return Outcome::LoginCancelled;

    // 9.-11. The window modules, initialised on the GUI thread.
    splash_->show();
    splash_->paintNow();
    container_->runModuleInitialisation();
    splash_->close();
    return Outcome::Ready;
}

bool Startup::connectLoop()
{
    ShellGlobals &g = globals();
    bool showDialog = settingsDialogNeeded();
    while (!svc::isConnected(g.connectionHandle)) {
        if (showDialog) {
            settings_->setPageVisible(TfrmSystemSettings::Preference, false);
            settings_->setPageVisible(TfrmSystemSettings::Pole, false);
            settings_->exec();
            settings_->setPageVisible(TfrmSystemSettings::Preference, true);
        }
        const DbSettings s = readDbSettings();
        if (!s.passwordProblem.isEmpty())
            svc::showMsg(s.passwordProblem, vn::mkWarning, vn::mbOK);
        g.dbLocation = databaseLocation(s.serverName, s.dbPath);
        g.dbUserName = s.userName;
        g.dbPassword = s.password;
        g.connectionHandle = svc::connectDB(g.dbLocation, g.dbUserName, g.dbPassword, mainForm_->winId());
        if (g.connectionHandle >= 0) {
            // A database that is unfinished or of another schema version
            // is refused like one that cannot be reached.
            const vn::schema::Check check = svc::checkSchema(g.connectionHandle, g.dbLocation);
            if (check.ok())
                break;
            svc::showMsg(check.message, vn::mkError, vn::mbOK);
            svc::disconnectDB(g.connectionHandle);
            g.connectionHandle = -1;
        }
        const int answer = svc::showMsg(QStringLiteral("Do you want to try a new setting and re-connect?"),
                                        vn::mkConfirmation, vn::mbYes | vn::mbNo);
        if (answer != vn::mrYes)
            return false;
        showDialog = true;
    }
    return true;
}

} // namespace vn::shell
