#pragma once
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace sc {

// The automatic purge setting: none, or rows older than a number of months.
class TfrmEventLogSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEventLogSettings(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void choiceClick();
    void bbOKClick();

    QGroupBox *GroupBox1;
    QRadioButton *rbnNoPurge, *rbnPurgeMonths;
    QLineEdit *edtMonths;
    QLabel *Label1;
    QPushButton *bbOK, *bbCancel, *bbHelp;
};

} // namespace sc
