/*
 * Shows the steps of the loaded calibration with their progress and turns the operator's row
 * selection into the step that Start and Show Result act on. LoadSteps rebuilds rows and counters
 * from the IDs in the shared run context; each row carries its step ID and executed flag as hidden
 * data. A selection change writes SelectedStepId back to that context, with -1 for no step, while
 * selectedStepIds gives the full multiple selection. The window registers with the executor and
 * the module state, so that they can reach its LED and header, and withdraws when destroyed.
 */
#include "windows/runtime_status.h"

#include <QAction>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLCDNumber>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include "ListViewEx.h"
#include "gpib/gpib.h"
#include "services/service_calls.h"
#include "state/run_context.h"
#include "status/index_sort.h"
#include "vn/messages.h"
#include "vn/session.h"
#include "windows/cal_result.h"
#include "windows/status_widgets.h"

namespace vn::process {

namespace {

// The step ID is stored under the name and test setup columns, the executed flag under the status
// column. stepIdOf and executedFlagOf must read the same column and role that AddStep writes.
constexpr int kIdRole = Qt::UserRole;
constexpr int kExecutedRole = Qt::UserRole + 1;

// Four digits hold counts up to 9999. Flat segments take the WindowText colour, and the black
// background shows only because autoFillBackground is on.
QLCDNumber *digits(QWidget *parent, const char *name, const QColor &colour)
{
    auto *d = new QLCDNumber(4, parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setSegmentStyle(QLCDNumber::Flat);
    d->setMinimumSize(72, 30);
    QPalette pal = d->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Window, Qt::black);
    d->setPalette(pal);
    d->setAutoFillBackground(true);
    return d;
}

} // namespace

TfrmRuntimeStatus::TfrmRuntimeStatus(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmRuntimeStatus"));
    setWindowTitle(QStringLiteral("Runtime Status"));

    jhpMachineStatus = new GradientHeader(this);
    jhpMachineStatus->setObjectName(QStringLiteral("jhpMachineStatus"));
    jhpMachineStatus->setStatus(QStringLiteral("IDLE"), colourFromTColor(65535));

    auto *current = new QGroupBox(QStringLiteral("Current Step"), this);
    edtCurStep = new QLineEdit(current);
    edtCurStep->setObjectName(QStringLiteral("edtCurStep"));
    edtCurStep->setReadOnly(true);
    jvpCurStep = new QProgressBar(current);
    jvpCurStep->setObjectName(QStringLiteral("jvpCurStep"));
    jvpCurStep->setRange(0, 100);
    jvpCurStep->setValue(0);
    ledstatus = new LedIndicator(current);
    ledstatus->setObjectName(QStringLiteral("ledstatus"));
    ledstatus->setInterval(500);
    auto *currentGrid = new QGridLayout(current);
    currentGrid->addWidget(new QLabel(QStringLiteral("Index #:"), current), 0, 0);
    currentGrid->addWidget(edtCurStep, 0, 1);
    currentGrid->addWidget(jvpCurStep, 1, 0, 1, 2);
    auto *running = new QHBoxLayout;
    running->addWidget(new QLabel(QStringLiteral("Running:"), current));
    running->addWidget(ledstatus);
    running->addStretch();
    currentGrid->addLayout(running, 2, 0, 1, 2);

    auto *overall = new QGroupBox(QStringLiteral("Overall Steps"), this);
    jdgTotalSteps = digits(overall, "jdgTotalSteps", QColor(255, 255, 0));
    jdgCompletedSteps = digits(overall, "jdgCompletedSteps", QColor(0, 255, 0));
    jdgRemainingSteps = digits(overall, "jdgRemainingSteps", QColor(255, 0, 0));
    jsiOverallProgress = new QProgressBar(overall);
    jsiOverallProgress->setObjectName(QStringLiteral("jsiOverallProgress"));
    jsiOverallProgress->setOrientation(Qt::Vertical);
    // A range of 0 to 0 would turn the bar into a moving busy indicator, so it is 0 to 1 until
    // steps are loaded.
    jsiOverallProgress->setMaximum(1);
    jsiOverallProgress->setValue(0);
    jsiOverallProgress->setTextVisible(false);
    auto *counts = new QFormLayout;
    counts->addRow(QStringLiteral("Total:"), jdgTotalSteps);
    counts->addRow(QStringLiteral("Completed:"), jdgCompletedSteps);
    counts->addRow(QStringLiteral("Remaining:"), jdgRemainingSteps);
    auto *overallBox = new QHBoxLayout(overall);
    overallBox->addLayout(counts);
    overallBox->addWidget(jsiOverallProgress);

    lvwSteps = new TListViewEx(this);
    lvwSteps->setObjectName(QStringLiteral("lvwSteps"));
    lvwSteps->setColumnCount(4);
    lvwSteps->setHeaderLabels({QStringLiteral("Index #"), QStringLiteral("Name"), QStringLiteral("Test Setup"),
                               QStringLiteral("Status")});
    lvwSteps->setColumnWidth(colIndex, 60);
    lvwSteps->setColumnWidth(colName, 180);
    lvwSteps->setColumnWidth(colTestSetup, 110);
    lvwSteps->setColumnWidth(colStatus, 70);
    lvwSteps->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwSteps->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwSteps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Built-in sorting would order the index column as plain text, with 10 before 2, so header
    // clicks go to sortByColumn instead. sectionClicked is sent only while the sections are
    // clickable.
    lvwSteps->setSortingEnabled(false);
    lvwSteps->header()->setSectionsClickable(true);
    lvwSteps->setToolTip(QStringLiteral("Right click on a selected item to Show Result"));
    lvwSteps->setContextMenuPolicy(Qt::ActionsContextMenu);
    mniShowResult = new QAction(QStringLiteral("Show Result"), lvwSteps);
    mniShowResult->setObjectName(QStringLiteral("mniShowResult"));
    lvwSteps->addAction(mniShowResult);
    connect(mniShowResult, &QAction::triggered, this, &TfrmRuntimeStatus::ShowResult);
    connect(lvwSteps->header(), &QHeaderView::sectionClicked, this, &TfrmRuntimeStatus::sortByColumn);
    // A selected row reports one index per column, so only column 0 is kept to list each row once.
    // Newly selected rows come before deselected ones: clicking row 5 while row 2 is selected
    // gives 5, 2, and row 5 becomes the current step.
    connect(lvwSteps->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                QList<QTreeWidgetItem *> changed;
                for (const QItemSelection *s : {&selected, &deselected})
                    for (const QModelIndex &i : s->indexes())
                        if (i.column() == 0)
                            changed << lvwSteps->itemFromIndex(i);
                selectionChanged(changed);
            });

