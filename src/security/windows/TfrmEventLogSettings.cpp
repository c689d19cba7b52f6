/*
 * Lets the user choose whether old event log records are purged automatically, and after how many
 * months. One stored text setting carries both answers: "-1" means no purge, any other value is
 * the number of months. Showing the dialog loads that setting into the radio buttons and the box,
 * and OK checks the input and writes it back. The box can be edited only while the months choice
 * is selected.
 */
#include "windows/TfrmEventLogSettings.h"

#include "events.h"
#include "data/service_calls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace sc {

TfrmEventLogSettings::TfrmEventLogSettings(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmEventLogSettings"));
    setWindowTitle(QStringLiteral("Event Log Settings"));
    GroupBox1 = new QGroupBox(QStringLiteral("Auto-Purge"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // Both radio buttons have GroupBox1 as parent, and Qt makes radio buttons of one parent
    // exclude each other, so no button group is needed.
    rbnNoPurge = new QRadioButton(QStringLiteral("No Auto-Purge"), GroupBox1);
    rbnNoPurge->setObjectName(QStringLiteral("rbnNoPurge"));
    rbnPurgeMonths = new QRadioButton(QStringLiteral("Purge records older than "), GroupBox1);
    rbnPurgeMonths->setObjectName(QStringLiteral("rbnPurgeMonths"));
    rbnPurgeMonths->setChecked(true);
    edtMonths = new QLineEdit(QStringLiteral("3"), GroupBox1);
    edtMonths->setObjectName(QStringLiteral("edtMonths"));
    // A whole number of months; the automatic purge could not use anything else.
    edtMonths->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), edtMonths));
    edtMonths->setMaximumWidth(60);
    Label1 = new QLabel(QStringLiteral("months"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto group = new QGridLayout(GroupBox1);
    group->addWidget(rbnNoPurge, 0, 0, 1, 3);
    group->addWidget(rbnPurgeMonths, 1, 0);
    group->addWidget(edtMonths, 1, 1);
    group->addWidget(Label1, 1, 2);

    auto button = [this](const char *text, const char *name) {
        auto b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    bbOK = button("&OK", "bbOK");
    bbOK->setDefault(true);
    bbCancel = button("&Cancel", "bbCancel");
    bbHelp = button("&Help", "bbHelp");
    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto b : {bbOK, bbCancel, bbHelp})
        buttons->addWidget(b);
    auto layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // clicked comes from the user only; setChecked() in code does not emit it, so showEvent has to
    // call choiceClick itself.
    connect(rbnNoPurge, &QRadioButton::clicked, this, &TfrmEventLogSettings::choiceClick);
    connect(rbnPurgeMonths, &QRadioButton::clicked, this, &TfrmEventLogSettings::choiceClick);
    connect(bbOK, &QPushButton::clicked, this, &TfrmEventLogSettings::bbOKClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmEventLogSettings::showEvent(QShowEvent *e)
{
    const QString stored = db::setting(QString::fromLatin1(kExpirySetting));
    if (stored == QLatin1String("-1")) {
        rbnNoPurge->setChecked(true);
    } else {
        // A missing setting keeps the box's own "3"; a stored value that the
        // box cannot hold is shown as it stands so the user sees what to fix.
        if (!stored.isEmpty())
            edtMonths->setText(stored);
        rbnPurgeMonths->setChecked(true);
    }
    // Brings the box's enabled state in line with the choice just loaded.
    choiceClick();
    QDialog::showEvent(e);
}

void TfrmEventLogSettings::choiceClick()
{
    edtMonths->setEnabled(rbnPurgeMonths->isChecked());
}

void TfrmEventLogSettings::bbOKClick()
{
    QString value = QStringLiteral("-1");
    if (rbnPurgeMonths->isChecked()) {
        bool ok = false;
        // The validator lets an empty box through, and setText in showEvent bypasses it, so the
        // text is checked again here. Empty text fails toInt, a stored "-5" fails the range test,
        // and 0 is accepted.
        const int months = edtMonths->text().trimmed().toInt(&ok);
        if (!ok || months < 0) {
            showMsg(QStringLiteral("Number of months must be a whole number!"), vn::mkWarning);
            edtMonths->setFocus();
            return;
        }
        // Written from the number, not the typed text, so "007" is stored as "7".
        value = QString::number(months);
    }
    // The dialog closes only when the setting was stored (0); otherwise it stays open with the
    // user's input.
    if (db::setSetting(QString::fromLatin1(kExpirySetting), value) == 0)
        accept();
}

} // namespace sc
