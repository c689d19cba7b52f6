/*
 * Builds two modal dialogs in code and lets the caller read the answer from their widgets after
 * they close. In the language dialog a click on a radio button unlocks OK, and chosenDialect then
 * turns the checked button into a dialect number. The search dialog starts from the previous
 * search text and returns what its field holds. Widgets and layouts belong to the dialog through
 * Qt's parent ownership.
 */
#include "script/script_dialogs.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vn::process {

TfrmNewScript::TfrmNewScript(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmNewScript"));
    setWindowTitle(QStringLiteral("New Script"));
    setModal(true);

    rgLanguage = new QGroupBox(QStringLiteral("Language Syntax:"), this);
    rgLanguage->setObjectName(QStringLiteral("rgLanguage"));
    auto *group = new QButtonGroup(this);
    auto *col = new QVBoxLayout(rgLanguage);
    const char *names[] = {"rbBasic", "rbCpp", "rbPascal"};
    const QString captions[] = {QStringLiteral("Basic"), QStringLiteral("C++"), QStringLiteral("Pascal")};
    // The three arrays run in parallel, and their order must match the numbers chosenDialect
    // returns. The pointers to the members let the loop fill rbBasic, rbCpp and rbPascal.
    QRadioButton **targets[] = {&rbBasic, &rbCpp, &rbPascal};
    for (int i = 0; i < 3; ++i) {
        auto *rb = new QRadioButton(captions[i], rgLanguage);
        rb->setObjectName(QString::fromLatin1(names[i]));
        group->addButton(rb, i);
        col->addWidget(rb);
        *targets[i] = rb;
    }

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // No language is preselected, and while OK is disabled pressing Enter cannot accept the dialog
    // either.
    btnOK->setEnabled(false);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // idClicked reports clicks, not setChecked calls, so checking a button from code leaves OK
    // disabled.
    connect(group, &QButtonGroup::idClicked, this, [this] { btnOK->setEnabled(true); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(rgLanguage);
    layout->addLayout(buttons);
}

// Tells only which button is checked. A choice survives Cancel, so the caller must also look at
// the dialog's result.
int TfrmNewScript::chosenDialect() const
{
    if (rbBasic->isChecked())
        return 0;
    if (rbCpp->isChecked())
        return 1;
    if (rbPascal->isChecked())
        return 2;
    return -1;
}

TFrmFind::TFrmFind(const QString &lastText, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("FrmFind"));
    setWindowTitle(QStringLiteral("Find..."));
    setModal(true);
    lblPrompt = new QLabel(QStringLiteral("Enter text to find and press enter:"), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    edtFind = new QLineEdit(lastText, this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    // With the old text selected, typing replaces it and Enter repeats the search.
    edtFind->selectAll();
    edtFind->setMinimumWidth(280);
    btnFind = new QPushButton(QStringLiteral("&Find"), this);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFind->setDefault(true);
    connect(btnFind, &QPushButton::clicked, this, &QDialog::accept);

    auto *row = new QHBoxLayout;
    row->addWidget(edtFind, 1);
    row->addWidget(btnFind);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addLayout(row);
}

QString TFrmFind::text() const
{
    // Returned exactly as typed; it may be empty, since nothing here checks the field before
    // accepting.
    return edtFind->text();
}

} // namespace vn::process
