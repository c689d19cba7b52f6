// Placeholder: replaced by the data set editor.
#include "dataset_editor.h"

namespace vn::report::design {
DataSetEditor::DataSetEditor(TemplateDocument *doc, ReportData *data, const ReportVariables &testValues, QWidget *parent,
                             const QString &)
    : QDialog(parent), doc_(doc), data_(data), testValues_(testValues)
{
}
bool DataSetEditor::testRun() { return false; }
void DataSetEditor::accept() { QDialog::accept(); }
} // namespace vn::report::design
