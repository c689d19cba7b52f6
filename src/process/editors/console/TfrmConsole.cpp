/*
 * Builds the console widget in code and carries its commands to the GPIB bus. Refresh fills the
 * combo box with the listed instruments, and each item keeps its bus address as item data. Send,
 * Receive and Reset take the address from selectedAddress and do nothing while it is negative.
 * Commands and answers are appended to one text box, which is the only transcript, so Save As
 * writes what it holds at that moment. A failed bus call is reported and the handler carries on.
 */
#include "console/TfrmConsole.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "gpib/gpib.h"
#include "services/service_calls.h"
#include "vn/named.h"
#include "vn/chooser.h"
#include "vn/messages.h"
#include "vn/user_folders.h"

namespace vn::process {

namespace {

using vn::named;

// A line edit whose Enter key sends nothing (and does not press a default button).
class CommandEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // Enter is accepted here without reaching QLineEdit, so returnPressed is not emitted and the
    // key does not travel on to a parent. A command leaves only through the Send button.
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

} // namespace

TfrmConsole::TfrmConsole(QWidget *parent) : QWidget(parent)
{
    // Widgets get object names as well as member pointers, so they can also be looked up by name.
    // The buttons have autoDefault off, which matters if the console is placed inside a QDialog.
    setObjectName(QStringLiteral("frmConsole"));
    setWindowTitle(QStringLiteral("Console"));
    cbxActiveInst = named(new QComboBox(this), "cbxActiveInst");
    cbxActiveInst->setMinimumContentsLength(40);
    lblCount = named(new QLabel(QStringLiteral("0"), this), "lblCount");
    edtCommand = named(static_cast<QLineEdit *>(new CommandEdit(this)), "edtCommand");
    mmoConsole = named(new QPlainTextEdit(this), "mmoConsole");
    mmoConsole->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoConsole->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoConsole->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mmoConsole->setFont(mono);
    btnRefresh = named(new QPushButton(QStringLiteral("Refresh"), this), "btnRefresh");
    btnSend = named(new QPushButton(QStringLiteral("Send"), this), "btnSend");
    btnReceive = named(new QPushButton(QStringLiteral("Receive"), this), "btnReceive");
    btnReset = named(new QPushButton(QStringLiteral("Reset"), this), "btnReset");
    btnSaveAs = named(new QPushButton(QStringLiteral("Save As"), this), "btnSaveAs");
    btnClear = named(new QPushButton(QStringLiteral("Clear"), this), "btnClear");
    btnClose = named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
    for (QPushButton *b : {btnRefresh, btnSend, btnReceive, btnReset, btnSaveAs, btnClear, btnClose})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Instruments:"), this), 0, 0);
    grid->addWidget(cbxActiveInst, 0, 1);
    grid->addWidget(btnRefresh, 0, 2);
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("Total Instruments found:"), this));
    countRow->addWidget(lblCount);
    countRow->addStretch(1);
    grid->addLayout(countRow, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Command:"), this), 2, 0);
    grid->addWidget(edtCommand, 2, 1);
    auto *busButtons = new QHBoxLayout;
    busButtons->addWidget(btnSend);
    busButtons->addWidget(btnReceive);
    busButtons->addWidget(btnReset);
    grid->addLayout(busButtons, 2, 2);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(btnSaveAs);
    bottom->addWidget(btnClear);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("Output:"), this));
    layout->addWidget(mmoConsole, 1);
    layout->addLayout(bottom);
    setFixedSize(720, 520);

    connect(btnRefresh, &QPushButton::clicked, this, &TfrmConsole::btnRefreshClick);
    connect(btnSend, &QPushButton::clicked, this, &TfrmConsole::btnSendClick);
    connect(btnReceive, &QPushButton::clicked, this, &TfrmConsole::btnReceiveClick);
    connect(btnReset, &QPushButton::clicked, this, &TfrmConsole::btnResetClick);
    connect(btnSaveAs, &QPushButton::clicked, this, &TfrmConsole::btnSaveAsClick);
    connect(btnClear, &QPushButton::clicked, mmoConsole, &QPlainTextEdit::clear);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

int TfrmConsole::selectedAddress() const
{
    // The index test separates "nothing chosen" from address 0, because toInt on missing item data
    // would also give 0.
    return cbxActiveInst->currentIndex() >= 0 ? cbxActiveInst->currentData().toInt() : -1;
}

