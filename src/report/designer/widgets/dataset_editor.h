#pragma once
// The data set editor: the template's data sets (add, remove, rename), each
// with its SQL, master data set and parameters, and a test run showing the
// first rows or the database's message. OK writes the list to the document
// as one undo step (refused lists keep the dialog open with the reason).
#include <QDialog>

#include "design_data.h"
#include "template_document.h"

namespace vn::report::design {

class DataSetEditor : public QDialog {
    Q_OBJECT
public:
    DataSetEditor(TemplateDocument *doc, ReportData *data, const ReportVariables &testValues,
                  QWidget *parent = nullptr, const QString &select = QString());
    // Runs the shown data set (button "Test"); false when it failed, the
    // database's message then shown in "lblTestError".
    bool testRun();

    void accept() override;

private:
    TemplateDocument *doc_;
    ReportData *data_;
    ReportVariables testValues_;
    std::vector<DataSetDef> sets_;
};

} // namespace vn::report::design
