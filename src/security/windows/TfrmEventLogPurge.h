#pragma once
#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace sc {

// Purges the event log: all rows, the first rows by ID, or the rows of a
// range of days. Dates read four-digit year, '.', month, '.', day.
class TfrmEventLogPurge : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEventLogPurge(QWidget *parent = nullptr);
    void EnableControls(bool flag);

private:
    void choiceClick();
    void bbPurgeClick();
    void bbCloseClick();

    QRadioButton *rbAll, *rbFirstRecords, *rbDates;
    QLineEdit *edtFirstRecordNo;
    QDateEdit *dtpFrom, *dtpTo;
    QLabel *lblTo;
    QPushButton *bbPurge, *bbClose, *bbHelp;
};

} // namespace sc
