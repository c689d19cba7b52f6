/*
 * Holds the one set of shell-wide values, created on first use.
 */
#include "vnGeneral.h"

namespace vn::shell {

ShellGlobals &globals()
{
    static ShellGlobals g;
    return g;
}

} // namespace vn::shell
