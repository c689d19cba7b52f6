/*
 * Hands out the current dialogs, a replacement when one is set and otherwise the real windows, and
 * runs the modal test setup window for the rows of one name.
 */
#include "operator/operator_dialogs.h"

#include "windows/show_test_setup.h"

namespace vn::process {

namespace {
OperatorDialogs *g_dialogs = nullptr;
}

OperatorDialogs &operatorDialogs()
{
    static WindowOperatorDialogs windows;
    return g_dialogs ? *g_dialogs : windows;
}

void setOperatorDialogs(OperatorDialogs *dialogs)
{
    g_dialogs = dialogs;
}

bool WindowOperatorDialogs::showTestSetup(const QList<TestSetupRecord> &rows)
{
    TfrmShowTestSetup window;
    // A failed fill counts as not confirmed, and the window is never shown.
    if (!window.fill(rows))
        return false;
    return window.exec() == QDialog::Accepted;
}

} // namespace vn::process