    auto *top = new QHBoxLayout;
    top->addWidget(current, 1);
    top->addWidget(overall);
    auto *box = new QVBoxLayout(this);
    box->addWidget(jhpMachineStatus);
    box->addLayout(top);
    box->addWidget(new QLabel(QStringLiteral("Please Hold Down Ctrl Key for multiple selection:"), this));
    box->addWidget(lvwSteps, 1);
    resize(460, 520);

    runContext().SelectedStepId = -1;
    scriptExecutor().addObserver(this);
    moduleState().statusHeader = this;

    // Show Result follows the session, as the control panel's actions do.
    setProperty("followsSession", true);
    const auto follow = [this] { mniShowResult->setEnabled(sessionGrants(QStringLiteral("PROCESS"))); };
    follow();
    connect(&vn::sessionNotice(), &vn::SessionNotice::changed, this, follow);
}

TfrmRuntimeStatus::~TfrmRuntimeStatus()
{
    scriptExecutor().removeObserver(this);
    // A closed window is deleted later, and a replacement may have registered in the meantime, so
    // the pointer is cleared only if it still refers to this window.
    if (moduleState().statusHeader == this)
        moduleState().statusHeader = nullptr;
}

// Gives -1 for no item, the same value that marks no selection in the run context.
int TfrmRuntimeStatus::stepIdOf(const QTreeWidgetItem *item)
{
    return item ? item->data(colName, kIdRole).toInt() : -1;
}

bool TfrmRuntimeStatus::executedFlagOf(const QTreeWidgetItem *item)
{
    return item && item->data(colStatus, kExecutedRole).toBool();
}

// Works from the IDs in the run context, so these must be stored before the call. The list returns
// to index order, whatever column was sorted before.
void TfrmRuntimeStatus::LoadSteps()
{
    lvwSteps->clear();
    const RunContext &context = runContext();
    const StepStatusList list = loadStepStatus(context.LoadedCalibrationId, context.LoadedHistoryId);
    for (const StepStatusRow &row : list.rows)
        AddStep(row);
    jdgTotalSteps->display(list.total);
    jdgCompletedSteps->display(list.completed);
    jdgRemainingSteps->display(list.remaining());
    // The maximum is set before the value, since a progress bar ignores a value beyond its range:
    // 5 completed steps of 12 would be refused while the maximum is still 1. An empty list keeps
    // the range 0 to 1.
    jsiOverallProgress->setMaximum(std::max(list.total, 1));
    jsiOverallProgress->setValue(list.completed);
    sortByColumn(colIndex);
    // A rebuilt list has no selection.
    runContext().SelectedStepId = -1;
    edtCurStep->clear();
    jvpCurStep->setValue(0);
    update();
}

void TfrmRuntimeStatus::AddStep(const StepStatusRow &row)
{
    auto *item = new QTreeWidgetItem(lvwSteps);
    item->setText(colIndex, row.indexNo);
    item->setText(colName, row.name);
    item->setData(colName, kIdRole, row.stepId);
    // The text -1 in place of a test setup name is shown as an empty cell.
    item->setText(colTestSetup, row.testSetupName == QStringLiteral("-1") ? QString() : row.testSetupName);
    item->setData(colTestSetup, kIdRole, row.stepId);
    item->setText(colStatus, row.status);
    item->setData(colStatus, kExecutedRole, row.executed);
}

