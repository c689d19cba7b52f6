/*
 * Gives the equipment dialogs their name field, their OK and Cancel buttons, and the rule for when
 * OK can be pressed. The constructor only creates the field; the derived class lays it out, then
 * calls finishButtons() and after it setMode(), which uses the button made there. Each text change
 * runs nameChanged(), which needs that button too, so no name may be set before finishButtons().
 */
#include "windows/named_dialog.h"

#include "vn/named.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace eq {

namespace {
using vn::named;
} // namespace

TNamedDialog::TNamedDialog(Level level, const QString &subject, QWidget *parent)
    : QDialog(parent), level_(level), subject_(subject)
{
    // No close box: the dialog closes through its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    edtName = named(new QLineEdit(this), "edtName");
    connect(edtName, &QLineEdit::textChanged, this, &TNamedDialog::nameChanged);
}

void TNamedDialog::finishButtons()
{
    btnOK = named(new QPushButton(QStringLiteral("&Add"), this), "btnOK");
    btnOK->setDefault(true);
    btnOK->setEnabled(false);
    btnCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    // A false result leaves the dialog open with everything typed still in place.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (inputFits())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnOK);
    row->addWidget(btnCancel);
    static_cast<QBoxLayout *>(layout())->addLayout(row);
    // Holds the window at its size hint, so the user can't resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TNamedDialog::setMode(bool adding)
{
    adding_ = adding;
    const QString verb = adding ? QStringLiteral("Add") : QStringLiteral("Edit");
    setWindowTitle(verb + QLatin1Char(' ') + subject_);
    btnOK->setText(QLatin1Char('&') + verb);
}

void TNamedDialog::nameChanged(const QString &text)
{
    btnOK->setEnabled(!text.isEmpty());
    if (!text.isEmpty() && !nameIsFree(level_, text, editedId()))
        btnOK->setEnabled(false);
}

} // namespace eq
