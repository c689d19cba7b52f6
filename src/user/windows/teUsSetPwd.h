#pragma once
// TSetPasswordDlg: the administrator types a user's new password twice; the
// dialog checks the entries and holds the new password after OK. It neither
// asks for the old password nor touches the database.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace us {

class TSetPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSetPasswordDlg(QWidget *parent = nullptr);

    QString Password;   // given before showing; the new password after OK

    QLineEdit *edtNewPwd = nullptr;
    QLineEdit *edtConfirmPwd = nullptr;
    QPushButton *bbClose = nullptr;   // OK
    QPushButton *BitBtn1 = nullptr;   // Cancel

private:
    void OKBbClick();
};

} // namespace us
