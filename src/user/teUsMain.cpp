// teUser.so: binds its service libraries in its own order when loaded
// (general, data access, security, localisation) and exports the user
// manager, shown modally over the host's window.
#include "service_calls.h"
#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "bind/teLcHeader.h"
#include "bind/teScHeader.h"
#include "logic/users.h"
#include "vn/export.h"
#include "vn/loader.h"
#include "windows/teUsUserManager.h"

#include <QWidget>

namespace {
const vn::BindingOrder g_bindings{&teGnHeader.binding, &teDaHeader.binding, &teScHeader.binding,
                                  &teLcHeader.binding};
} // namespace

VN_ENTRY void ShowUserManager(WId owner)
{
    {
        us::TfrmUserManager dlg(owner ? QWidget::find(owner) : nullptr);
        dlg.exec();
    }
    mt::newEvent(QStringLiteral("User Manager closed."), us::kModule, 1);
}
