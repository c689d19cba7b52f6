/*
 * Lets the user choose which events to delete and passes the choice to one of three purge
 * functions. The radio buttons drive everything: they decide which inputs are enabled, whether
 * Purge can be pressed and which function runs. During a purge all controls are disabled, and
 * afterwards they return to the state that fits the choice. The event log window opens this dialog
 * modally and reloads its rows once it closes, so nothing is reported back.
 */
#include "windows/TfrmEventLogPurge.h"

#include "events.h"
#include "data/service_calls.h"
#include "logic/purge_rules.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace sc {

TfrmEventLogPurge::TfrmEventLogPurge(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmEventLogPurge"));
    securityEvent(QStringLiteral("Event Log Purge Dialog opened."));
    setWindowTitle(QStringLiteral("Purge Event Log"));

    auto radio = [this](const char *text, const char *name) {
        auto r = new QRadioButton(QString::fromUtf8(text), this);
        r->setObjectName(QString::fromLatin1(name));
        return r;
    };
    rbAll = radio("All Records", "rbAll");
    rbFirstRecords = radio("First records of", "rbFirstRecords");
    rbDates = radio("Records from", "rbDates");
    edtFirstRecordNo = new QLineEdit(QStringLiteral("0"), this);
    edtFirstRecordNo->setObjectName(QStringLiteral("edtFirstRecordNo"));
    // Admits digits only, 15 at most, which keeps the number well inside a 64-bit integer. An
    // empty box is also let through, so the text is parsed again when Purge is pressed.
    edtFirstRecordNo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,15}")), edtFirstRecordNo));
    auto date = [this](const char *name) {
        auto d = new QDateEdit(QDate::currentDate(), this);
        d->setObjectName(QString::fromLatin1(name));
        d->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
        d->setCalendarPopup(true);
        return d;
    };
    dtpFrom = date("dtpFrom");
    dtpTo = date("dtpTo");
    lblTo = new QLabel(QStringLiteral("to"), this);
    lblTo->setObjectName(QStringLiteral("lblTo"));
    auto button = [this](const char *text, const char *name) {
        auto b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    bbPurge = button("&Purge", "bbPurge");
    bbClose = button("&Close", "bbClose");
    bbHelp = button("&Help", "bbHelp");

    auto grid = new QGridLayout;
    grid->addWidget(rbAll, 0, 0, 1, 4);
    grid->addWidget(rbFirstRecords, 1, 0);
    grid->addWidget(edtFirstRecordNo, 1, 1);
    grid->addWidget(rbDates, 2, 0);
    grid->addWidget(dtpFrom, 2, 1);
    grid->addWidget(lblTo, 2, 2);
    grid->addWidget(dtpTo, 2, 3);
    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto b : {bbPurge, bbClose, bbHelp})
        buttons->addWidget(b);
    auto layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // No radio button is checked at first, so nothing can be purged until the user makes a choice.
    edtFirstRecordNo->setEnabled(false);
    dtpFrom->setEnabled(false);
    dtpTo->setEnabled(false);
    bbPurge->setEnabled(false);

    for (auto r : {rbAll, rbFirstRecords, rbDates})
        connect(r, &QRadioButton::clicked, this, &TfrmEventLogPurge::choiceClick);
    // A new From date pulls To along, but not the reverse. With both on 2024.03.10, setting From
    // to 2024.03.05 moves To to 2024.03.05 as well, so a range is entered From first. To can still
    // be set to an earlier day, which bbPurgeClick looks for.
    connect(dtpFrom, &QDateEdit::dateChanged, dtpTo, &QDateEdit::setDate);
    connect(bbPurge, &QPushButton::clicked, this, &TfrmEventLogPurge::bbPurgeClick);
    connect(bbClose, &QPushButton::clicked, this, &TfrmEventLogPurge::bbCloseClick);
}

void TfrmEventLogPurge::choiceClick()
{
    edtFirstRecordNo->setEnabled(rbFirstRecords->isChecked());
    dtpFrom->setEnabled(rbDates->isChecked());
    dtpTo->setEnabled(rbDates->isChecked());
    bbPurge->setEnabled(rbAll->isChecked() || rbFirstRecords->isChecked() || rbDates->isChecked());
}

// With true, the number and date boxes come back only if their radio button is checked, while
// Purge is enabled whatever the choice. Call it with true only once a choice has been made.
void TfrmEventLogPurge::EnableControls(bool flag)
{
    // The list type is spelled out because radio and push buttons have different pointer types,
    // from which none could be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{rbAll, rbFirstRecords, rbDates, bbPurge, bbClose, bbHelp})
        w->setEnabled(flag);
    edtFirstRecordNo->setEnabled(flag && rbFirstRecords->isChecked());
    dtpFrom->setEnabled(flag && rbDates->isChecked());
    dtpTo->setEnabled(flag && rbDates->isChecked());
}

void TfrmEventLogPurge::bbPurgeClick()
{
    // The controls and the cursor come back however the purge ends.
    struct Restore {
        TfrmEventLogPurge *dlg;
        ~Restore()
        {
            dlg->EnableControls(true);
            QApplication::restoreOverrideCursor();
        }
    } restore{this};
    // Restore is already in place here, so an exception from a purge function also brings back the
    // controls and the cursor.
    EnableControls(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The purge blocks the event loop, so the disabled controls and the wait cursor are painted
    // now. User input is held back, so no click is handled in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    QWidget *focus = nullptr;
    if (rbAll->isChecked()) {
        purgeAllEvents();
    } else if (rbFirstRecords->isChecked()) {
        // Parsed here only to decide the focus; the purge gets the raw text either way and does
        // its own check.
        if (!parseFirstRecordCount(edtFirstRecordNo->text()))
            focus = edtFirstRecordNo;   // after the warning of the purge
        purgeFirstEvents(edtFirstRecordNo->text());
    } else if (rbDates->isChecked()) {
        // Equal dates are a valid range of one day; only a To before From sends the focus back.
        if (dtpTo->date() < dtpFrom->date())
            focus = dtpFrom;
        purgeEventsByDates(dtpFrom->date(), dtpTo->date());
    }
    // A disabled widget cannot take the focus, and Restore enables the controls only when the
    // method ends, so they are enabled here first.
    if (focus) {
        EnableControls(true);
        focus->setFocus();
    }
}

// Records the counterpart of the event written by the constructor. The button is disabled during a
// purge, so this does not run in the middle of one.
void TfrmEventLogPurge::bbCloseClick()
{
    securityEvent(QStringLiteral("Event Log Purge Dialog closed."));
    accept();
}

} // namespace sc
