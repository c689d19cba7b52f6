// vantrel-report: prepares the calibration certificate of one calibration
// history and writes it as a PDF file, with the same engine, template and
// parameters as the Report button of the control panel.
//
// Exit status: 0 the PDF is written; 1 usage, database, template or
// report error; 130 or 143 interrupted by SIGINT or SIGTERM (no PDF is left
// behind but on 0).
#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "bind/teScHeader.h"
#include "certificate.h"
#include "data/run_context_data.h"
#include "dataaccess_source.h"
#include "render.h"
#include "report_settings.h"
#include "report/report_logic.h"
#include "vn/loader.h"
#include "vn/messages.h"
#include "vn/same_file.h"
#include "vn/termination.h"

#include <csignal>

using namespace vn::process;

namespace {

// Messages of the service libraries go to standard error, never to a box.
class StderrPresenter : public vn::MessagePresenter {
public:
    int showMsg(const QString &text, int, int buttons) override
    {
        QTextStream(stderr) << "vantrel-report: " << text << "\n";
        return vn::defaultResult(buttons);
    }
    void plainMessage(const QString &text, int) override { QTextStream(stderr) << "vantrel-report: " << text << "\n"; }
};

// The input an output path would overwrite ("" when none): the database
// file, the template or the settings file, by any spelling or link.
QString inputNamedBy(const QString &output, const QString &db, const QString &templ, const QString &settings)
{
    const struct { QString path; const char *what; } inputs[] = {
        {db, "the database"}, {templ, "the template"}, {settings, "the settings file"}};
    for (const auto &in : inputs)
        if (vn::sameFile(output, in.path))
            return QStringLiteral("%1 %2").arg(QLatin1String(in.what), in.path);
    return {};
}

bool interrupted() { return vn::terminationSignal() != 0; }

int interruptedExit(QTextStream &err)
{
    const int sig = vn::terminationSignal();
    err << "vantrel-report: interrupted by " << (sig == SIGINT ? "SIGINT" : "SIGTERM") << "; no PDF was written\n";
    return vn::exitStatusOfSignal(sig);
}

} // namespace

