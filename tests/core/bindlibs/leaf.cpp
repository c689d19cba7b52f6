// Test library without bindings of its own; holds process-wide state.
#include "testlog.h"
#include "vn/export.h"

static TestLibraryLog g_log("vnbt_leaf.so");
static int g_counter = 0;

VN_ENTRY int LeafIncrement() { return ++g_counter; }
VN_ENTRY const int *LeafState() { return &g_counter; }
