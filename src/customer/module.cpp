// vnCustomer.so: binds its service libraries in its own order when loaded
// (security, data access, general) and exports the initialisation that
// hands the shell the opener of the customer window.
#include "module.h"

#include "opener.h"
#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "bind/teScHeader.h"
#include "vn/export.h"
#include "vn/loader.h"
#include "windows/TfrmCustomer.h"

namespace cm {
namespace {
const vn::BindingOrder g_bindings{&teScHeader.binding, &teDaHeader.binding, &teGnHeader.binding};
mt::ModuleWindow<TfrmCustomer> g_module;
void showCustomer() { g_module.open(); }
} // namespace

void moduleWindowClosed(QWidget *window) { g_module.closed(window); }

// The shell's application object is the process's only one, so there is
// nothing to adopt.
void init(vn::entry::ShowModuleProc *opener, vn::entry::ModuleClosedProc *closed)
{
    g_module.init(opener, closed, &showCustomer);
}
} // namespace cm

VN_ENTRY void InitCustomerDLL(QApplication *, vn::entry::ShowModuleProc *opener, vn::entry::ModuleClosedProc *closed)
{
    cm::init(opener, closed);
}
