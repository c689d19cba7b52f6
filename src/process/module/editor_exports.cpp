// The module exports that open the configuration editors. The shell passes
// its application object; there is one QApplication in the process, which
// the windows already use, so the argument needs nothing more.
#include <QApplication>

#include "dataaccess_source.h"
#include "designer_window.h"
#include "editor_windows.h"
#include "bind/teScHeader.h"
#include "report/report_logic.h"
#include "services/service_calls.h"
#include "vn/messages.h"
#include "vn/export.h"

VN_ENTRY void ShowScriptEditor(QApplication *)
{
    vn::process::showScriptEditor();
}

VN_ENTRY void ShowCalibrationConfig(QApplication *)
{
    vn::process::showCalibrationConfig();
}

VN_ENTRY void ShowTestSetup(QApplication *)
{
    vn::process::showTestSetup();
}

VN_ENTRY void ShowConsole(QApplication *)
{
    vn::process::showConsole();
}

// The report designer, modal over the shell's main window, reading the
// program's own connection; its preview gets the report variables the
// control panel's Report action would set.
VN_ENTRY void ShowReportEditor(QApplication *)
{
    // The shell offers the command only to users granted it; reached another
    // way it is refused the same (with nobody logged in the security module
    // says so).
    if (!vn::process::featureGranted(QStringLiteral("TOOLS_REPORT_EDITOR"))) {
        if (teScHeader.GetSessionUserID && !teScHeader.GetSessionUserID().isEmpty())
            vn::process::showMsg(QStringLiteral("You have no permission to open the Report Editor!"), vn::mkWarning,
                                 vn::mbOK);
        return;
    }
    vn::report::DataAccessSource data;
    vn::report::design::DesignerConnection connection;
    connection.data = &data;
    connection.limits = vn::process::reportLimits();
    connection.variables = [](const vn::report::design::HistoryChoice &h) {
        return vn::process::reportVariables({h.historyId, h.unitId, h.calibrationId}, vn::process::reportDbPath());
    };
    vn::report::design::runReportDesigner(std::move(connection), QApplication::activeWindow());
}
