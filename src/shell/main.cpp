// vantrel: the shell program. Creates the application, binds its libraries,
// runs the start-up sequence and the main window's message loop.
#include "bindings.h"
#include "logo.h"
#include "TMainForm.h"
#include "self_test.h"
#include "startup.h"
#include "vnGeneral.h"

#include "vn/gui.h"
#include "vn/loader.h"
#include "vn/messages.h"
#include "vn/termination.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

void printUsage()
{
    std::fputs("usage: vantrel [--settings FILE] [--self-test]\n"
               "  --settings FILE  use FILE as the settings file (as VANTREL_INI does)\n"
               "  --self-test      load every library, connect with the settings file and\n"
               "                   report, without showing any window\n",
               stdout);
}

// VANTREL_SCREENSHOT=<prefix>: saves the screen as <prefix>-<n>.png once a
// second (for checking the program on a virtual display).
void startScreenshots()
{
    const QString prefix = qEnvironmentVariable("VANTREL_SCREENSHOT");
    if (prefix.isEmpty())
        return;
    auto *timer = new QTimer(qApp);
    static int n = 0;
    QObject::connect(timer, &QTimer::timeout, [prefix] {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(QStringLiteral("%1-%2.png").arg(prefix).arg(++n, 2, 10, QLatin1Char('0')));
    });
    timer->start(1000);
}

} // namespace

int main(int argc, char **argv)
{
    bool selfTest = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--self-test") == 0) {
            selfTest = true;
        } else if (std::strcmp(argv[i], "--settings") == 0) {
            if (i + 1 >= argc) {
                std::fputs("vantrel: --settings needs a file name\n", stderr);
                return 2;
            }
            // Every library reads the same file: the name goes into the
            // environment that the settings file resolution honours.
            qputenv("VANTREL_INI", QFileInfo(QString::fromLocal8Bit(argv[++i])).absoluteFilePath().toLocal8Bit());
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage();
            return 0;
        }
    }
    // The self-test shows no window and needs no display.
    if (selfTest && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Messages of the self-test (missing libraries, connection errors) go to
    // its report. Declared before the application, so the presenter outlives
    // everything that might show a message.
    vn::RecordingPresenter recorder;
    recorder.onMessage = [](const vn::RecordingPresenter::Entry &e) {
        std::fprintf(stderr, "%s: %s\n", e.plain ? "message" : qPrintable(vn::kindName(e.kind)), qPrintable(e.text));
    };
    std::optional<vn::ScopedPresenter> toReport;
    if (selfTest)
        toReport.emplace(&recorder);

    // The application, and the libraries that outlive it.
    vn::shell::ShellApplication shell(argc, argv);
    QApplication &app = shell.app();
    vn::installGuiDefaults();
    QApplication::setApplicationName(vn::shell::kProductName);
    QApplication::setWindowIcon(vn::shell::appIcon());
    shell.bindLibraries();

    if (selfTest) {
        QTextStream out(stdout);
        return vn::shell::runSelfTest(out);
    }

    startScreenshots();
    // SIGINT or SIGTERM (a desktop logout): the program is gone within seconds.
    vn::endWithinSecondsOfSignal();
    int rc = 0;
    {
        vn::shell::Startup startup(QCoreApplication::applicationFilePath());
        const auto outcome = startup.run();
        if (vn::terminationSignal() != 0)
            return vn::exitStatusOfSignal(vn::terminationSignal());
        if (outcome != vn::shell::Startup::Outcome::Ready)
            return outcome == vn::shell::Startup::Outcome::MissingLibrary ? 1 : 0;
        std::unique_ptr<vn::shell::TMainForm> form = startup.takeMainForm();
        QObject::connect(form.get(), &vn::shell::TMainForm::closed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            form->setGeometry(screen->availableGeometry());
        form->showMaximized();
        rc = app.exec();
        if (vn::terminationSignal() != 0)
            rc = vn::exitStatusOfSignal(vn::terminationSignal());
        // Module windows live inside the main window: they go before the
        // libraries that made them are released.
    }
    return rc;
}
