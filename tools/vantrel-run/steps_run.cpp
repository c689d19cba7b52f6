#include "steps_run.h"

#include "vn/termination.h"

#include <QSet>

#include "events/console_sink.h"
#include "executor/script_executor.h"
#include "run/step_loop.h"
#include "services/service_calls.h"
#include "state/module_state.h"
#include "state/run_context.h"
#include "status/step_status.h"

using namespace vn::process;

namespace vn::run {

namespace {

// Keeps the status list as the Runtime Status window would after each step.
class RunnerView : public StepLoopView {
public:
    explicit RunnerView(const HistoryContext &history) : history_(history) { reloadSteps(); }
    void reloadSteps() override { list = loadStepStatus(history_.calibrationId, history_.historyId); }
    StepStatusList list;

private:
    HistoryContext history_;
};

// The chosen IDs in list order; false with a reason for an ID that is not
// a step of the procedure or a malformed list.
bool chooseSteps(const StepStatusList &list, const QString &given, std::vector<int> &ids, QString &why)
{
    if (given.trimmed().compare(QStringLiteral("all"), Qt::CaseInsensitive) == 0) {
        for (const StepStatusRow &r : list.rows)
            ids.push_back(r.stepId);
        return true;
    }
    QSet<int> wanted;
    for (const QString &piece : given.split(QLatin1Char(','))) {
        bool ok = false;
        const int id = piece.trimmed().toInt(&ok);
        if (!ok || id <= 0) {
            why = QStringLiteral("--steps needs 'all' or step IDs separated by commas, not '%1'").arg(given);
            return false;
        }
        if (!list.find(id)) {
            why = QStringLiteral("step %1 is not a step of the history's procedure").arg(id);
            return false;
        }
        wanted.insert(id);
    }
    for (const StepStatusRow &r : list.rows)
        if (wanted.contains(r.stepId))
            ids.push_back(r.stepId);
    return true;
}

} // namespace

int runSteps(const HistoryContext &history, const QString &steps, bool simulate, HeadlessOperator &op,
             QTextStream &out, QTextStream &err)
{
    RunnerView view(history);
    std::vector<int> ids;
    QString why;
    if (!chooseSteps(view.list, steps, ids, why)) {
        err << "vantrel-run: " << why << "\n";
        return kStepsUsage;
    }
    if (ids.empty()) {
        err << "vantrel-run: the procedure of history " << history.historyId << " has no steps\n";
        return kStepsUsage;
    }

    RunContext &context = runContext();
    context.LoadedEquipmentId = history.equipmentId;
    context.LoadedUnitId = history.unitId;
    context.LoadedCalibrationId = history.calibrationId;
    context.LoadedHistoryId = history.historyId;
    moduleState().SimulationMode = simulate;

    TdmScriptExecutor &ex = scriptExecutor();
    ex.fsScript().setUi(&op);
    ConsoleEventSink sink(out);
    ex.Init(&sink);

    StepLoop loop(&view);
    loop.stepDone = [&](const ExecutedStep &step) {
        const QString status = step.status.isEmpty() ? QStringLiteral("-") : step.status;
        out << "STEP " << step.indexNo << ' ' << status << Qt::endl;
        // A signal or an answers-file mistake ended this step's script; the
        // run stops here as it would at the operator's Stop.
        if (vn::terminationSignal() != 0 || op.endedByMistake())
            runContext().ContinueRun = false;
    };
    const LoopOutcome outcome = loop.start(ids.front(), ids);

    ex.Init(static_cast<EventSink *>(nullptr));
    ex.fsScript().setUi(nullptr);
    // A lost connection reads nothing: the list as it was last read stands.
    if (!databaseLost())
        view.reloadSteps();
    // A step of this run whose execution ended abnormally is not completed,
    // even where the database could not record that end.
    int completed = view.list.completed;
    for (const ExecutedStep &step : outcome.executed) {
        const StepStatusRow *row = view.list.find(step.stepId);
        if (row && row->completed && step.failed && step.status != row->status)
            --completed;
    }
    out << "STATUS total=" << view.list.total << " completed=" << completed
        << " remaining=" << view.list.total - completed << Qt::endl;

    switch (outcome.end) {
    case LoopEnd::Completed:
        return outcome.anyFailed() ? kStepsStopped : kStepsRanAll;
    case LoopEnd::NotCompiled:
        return kStepsNotCompiled;
    case LoopEnd::NothingSelected:
        return kStepsUsage;
    default:
        return kStepsStopped;
    }
}

} // namespace vn::run
