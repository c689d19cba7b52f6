#pragma once
// `vantrel --self-test`: reports which libraries loaded and connects to the
// database named by the settings file, showing no windows.
#include <QTextStream>

namespace vn::shell {

// Returns the process exit code: 0 when the service libraries the program
// cannot start without are loaded and the connection succeeded.
int runSelfTest(QTextStream &out);

} // namespace vn::shell
