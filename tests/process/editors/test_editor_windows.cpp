// The openers of the tool windows in an MDI area, as the shell shows them:
// a tool closed by its own Close button takes its frame with it, and the
// next opening makes one window again.
#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "config_fixture.h"
#include "editor_windows.h"
#include "modal.h"
#include "vn/mdi.h"

using namespace vn::process;

namespace {

class EditorWindows : public configtest::ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        frame.setCentralWidget(area = new QMdiArea);
        frame.resize(1200, 900);
        vn::setMdiArea(area);
        frame.show();
    }
    void TearDown() override
    {
        for (QMdiSubWindow *s : area->subWindowList())
            delete s;
        vn::setMdiArea(nullptr);
        ConfigTest::TearDown();
    }
    // Windows closed a moment ago are deleted when the event loop comes
    // round; the test has no running loop, so it deletes them itself.
    bool framesBecome(qsizetype n)
    {
        return vntest::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return area->subWindowList().size() == n;
        });
    }
    QMainWindow frame;
    QMdiArea *area = nullptr;
};

TEST_F(EditorWindows, AToolClosedByItsCloseButtonLeavesNoFrameAndOpensOnceAgain)
{
    const struct {
        const char *name;
        QWidget *(*open)();
    } tools[] = {{"Console", &showConsole}, {"Test Setup", &showTestSetup},
                 {"Calibration Configuration", &showCalibrationConfig}};
    for (const auto &t : tools) {
        SCOPED_TRACE(t.name);
        QWidget *w = t.open();
        ASSERT_EQ(area->subWindowList().size(), 1);
        // Closed, and opened again before the closed one is deleted.
        vntest::click(w, QStringLiteral("btnClose"));
        QWidget *again = t.open();
        EXPECT_TRUE(framesBecome(1));
        ASSERT_EQ(area->subWindowList().size(), 1);
        EXPECT_EQ(area->subWindowList().first()->widget(), again);
        EXPECT_TRUE(again->isVisible());
        // Closed for good: no empty frame stays.
        vntest::click(again, QStringLiteral("btnClose"));
        EXPECT_TRUE(framesBecome(0));
        // A minimised tool is raised, not made twice.
        QWidget *third = t.open();
        area->subWindowList().first()->showMinimized();
        EXPECT_EQ(t.open(), third);
        EXPECT_EQ(area->subWindowList().size(), 1);
        delete area->subWindowList().first();
    }
}

} // namespace
