// The module initialisation handshake, with stand-in initialisation entries
// in the window modules' slots: order, GUI thread, the arguments passed, the
// close notification stored before the call, and the opener the module
// leaves behind.
#include "modal.h"
#include "Container.h"
#include "TMainForm.h"
#include "shell_fixture.h"
#include "vnGeneral.h"

#include "bind/vnPsHeader.h"

#include <QApplication>
#include <QThread>
#include <array>

using namespace vn::shell;

namespace {

struct Call {
    QString module;
    bool onGuiThread = false;
    QApplication *app = nullptr;
    vn::entry::ShowModuleProc *opener = nullptr;
    vn::entry::ModuleClosedProc *closed = nullptr;
    vn::entry::ModuleClosedProc closedAtCall = nullptr;
};
std::vector<Call> g_calls;
int g_opened = 0;
void opener() { ++g_opened; }

// The signature passes no module name, so the template argument supplies it: each instantiation is
// a separate function that records its own name.
template <const char *Name>
void standInInit(QApplication *app, vn::entry::ShowModuleProc *open, vn::entry::ModuleClosedProc *closed)
{
    // *closed is copied during the call. Read later through the pointer, it would only show what
    // the slot holds in the end, not that it was filled beforehand.
    g_calls.push_back({QString::fromLatin1(Name), QThread::currentThread() == qApp->thread(), app, open, closed,
                       *closed});
    *open = &opener;
}
// Named arrays, because a string literal cannot be a template argument.
constexpr char kCustomer[] = "customer";
constexpr char kEquipment[] = "equipment";
constexpr char kProcess[] = "process";

class ModuleInitTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // TearDown restores by index: 0 is customer, 1 equipment, 2 process.
        saved = {vnCmHeader.InitCustomerDLL, vnEqHeader.InitEquipmentDLL, vnPsHeader.InitProcessDLL};
        vnCmHeader.InitCustomerDLL = &standInInit<kCustomer>;
        vnEqHeader.InitEquipmentDLL = &standInInit<kEquipment>;
        vnPsHeader.InitProcessDLL = &standInInit<kProcess>;
        g_calls.clear();
        g_opened = 0;
    }
    void TearDown() override
    {
        vnCmHeader.InitCustomerDLL = saved[0];
        vnEqHeader.InitEquipmentDLL = saved[1];
        vnPsHeader.InitProcessDLL = saved[2];
        for (auto *h : {&vnCmHeader.ShowModuleProc, &vnEqHeader.ShowModuleProc, &vnPsHeader.ShowModuleProc})
            *h = nullptr;
        ShellTest::TearDown();
    }
    std::array<vn::entry::InitModuleDLL, 3> saved{};
};

TEST_F(ModuleInitTest, ModulesAreInitialisedInOrderOnTheGuiThreadWithTheirSlots)
{
    TdtmContainer container;
    // Only the process module gets a notification of its own here, so the checks below find this
    // one in its slot and the no-op in the customer's.
    container.setProcessClosedProc(&TMainForm::processModuleClosed);
    QStringList steps;
    QObject::connect(&container, &TdtmContainer::stepDone, [&](int n, const QString &event) {
        steps << QStringLiteral("%1:%2").arg(n).arg(event);
    });
    container.runModuleInitialisation();

    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].module, QStringLiteral("customer"));
    EXPECT_EQ(g_calls[1].module, QStringLiteral("equipment"));
    EXPECT_EQ(g_calls[2].module, QStringLiteral("process"));
    for (const Call &c : g_calls) {
        EXPECT_TRUE(c.onGuiThread) << c.module.toStdString();
        EXPECT_EQ(c.app, qApp);
        EXPECT_NE(c.closedAtCall, nullptr) << "close notification stored before the call";
    }
    EXPECT_EQ(g_calls[0].opener, &vnCmHeader.ShowModuleProc);
    EXPECT_EQ(g_calls[0].closed, &vnCmHeader.ModuleClosedProc);
    EXPECT_EQ(g_calls[1].opener, &vnEqHeader.ShowModuleProc);
    EXPECT_EQ(g_calls[2].opener, &vnPsHeader.ShowModuleProc);
    EXPECT_EQ(g_calls[2].closedAtCall, &TMainForm::processModuleClosed);
    EXPECT_EQ(g_calls[0].closedAtCall, &TdtmContainer::moduleClosedNoOp);
    // Five steps are reported and the counter stops at 6, the value the next test starts from to
    // show that nothing more is run.
    EXPECT_EQ(steps.size(), 5);
    EXPECT_EQ(globals().initStep, 6);

    // The openers the modules left are what the toolbar commands call.
    TMainForm form;
    vntest::child<QAction>(&form, QStringLiteral("actEquipment"))->trigger();
    vntest::child<QAction>(&form, QStringLiteral("actCustomer"))->trigger();
    EXPECT_EQ(g_opened, 2);
}

TEST_F(ModuleInitTest, CounterPastTheStepsEndsTheThreadWithoutCalls)
{
    globals().initStep = 6;
    TdtmContainer container;
    container.runModuleInitialisation();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(globals().initStep, 6);
}

} // namespace
