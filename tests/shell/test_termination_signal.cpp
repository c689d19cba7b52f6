// SIGTERM (a desktop logout) while the program waits at its login dialog:
// the dialog closes, start-up ends, and the database connection was not
// shut down under the program by the database client's own handler. A test
// program of its own: the signal, once taken, stays recorded for the process.
#include "service_calls.h"
#include "startup.h"
#include "fbdb.h"
#include "modal.h"
#include "shell_fixture.h"
#include "vnGeneral.h"

#include "bind/teDaHeader.h"
#include "vn/termination.h"

#include <QPointer>
#include <csignal>

using namespace vn::shell;

namespace {
class TerminationSignal : public shelltest::ShellTest {};
} // namespace

TEST_F(TerminationSignal, SigtermAtLoginEndsStartUpWithTheConnectionIntact)
{
    vntest::TempDatabase db(/*demo=*/true);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    shelltest::writeFile(iniPath(), {QStringLiteral("[GENERAL]"), QStringLiteral("DBPATH=") + db.path()});
    bool stillOpen = false;
    vntest::onNextModal([&](QWidget *dlg) {
        std::raise(SIGTERM);
        // The signal reaches the program through its event loop; the dialog
        // must close by itself within a few seconds.
        QPointer<QWidget> open(dlg);
        stillOpen = !vntest::waitUntil([&open] { return !open || !open->isVisible(); }, 15000);
    });
    Startup st(dir() + QStringLiteral("/vantrel"));
    EXPECT_EQ(st.run(), Startup::Outcome::LoginCancelled);
    EXPECT_FALSE(stillOpen) << "the login dialog stayed open after SIGTERM";
    EXPECT_EQ(vn::terminationSignal(), SIGTERM);
    ASSERT_TRUE(svc::isConnected(globals().connectionHandle));
    EXPECT_GT(teDaHeader.QueryIfRecordExists(globals().connectionHandle,
                                             QStringLiteral("SELECT ID FROM USERS"), false),
              0);
}
