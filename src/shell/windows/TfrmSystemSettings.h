#pragma once
// TfrmSystemSettings: database location and login (settings file), the
// main window's wallpaper and the pole display banner (database settings).
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace vn::shell {

class TfrmSystemSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSystemSettings(QWidget *parent = nullptr);

    enum Page { General = 0, Preference = 1, Pole = 2 };
    void setPageVisible(Page page, bool visible);
    bool isPageVisible(Page page) const;

    // Whether a connection test is in progress (its animation runs).
    bool testRunning() const;

    // Handlers (public so that the window's rules can be driven directly).
    void FormShow();
    void ckbRemoteClick();
    void edtDBPathChange();
    void btnBrowseClick();
    void btnBrowseWallpaperClick();
    void tbsPreferenceShow();
    void tbsPoleShow();
    void btnTestClick();
    void bbCloseClick();

signals:
    // Emitted while a connection test runs, right before the connection
    // attempt (the animation is running then).
    void testStarted();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyStretchRule();
    void loadPreview(const QString &file);
    bool writeIni(const QString &key, const QString &value, const QString &defaultValue, bool password);

    QTabWidget *pcSettings_;
    QWidget *tbsGeneral_, *tbsPreference_, *tbsPole_;
    QLineEdit *edtDBPath_, *edtServerName_, *edtUserName_, *edtPassword_;
    QCheckBox *ckbRemote_;
    QPushButton *btnBrowse_, *btnTest_;
    QProgressBar *aniTest_;
    QLineEdit *edtWallpaper_;
    QPushButton *btnBrowseWallpaper_;
    QCheckBox *ckbStretch_;
    QLabel *imgPreview_;
    QLineEdit *edtBanner_;
    QPushButton *bbClose_, *bbCancel_, *bbHelp_;
};

} // namespace vn::shell
