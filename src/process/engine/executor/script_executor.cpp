/*
 * Compiles a calibration script, runs it and links the script engine with the instruments, the
 * event display and the database. Execute compiles first, reserves an execution ID, runs the
 * engine, releases the instruments and records how the run ended. During the run the engine calls
 * back into fsScriptRunLine, where stop, pause, breakpoint and step requests take effect, and into
 * CallMethod, which serves the script's host functions. The line hook processes window events and
 * can therefore lead back into this object, so the flags running_ and compiling_ keep out a second
 * compile or run.
 */
#include "executor/script_executor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>

#include "data/execution_ids.h"
#include "executor/host_declarations.h"
#include "events/event_list_binding.h"
#include "events/event_sink.h"
#include "gpib/gpib.h"
#include "library/measurement_routines.h"
#include "library/script_library.h"
#include "library/text_values.h"
#include "services/service_calls.h"
#include "state/module_state.h"
#include "vn/messages.h"
#include "vn/termination.h"

namespace vn::process {

using vnscript::Value;

const QString TdmScriptExecutor::kPascal = QStringLiteral("PascalScript");
const QString TdmScriptExecutor::kCpp = QStringLiteral("C++Script");
const QString TdmScriptExecutor::kBasic = QStringLiteral("BasicScript");

namespace {

// Resets a flag when the scope ends, however it ends.
struct FlagGuard {
    bool &flag;
    explicit FlagGuard(bool &f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

// How a run ended: a signal that stopped the script before its end
// interrupted it; a run-time error or a result not stored is no normal end.
ExecutionEnd endOfRun(vnscript::RunResult::Status status, bool saveFailed)
{
    // An error outranks the other outcomes, even when a signal arrived or a result was not stored.
    if (status == vnscript::RunResult::Error)
        return ExecutionEnd::Error;
    // A script that reached its own end does not count as interrupted, even if a signal came in
    // during its last line.
    if (vn::terminationSignal() != 0 && status != vnscript::RunResult::Finished)
        return ExecutionEnd::Interrupted;
    return saveFailed ? ExecutionEnd::SaveFailed : ExecutionEnd::Ended;
}

} // namespace

const std::vector<std::string> &TdmScriptExecutor::hostDeclarations()
{
    static const std::vector<std::string> table(kHostDeclarations.begin(), kHostDeclarations.end());
    return table;
}

TdmScriptExecutor::TdmScriptExecutor() : engine_(std::make_unique<vnscript::Engine>())
{
    engine_->setDialect(kPascal.toStdString());
    // The position is passed on as "line:column", for example "12:5", and fsScriptRunLine takes
    // the line from the part before the colon.
    engine_->setLineHook([this](const std::string &unit, int line, int column) {
        fsScriptRunLine(unit, QString::number(line) + QLatin1Char(':') + QString::number(column));
    });
}

TdmScriptExecutor::~TdmScriptExecutor() = default;

bool TdmScriptExecutor::setDialect(const QString &name)
{
    return engine_->setDialect(name.toStdString());
}

QString TdmScriptExecutor::dialect() const
{
    return QString::fromStdString(engine_->dialect());
}

void TdmScriptExecutor::Init(QTreeWidget *eventView, QPlainTextEdit *resultMemo)
{
    // Replacing ownedSink_ destroys an earlier binding, so sink_ has to be set again right after
    // it.
    ownedSink_ = std::make_unique<EventListBinding>(eventView, resultMemo);
    sink_ = ownedSink_.get();
}

void TdmScriptExecutor::Init(EventSink *sink)
{
    // A sink passed in remains the caller's and must live as long as it is set here; only a
    // binding made by the other Init is owned.
    ownedSink_.reset();
    sink_ = sink;
}

EventSink *TdmScriptExecutor::sink() const
{
    // A sink whose views are gone is treated as no sink, which makes AddEvent and AddResult do
    // nothing.
    return sink_ && sink_->bound() ? sink_ : nullptr;
}

bool TdmScriptExecutor::refuseWhileRunning()
{
    if (!running_ && !compiling_)
        return false;
    // The engine instance holds the running script: a second compile or run
    // would replace it under the running one.
    showMsg(QStringLiteral("A script is already running. Wait until it ends or stop it first."),
            vn::mkWarning, vn::mbOK);
    return true;
}

bool TdmScriptExecutor::Compile(const QString &text, int &errorLine, int &errorColumn, bool showSuccess)
{
    if (refuseWhileRunning()) {
        errorLine = 0;
        errorColumn = 0;
        return false;
    }
    FlagGuard busy(compiling_);
    // The engine is emptied and the host functions are registered again before each compile, so
    // that the script's calls to them can be resolved. On success errorLine and errorColumn are
    // left unchanged.
    engine_->clear();
    RegisterFunctions();
    const vnscript::CompileResult c = engine_->compile(toScript(text));
    if (c.ok) {
        if (showSuccess)
            showMsg(QStringLiteral("Compile completed!"), vn::mkInformation, vn::mbOK);
        return true;
    }
    const QString position = QString::fromStdString(c.position());
    const qsizetype colon = position.indexOf(QLatin1Char(':'));
    const QString l = position.left(colon);
    const QString col = position.mid(colon + 1);
    vn::showPlainMessage(fromScript(c.message) + QStringLiteral(" at ") + QStringLiteral("Line ") + l
                         + QStringLiteral(" Char ") + col);
    errorColumn = col.toInt();
    errorLine = l.toInt();
    return false;
}

bool TdmScriptExecutor::Execute(const QString &text, int &errorLine, int &errorColumn, bool simulated,
                                bool showSuccess)
{
    if (refuseWhileRunning()) {
        errorLine = 0;
        errorColumn = 0;
        return false;
    }
    // Kept in the shared module state, where Deinit reads it after the run to decide whether to
    // address the bus.
    moduleState().SimulationMode = simulated;
    // Must come before running_ is set, because Compile refuses to work while that flag is up. A
    // script that does not compile also ends here, before an execution ID is reserved.
    if (!Compile(text, errorLine, errorColumn, showSuccess))
        return false;

    // A termination requested after the previous run's last line belongs to
    // that run; it must not end this one at its first line.
    TerminateRequested = false;
    SaveFailed = false;
    engine_->setMemoryBudget(scriptMemoryBudget());
    // The start moment, made unique among the executions of this step in
    // this history (the rows of two runs must never share an id).
    bool unrecorded = false;
    // The ID is based on the current moment as a day count. The value returned is the one to use
    // from here on, and recordExecutionEnd below needs the same one to find this execution.
    ExecutionStart = reserveExecutionId(dayCount(QDateTime::currentDateTime()), CalibrationHistoryId,
                                        CalibrationStepId, &unrecorded);
    if (unrecorded) {
        // Its end could never be told apart from an earlier execution's.
        lastRun_ = vnscript::RunResult{};
        // Filling in an error result by hand sends this case through the same steps as a failed
        // run: it ends as an error and its message is shown below.
        lastRun_.status = vnscript::RunResult::Error;
        lastRun_.message = toScript(databaseLost() ? kDatabaseLost
                                                   : QStringLiteral("The execution could not be recorded in the "
                                                                    "database; the script did not run"));
    } else {
        // The guard covers only the engine's run, so the flag is already down when the instruments
        // are released and the end is recorded.
        FlagGuard busy(running_);
        lastRun_ = engine_->execute();
    }
    Deinit();
    // A lost database counts as an error however the script itself ended.
    lastEnd_ = databaseLost() ? ExecutionEnd::Error : endOfRun(lastRun_.status, SaveFailed);
    recordExecutionEnd(CalibrationHistoryId, CalibrationStepId, ExecutionStart, lastEnd_);
    if (lastRun_.status == vnscript::RunResult::Error) {
        // The run ended on an error of the script or a host function; the
        // instruments were released above, and the operator sees where.
        vn::showPlainMessage(fromScript(lastRun_.message) + QStringLiteral(" at Line ")
                                 + QString::number(lastRun_.line) + QStringLiteral(" Char ")
                                 + QString::number(lastRun_.column),
                             vn::piError);
    }
    // True means that the script compiled and its outcome was dealt with, not that it ran without
    // an error; lastRun_ and lastEnd_ hold the outcome.
    return true;
}

void TdmScriptExecutor::Terminate()
{
    // Only raises a flag. The script stops when the line hook next looks at it, so a host call in
    // progress is not cut short.
    TerminateRequested = true;
}

void TdmScriptExecutor::AddEvent(const QString &message, int kind)
{
    if (EventSink *s = sink())
        s->addEvent(message, kind, QDateTime::currentDateTime());
}

void TdmScriptExecutor::AddResult(const QString &text)
{
    if (EventSink *s = sink())
        s->addResult(text);
}

void TdmScriptExecutor::Deinit()
{
    const InstrumentList list = ListInstruments();
    if (moduleState().SimulationMode)
        return;
    std::vector<bus::Addr4882> addresses;
    // Entries without a valid primary address are passed over, and the bus is not called at all if
    // none remains.
    for (const InstrumentEntry &e : list)
        if (e.address >= 0 && e.address <= bus::kMaxPrimaryAddress)
            addresses.push_back(bus::Addr4882(e.address));
    if (!addresses.empty())
        gpibBus().EnableLocal(kGpibBoard, addresses);
}

// Calls f for each registered observer. The membership test before each call matters because a
// hook may remove itself or another observer, and a removed pointer must not be used again.
template <class F> void TdmScriptExecutor::notify(F f)
{
    const auto copy = observers_;   // a hook may close its window
    for (RunLineObserver *o : copy)
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
            f(o);
}

void TdmScriptExecutor::addObserver(RunLineObserver *o)
{
    // Null and repeated registrations are ignored, so an observer is notified once per event. The
    // list does not own its entries; an observer has to remove itself before it is destroyed.
    if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end())
        observers_.push_back(o);
}

void TdmScriptExecutor::removeObserver(RunLineObserver *o)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void TdmScriptExecutor::fsScriptRunLine(const std::string &unitName, const QString &position)
{
    notify([](RunLineObserver *o) { o->enableStop(); });
    // The script runs in the same thread as the windows, so this is where clicks on stop or pause
    // are handled during a run. The flags are read after it and so take effect at this very line.
    QCoreApplication::processEvents();
    // SIGINT or SIGTERM: the program is ending; the script ends here too.
    if (vn::terminationSignal() != 0)
        TerminateRequested = true;

    if (TerminateRequested) {
        // The request is used up here, so that it stops one run only.
        TerminateRequested = false;
        notify([](RunLineObserver *o) { o->normalSelection(); });
        engine_->terminate();
        showMsg(QStringLiteral("Execution terminated!"), vn::mkWarning, vn::mbOK);
        return;
    }

    ModuleState &state = moduleState();
    if (state.PauseRequested) {
        notify([](RunLineObserver *o) { o->setLedBlinking(false); });
        const int answer = showMsg(QStringLiteral("The process is currently paused."), vn::mkConfirmation,
                                   vn::mbAbort | vn::mbIgnore);
        // Abort raises the same flag as Terminate, and the check further up acts on it at the next
        // line.
        if (answer == vn::mrAbort) {
            TerminateRequested = true;
            notify([](RunLineObserver *o) { o->setLedOff(); });
        }
        state.PauseRequested = false;
        notify([](RunLineObserver *o) { o->setLedBlinking(true); });
    }

    bool stop = StepMode;
    // Breakpoints are looked up only for lines whose unit name is empty. Step mode stops at lines
    // of other units as well and makes the lookup unnecessary.
    if (!stop && unitName.empty() && !observers_.empty()) {
        const int l = position.left(position.indexOf(QLatin1Char(':'))).toInt();
        // Once one observer reports a breakpoint, the remaining ones are no longer asked.
        notify([&](RunLineObserver *o) { stop = stop || o->breakpointAt(l); });
    }
    if (stop) {
        const QString line = position.left(position.indexOf(QLatin1Char(':')));
        notify([&](RunLineObserver *o) { o->selectScriptLine(line.toInt()); });
        const int answer = showMsg(QStringLiteral("About to execute Line ") + line + QStringLiteral(".")
                                       + QStringLiteral("\r\n\r\n") + QStringLiteral("Press Cancel to terminate execution."),
                                   vn::mkInformation, vn::mbOK | vn::mbCancel);
        if (answer == vn::mrCancel) {
            notify([](RunLineObserver *o) { o->normalSelection(); });
            engine_->terminate();
            showMsg(QStringLiteral("Execution terminated!"), vn::mkWarning, vn::mbOK);
        }
    }
}

void TdmScriptExecutor::RegisterFunctions()
{
    for (const std::string &decl : hostDeclarations()) {
        std::string error;
        // A declaration that the engine rejects is reported, and the loop goes on with the others.
        if (!engine_->registerFunction(
                decl, [this](const std::string &name, std::vector<Value> &args) { return CallMethod(name, args); },
                &error))
            vn::showPlainMessage(QStringLiteral("Host function not registered: ") + fromScript(error), vn::piError);
    }
}

Value TdmScriptExecutor::CallMethod(const std::string &name, std::vector<Value> &args)
{
    // These helpers convert an argument by its position. at() throws when the index is beyond the
    // list, so arguments with a declared default must be present as well.
    auto text = [&](size_t i) { return fromScript(args.at(i).toString()); };
    auto integer = [&](size_t i) { return int(args.at(i).toInt()); };
    auto boolean = [&](size_t i) { return args.at(i).toBool(); };
    auto extended = [&](size_t i) { return static_cast<long double>(args.at(i).toDouble()); };

    // Names are compared in upper case, although the declarations use mixed case. A new host
    // function needs both a declaration in kHostDeclarations and a branch here; a name without a
    // branch returns an empty Value.
    if (name == "SELECTEQUIPMENT")
        return Value(int32_t(SelectEquipment(text(0), boolean(1))));
    if (name == "SENDCMD")
        return Value(SendCmd(integer(0), text(1)));
    if (name == "READRESPONSE")
        return Value(toScript(ReadResponse(integer(0), text(1), boolean(2))));
    if (name == "RESET")
        return Value(Reset(integer(0)));
    if (name == "READVALUE")
        return Value(ReadValue(integer(0), text(1), integer(2)));
    if (name == "INSTRUCTION")
        return Value(Instruction(text(0)));
    if (name == "SPLIT")
        return Split(text(0), text(1));
    if (name == "WAIT") {
        Wait(integer(0));
        return Value();
    }
    if (name == "SHOWTESTSETUP")
        return Value(ShowTestSetup(text(0)));
    if (name == "MANUALCHECK")
        return Value(ManualCheck(text(0)));
    if (name == "SAVERESULT")
        return Value(SaveResult(args.at(0), boolean(1)));
    if (name == "SAVEOPTIONALMODULES")
        return Value(SaveOptionalModules(text(0)));
    if (name == "PARSETOFLOAT")
        return Value(ParseToFloat(text(0)));
    // The calculation takes long double, but the script gets the result as a double.
    if (name == "LOG10")
        return Value(double(Log10(extended(0))));
    if (name == "POWER")
        return Value(double(Power(extended(0), extended(1))));
    if (name == "ADDUNCERTAINTY") {
        AddUncertainty(text(0), args.at(1).toDouble(), text(2), args.at(3).toDouble(), args.at(4).toDouble());
        return Value();
    }
    // The numbers and limits go on as script values, not converted here; the limits are declared
    // as variants and need not be numbers.
    if (name == "SAVEMEASUREMENT")
        return Value(toScript(SaveMeasurement(text(0), args.at(1), args.at(2), text(3), args.at(4), args.at(5))));
    return Value();
}

TdmScriptExecutor &scriptExecutor()
{
    // Created on the first call and shared by all callers, so there is one engine and one pair of
    // busy flags behind this function.
    static TdmScriptExecutor executor;
    return executor;
}

} // namespace vn::process
