/*
 * Asks for the User ID and password and hands them to attemptLogin at each press of Login. The
 * LoginAttempt it returns decides whether the boxes are emptied for another try or the dialog
 * closes. Closing with OK does not log anyone in by itself: the caller then takes userId() and
 * passes it to completeLogin, which sets the session.
 */
#include "windows/TLoginDlg.h"

#include "events.h"
#include "login.h"
#include "data/service_calls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sc {

TLoginDlg::TLoginDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TLoginDlg"));
    // Carries the user logged in before this dialog (empty at start-up).
    securityEvent(res(QStringLiteral("User starts login.")));

    setWindowTitle(res(QStringLiteral("Login")));
    // Returns the pointer with its own type, so one helper serves labels, boxes and buttons.
    auto make = [this](auto *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    lblInstruction = make(new QLabel(res(QStringLiteral("Please enter your User ID and Password.")), this), "lblInstruction");
    lblUserID = make(new QLabel(res(QStringLiteral("User ID:")), this), "lblUserID");
    lblPassword = make(new QLabel(res(QStringLiteral("Password:")), this), "lblPassword");
    edtUserID = make(new QLineEdit(this), "edtUserID");
    edtPassword = make(new QLineEdit(this), "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    lblUserID->setBuddy(edtUserID);
    lblPassword->setBuddy(edtPassword);
    bbLogin = make(new QPushButton(res(QStringLiteral("&Login")), this), "bbLogin");
    bbLogin->setToolTip(res(QStringLiteral("Login")));
    bbLogin->setDefault(true);
    bbCancel = make(new QPushButton(res(QStringLiteral("&Cancel")), this), "bbCancel");

    auto grid = new QGridLayout(this);
    grid->addWidget(lblInstruction, 0, 0, 1, 2);
    grid->addWidget(lblUserID, 1, 0);
    grid->addWidget(edtUserID, 1, 1);
    grid->addWidget(lblPassword, 2, 0);
    grid->addWidget(edtPassword, 2, 1);
    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbLogin);
    buttons->addWidget(bbCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(edtUserID, edtPassword);
    edtUserID->setFocus();

    connect(bbLogin, &QPushButton::clicked, this, &TLoginDlg::OKBtnClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Can still be read after the dialog has closed with OK, because the Accepted case leaves the box
// untouched.
QString TLoginDlg::userId() const
{
    return edtUserID->text();
}

// Failures are counted in the session state and not in this dialog, so opening a new one does not
// start the count again.
void TLoginDlg::OKBtnClick()
{
    switch (attemptLogin(edtUserID->text(), edtPassword->text())) {
    case LoginAttempt::Rejected:
        edtUserID->clear();
        edtPassword->clear();
        edtUserID->setFocus();
        break;
    // The User ID stays, as usually only the password needs retyping.
    case LoginAttempt::Failed:
        edtPassword->clear();
        edtPassword->setFocus();
        break;
    // reject() hides the dialog without destroying it, so the password is emptied first and does
    // not linger in the box.
    case LoginAttempt::FailedAndClose:
        edtPassword->clear();
        reject();
        break;
    case LoginAttempt::Accepted:
        accept();
        break;
    }
}

} // namespace sc
