// vnEquipment.so: binds its service libraries in its own order when loaded
// (security, general, data access) and exports the initialisation that
// hands the shell the opener of the equipment window.
#include "module.h"

#include "opener.h"
#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "bind/teScHeader.h"
#include "vn/export.h"
#include "vn/loader.h"
#include "windows/TfrmEquipment.h"

namespace eq {
namespace {
const vn::BindingOrder g_bindings{&teScHeader.binding, &teGnHeader.binding, &teDaHeader.binding};
mt::ModuleWindow<TfrmEquipment> g_module;
void showEquipment() { g_module.open(); }
} // namespace

void moduleWindowClosed(QWidget *window) { g_module.closed(window); }

// The shell's application object is the process's only one, so there is
// nothing to adopt.
void init(vn::entry::ShowModuleProc *opener, vn::entry::ModuleClosedProc *closed)
{
    g_module.init(opener, closed, &showEquipment);
}
} // namespace eq

VN_ENTRY void InitEquipmentDLL(QApplication *, vn::entry::ShowModuleProc *opener, vn::entry::ModuleClosedProc *closed)
{
    eq::init(opener, closed);
}
