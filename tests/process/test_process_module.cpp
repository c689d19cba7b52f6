// vnProcess.so and vnRuntime.so as the shell loads them: the exports, the
// initialisation handshake, the opener's four windows in the shell's MDI
// area, the close notification, and the GUI-thread hand-over that modules
// register when they load.
#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include "bind/vnPsHeader.h"
#include "modal.h"
#include "vn/handover.h"
#include "vn/loader.h"
#include "vn/mdi.h"

namespace {

std::vector<std::pair<QWidget *, int>> g_closed;
void closedNotification(QWidget *w, int action) { g_closed.emplace_back(w, action); }

QStringList titles(QMdiArea *area)
{
    QStringList out;
    for (QMdiSubWindow *s : area->subWindowList(QMdiArea::CreationOrder))
        out << s->widget()->windowTitle();
    return out;
}

TEST(ProcessModule, HandshakeOpenerAndCloseNotification)
{
    ASSERT_TRUE(vnPsHeader.binding.bind());
    ASSERT_NE(vnPsHeader.InitProcessDLL, nullptr);
    // Every entry, the report designer's too.
    EXPECT_TRUE(vnPsHeader.binding.missingEntries().isEmpty()) << vnPsHeader.binding.missingEntries().join(' ').toStdString();

    QMainWindow frame;
    auto *area = new QMdiArea;
    frame.setCentralWidget(area);
    frame.resize(1400, 1000);
    vn::setMdiArea(area);
    frame.show();

    vnPsHeader.ModuleClosedProc = &closedNotification;
    vnPsHeader.InitProcessDLL(qApp, &vnPsHeader.ShowModuleProc, &vnPsHeader.ModuleClosedProc);
    ASSERT_NE(vnPsHeader.ShowModuleProc, nullptr);
    vnPsHeader.ShowModuleProc();
    EXPECT_EQ(titles(area), QStringList({"Control Panel", "Runtime Status", "DUT Information", "Events"}));
    vnPsHeader.ShowModuleProc();
    EXPECT_EQ(area->subWindowList().size(), 4);

    // Quit closes the four windows and tells the shell once.
    QWidget *panel = area->subWindowList(QMdiArea::CreationOrder).first()->widget();
    QAction *quit = panel->findChild<QAction *>(QStringLiteral("actQuit"));
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    EXPECT_TRUE(vntest::waitUntil([&] { return area->subWindowList().isEmpty(); }));
    ASSERT_EQ(g_closed.size(), 1u);
    EXPECT_EQ(g_closed[0].first, panel);

    // The next call opens new windows.
    vnPsHeader.ShowModuleProc();
    EXPECT_EQ(area->subWindowList().size(), 4);
    for (QMdiSubWindow *s : area->subWindowList())
        delete s;
    vn::setMdiArea(nullptr);
}

TEST(RuntimeModule, ExportsItsInitialisation)
{
    vn::entry::InitRuntimeDLL init = nullptr;
    vn::LibraryBinding binding("vnRuntime.so", {{"InitRuntimeDLL", reinterpret_cast<void **>(&init)}});
    ASSERT_TRUE(binding.bind());
    ASSERT_NE(init, nullptr);
    vn::entry::ModuleClosedProc closed = &closedNotification;
    init(qApp, &closed);
    EXPECT_EQ(closed, &closedNotification);
}

TEST(GuiHandOver, WorkFromAThreadRunsOnTheGuiThreadThroughTheLoop)
{
    vn::GuiHandOver handOver(QStringLiteral("test"));
    ASSERT_TRUE(handOver.registered());
    std::atomic<bool> ranOnGui{false}, done{false};
    std::thread worker([&] {
        handOver.run([&] { ranOnGui = QThread::currentThread() == qApp->thread(); });
        done = true;
    });
    EXPECT_TRUE(vntest::waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnGui);

    // On the GUI thread itself the work runs at once.
    bool direct = false;
    handOver.run([&] { direct = true; });
    EXPECT_TRUE(direct);
}

} // namespace
