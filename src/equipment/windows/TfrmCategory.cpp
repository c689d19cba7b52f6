/*
 * Lays out the category dialog around the name field of its base class and starts it in add mode;
 * the window switches it to edit mode when needed.
 */
#include "windows/TfrmCategory.h"

#include "vn/named.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace eq {

using vn::named;

TfrmCategory::TfrmCategory(QWidget *parent) : TNamedDialog(Level::Category, QStringLiteral("Category"), parent)
{
    setObjectName(QStringLiteral("TfrmCategory"));
    auto box = new QVBoxLayout(this);
    auto form = new QFormLayout;
    edtName->setMinimumWidth(260);
    form->addRow(QStringLiteral("Category Name:"), edtName);
    box->addLayout(form);
    finishButtons();
    setMode(true);
}

bool TfrmCategory::inputFits()
{
    // The same length check runs again in addCategory and editCategory before they write.
    return categoryFits(edtName->text());
}

} // namespace eq
