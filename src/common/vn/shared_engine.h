#pragma once
// The embedded Firebird engine in shared mode, so that several programs
// (the program, vantrel-run, vantrel-report, vantrel-dbinit) work on one
// database file at once, as they do on a server. The installed engine opens
// a database file for one process alone (ServerMode Super); this points the
// process's Firebird client at a configuration of its own: the installed
// files, and a firebird.conf that adds ServerMode = SuperClassic. Every
// program that opens a database file calls it before its first attachment.
#include <QString>

#include "vn/export.h"

namespace vn {

// Sets FIREBIRD to the shared-mode configuration folder, made once under
// the temporary folder, or leaves an explicit FIREBIRD as it is. False (and
// why) when no installed engine configuration is found or the folder cannot
// be made; the engine then keeps its own mode.
VN_EXPORT bool useSharedEmbeddedEngine(QString *why = nullptr);

// The folder of the installed engine's firebird.conf (FB_ROOT_SYS when set);
// empty when none is found.
VN_EXPORT QString installedEngineRoot();

} // namespace vn
