#pragma once
// The data set editor: the template's data sets (add, remove, rename), each
// with its SQL, master data set and parameters, and a test run showing the
// first rows or the database's message. OK writes the list to the document
// as one undo step (refused lists keep the dialog open with the reason).
#include <QDialog>

#include "design_data.h"
#include "template_document.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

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

    // The data sets as edited so far (the shown one included).
    std::vector<DataSetDef> datasets();

private:
    void addDataset();
    void removeDataset();
    void detectParameters();
    void showDataset(int index);   // loads data set `index` into the fields
    void store();               // the fields back into sets_[current_]
    void fillMasters();
    void updateEnabled();

    TemplateDocument *doc_;
    ReportData *data_;
    ReportVariables testValues_;
    std::vector<DataSetDef> sets_;
    int current_ = -1;
    bool loading_ = false;

    QListWidget *list_ = nullptr;
    QLineEdit *name_ = nullptr;
    QPlainTextEdit *sql_ = nullptr;
    QComboBox *master_ = nullptr;
    QTableWidget *params_ = nullptr;
    QPushButton *remove_ = nullptr;
    QPushButton *test_ = nullptr;
    QTableWidget *rows_ = nullptr;
    QLabel *testError_ = nullptr;
    QLabel *testInfo_ = nullptr;
    QWidget *details_ = nullptr;
};

} // namespace vn::report::design
