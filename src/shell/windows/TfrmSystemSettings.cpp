/*
 * Builds a tabbed settings dialog and moves its values between the widgets and two stores, the
 * settings file (svc::iniGet, iniSet) and the database settings (svc::getSetting, setSetting).
 * Showing the dialog runs FormShow to fill the fields; from then on widget signals drive small
 * handlers that keep buttons and check boxes in step with the text. OK runs bbCloseClick, which
 * writes the values back and accepts only if each write succeeded. The connection test uses the
 * typed values and a handle of its own, apart from the program's connection in globals().
 */
#include "TfrmSystemSettings.h"
#include "service_calls.h"
#include "database_settings.h"
#include "vnGeneral.h"

#include "vn/chooser.h"
#include "vn/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vn::shell {

namespace {
const QString kDbFilter = QStringLiteral("Tessary database files (*.gdb *.GDB *.fdb *.FDB)");
const QString kPictureFilter = QStringLiteral(
    "Graphic File (*.jpg, *.jpeg, *.bmp, *.wmf) (*.jpg *.JPG *.jpeg *.JPEG *.bmp *.BMP *.wmf *.WMF)");

QWidget *owner(QWidget *w)
{
    return w->window();
}
} // namespace

// Pages and fields are created without a parent; addTab and the layouts adopt them, so they are
// deleted with the dialog. The signals are connected last, after the initial states are set, so
// that no handler runs during construction.
TfrmSystemSettings::TfrmSystemSettings(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSystemSettings"));
    setWindowTitle(QStringLiteral("System Settings"));
    setSizeGripEnabled(true);

    pcSettings_ = new QTabWidget(this);
    pcSettings_->setObjectName(QStringLiteral("pcSettings"));

    // ---- General ----
    tbsGeneral_ = new QWidget;
    tbsGeneral_->setObjectName(QStringLiteral("tbsGeneral"));
    auto *grpDatabase = new QGroupBox(QStringLiteral("Database"), tbsGeneral_);
    grpDatabase->setObjectName(QStringLiteral("grpDatabase"));
    edtDBPath_ = new QLineEdit;
    edtDBPath_->setObjectName(QStringLiteral("edtDBPath"));
    btnBrowse_ = new QPushButton(QStringLiteral("Browse"));
    btnBrowse_->setObjectName(QStringLiteral("btnBrowse"));
    ckbRemote_ = new QCheckBox(QStringLiteral("Remote Server Name:"));
    ckbRemote_->setObjectName(QStringLiteral("ckbRemote"));
    edtServerName_ = new QLineEdit;
    edtServerName_->setObjectName(QStringLiteral("edtServerName"));
    edtServerName_->setEnabled(false);
    btnTest_ = new QPushButton(QStringLiteral("&Test Connection"));
    btnTest_->setObjectName(QStringLiteral("btnTest"));
    btnTest_->setEnabled(false);
    // Without this the button would take over the default role from OK when it gets the focus, and
    // Enter would start a test.
    btnTest_->setAutoDefault(false);
    aniTest_ = new QProgressBar;
    aniTest_->setObjectName(QStringLiteral("aniTest"));
    aniTest_->setRange(0, 0);   // a running busy indicator while shown
    aniTest_->setTextVisible(false);
    aniTest_->setFixedWidth(80);
    aniTest_->setVisible(false);
    edtUserName_ = new QLineEdit;
    edtUserName_->setObjectName(QStringLiteral("edtUserName"));
    edtPassword_ = new QLineEdit;
    edtPassword_->setObjectName(QStringLiteral("edtPassword"));
    edtPassword_->setEchoMode(QLineEdit::Password);
    edtPassword_->setMaxLength(kMaxPasswordLength);

    auto *grid = new QGridLayout(grpDatabase);
    grid->addWidget(new QLabel(QStringLiteral("Main Database Path:")), 0, 0);
    grid->addWidget(edtDBPath_, 0, 1);
    grid->addWidget(btnBrowse_, 0, 2);
    grid->addWidget(ckbRemote_, 1, 0);
    grid->addWidget(edtServerName_, 1, 1, 1, 2);
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(btnTest_);
    testRow->addWidget(aniTest_);
    testRow->addStretch();
    grid->addLayout(testRow, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("User Name:")), 3, 0);
    grid->addWidget(edtUserName_, 3, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Password:")), 4, 0);
    grid->addWidget(edtPassword_, 4, 1, 1, 2);
    auto *genLayout = new QVBoxLayout(tbsGeneral_);
    genLayout->addWidget(grpDatabase);
    genLayout->addStretch();

    // ---- Preference ----
    tbsPreference_ = new QWidget;
    tbsPreference_->setObjectName(QStringLiteral("tbsPreference"));
    edtWallpaper_ = new QLineEdit;
    edtWallpaper_->setObjectName(QStringLiteral("edtWallpaper"));
    edtWallpaper_->setReadOnly(true);
    btnBrowseWallpaper_ = new QPushButton(QStringLiteral("Browse"));
    btnBrowseWallpaper_->setObjectName(QStringLiteral("btnBrowseWallpaper"));
    ckbStretch_ = new QCheckBox(QStringLiteral("Stretch to Fit"));
    ckbStretch_->setObjectName(QStringLiteral("ckbStretch"));
    ckbStretch_->setToolTip(QStringLiteral("Only BMP image supports Stretch function"));
    ckbStretch_->setEnabled(false);
    imgPreview_ = new QLabel;
    imgPreview_->setObjectName(QStringLiteral("imgPreview"));
    imgPreview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With the Ignored policy a large picture cannot widen the dialog through its size hint; the
    // label keeps its place in the grid and shows the top left part.
    imgPreview_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    imgPreview_->setMinimumSize(240, 140);
    imgPreview_->setFrameShape(QFrame::StyledPanel);
    auto *prefGrid = new QGridLayout(tbsPreference_);
    prefGrid->addWidget(new QLabel(QStringLiteral("Wallpaper:")), 0, 0);
    prefGrid->addWidget(edtWallpaper_, 0, 1);
    prefGrid->addWidget(btnBrowseWallpaper_, 0, 2);
    prefGrid->addWidget(ckbStretch_, 1, 1);
    prefGrid->addWidget(new QLabel(QStringLiteral("Preview:")), 2, 0, Qt::AlignTop);
    prefGrid->addWidget(imgPreview_, 2, 1, 1, 2);
    prefGrid->setRowStretch(2, 1);

    // ---- Pole Display ----
    tbsPole_ = new QWidget;
    tbsPole_->setObjectName(QStringLiteral("tbsPole"));
    edtBanner_ = new QLineEdit;
    edtBanner_->setObjectName(QStringLiteral("edtBanner"));
    edtBanner_->setMaxLength(255);
    auto *poleForm = new QFormLayout(tbsPole_);
    poleForm->addRow(QStringLiteral("Scrolling Banner:"), edtBanner_);

    // The order must follow the Page enum, because its values are used directly as tab indexes by
    // setPageVisible, isPageVisible and the currentChanged handler. Pole stays hidden until
    // setPageVisible shows it.
    pcSettings_->addTab(tbsGeneral_, QStringLiteral("General"));
    pcSettings_->addTab(tbsPreference_, QStringLiteral("Preference"));
    pcSettings_->addTab(tbsPole_, QStringLiteral("Pole Display"));
    pcSettings_->setTabVisible(Pole, false);

    bbClose_ = new QPushButton(QStringLiteral("&OK"));
    bbClose_->setObjectName(QStringLiteral("bbClose"));
    bbClose_->setDefault(true);
    bbCancel_ = new QPushButton(QStringLiteral("Cancel"));
    bbCancel_->setObjectName(QStringLiteral("bbCancel"));
    bbCancel_->setAutoDefault(false);
    bbHelp_ = new QPushButton(QStringLiteral("&Help"));
    bbHelp_->setObjectName(QStringLiteral("bbHelp"));
    bbHelp_->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbClose_);
    buttons->addWidget(bbCancel_);
    buttons->addWidget(bbHelp_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcSettings_);
    layout->addLayout(buttons);
    resize(520, 360);

    connect(ckbRemote_, &QCheckBox::toggled, this, [this] { ckbRemoteClick(); });
    connect(edtDBPath_, &QLineEdit::textChanged, this, [this] { edtDBPathChange(); });
    connect(btnBrowse_, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(btnBrowseWallpaper_, &QPushButton::clicked, this, [this] { btnBrowseWallpaperClick(); });
    connect(btnTest_, &QPushButton::clicked, this, [this] { btnTestClick(); });
    connect(bbClose_, &QPushButton::clicked, this, [this] { bbCloseClick(); });
    connect(bbCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(pcSettings_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == Preference)
            tbsPreferenceShow();
        else if (index == Pole)
            tbsPoleShow();
    });
}

