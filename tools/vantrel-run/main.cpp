// vantrel-run: runs one calibration step script headless, against a
// database and the instruments of the settings file (or simulated), with
// the executor and host functions of the calibration module. Events, result
// lines and messages go to standard output; prompts are answered from an
// answers file.
//
// Exit status: 0 the script ran (also when it was terminated or stopped on
// a run-time error), 2 it did not compile, 1 usage or database error.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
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

using namespace vn::process;

namespace {

constexpr int kExitRan = 0;
constexpr int kExitFailed = 1;
constexpr int kExitNotCompiled = 2;

bool positiveId(const QString &text, int &out)
{
    bool ok = false;
    out = text.toInt(&ok);
    return ok && out > 0;
}

} // namespace

int main(int argc, char **argv)
{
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
        "Boxes with a single button take no line. With no line left the default is taken.\n"
        "Database user and password come from ISC_USER and ISC_PASSWORD (default SYSDBA).\n"
        "Exit status: 0 ran (also when terminated), 2 did not compile, 1 usage or database error."));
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
    const QCommandLineOption stepsOpt(QStringLiteral("steps"),
                                      QStringLiteral("Run steps of the history's procedure through the step loop: 'all' or\n"
                                                     "CALIBRATION_STEP IDs separated by commas. Prints 'STEP <index> <status>'\n"
                                                     "per executed step ('-' for no status) and 'STATUS total= completed=\n"
                                                     "remaining='; exit 4 when it stopped at a failed step or a step without\n"
                                                     "a usable script."),
                                      QStringLiteral("LIST"));
    p.addOptions({dbOpt, historyOpt, stepOpt, stepsOpt, scriptOpt, simulateOpt, answersOpt});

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
    vn::run::HeadlessOperator op(answers, out, err);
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

    const std::optional<HistoryContext> history = readHistoryContext(historyId);
    if (!history) {
        err << "vantrel-run: there is no calibration history " << historyId << "\n";
        return kExitFailed;
    }
    if (p.isSet(stepsOpt))
        return vn::run::runSteps(*history, p.value(stepsOpt), p.isSet(simulateOpt), op, out, err);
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
    QFile file(scriptFile);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "vantrel-run: cannot read the script " << scriptFile << ": " << file.errorString() << "\n";
        return kExitFailed;
    }
    const QByteArray bytes = file.readAll();
    const std::string decoded = vnscript::decodeScriptBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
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
    return kExitRan;
}
