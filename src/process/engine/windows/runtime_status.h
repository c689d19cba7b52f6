#pragma once
// TfrmRuntimeStatus ("Runtime Status"): machine state, the current step
// with its LED, the overall counters, and the list of the loaded
// procedure's steps, where the operator selects what Start runs.
#include <QWidget>
#include <vector>

#include "executor/script_executor.h"
#include "state/module_state.h"
#include "status/step_status.h"

class QAction;
class QLCDNumber;
class QLineEdit;
class QProgressBar;
class QTreeWidgetItem;
class TListViewEx;

namespace vn::process {

class GradientHeader;
class LedIndicator;

class TfrmRuntimeStatus : public QWidget, public RunLineObserver, public RunStatusHeader {
    Q_OBJECT
public:
    // Columns of the step list.
    enum Column { colIndex = 0, colName = 1, colTestSetup = 2, colStatus = 3 };

    explicit TfrmRuntimeStatus(QWidget *parent = nullptr);
    ~TfrmRuntimeStatus() override;

    // Rebuilds the list and the counters from the run context.
    void LoadSteps();
    // Adds one row.
    void AddStep(const StepStatusRow &row);
    // Sorts the list by a column, ascending (column 0: numbers or texts).
    void sortByColumn(int column);
    // The step IDs of the selected rows, top to bottom.
    std::vector<int> selectedStepIds() const;
    // The Show Result command.
    void ShowResult();

    // RunLineObserver: the LED.
    void setLedBlinking(bool on) override;
    void setLedOff() override;
    // RunStatusHeader
    void setStatusHeader(const QString &caption, QColor colour) override;

    GradientHeader *jhpMachineStatus = nullptr;
    QLineEdit *edtCurStep = nullptr;
    QProgressBar *jvpCurStep = nullptr;
    LedIndicator *ledstatus = nullptr;
    QLCDNumber *jdgTotalSteps = nullptr;
    QLCDNumber *jdgCompletedSteps = nullptr;
    QLCDNumber *jdgRemainingSteps = nullptr;
    QProgressBar *jsiOverallProgress = nullptr;
    TListViewEx *lvwSteps = nullptr;
    QAction *mniShowResult = nullptr;

    static int stepIdOf(const QTreeWidgetItem *item);
    static bool executedFlagOf(const QTreeWidgetItem *item);

private:
    void selectionChanged(const QList<QTreeWidgetItem *> &changed);
    QTreeWidgetItem *itemOfStep(int stepId) const;
    int sortColumn_ = colIndex;
};

} // namespace vn::process