int main(int argc, char **argv)
{
    // Before any thread starts: the database client's threads inherit the
    // block, so the main thread alone takes the two signals once allowed.
    vn::holdTerminationSignals();
    // Fonts and painting without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("vantrel-report"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Writes the calibration certificate of a calibration history as a PDF file, with the\n"
        "template the program uses for its procedure (the procedure's report file, else the\n"
        "built-in signal-generator or generic certificate) unless --template names one.\n"
        "Database user and password come from ISC_USER and ISC_PASSWORD (default SYSDBA).\n"
        "The report parameter DBPath is the quoted --db location, or with --settings the\n"
        "location named by that settings file (SERVERNAME and DBPATH of section GENERAL).\n"
        "The PDF may not be the database, the template or the settings file.\n"
        "Prints the number of pages. Exit status: 0 written, 1 any error, 130/143 interrupted\n"
        "by SIGINT/SIGTERM (nothing written but on 0)."));
    p.addHelpOption();
    const QCommandLineOption dbOpt(QStringLiteral("db"), QStringLiteral("Database location (file, or server:path)."), QStringLiteral("LOCATION"));
    const QCommandLineOption historyOpt(QStringLiteral("history"), QStringLiteral("CALIBRATION_HISTORY.ID to report."), QStringLiteral("ID"));
    const QCommandLineOption templateOpt(QStringLiteral("template"), QStringLiteral("Report template (.vrt) instead of the procedure's own."), QStringLiteral("FILE"));
    const QCommandLineOption settingsOpt(QStringLiteral("settings"), QStringLiteral("Settings file whose location DBPath shows."), QStringLiteral("FILE"));
    const QCommandLineOption pdfOpt(QStringLiteral("pdf"), QStringLiteral("PDF file to write."), QStringLiteral("OUT"));
    p.addOptions({dbOpt, historyOpt, templateOpt, settingsOpt, pdfOpt});
    if (!p.parse(QCoreApplication::arguments())) {
        err << "vantrel-report: " << p.errorText() << "\n";
        return 1;
    }
    if (p.isSet(QStringLiteral("help"))) {
        out << p.helpText();
        return 0;
    }
    bool ok = false;
    const int historyId = p.value(historyOpt).toInt(&ok);
    QString usage;
    if (!p.positionalArguments().isEmpty())
        usage = QStringLiteral("unexpected argument '%1'").arg(p.positionalArguments().first());
    else if (p.value(dbOpt).isEmpty())
        usage = QStringLiteral("--db LOCATION is required");
    else if (!ok || historyId <= 0)
        usage = QStringLiteral("--history needs a positive whole number");
    else if (p.value(pdfOpt).isEmpty())
        usage = QStringLiteral("--pdf OUT.pdf is required");
    else if (const QString input = inputNamedBy(p.value(pdfOpt), p.value(dbOpt), p.value(templateOpt), p.value(settingsOpt));
             !input.isEmpty())
        usage = QStringLiteral("--pdf %1 is %2, which is never overwritten").arg(p.value(pdfOpt), input);
    if (!usage.isEmpty()) {
        err << "vantrel-report: " << usage << "\n\n" << p.helpText();
        return 1;
    }

    // A template given on the command line first: a broken one is reported
    // before any database work.
    vn::report::ReportTemplate tmpl;
    QString why;
    if (p.isSet(templateOpt) && !vn::report::loadTemplateFile(p.value(templateOpt), tmpl, &why)) {
        err << "vantrel-report: the template cannot be used: " << why << "\n";
        return 1;
    }

    StderrPresenter presenter;
    vn::ScopedPresenter scoped(&presenter);
    vn::BindingOrder services({&teGnHeader.binding, &teDaHeader.binding, &teScHeader.binding});
    if (!teDaHeader.ConnectDB || !teDaHeader.QueryReadOnly) {
        err << "vantrel-report: teDataAccess.so is not available\n";
        return 1;
    }
    const QString user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    const QString password = qEnvironmentVariable("ISC_PASSWORD");
    const int handle = teDaHeader.ConnectDB(p.value(dbOpt), user, password, 0, false);
    if (handle != 0) {
        err << "vantrel-report: cannot connect to the database " << p.value(dbOpt) << "\n";
        if (handle > 0)
            teDaHeader.DisconnectDB(handle, false);
        return 1;
    }
    struct Disconnect {
        ~Disconnect() { if (teDaHeader.DisconnectDB) teDaHeader.DisconnectDB(0, false); }
    } disconnect;
    // Connected: the handlers replace the database client's, and a signal
    // ends the report at its next band or script statement.
    vn::takeTerminationSignals();

    const std::optional<HistoryContext> history = readHistoryContext(historyId);
    // A signal cancels the statement it finds running: that is the
    // interruption, not a missing history.
    if (interrupted())
        return interruptedExit(err);
    if (!history) {
        err << "vantrel-report: there is no calibration history " << historyId << "\n";
        return 1;
    }
    const ReportContext context{history->historyId, history->unitId, history->calibrationId};
    const QString dbPath = p.isSet(settingsOpt) ? reportDbPath(p.value(settingsOpt)) : quotedLocation(p.value(dbOpt));

    vn::report::PreparedReport report;
    vn::report::PrepareControl control;
    control.stopRequested = interrupted;
    // The template script's CPU limit from the settings file named, else
    // from the usual one.
    if (p.isSet(settingsOpt))
        control.scriptSeconds = vn::report::templateScriptSeconds(p.value(settingsOpt));
    QString limitProblem;
    control.limits = reportLimits(p.isSet(settingsOpt) ? p.value(settingsOpt) : QStringLiteral("vantrel.ini"), &limitProblem);
    if (!limitProblem.isEmpty())
        err << "vantrel-report: warning: " << limitProblem << "\n";
    bool prepared = false;
    if (p.isSet(templateOpt)) {
        vn::report::DataAccessSource data(0);
        prepared = vn::report::prepareReport(tmpl, reportVariables(context, dbPath), &data, report, &why, control);
    } else {
        // The procedure's template, chosen as the control panel chooses it.
        CalibrationReport chosen;
        if (!chosen.loadForCalibration(history->calibrationId, &why))
            err << "vantrel-report: warning: the procedure's report file is not used (" << why << "); "
                << chosen.current().name << " instead\n";
        // The procedure's own template file is an input too.
        if (!chosen.currentSource().isEmpty() && vn::sameFile(p.value(pdfOpt), chosen.currentSource())) {
            err << "vantrel-report: --pdf " << p.value(pdfOpt) << " is the procedure's template "
                << chosen.currentSource() << ", which is never overwritten\n";
            return 1;
        }
        prepared = chosen.prepare(context, dbPath, report, &why, control);
    }
    if (interrupted())
        return interruptedExit(err);
    if (!prepared) {
        err << "vantrel-report: the report cannot be prepared: " << why << "\n";
        return 1;
    }
    for (const QString &w : report.warnings)
        err << "vantrel-report: warning: " << w << "\n";
    const bool written = vn::report::writePdf(report, p.value(pdfOpt), &why, interrupted);
    if (interrupted() && !written)
        return interruptedExit(err);
    if (!written) {
        err << "vantrel-report: the PDF cannot be written: " << why << "\n";
        return 1;
    }
    out << report.pages.size() << " pages\n";
    return 0;
}
