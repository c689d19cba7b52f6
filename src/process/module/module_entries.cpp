// The entry points of vnProcess.so and its load-time set-up: the service
// libraries are bound first, in the module's order (general, data access,
// security), then the GUI-thread wake-up is registered and the module's
// simulation setting is read.
#include <QApplication>

#include "bind/entries.h"
#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "bind/teScHeader.h"
#include "state/module_state.h"
#include "vn/export.h"
#include "vn/handover.h"
#include "vn/ini.h"
#include "vn/loader.h"
#include "windows/run_windows.h"

namespace {

const vn::BindingOrder g_bindings{&teGnHeader.binding, &teDaHeader.binding, &teScHeader.binding};
vn::GuiHandOver g_wakeup(QStringLiteral("vnProcess"));

void moduleOpener()
{
    vn::process::showProcessModule();
}

} // namespace

// The module initialisation handshake: the shell's application object is the
// one QApplication of the process (nothing to swap on this platform), the
// opener goes into the shell's slot and its close notification is copied.
VN_ENTRY void InitProcessDLL(QApplication *app, vn::entry::ShowModuleProc *opener,
                             vn::entry::ModuleClosedProc *closed)
{
    Q_UNUSED(app);
    if (opener)
        *opener = &moduleOpener;
    vn::process::runWindows().moduleClosed = closed ? *closed : nullptr;
    vn::process::applySimulationSetting();
}
