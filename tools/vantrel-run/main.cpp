// vantrel-run: runs one calibration step script headless, against a
// database and the instruments of the settings file (or simulated), with
// the executor and host functions of the calibration module. Events, result
// lines and messages go to standard output; prompts are answered from an
// answers file.
//
// Exit status: see kStatusHelp below.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <csignal>
#include <cstdio>

#include "answers.h"
#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "bind/teScHeader.h"
#include "data/run_context_data.h"
#include "events/console_sink.h"
#include "executor/script_executor.h"
#include "operator/operator_dialogs.h"
#include "state/module_state.h"
#include "steps_run.h"
#include "vn/loader.h"
#include "vn/termination.h"

using namespace vn::process;

namespace {

constexpr int kExitRan = 0;
constexpr int kExitFailed = 1;
constexpr int kExitNotCompiled = 2;
constexpr int kExitTerminated = 3;
constexpr int kExitScriptError = 4;
constexpr int kExitAnswers = 5;

const char *const kStatusHelp =
    "Exit status: 0 the script ran to its end; 1 usage, database or file error (nothing ran);\n"
    "2 the script did not compile; 3 the script was terminated (an operator answer such as Cancel\n"
    "or Abort, or a host function that failed); 4 the script stopped on a run-time error, or a result\n"
    "was not stored (the script goes on, the run has failed); 5 an answers-file mistake ended the run;\n"
    "130 interrupted by SIGINT (Ctrl-C), 143 by SIGTERM.\n"
    "With --steps: 0 every selected step ran and none failed; 4 the run stopped at a failed step (a\n"
    "failing result, a result not stored or a run-time error) or at a step without a usable script;\n"
    "2 a step did not compile; 1, 5, 130 and 143 as above. STATUS completed= counts the steps whose\n"
    "latest execution ended normally.";

bool positiveId(const QString &text, int &out)
{
    bool ok = false;
    out = text.toInt(&ok);
    return ok && out > 0;
}

// SIGINT and SIGTERM end the script at its next line, through the
// executor's own termination: the instruments go to local and everything
// saved so far stays, and the program is gone within seconds. Called once
// the database connection is open, so that the runner's handlers replace
// the database client's.
void takeSignals()
{
    vn::takeTerminationSignals();
    vn::endWithinSecondsOfSignal();
}

// The status of a run that compiled.
int exitStatusOfRun(const TdmScriptExecutor &ex, const vn::run::HeadlessOperator &op)
{
    if (vn::terminationSignal() != 0)
        return vn::exitStatusOfSignal(vn::terminationSignal());
    if (op.endedByMistake())
        return kExitAnswers;
    // A result that did not reach the database makes the run a failure,
    // however the script went on; so does a lost connection, even when the
    // script caught its error.
    if (ex.lastEnd() == ExecutionEnd::SaveFailed || ex.lastEnd() == ExecutionEnd::Error)
        return kExitScriptError;
    switch (ex.lastRun().status) {
    case vnscript::RunResult::Finished:
        // A termination asked on the script's last line has no line left
        // to stop at; the run was ended all the same.
        return ex.TerminateRequested ? kExitTerminated : kExitRan;
    case vnscript::RunResult::Terminated: return kExitTerminated;
    default: return kExitScriptError;
    }
}

// Tells why the run stopped early, on standard error, at once: what
// follows (the database detach) must not hold the message back.
void reportInterruption(QTextStream &out, QTextStream &err)
{
    if (const int sig = vn::terminationSignal()) {
        err << "vantrel-run: interrupted by " << (sig == SIGINT ? "SIGINT" : "SIGTERM")
            << "; the script was terminated and the results saved before it are kept\n";
        out.flush();
        err.flush();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Before any thread starts: the database client's threads inherit the
    // block, so the main thread alone takes the two signals once allowed.
    vn::holdTerminationSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-run"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Runs one calibration step script without the GUI.\n"
        "Prints events as '<date time> [<kind>] <text>', result lines as 'RESULT <text>' and\n"
        "messages as 'MSG <kind> <text>'. Prompts take the next line of the answers file:\n"
        "OK, Cancel, Yes, No, Abort or Ignore for message boxes and the test setup window,\n"
        "a primary address or Cancel for the equipment selection, =text for text input.\n"
        "Boxes with a single button take no line. An answer that does not fit its prompt, or a\n"
        "prompt with no line left, ends the run there (as Cancel or Abort); --defaults takes the\n"
        "prompt's default instead.\n"
        "Database user and password come from ISC_USER and ISC_PASSWORD (default SYSDBA).\n"
        "SIGINT and SIGTERM terminate the script at its next line; results saved before stay.\n")
        + QString::fromLatin1(kStatusHelp));
    p.addHelpOption();
    const QCommandLineOption dbOpt(QStringLiteral("db"), QStringLiteral("Database location (file, or server:path)."),
                                   QStringLiteral("LOCATION"));
    const QCommandLineOption historyOpt(QStringLiteral("history"), QStringLiteral("CALIBRATION_HISTORY.ID to save against."),
                                        QStringLiteral("ID"));
    const QCommandLineOption stepOpt(QStringLiteral("step"), QStringLiteral("CALIBRATION_STEP.ID to run."),
                                     QStringLiteral("ID"));
    const QCommandLineOption scriptOpt(QStringLiteral("script"), QStringLiteral("Script file to run instead of the step's."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption simulateOpt(QStringLiteral("simulate"), QStringLiteral("Simulation mode: no bus traffic."));
    const QCommandLineOption answersOpt(QStringLiteral("answers"), QStringLiteral("Answers file, one line per prompt."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption defaultsOpt(QStringLiteral("defaults"),
                                         QStringLiteral("Answer prompts that the answers file does not answer (or "
                                                        "answers wrongly) with their default, instead of ending the run."));
    const QCommandLineOption stepsOpt(QStringLiteral("steps"),
                                      QStringLiteral("Run steps of the history's procedure through the step loop: 'all' or\n"
                                                     "CALIBRATION_STEP IDs separated by commas. Prints 'STEP <index> <status>'\n"
                                                     "per executed step ('-' for no status) and 'STATUS total= completed=\n"
                                                     "remaining='; exit 4 when it stopped at a failed step or a step without\n"
                                                     "a usable script."),
                                      QStringLiteral("LIST"));
    p.addOptions({dbOpt, historyOpt, stepOpt, stepsOpt, scriptOpt, simulateOpt, answersOpt, defaultsOpt});

    if (!p.parse(QCoreApplication::arguments())) {
        err << "vantrel-run: " << p.errorText() << "\n" << p.helpText();
        return kExitFailed;
    }
    if (p.isSet(QStringLiteral("help"))) {
        out << p.helpText();
        return kExitRan;
    }
    int historyId = 0, stepId = 0;
    QString usage;
    if (!p.positionalArguments().isEmpty())
        usage = QStringLiteral("unexpected argument '%1'").arg(p.positionalArguments().first());
    else if (!p.isSet(dbOpt) || p.value(dbOpt).isEmpty())
        usage = QStringLiteral("--db LOCATION is required");
    else if (!positiveId(p.value(historyOpt), historyId))
        usage = QStringLiteral("--history needs a positive whole number");
    else if (p.isSet(stepsOpt) && (p.isSet(stepOpt) || p.isSet(scriptOpt)))
        usage = QStringLiteral("--steps runs the procedure's own scripts: it takes neither --step nor --script");
    else if (!p.isSet(stepsOpt) && !positiveId(p.value(stepOpt), stepId))
        usage = QStringLiteral("--step needs a positive whole number");
    if (!usage.isEmpty()) {
        err << "vantrel-run: " << usage << "\n\n" << p.helpText();
        return kExitFailed;
    }

    // Every prompt from here on is printed and answered from the file.
    vn::run::AnswerQueue answers;
    if (p.isSet(answersOpt)) {
        QString why;
        if (!answers.load(p.value(answersOpt), &why)) {
            err << "vantrel-run: cannot read the answers file " << p.value(answersOpt) << ": " << why << "\n";
            return kExitFailed;
        }
    }
    vn::run::HeadlessOperator op(answers, out, err, p.isSet(defaultsOpt));
    vn::ScopedPresenter presenter(&op);
    setOperatorDialogs(&op);

    // The service libraries from the program's own folder, in the module's order.
    vn::BindingOrder services({&teGnHeader.binding, &teDaHeader.binding, &teScHeader.binding});
    if (!teDaHeader.ConnectDB || !teDaHeader.QueryRecords || !teDaHeader.InsertRecord) {
        err << "vantrel-run: teDataAccess.so is not available\n";
        return kExitFailed;
    }
    const QString user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    const QString password = qEnvironmentVariable("ISC_PASSWORD");
    const int handle = teDaHeader.ConnectDB(p.value(dbOpt), user, password, 0, true);
    if (handle != 0) {
        err << "vantrel-run: cannot connect to the database " << p.value(dbOpt) << "\n";
        if (handle > 0)
            teDaHeader.DisconnectDB(handle, false);
        return kExitFailed;
    }
    struct Disconnect {
        ~Disconnect() { if (teDaHeader.DisconnectDB) teDaHeader.DisconnectDB(0, false); }
    } disconnect;
    takeSignals();

    const std::optional<HistoryContext> history = readHistoryContext(historyId);
    // A signal cancels the statement it finds running: that is the
    // interruption, not a missing history.
    if (vn::terminationSignal() != 0) {
        reportInterruption(out, err);
        return vn::exitStatusOfSignal(vn::terminationSignal());
    }
    if (!history) {
        err << "vantrel-run: there is no calibration history " << historyId << "\n";
        return kExitFailed;
    }
    if (p.isSet(stepsOpt)) {
        const int status = vn::run::runSteps(*history, p.value(stepsOpt), p.isSet(simulateOpt), op, out, err);
        reportInterruption(out, err);
        if (vn::terminationSignal() != 0)
            return vn::exitStatusOfSignal(vn::terminationSignal());
        return op.endedByMistake() ? kExitAnswers : status;
    }
    const std::optional<StepRow> step = readStepRow(stepId);
    if (!step) {
        err << "vantrel-run: there is no calibration step " << stepId << "\n";
        return kExitFailed;
    }
    if (step->calibrationId != history->calibrationId) {
        err << "vantrel-run: step " << stepId << " belongs to procedure " << step->calibrationId
            << ", history " << historyId << " to procedure " << history->calibrationId << "\n";
        return kExitFailed;
    }

    const QString scriptFile = p.isSet(scriptOpt) ? p.value(scriptOpt) : step->scriptFile;
    if (scriptFile.isEmpty()) {
        err << "vantrel-run: Script for Calibration Step '" << step->indexNo << "' is not configured yet!\n";
        return kExitFailed;
    }
    std::string decoded, why;
    if (!vnscript::readScriptFile(QFile::encodeName(scriptFile).toStdString(), decoded, why)) {
        err << "vantrel-run: cannot read the script " << scriptFile << ": " << fromScript(why) << "\n";
        return kExitFailed;
    }
    const QString text = fromScript(decoded);
    if (text.isEmpty()) {
        err << "vantrel-run: Script '" << scriptFile << "' for Calibration Step '" << step->indexNo << "' is empty yet!\n";
        return kExitFailed;
    }

    TdmScriptExecutor &ex = scriptExecutor();
    const std::string dialect = vnscript::dialectForFileName(QFileInfo(scriptFile).fileName().toStdString());
    if (!dialect.empty())
        ex.setDialect(QString::fromStdString(dialect));
    ex.fsScript().setUi(&op);
    ConsoleEventSink sink(out);
    ex.Init(&sink);
    ex.EquipmentId = history->equipmentId;
    ex.EquipmentUnitId = history->unitId;
    ex.CalibrationId = history->calibrationId;
    ex.CalibrationHistoryId = history->historyId;
    ex.CalibrationStepId = step->stepId;
    moduleState().SameTestSetup = false;

    if (vn::terminationSignal() != 0) {
        reportInterruption(out, err);
        return vn::exitStatusOfSignal(vn::terminationSignal());
    }
    int line = 0, column = 0;
    const bool ran = ex.Execute(text, line, column, p.isSet(simulateOpt), false);
    ex.Init(static_cast<EventSink *>(nullptr));
    ex.fsScript().setUi(nullptr);
    setOperatorDialogs(nullptr);
    if (!ran) {
        op.showMsg(QStringLiteral("Error in script'") + scriptFile + QStringLiteral("' for Calibration Step '")
                       + step->indexNo + QStringLiteral("' at Line ") + QString::number(line)
                       + QStringLiteral(", Char ") + QString::number(column) + QStringLiteral("!"),
                   vn::mkError, vn::mbOK);
        return kExitNotCompiled;
    }
    reportInterruption(out, err);
    return exitStatusOfRun(ex, op);
}
