#pragma once
// `vantrel --self-test`: reports which libraries loaded (and why not),
// checks the instrument sections of the settings file, connects to the
// database it names and checks its schema, showing no windows.
#include <QTextStream>

namespace vn::shell {

// Returns the process exit code: 0 when every library the shell binds is
// loaded, the GPIB and INSTRUMENTS sections read cleanly, and the database
// connects with a finished schema of this program's version; else 1, with
// every failure listed.
int runSelfTest(QTextStream &out);

} // namespace vn::shell
