#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sc {

// Lets the logged-in user change the password: current, new and confirm.
class TChangePasswordDlg : public QDialog {
    Q_OBJECT
public:
    // userId: the logged-in user, copied when the dialog is created.
    explicit TChangePasswordDlg(const QString &userId, QWidget *parent = nullptr);

private:
    void OKBtnClick();

    const QString userId_;
    QLabel *lblInstruction1, *lblCurPwd, *lblInstruction2, *lblNewPwd, *lblConfirmPwd;
    QLineEdit *edtCurPwd, *edtNewPwd, *edtConfirmPwd;
    QPushButton *bbChange, *bbCancel;
};

} // namespace sc