void TfrmSystemSettings::setPageVisible(Page page, bool visible)
{
    pcSettings_->setTabVisible(page, visible);
}

bool TfrmSystemSettings::isPageVisible(Page page) const
{
    return pcSettings_->isTabVisible(page);
}

// Asks isHidden and not isVisible: the bar counts as running once it was shown explicitly, even
// while its page or the dialog itself is not on the screen.
bool TfrmSystemSettings::testRunning() const
{
    return !aniTest_->isHidden();
}

void TfrmSystemSettings::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. Reloading then would throw away what the user has typed, so only a showing by the
    // program fills the fields.
    if (!event->spontaneous()) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        // Starting on General makes a later switch to Preference emit currentChanged, which loads
        // the preview; a page that is already current emits nothing.
        pcSettings_->setCurrentIndex(General);
        FormShow();
    }
}

void TfrmSystemSettings::FormShow()
{
    const QString server = svc::iniGet(QStringLiteral("SERVERNAME"), QString());
    ckbRemote_->setChecked(!server.isEmpty());
    edtServerName_->setText(server);
    // Called directly because toggled is emitted only on a change of state: with the box unchecked
    // before and after, the handler would not run. The same holds below for edtDBPathChange, since
    // setting an equal text emits no textChanged.
    ckbRemoteClick();
    const DbSettings s = readDbSettings(/*dialogDefaults=*/true);
    edtDBPath_->setText(s.dbPath);
    edtDBPathChange();
    edtUserName_->setText(s.userName);
    edtPassword_->setText(s.password);
    // The wallpaper values live in the database, so they need a live connection, unlike the fields
    // above.
    if (svc::isConnected(globals().connectionHandle)) {
        edtWallpaper_->setText(svc::getSetting(QStringLiteral("WALLPAPER")));
        ckbStretch_->setChecked(stretchFlag(svc::getSetting(QStringLiteral("WALLPAPER_STRETCH"))));
        applyStretchRule();
    }
}

