// Test library that needs a symbol no library provides: the file exists,
// but the loader refuses it (undefined symbol).
#include "vn/export.h"

extern "C" int VnbtNowhere();

VN_ENTRY int UnresolvedCall() { return VnbtNowhere(); }
