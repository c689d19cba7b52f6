// Test library with its own binding units, bound in its order while it loads
// (as the module libraries do): the leaf, the partial library and a library
// that does not exist.
#include "testlog.h"
#include "vn/export.h"
#include "vn/loader.h"

static TestLibraryLog g_log("vnbt_mid.so");

namespace {
struct LeafUnit {
    int (*LeafIncrement)() = nullptr;
    const int *(*LeafState)() = nullptr;
    vn::LibraryBinding binding{"vnbt_leaf.so", {
        {"LeafIncrement", reinterpret_cast<void **>(&LeafIncrement)},
        {"LeafState", reinterpret_cast<void **>(&LeafState)},
    }};
} leaf;
struct PartialUnit {
    int (*PartialA)() = nullptr;
    int (*PartialB)() = nullptr;
    vn::LibraryBinding binding{"vnbt_partial.so", {
        {"PartialA", reinterpret_cast<void **>(&PartialA)},
        {"PartialB", reinterpret_cast<void **>(&PartialB)},
    }};
} partial;
struct AbsentUnit {
    void (*Nothing)() = nullptr;
    vn::LibraryBinding binding{"vnbt_absent.so", {{"Nothing", reinterpret_cast<void **>(&Nothing)}}};
} absent;
vn::BindingOrder order{&leaf.binding, &partial.binding, &absent.binding};
} // namespace

VN_ENTRY int MidIncrementLeaf() { return leaf.LeafIncrement ? leaf.LeafIncrement() : -1; }
VN_ENTRY const int *MidLeafState() { return leaf.LeafState ? leaf.LeafState() : nullptr; }
VN_ENTRY bool MidHasAbsent() { return absent.Nothing != nullptr; }