// Local and remote exclude each other: Browse can pick only files seen from this machine, so it is
// off for a remote server. Clearing the name in local mode matters to btnTestClick and
// bbCloseClick, which read the field without looking at the check box.
void TfrmSystemSettings::ckbRemoteClick()
{
    const bool remote = ckbRemote_->isChecked();
    edtServerName_->setEnabled(remote);
    btnBrowse_->setEnabled(!remote);
    if (!remote)
        edtServerName_->clear();
}

void TfrmSystemSettings::edtDBPathChange()
{
    btnTest_->setEnabled(!edtDBPath_->text().isEmpty());
}

void TfrmSystemSettings::btnBrowseClick()
{
    const QString file = vn::chooser().openFile(owner(this), QStringLiteral("Main Database Path"),
                                                QFileInfo(edtDBPath_->text()).absolutePath(), kDbFilter);
    // An empty result means that nothing was chosen, and the path stays as it was.
    if (!file.isEmpty())
        edtDBPath_->setText(QFileInfo(file).absoluteFilePath());
}

void TfrmSystemSettings::btnBrowseWallpaperClick()
{
    const QString file = vn::chooser().openFile(owner(this), QStringLiteral("Wallpaper"),
                                                QFileInfo(edtWallpaper_->text()).absolutePath(), kPictureFilter);
    if (file.isEmpty())
        return;
    // The text has to be set first, because applyStretchRule judges the file named in the field.
    edtWallpaper_->setText(QFileInfo(file).absoluteFilePath());
    loadPreview(edtWallpaper_->text());
    applyStretchRule();
}

void TfrmSystemSettings::tbsPreferenceShow()
{
    const QString file = edtWallpaper_->text();
    if (!file.isEmpty() && QFileInfo(file).isFile())
        loadPreview(file);
}

void TfrmSystemSettings::tbsPoleShow()
{
    edtBanner_->setText(svc::getSetting(QStringLiteral("POLE_BANNER")));
}

// A disabled box is also unchecked, so bbCloseClick stores "0" for a picture that may not be
// stretched, even if the previous one was.
void TfrmSystemSettings::applyStretchRule()
{
    const bool allowed = stretchAllowed(edtWallpaper_->text());
    ckbStretch_->setEnabled(allowed);
    if (!allowed)
        ckbStretch_->setChecked(false);
}

