#pragma once
// TMainForm: the shell's MDI frame. Every command is reached from the
// toolbar and the drop-down menus of its buttons; the form only dispatches
// to the modules' openers and entry points and to its own dialogs. Command
// availability follows the logged-in user's features, and a command whose
// library or entry point is missing stays unavailable.
#include <QBrush>
#include <QMainWindow>
#include <QPixmap>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class QToolButton;

namespace vn::shell {

class TAboutBox;
class TfrmSystemSettings;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // The one main window of the process (the close notification of the
    // calibration module reaches it through here).
    static TMainForm *instance();
    // The shell's close notification for the calibration module: releases
    // the Process button.
    static void processModuleClosed(QWidget *window, int closeAction);

    void setSettingsDialog(TfrmSystemSettings *dialog) { settings_ = dialog; }
    void setAboutBox(TAboutBox *box) { about_ = box; }
    // Folder searched for the exit program "deinit" (default: the program's folder).
    void setExitProgramFolder(const QString &folder) { exitFolder_ = folder; }

    // Applies the logged-in user's features to the toolbar and its menus.
    void InitToolbar();
    // Disables every toolbar button (Exit and Help included).
    void DisableToolButtons();
    // Every item of the menu enabled (disable == false) or disabled.
    static void DisableMenuItems(QMenu *menu, bool disable);

    // First showing: the toolbar permissions and the wallpaper.
    void FormShow();
    // Re-scales a stretched wallpaper to the wallpaper area.
    void FormResize();
    // Reads WALLPAPER and WALLPAPER_STRETCH from the database settings.
    void loadWallpaper();
    // Shows the given picture file (tiled, or stretched when the stored flag
    // text is set); a name that is empty or not an existing file removes the
    // wallpaper and clears the flag.
    void setWallpaper(const QString &file, const QString &stretchText);
    bool hasWallpaper() const { return !wallpaper_.isNull(); }
    bool wallpaperStretched() const { return stretch_; }
    QMdiArea *wallpaperArea() const { return jfwMain_; }

    // Command handlers.
    void actProcessExecute(bool checked);
    void actUserLogOutExecute();
    void actUserLogInExecute();
    void actSystemSettingsExecute();
    void actExitExecute();

signals:
    // The window was closed (by Exit or its close box): the program ends.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *makeAction(const char *name, const QString &caption, const QString &hint);
    QToolButton *addButton(const char *name, const QString &caption, const QIcon &icon,
                           QAction *action, QMenu *menu, const QString &hint);
    static void setControlEnabled(QToolButton *button, bool enabled);
    void enforceAvailability();
    void applyWallpaper();
    void placeLogo();
    // The session changed: the status bar names the user, and the module
    // windows that do not follow the session themselves are enabled only
    // while somebody is logged in.
    void followSession(const QString &userId);
    // With a calibration run in progress: asks whether to stop it before
    // `what` ("log out", "exit"); true when nothing runs or the run was asked
    // to stop.
    bool stopRunFirst(const QString &what);

    QToolBar *tbMain_;
    QMdiArea *jfwMain_;
    QLabel *imgLogo_;
    QLabel *lblSession_;
    QToolButton *tbProcess_, *tbEquipment_, *tbCustomer_, *tbTools_, *tbPerformance_, *tbGEM_,
        *tbUser_, *tbAdmin_, *tbExit_, *tbHelp_;
    QMenu *pmnTools_, *pmnGEM_, *pmnUser_, *pmnAdmin_, *pmnHelp_;
    QAction *actProcess_, *actEquipment_, *actCustomer_, *actScriptEditor_, *actConsole_, *actTestSetup_,
        *actCalibrationConfig_, *actReportEditor_, *actIOExplorer_, *actActionTrigger_, *actGEMTool_,
        *actGEMServer_, *actUserManager_, *actPermissionManager_, *actEventLog_, *actSystemSettings_,
        *actUserLogOut_, *actUserLogIn_, *actUserChangePassword_, *actHelpAbout_, *actExit_;

    TfrmSystemSettings *settings_ = nullptr;
    TAboutBox *about_ = nullptr;
    QString exitFolder_;
    QPixmap wallpaper_;
    bool stretch_ = false;
    bool shown_ = false;
    bool exitAfterRun_ = false;   // Exit asked to stop a run: close once it has ended
    QBrush plainBackground_;
};

} // namespace vn::shell
