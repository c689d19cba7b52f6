/*
 * Builds a two-field password dialog and closes it as accepted only when checkNewPassword()
 * returns Accepted. OK runs OKBbClick(), which either puts the focus back for another try or
 * copies the first field to Password and accepts. Cancel rejects, leaving Password as the caller
 * set it.
 */
#include "windows/teUsSetPwd.h"

#include "logic/users.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace us {

TSetPasswordDlg::TSetPasswordDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSetPasswordDlg"));
    setWindowTitle(QStringLiteral("Password Dialog"));
    auto edit = [this](const char *name) {
        auto e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        e->setMinimumWidth(200);
        return e;
    };
    edtNewPwd = edit("edtNewPwd");
    edtConfirmPwd = edit("edtConfirmPwd");
    auto label1 = new QLabel(QStringLiteral("New password:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto label2 = new QLabel(QStringLiteral("Confirm password:"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    bbClose = new QPushButton(QStringLiteral("&OK"), this);
    bbClose->setObjectName(QStringLiteral("bbClose"));
    bbClose->setToolTip(QStringLiteral("Close the User Manager"));
    bbClose->setDefault(true);
    BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));

    auto form = new QFormLayout;
    form->addRow(label1, edtNewPwd);
    form->addRow(label2, edtConfirmPwd);
    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbClose);
    buttons->addWidget(BitBtn1);
    auto box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttons);
    box->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(edtNewPwd, edtConfirmPwd);

    // OK goes to the check, not straight to accept(), so a refused entry keeps the dialog open.
    connect(bbClose, &QPushButton::clicked, this, &TSetPasswordDlg::OKBbClick);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

void TSetPasswordDlg::OKBbClick()
{
    // Both fields are masked and cannot be compared by eye, so the two are typed again from the
    // start.
    auto restart = [this] {
        edtNewPwd->clear();
        edtConfirmPwd->clear();
        edtNewPwd->setFocus();
    };
    switch (checkNewPassword(edtNewPwd->text(), edtConfirmPwd->text())) {
    // A blank field only needs filling in, so the other field's text is kept and the focus goes to
    // the blank one.
    case PasswordCheck::NewBlank: edtNewPwd->setFocus(); return;
    case PasswordCheck::ConfirmBlank: edtConfirmPwd->setFocus(); return;
    case PasswordCheck::TooLong:
    case PasswordCheck::NotAlphaNum:
    case PasswordCheck::Mismatch:
    case PasswordCheck::TooShort: restart(); return;
    case PasswordCheck::Accepted: break;
    }
    // Set before accept(), because the caller reads Password once exec() returns.
    Password = edtNewPwd->text();
    accept();
}

} // namespace us
