#pragma once
// TfrmEvents: the run's event list (newest first, columns set by the
// executor's Init) and the result memo below it.
#include <QWidget>

class QPlainTextEdit;
class QTreeWidget;

namespace vn::process {

class TfrmEvents : public QWidget {
    Q_OBJECT
public:
    explicit TfrmEvents(QWidget *parent = nullptr);

    QTreeWidget *lvwEvents = nullptr;
    QPlainTextEdit *MemoResult = nullptr;
};

} // namespace vn::process
