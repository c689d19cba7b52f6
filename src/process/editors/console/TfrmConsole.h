#pragma once
// TfrmConsole: talking to one instrument of the bus by hand. Find the
// instruments, pick one, send a command, read its answer, reset it, and
// keep (and save) the transcript. Bus failures are shown by ReportGpibError
// and the console goes on.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vn::process {

class TfrmConsole : public QWidget {
    Q_OBJECT
public:
    explicit TfrmConsole(QWidget *parent = nullptr);

    void btnRefreshClick();
    void btnSendClick();
    void btnReceiveClick();
    void btnResetClick();
    void btnSaveAsClick();
    // The chosen instrument's primary address, -1 when none.
    int selectedAddress() const;

    QComboBox *cbxActiveInst = nullptr;
    QLabel *lblCount = nullptr;
    QLineEdit *edtCommand = nullptr;
    QPlainTextEdit *mmoConsole = nullptr;
    QPushButton *btnRefresh = nullptr, *btnSend = nullptr, *btnReceive = nullptr, *btnReset = nullptr;
    QPushButton *btnSaveAs = nullptr, *btnClear = nullptr, *btnClose = nullptr;

private:
    void sendLine(int address, const QString &command);
};

} // namespace vn::process
