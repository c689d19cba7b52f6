#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QSqlQueryModel;
class QTableView;

namespace sc {

// The event log: every EVENTLOG row in a read-only grid, oldest first, with
// the count. Rows are fetched from the database as the grid needs them, so
// the window opens at once however long the log is.
class TfrmEventLog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEventLog(QWidget *parent = nullptr);
    ~TfrmEventLog() override;
    void Refresh();

private:
    void bbPurgeClick();
    void bbSettingClick();

    QSqlQueryModel *dsEventLog;
    QTableView *dbgEventLog;
    QLabel *lblTotalRec, *lblRecNo;
    QPushButton *bbPurge, *bbSetting, *bbClose, *bbHelp;
};

} // namespace sc
