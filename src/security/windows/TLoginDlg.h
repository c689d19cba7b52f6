#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sc {

// The login dialog: User ID and Password, Login and Cancel.
class TLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLoginDlg(QWidget *parent = nullptr);
    QString userId() const;

private:
    void OKBtnClick();

    QLabel *lblInstruction, *lblUserID, *lblPassword;
    QLineEdit *edtUserID, *edtPassword;
    QPushButton *bbLogin, *bbCancel;
};

} // namespace sc
