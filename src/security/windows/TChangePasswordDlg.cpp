/*
 * Collects the current password and the new one twice, and leaves the checks, messages and update
 * to changePassword. The dialog only turns the returned PasswordChange into which boxes are
 * emptied, where the focus goes and whether it closes. It stays open on each result but Changed,
 * so the user can correct the input and press Change again.
 */
#include "windows/TChangePasswordDlg.h"

#include "login.h"
#include "data/service_calls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sc {

// The widgets are children of the dialog, so Qt deletes them with it and the raw pointers need no
// clean-up.
TChangePasswordDlg::TChangePasswordDlg(const QString &userId, QWidget *parent) : QDialog(parent), userId_(userId)
{
    setObjectName(QStringLiteral("TChangePasswordDlg"));
    setWindowTitle(res(QStringLiteral("Change Password")));
    auto label = [this](const char *text, const char *name) {
        auto l = new QLabel(res(QString::fromUtf8(text)), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto edit = [this](const char *name) {
        auto e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    lblInstruction1 = label("Enter your old password.", "lblInstruction1");
    lblCurPwd = label("Current Password:", "lblCurPwd");
    lblInstruction2 = label("Enter your new password to change to.", "lblInstruction2");
    lblNewPwd = label("New Password:", "lblNewPwd");
    lblConfirmPwd = label("Confirm New Password:", "lblConfirmPwd");
    // No tab order is set, so Tab follows the order of creation: the three boxes from top to
    // bottom, then Change and Cancel.
    edtCurPwd = edit("edtCurPwd");
    edtNewPwd = edit("edtNewPwd");
    edtConfirmPwd = edit("edtConfirmPwd");
    bbChange = new QPushButton(res(QStringLiteral("C&hange")), this);
    bbChange->setObjectName(QStringLiteral("bbChange"));
    bbChange->setDefault(true);
    bbCancel = new QPushButton(res(QStringLiteral("&Cancel")), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));

    auto grid = new QGridLayout(this);
    grid->addWidget(lblInstruction1, 0, 0, 1, 2);
    grid->addWidget(lblCurPwd, 1, 0);
    grid->addWidget(edtCurPwd, 1, 1);
    grid->addWidget(lblInstruction2, 2, 0, 1, 2);
    grid->addWidget(lblNewPwd, 3, 0);
    grid->addWidget(edtNewPwd, 3, 1);
    grid->addWidget(lblConfirmPwd, 4, 0);
    grid->addWidget(edtConfirmPwd, 4, 1);
    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbChange);
    buttons->addWidget(bbCancel);
    grid->addLayout(buttons, 5, 0, 1, 2);
    // Keeps the dialog at the size its contents ask for, so longer translated texts widen it and
    // the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(bbChange, &QPushButton::clicked, this, &TChangePasswordDlg::OKBtnClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TChangePasswordDlg::OKBtnClick()
{
    auto clearAll = [this] {
        edtCurPwd->clear();
        edtNewPwd->clear();
        edtConfirmPwd->clear();
    };
    // The message of a failed check has already been shown when this returns, so the focus set
    // below is not lost to a message box.
    switch (changePassword(userId_, edtCurPwd->text(), edtNewPwd->text(), edtConfirmPwd->text())) {
    // After a blank box nothing is emptied: with only Confirm missing, the other two entries stay
    // and just that box is filled in.
    case PasswordChange::CurrentBlank: edtCurPwd->setFocus(); break;
    case PasswordChange::NewBlank: edtNewPwd->setFocus(); break;
    case PasswordChange::ConfirmBlank: edtConfirmPwd->setFocus(); break;
    case PasswordChange::NotAlphaNum:
    case PasswordChange::WrongCurrent:
        clearAll();
        edtCurPwd->setFocus();
        break;
    // The current password is kept, so only the new one has to be typed again.
    case PasswordChange::Mismatch:
    case PasswordChange::TooShort:
        edtNewPwd->clear();
        edtConfirmPwd->clear();
        edtNewPwd->setFocus();
        break;
    // All three entries stay, so the same change can be tried again.
    case PasswordChange::UpdateFailed: break;
    case PasswordChange::Changed: accept(); break;
    }
}

} // namespace sc
