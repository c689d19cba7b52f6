// event_writer LOCATION USER COUNT
// A second workstation for the concurrency tests of the event log: loads
// teDataAccess and teSecurity through the generic loader, connects to
// LOCATION (password from VANTREL_TEST_FB_PASSWORD, never on the command
// line), records COUNT events with NewEvent and prints how many failed.
// Exit code 0 when every event went in, 1 when any failed, 2 when it could
// not start.
#include "bind/teDaHeader.h"
#include "bind/teScHeader.h"
#include "vn/loader.h"
#include "vn/messages.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: event_writer LOCATION USER COUNT\n");
        return 2;
    }
    bool numeric = false;
    const int count = args[3].toInt(&numeric);
    if (!numeric || count < 0) {
        std::fprintf(stderr, "COUNT must be a whole number\n");
        return 2;
    }
    QTemporaryDir ini;
    qputenv("VANTREL_INI", ini.filePath(QStringLiteral("vantrel.ini")).toLocal8Bit());
    vn::RecordingPresenter presenter;
    vn::setPresenter(&presenter);
    if (!teDaHeader.binding.bind() || !teScHeader.binding.bind() || !teScHeader.NewEvent) {
        std::fprintf(stderr, "teDataAccess.so / teSecurity.so not loadable\n");
        return 2;
    }
    const QString password = qEnvironmentVariable("VANTREL_TEST_FB_PASSWORD");
    int failed = 0;
    if (teDaHeader.ConnectDB(args[1], args[2], password, 0, false) != 0) {
        std::fprintf(stderr, "cannot connect\n");
        failed = -1;
    } else {
        for (int i = 0; i < count; ++i)
            if (!teScHeader.NewEvent(QStringLiteral("writer %1 event %2").arg(app.applicationPid()).arg(i),
                                     QStringLiteral("Test"), 1))
                ++failed;
        teDaHeader.DisconnectDB(0, false);
    }
    for (const QString &m : presenter.texts())
        std::fprintf(stderr, "message: %s\n", qPrintable(m));
    std::printf("failed %d\n", failed);
    std::fflush(stdout);
    // Release the libraries while the application object still exists.
    teScHeader.binding.unbind();
    teDaHeader.binding.unbind();
    return failed == 0 ? 0 : failed < 0 ? 2 : 1;
}
