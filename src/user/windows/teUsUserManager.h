#pragma once
// TfrmUserManager ("Employee"): the list of user accounts and one account's
// details on three pages. The buttons call the user operations; the set
// password dialog gives a new password that Add or Update stores as a hash.
#include <QByteArray>
#include <QDialog>
#include <QHash>

#include "logic/users.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
namespace vn { class ScaledPicture; }

namespace us {

class TfrmUserManager : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUserManager(QWidget *parent = nullptr);

    void RefreshListBox();
    void EnableControls(bool flag);
    void ClearControls();

    bool DetailsModified = false;
    bool AddingUser = false;
    QString HeldPassword;   // a new password from Set Password; empty keeps the stored one

    QListWidget *lbExploreList = nullptr;
    QLabel *lblTotalUser = nullptr;
    QLineEdit *edtUserID = nullptr;
    QCheckBox *cxDisabled = nullptr;
    QTabWidget *pcUserDetails = nullptr;
    QWidget *tsGeneral = nullptr, *tsContact = nullptr, *tsEmployment = nullptr;
    QHash<QString, QLineEdit *> edits;       // by USERS column
    QHash<QString, QComboBox *> idLists;     // by USERS column (the ID lists)
    QComboBox *cbBloodType = nullptr;
    QComboBox *cbCardNo = nullptr;
    QDateEdit *dtpBirthDate = nullptr, *dtpJoinedDate = nullptr;
    QRadioButton *rbSexMale = nullptr, *rbSexFemale = nullptr;
    vn::ScaledPicture *iPhoto = nullptr;
    QPushButton *bbNewUser = nullptr, *bbDelete = nullptr, *bbUpdate = nullptr, *bbSetPwd = nullptr,
                *bbClose = nullptr, *bbHelp = nullptr, *bbLoadPhoto = nullptr, *bbClearPhoto = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    QWidget *buildGeneral();
    QWidget *buildContact();
    QWidget *buildEmployment();
    QLineEdit *addEdit(QFormLayout *form, const char *column, const char *name, const char *caption);
    QComboBox *addIdList(QFormLayout *form, const char *column, const char *name, const char *caption);
    void markModified();
    void setPhoto(const QByteArray &jpeg);
    void fillSuperiors(qint64 exceptRowId);
    void showUser(const QString &userId);
    UserRecord collect() const;
    // Yes to the unsaved-changes question stores them; false when that failed.
    bool resolvePendingChanges();

    void lbExploreListClick(int row);
    void btnNewUserClick();
    bool btnUpdateClick();
    void btnDeleteClick();
    void bbSetPwdClick();
    void bbLoadPhotoClick();

    QByteArray photo_;
    bool filling_ = false;
    bool shown_ = false;
    QString shownUserId_;
};

} // namespace us
