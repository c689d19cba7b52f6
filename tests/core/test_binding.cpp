// The binding rules of the generic loader: a missing library gives one plain
// "<file> not loaded!" message per binding unit that names it, in binding
// order; a missing export leaves its slot empty silently; a library's own
// bindings run inside its first load; a library exists once in the process;
// units release their libraries in reverse order. Uses test-only libraries (vnbt_*.so) and the
// real service libraries.
#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "bind/teLcHeader.h"
#include "vn/loader.h"
#include "vn/messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

struct LeafUnit {
    int (*LeafIncrement)() = nullptr;
    const int *(*LeafState)() = nullptr;
    vn::LibraryBinding binding{"vnbt_leaf.so", {
        {"LeafIncrement", reinterpret_cast<void **>(&LeafIncrement)},
        {"LeafState", reinterpret_cast<void **>(&LeafState)},
    }};
};
struct MidUnit {
    int (*MidIncrementLeaf)() = nullptr;
    const int *(*MidLeafState)() = nullptr;
    bool (*MidHasAbsent)() = nullptr;
    vn::LibraryBinding binding{"vnbt_mid.so", {
        {"MidIncrementLeaf", reinterpret_cast<void **>(&MidIncrementLeaf)},
        {"MidLeafState", reinterpret_cast<void **>(&MidLeafState)},
        {"MidHasAbsent", reinterpret_cast<void **>(&MidHasAbsent)},
    }};
};
struct PartialUnit {
    int (*PartialA)() = nullptr;
    int (*PartialB)() = nullptr;
    vn::LibraryBinding binding{"vnbt_partial.so", {
        {"PartialA", reinterpret_cast<void **>(&PartialA)},
        {"PartialB", reinterpret_cast<void **>(&PartialB)},
    }};
};
struct AbsentUnit {
    void (*Nothing)() = nullptr;
    explicit AbsentUnit(const char *file) : binding(file, {{"Nothing", reinterpret_cast<void **>(&Nothing)}}) {}
    vn::LibraryBinding binding;
};

bool inProcess(const char *file)
{
    void *h = dlopen(QFile::encodeName(QDir(vn::programFolder()).filePath(file)).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

class Binding : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        log = dir.filePath("load.log");
        qputenv("VNBT_LOG", log.toUtf8());
        vn::clearBindHistory();
        for (const char *f : {"vnbt_leaf.so", "vnbt_mid.so", "vnbt_partial.so"})
            ASSERT_FALSE(inProcess(f)) << f << " left loaded by an earlier test";
    }
    void TearDown() override { qunsetenv("VNBT_LOG"); }
    QStringList logLines() const
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList history() const
    {
        QStringList out;
        for (const auto &r : vn::bindHistory())
            out << r.fileName + (r.loaded ? "" : " (missing)");
        return out;
    }
    // First lines of the plain messages (the second holds the loader's reason).
    QStringList plainMessages() const
    {
        QStringList out;
        for (const auto &e : messages.entries())
            if (e.plain)
                out << e.text.section('\n', 0, 0);
        return out;
    }

    QTemporaryDir dir;
    QString log;
    vn::RecordingPresenter messages;
    vn::ScopedPresenter scoped{&messages};
};

TEST_F(Binding, MissingLibraryGivesOneMessagePerUnitInBindingOrder)
{
    AbsentUnit first("vnbt_absent.so"), third("vnbt_absent.so"), fourth("vnbt_gone.so");
    LeafUnit second;
    {
        vn::BindingOrder order{&first.binding, &second.binding, &third.binding, &fourth.binding};
        EXPECT_EQ(plainMessages(), (QStringList{"vnbt_absent.so not loaded!", "vnbt_absent.so not loaded!",
                                                "vnbt_gone.so not loaded!"}));
        EXPECT_EQ(messages.entries().size(), 3u);       // nothing through ShowMsg
        EXPECT_TRUE(second.binding.loadError().isEmpty());
        EXPECT_FALSE(first.binding.loaded());
        EXPECT_EQ(first.Nothing, nullptr);
        EXPECT_EQ(fourth.Nothing, nullptr);
        ASSERT_TRUE(second.binding.loaded());          // the others still bind
        EXPECT_NE(second.LeafIncrement, nullptr);
        EXPECT_EQ(history(), (QStringList{"vnbt_absent.so (missing)", "vnbt_leaf.so", "vnbt_absent.so (missing)",
                                          "vnbt_gone.so (missing)"}));
    }
    EXPECT_EQ(second.LeafIncrement, nullptr);          // unbinding empties the slots
    EXPECT_FALSE(inProcess("vnbt_leaf.so"));
}

