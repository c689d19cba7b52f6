/*
 * Runs the Report action from the check of the loaded history to the preview. The settings are
 * read first, then prepareWithProgress runs the shared report's prepare with those limits, and the
 * outcome decides between a silent return, an error message and the window. The preview lives in a
 * static QPointer, which both functions of the interface use.
 */
#include "report/show_report.h"

#include <QPointer>

#include "dataaccess_source.h"
#include "prepare_progress.h"
#include "preview_window.h"
#include "services/service_calls.h"
#include "vn/messages.h"

namespace vn::process {

namespace {
// A QPointer turns null by itself when the window is deleted, so a closed preview is never reached
// through a dangling pointer.
QPointer<vn::report::PreviewWindow> &previewSlot()
{
    static QPointer<vn::report::PreviewWindow> window;
    return window;
}
} // namespace

void showCalibrationReport(const ReportContext &context, QWidget *parent, const QString &settingsFile)
{
    // Refuses 0 as well as the default of -1.
    if (context.historyId <= 0) {
        showMsg(QStringLiteral("Please load an equipment in Setup first!"), vn::mkWarning, vn::mbOK);
        return;
    }
    // On a worker with a progress dialog and Cancel: a template that runs
    // long never freezes the program.
    vn::report::PreparedReport report;
    // These locals are captured or passed by address, so they must outlive the prepareWithProgress
    // call.
    QString error;
    vn::report::DataAccessSource program(0);
    const QString dbPath = reportDbPath(settingsFile);
    QString limitProblem;
    const vn::report::ReportLimits limits = reportLimits(settingsFile, &limitProblem);
    if (!limitProblem.isEmpty())
        newEvent(QStringLiteral("Calibration report: ") + limitProblem, QStringLiteral("vnProcess"), 2);
    const vn::report::PrepareOutcome outcome = vn::report::prepareWithProgress(
        parent, &program,
        [&](vn::report::ReportData *data, vn::report::PreparedReport &out, QString *why,
            const vn::report::PrepareControl &control) {
            // Works on a copy so that everything else in the given control is kept and only the
            // limits are replaced.
            vn::report::PrepareControl limited = control;
            limited.limits = limits;
            return calibrationReport().prepare(context, dbPath, out, why, limited, data);
        },
        report, &error);
    if (outcome == vn::report::PrepareOutcome::Cancelled)
        return;
    if (outcome == vn::report::PrepareOutcome::Failed) {
        newEvent(QStringLiteral("Calibration report of history %1 failed: %2").arg(context.historyId).arg(error),
                 QStringLiteral("vnProcess"), 3);
        showMsg(QStringLiteral("The calibration report cannot be prepared:\n") + error, vn::mkError, vn::mbOK);
        return;
    }
    for (const QString &w : report.warnings)
        newEvent(QStringLiteral("Calibration report: ") + w, QStringLiteral("vnProcess"), 1);
    auto &slot = previewSlot();
    if (!slot) {
        slot = new vn::report::PreviewWindow(parent);
        // Keeps the preview a window of its own even though it has a parent.
        slot->setWindowFlag(Qt::Window, true);
        // Closing deletes the window, which empties the slot, and the next report creates a new
        // one.
        slot->setAttribute(Qt::WA_DeleteOnClose);
    }
    // An open preview is reused: it gets the new report, returns to 100% zoom and comes to the
    // front.
    slot->setReport(report);
    slot->setZoomMode(QStringLiteral("100%"));
    slot->show();
    slot->raise();
    slot->activateWindow();
}

vn::report::PreviewWindow *calibrationReportPreview()
{
    return previewSlot().data();
}

} // namespace vn::process
