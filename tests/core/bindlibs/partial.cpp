// Test library that exports only one of the two entries its binding units ask for.
#include "testlog.h"
#include "vn/export.h"

static TestLibraryLog g_log("vnbt_partial.so");

VN_ENTRY int PartialA() { return 42; }