TEST_F(Binding, LoadFailureKeepsTheLoadersReason)
{
    // An absent file and a present library the loader cannot resolve: each
    // says why in the loader's own words.
    const std::pair<const char *, const char *> cases[] = {{"vnbt_absent.so", "No such file"},
                                                           {"vnbt_unresolved.so", "VnbtNowhere"}};
    for (const auto &[file, reason] : cases) {
        SCOPED_TRACE(file);
        AbsentUnit unit(file);
        EXPECT_FALSE(unit.binding.bind());
        EXPECT_TRUE(unit.binding.loadError().contains(reason)) << unit.binding.loadError().toStdString();
        ASSERT_FALSE(messages.entries().empty());
        EXPECT_EQ(messages.entries().back().text, QString(file) + " not loaded!\n" + unit.binding.loadError());
        EXPECT_EQ(vn::bindHistory().back().error, unit.binding.loadError());
    }
}

TEST_F(Binding, MissingExportLeavesItsSlotEmptyWithoutMessage)
{
    PartialUnit p;
    ASSERT_TRUE(p.binding.bind());
    ASSERT_NE(p.PartialA, nullptr);
    EXPECT_EQ(p.PartialA(), 42);
    EXPECT_EQ(p.PartialB, nullptr);
    EXPECT_EQ(p.binding.missingEntries(), QStringList{"PartialB"});
    EXPECT_TRUE(messages.entries().empty());
    p.binding.unbind();
    EXPECT_EQ(p.PartialA, nullptr);
}

TEST_F(Binding, OwnBindingsRunInsideTheFirstLoadAndUnbindInReverse)
{
    {
        MidUnit mid;
        ASSERT_TRUE(mid.binding.bind());
        // The library's units ran, in its order, before its own load returned.
        EXPECT_EQ(history(), (QStringList{"vnbt_leaf.so", "vnbt_partial.so", "vnbt_absent.so (missing)", "vnbt_mid.so"}));
        EXPECT_EQ(logLines(), (QStringList{"load vnbt_mid.so", "load vnbt_leaf.so", "load vnbt_partial.so"}));
        EXPECT_EQ(plainMessages(), QStringList{"vnbt_absent.so not loaded!"});
        EXPECT_FALSE(mid.MidHasAbsent());

        // A second unit naming a loaded library shares it: nothing runs again.
        MidUnit again;
        ASSERT_TRUE(again.binding.bind());
        EXPECT_EQ(history().size(), 5);
        EXPECT_EQ(logLines().size(), 3);
        EXPECT_EQ(plainMessages().size(), 1);
        EXPECT_EQ(again.MidIncrementLeaf, mid.MidIncrementLeaf);
    }
    // The last user gone, the library unloads and its own units release
    // what they bound (the dynamic loader finishes those nested unloads
    // after the library's own, in an order of its choosing).
    QStringList unloads = logLines().mid(3);
    unloads.sort();
    EXPECT_EQ(unloads, (QStringList{"unload vnbt_leaf.so", "unload vnbt_mid.so", "unload vnbt_partial.so"}));
    EXPECT_FALSE(inProcess("vnbt_mid.so"));
    EXPECT_FALSE(inProcess("vnbt_leaf.so"));
}

TEST_F(Binding, UnitsUnbindInReverseOrder)
{
    {
        LeafUnit leaf;
        PartialUnit partial;
        vn::BindingOrder order{&leaf.binding, &partial.binding};
        EXPECT_EQ(logLines(), (QStringList{"load vnbt_leaf.so", "load vnbt_partial.so"}));
    }
    EXPECT_EQ(logLines().mid(2), (QStringList{"unload vnbt_partial.so", "unload vnbt_leaf.so"}));
}

TEST_F(Binding, ALibraryExistsOnceInTheProcess)
{
    LeafUnit leaf;
    MidUnit mid;
    vn::BindingOrder order{&leaf.binding, &mid.binding};
    ASSERT_NE(leaf.LeafIncrement, nullptr);
    ASSERT_NE(mid.MidIncrementLeaf, nullptr);
    EXPECT_EQ(leaf.LeafState(), mid.MidLeafState());    // one copy of its state
    const int start = leaf.LeafIncrement();
    EXPECT_EQ(mid.MidIncrementLeaf(), start + 1);       // the module's calls reach the same library
    EXPECT_EQ(leaf.LeafIncrement(), start + 2);
    EXPECT_EQ(logLines().count("load vnbt_leaf.so"), 1);
}

TEST_F(Binding, ServiceLibrariesExportTheirWholeTableAndBindNothing)
{
    vn::BindingOrder order{&teGnHeader.binding, &teDaHeader.binding, &teLcHeader.binding};
    for (vn::LibraryBinding *b : {&teGnHeader.binding, &teDaHeader.binding, &teLcHeader.binding}) {
        EXPECT_TRUE(b->loaded()) << b->fileName().toStdString();
        EXPECT_TRUE(b->missingEntries().isEmpty()) << b->missingEntries().join(", ").toStdString();
    }
    EXPECT_EQ(history(), (QStringList{"teGeneral.so", "teDataAccess.so", "teLocaleEN.so"}));
    EXPECT_TRUE(messages.entries().empty());
    EXPECT_EQ(teLcHeader.GetResStr("User Manager"), "User Manager");
    EXPECT_EQ(teLcHeader.res("Close"), "Close");
}

} // namespace