void TfrmSystemSettings::loadPreview(const QString &file)
{
    // A file that is missing or in an unsupported format gives a null pixmap. Setting it empties
    // the label, and the text then takes the place of the picture.
    QPixmap pm(file);
    imgPreview_->setPixmap(pm);
    if (pm.isNull())
        imgPreview_->setText(QStringLiteral("(the picture cannot be shown)"));
}

void TfrmSystemSettings::btnTestClick()
{
    const QString location = databaseLocation(edtServerName_->text(), edtDBPath_->text());
    aniTest_->setVisible(true);
    // The connection attempt blocks this thread, so the bar must be painted now. User input is
    // held back meanwhile; otherwise a second click on Test or OK could re-enter the dialog's
    // handlers in the middle of the test.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    emit testStarted();
    const int handle = svc::connectDB(location, edtUserName_->text(), edtPassword_->text(), owner(this)->winId());
    if (handle >= 0)
        svc::showMsg(QStringLiteral("Connection Test PASSED!"), vn::mkInformation, vn::mbOK);
    else
        svc::showMsg(QStringLiteral("Connection Test FAILED!"), vn::mkWarning, vn::mbOK);
    // Hidden only after the result message has returned, so testRunning() stays true until then.
    aniTest_->setVisible(false);
    // A handle of 0 is valid; negative values mean failure and leave nothing to disconnect.
    if (handle >= 0)
        svc::disconnectDB(handle);
    // Opened from the main window: the program keeps running on its own
    // settings whatever the test did.
    if (isPageVisible(Preference) || isPageVisible(Pole)) {
        // Reconnects with the settings held in globals(), not with the typed ones, and only if the
        // program's connection is found closed. A visible Preference or Pole page serves as the
        // sign that the main window opened the dialog.
        ShellGlobals &g = globals();
        if (!svc::isConnected(g.connectionHandle))
            g.connectionHandle = svc::connectDB(g.dbLocation, g.dbUserName, g.dbPassword, owner(this)->winId());
    }
}

// Stores one settings file value and proves it by reading it back; true only if the same text
// returns. A password is compared after unprotecting, because the stored form differs from the
// typed one.
bool TfrmSystemSettings::writeIni(const QString &key, const QString &value, const QString &defaultValue,
                                  bool password)
{
    if (password) {
        const auto stored = protectPassword(value);
        // Nothing is written in this case, so the plain password never reaches the file and the
        // earlier entry stays.
        if (!stored) {
            svc::showMsg(QStringLiteral("The password cannot be stored in protected form, so it was not saved."),
                         vn::mkError, vn::mbOK);
            return false;
        }
        svc::iniSet(key, *stored);
        const auto back = unprotectPassword(svc::iniGet(key, defaultValue));
        return back && *back == value;
    }
    svc::iniSet(key, value);
    return svc::iniGet(key, defaultValue) == value;
}

void TfrmSystemSettings::bbCloseClick()
{
    if (edtDBPath_->text().isEmpty()) {
        svc::showMsg(QStringLiteral("Database path cannot be blank!"), vn::mkWarning, vn::mbOK);
        return;
    }
    // The &= operator does not short-circuit, so each value is attempted even after an earlier one
    // failed, and one failure is enough to make ok false.
    bool ok = true;
    ok &= writeIni(QStringLiteral("SERVERNAME"), edtServerName_->text(), QString(), false);
    ok &= writeIni(QStringLiteral("DBPATH"), edtDBPath_->text(), QStringLiteral("vantrel.gdb"), false);
    ok &= writeIni(QStringLiteral("DB_USERNAME"), edtUserName_->text(), QStringLiteral("SYSDBA"), false);
    ok &= writeIni(QStringLiteral("DB_PASSWORD"), edtPassword_->text(), QString(), true);
    // Values of a hidden page are not written, which leaves their stored settings untouched.
    // setSetting reports success as 0.
    if (isPageVisible(Preference)) {
        ok &= svc::setSetting(QStringLiteral("WALLPAPER"), edtWallpaper_->text()) == 0;
        ok &= svc::setSetting(QStringLiteral("WALLPAPER_STRETCH"),
                              ckbStretch_->isChecked() ? QStringLiteral("-1") : QStringLiteral("0")) == 0;
    }
    if (isPageVisible(Pole))
        ok &= svc::setSetting(QStringLiteral("POLE_BANNER"), edtBanner_->text()) == 0;
    // After a failure the dialog stays open for another try; values written before it are not
    // taken back.
    if (ok)
        accept();
}

} // namespace vn::shell
