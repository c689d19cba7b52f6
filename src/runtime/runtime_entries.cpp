// The entry point of vnRuntime.so.
#include <QApplication>

#include "bind/entries.h"
#include "vn/export.h"
#include "vn/handover.h"

namespace {
vn::GuiHandOver g_wakeup(QStringLiteral("vnRuntime"));
QApplication *g_app = nullptr;
} // namespace

// Adopts the host's application object; nothing else.
VN_ENTRY void InitRuntimeDLL(QApplication *app, vn::entry::ModuleClosedProc *)
{
    g_app = app;
}
