// The module exports that open the configuration editors. The shell passes
// its application object; there is one QApplication in the process, which
// the windows already use, so the argument needs nothing more.
#include <QApplication>

#include "editor_windows.h"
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
