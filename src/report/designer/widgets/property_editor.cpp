// Placeholder: replaced by the property editor.
#include "property_editor.h"

#include <QTableWidget>
#include <QVBoxLayout>

namespace vn::report::design {
PropertyEditor::PropertyEditor(TemplateDocument *doc, QWidget *parent) : QWidget(parent), doc_(doc)
{
    auto *l = new QVBoxLayout(this);
    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName(QStringLiteral("tblProperties"));
    l->addWidget(table_);
}
void PropertyEditor::showObject(const ObjectRef &) {}
void PropertyEditor::showBand(const BandPath &) {}
void PropertyEditor::showPage() {}
} // namespace vn::report::design
