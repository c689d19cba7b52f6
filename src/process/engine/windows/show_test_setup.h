#pragma once
// TfrmShowTestSetup: the modal window in which a run shows the operator a
// test setup (name, wiring diagram, remark) before a step's measurements.
#include <QDialog>

#include "data/test_setup_data.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
namespace vn { class ScaledPicture; }

namespace vn::process {

class TfrmShowTestSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmShowTestSetup(QWidget *parent = nullptr);

    // Shows the rows of one test setup name (the last row wins when the name
    // is not unique). Returns whether any row was shown, which is when the
    // name label is not empty.
    bool fill(const QList<TestSetupRecord> &rows);

    QLabel *lblName = nullptr;
    QLabel *pnlPhoto = nullptr;      // the panel; its text is its caption
    ScaledPicture *imgPhoto = nullptr;
    QPlainTextEdit *mmoRemark = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace vn::process