// Takes the rows out, orders the pointers and puts the same items back, so the hidden IDs and
// executed flags move with their rows.
void TfrmRuntimeStatus::sortByColumn(int column)
{
    sortColumn_ = column;
    std::vector<QTreeWidgetItem *> items;
    // Taking the rows out keeps the selection model quiet about each one.
    const QList<QTreeWidgetItem *> selected = lvwSteps->selectedItems();
    // The selection has to be noted before this loop, because a row taken out of the list loses
    // its selected state. Taking row 0 each time keeps the displayed order in items.
    while (lvwSteps->topLevelItemCount() > 0)
        items.push_back(lvwSteps->takeTopLevelItem(0));
    if (column == colIndex) {
        std::vector<QString> captions;
        for (QTreeWidgetItem *item : items)
            captions.push_back(item->text(colIndex));
        // indexOrder yields positions in captions, which match the positions in items: an order of
        // 2, 0, 1 puts the third row first, then the first, then the second.
        std::vector<QTreeWidgetItem *> sorted;
        for (size_t at : indexOrder(captions))
            sorted.push_back(items[at]);
        items.swap(sorted);
    } else {
        stableSortBy<QTreeWidgetItem *>(items, [column](QTreeWidgetItem *const &a, QTreeWidgetItem *const &b) {
            return compareText(a->text(column), b->text(column));
        });
    }
    // Holds back the selection signals until the method ends, so that reselecting the rows does
    // not run selectionChanged for them.
    const QSignalBlocker quiet(lvwSteps->selectionModel());
    for (QTreeWidgetItem *item : items)
        lvwSteps->addTopLevelItem(item);
    // Has to wait until the rows are back, as an item outside a list cannot be selected.
    for (QTreeWidgetItem *item : selected)
        item->setSelected(true);
}

// Walks the rows instead of using selectedItems, whose order is not tied to the display. Start
// thus receives the steps in the current sort order, whichever was clicked first.
std::vector<int> TfrmRuntimeStatus::selectedStepIds() const
{
    std::vector<int> ids;
    for (int i = 0; i < lvwSteps->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *item = lvwSteps->topLevelItem(i); item->isSelected())
            ids.push_back(stepIdOf(item));
    return ids;
}

// One row becomes the current step even when several are selected; the others reach Start through
// selectedStepIds. Without a selection the index field, the bar and SelectedStepId are reset
// together.
void TfrmRuntimeStatus::selectionChanged(const QList<QTreeWidgetItem *> &changed)
{
    if (lvwSteps->selectedItems().isEmpty() || changed.isEmpty()) {
        edtCurStep->clear();
        jvpCurStep->setValue(0);
        runContext().SelectedStepId = -1;
        return;
    }
    QTreeWidgetItem *item = changed.first();
    edtCurStep->setText(item->text(colIndex));
    jvpCurStep->setValue(executedFlagOf(item) ? 100 : 0);
    runContext().SelectedStepId = stepIdOf(item);
}

QTreeWidgetItem *TfrmRuntimeStatus::itemOfStep(int stepId) const
{
    for (int i = 0; i < lvwSteps->topLevelItemCount(); ++i)
        if (stepIdOf(lvwSteps->topLevelItem(i)) == stepId)
            return lvwSteps->topLevelItem(i);
    return nullptr;
}

void TfrmRuntimeStatus::ShowResult()
{
    const int stepId = runContext().SelectedStepId;
    if (stepId == -1 || !featureGranted(QStringLiteral("PROCESS")))
        return;
    QTreeWidgetItem *item = itemOfStep(stepId);
    // Also catches a step that is not in the list: item is then null, the flag reads false, and
    // the method returns before the texts below are read.
    if (!executedFlagOf(item)) {
        showMsg(QStringLiteral("Calibration Step not executed yet. No result!"), vn::mkWarning, vn::mbOK);
        return;
    }
    TfrmCalResult window(this);
    window.lblTitle->setText(item->text(colIndex) + QLatin1Char(' ') + item->text(colName));
    window.open(stepId, runContext().LoadedHistoryId);
    window.exec();
}

void TfrmRuntimeStatus::setLedBlinking(bool on)
{
    ledstatus->setBlinking(on);
}

void TfrmRuntimeStatus::setLedOff()
{
    ledstatus->setOn(false);
}

void TfrmRuntimeStatus::setStatusHeader(const QString &caption, QColor colour)
{
    jhpMachineStatus->setStatus(caption, colour);
    // Painted at once and not by update, so the new state is visible even if the caller runs on
    // without returning to the event loop.
    jhpMachineStatus->repaint();
}

} // namespace vn::process