void TfrmConsole::btnRefreshClick()
{
    cbxActiveInst->clear();
    for (const InstrumentEntry &e : ListInstruments())
        cbxActiveInst->addItem(e.text, e.address);
    // QComboBox selects the first item added to an empty list. Resetting the index makes the user
    // pick an instrument before anything can be sent to it.
    cbxActiveInst->setCurrentIndex(-1);
    lblCount->setText(QString::number(cbxActiveInst->count()));
}

void TfrmConsole::sendLine(int address, const QString &command)
{
    // The line is logged before the bus call, so the transcript shows the attempt even when
    // sending fails. The command is passed on without a line end; NLend leaves the termination to
    // the send call.
    mmoConsole->appendPlainText(QStringLiteral("C >") + command);
    const bus::BusResult r = gpibBus().Send(kGpibBoard, bus::Addr4882(address), command.toLatin1(), bus::NLend);
    if (r.failed())
        ReportGpibError(QStringLiteral("Send Error"), address, r);
}

void TfrmConsole::btnSendClick()
{
    const int address = selectedAddress();
    if (address < 0 || edtCommand->text().isEmpty())
        return;
    // The edit is cleared whether or not the send succeeded; after a failure the command can still
    // be copied from the transcript.
    sendLine(address, edtCommand->text());
    edtCommand->clear();
}

void TfrmConsole::btnReceiveClick()
{
    const int address = selectedAddress();
    if (address < 0)
        return;
    QByteArray answer;
    // A failed read does not return early: characters that arrived before the failure are still
    // shown below.
    const bus::BusResult r = gpibBus().Receive(kGpibBoard, bus::Addr4882(address), answer, kReadBufferSize, bus::STOPend);
    if (r.failed())
        ReportGpibError(QStringLiteral("Receive Error"), address, r);
    // The characters received (never more than this read returned); the
    // message's own line end is not shown, as every answer is one line.
    QByteArray received = answer.left(std::max<long>(r.ibcntl, 0));
    // Just one line end is removed: "1.5\r\n" loses two characters and "1.5\n" one, both giving
    // "1.5". Further blank lines in the answer stay.
    if (received.endsWith('\n'))
        received.chop(received.endsWith("\r\n") ? 2 : 1);
    // An empty answer adds no line. Otherwise the address leads the line, so an answer "1.5" from
    // address 7 reads "7 >1.5".
    if (!received.isEmpty())
        mmoConsole->appendPlainText(QString::number(address) + QStringLiteral(" >") + QString::fromLatin1(received));
}

void TfrmConsole::btnResetClick()
{
    const int address = selectedAddress();
    if (address < 0)
        return;
    // The device clear goes first, to reset the instrument's message exchange before it has to
    // accept a command. The *RST and *CLS that follow reset its settings and its status, and they
    // are sent even when the clear failed.
    const bus::BusResult r = gpibBus().DevClear(kGpibBoard, bus::Addr4882(address));
    if (r.failed())
        ReportGpibError(QStringLiteral("DevClear Error"), address, r);
    sendLine(address, QStringLiteral("*RST;*CLS"));
}

void TfrmConsole::btnSaveAsClick()
{
    QString file = vn::chooser().saveFile(this, QStringLiteral("Save As"), vn::userFolder(QStringLiteral("Logs")),
                                          QStringLiteral("Log files (*.log)"));
    if (file.isEmpty())
        return;
    vn::rememberUserFolder(QStringLiteral("Logs"), file);
    // A dot counts only in the last path part: in "C:/logs.d/run" the dot is at 7 and the last
    // slash at 9, so ".log" is added. The contains test covers a bare "run", where both searches
    // give -1 and the comparison alone would be false.
    if (!file.contains(QLatin1Char('.')) || file.lastIndexOf(QLatin1Char('.')) < file.lastIndexOf(QLatin1Char('/')))
        file += QStringLiteral(".log");
    // Splitting an empty text gives one empty string, which would be written as a lone line break.
    // Clearing the list makes an empty console an empty file.
    QStringList lines = mmoConsole->toPlainText().split(QLatin1Char('\n'));
    if (mmoConsole->toPlainText().isEmpty())
        lines.clear();
    // Each line gets its own CR LF, the last one too: "a\nb" becomes "a\r\nb\r\n". The file is
    // opened without text mode, so these bytes are not translated again.
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += l.toLocal8Bit() + "\r\n";
    // QSaveFile writes to a temporary file and replaces the target only in commit. The tests run
    // in this order so that a failed or short write never reaches commit and an existing file
    // keeps its content.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        showMsg(QStringLiteral("Cannot write '%1': %2").arg(file, f.errorString()), vn::mkError, vn::mbOK);
}

} // namespace vn::process
