#pragma once
// Module-wide state of vnCustomer: its one window and the shell's close
// notification.
#include "bind/entries.h"

class QWidget;

namespace cm {
// Called by the window when it closes: passes the window and its close
// action (free) to the shell's notification.
void moduleWindowClosed(QWidget *window);
// The shell's handshake: keeps its close notification, hands back the opener.
void init(vn::entry::ShowModuleProc *opener, vn::entry::ModuleClosedProc *closed);
} // namespace cm
