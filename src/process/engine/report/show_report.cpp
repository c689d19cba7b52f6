#include "report/show_report.h"

#include <QPointer>

#include "preview_window.h"
#include "services/service_calls.h"
#include "vn/messages.h"

namespace vn::process {

namespace {
QPointer<vn::report::PreviewWindow> &previewSlot()
{
    static QPointer<vn::report::PreviewWindow> window;
    return window;
}
} // namespace

void showCalibrationReport(const ReportContext &context, QWidget *parent, const QString &settingsFile)
{
    if (context.historyId <= 0) {
        showMsg(QStringLiteral("Please load an equipment in Setup first!"), vn::mkWarning, vn::mbOK);
        return;
    }
    vn::report::PreparedReport report;
    QString error;
    if (!calibrationReport().prepare(context, reportDbPath(settingsFile), report, &error)) {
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
        slot->setWindowFlag(Qt::Window, true);
        slot->setAttribute(Qt::WA_DeleteOnClose);
    }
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
