// model_writer LOCATION USER CATEGORY_ID WRITER COUNT
// A workstation adding equipment models with photos, for the concurrency
// test: binds the service libraries through the generic loader, connects to
// LOCATION (password from VANTREL_TEST_FB_PASSWORD), then adds COUNT models
// "W<WRITER>-<i>" to the category, each with its own photo of
// (16 + i) x (16 + WRITER) pixels. Prints the messages it was shown and
// "failed N". Exit code 0 when every model went in cleanly, 1 when any
// failed, 2 when it could not start.
#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "bind/teScHeader.h"
#include "logic/catalogue.h"
#include "vn/loader.h"
#include "vn/messages.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: model_writer LOCATION USER CATEGORY_ID WRITER COUNT\n");
        return 2;
    }
    const qint64 category = args[3].toLongLong();
    const int writer = args[4].toInt();
    const int count = args[5].toInt();
    QTemporaryDir ini;
    qputenv("VANTREL_INI", ini.filePath(QStringLiteral("vantrel.ini")).toLocal8Bit());
    vn::RecordingPresenter presenter;
    vn::setPresenter(&presenter);
    if (!teDaHeader.binding.bind() || !teScHeader.binding.bind() || !teGnHeader.binding.bind()) {
        std::fprintf(stderr, "service libraries not loadable\n");
        return 2;
    }
    int failed = -1;
    if (teDaHeader.ConnectDB(args[1], args[2], qEnvironmentVariable("VANTREL_TEST_FB_PASSWORD"), 0, false) == 0) {
        failed = 0;
        for (int i = 0; i < count; ++i) {
            QImage image(16 + i, 16 + writer, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((writer * 97 + i * 7) % 360, 200, 200));
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG");
            if (!eq::addModel(category, {QStringLiteral("W%1-%2").arg(writer).arg(i), QString(), jpeg}))
                ++failed;
        }
        teDaHeader.DisconnectDB(0, false);
    }
    for (const auto &m : presenter.entries()) {
        std::printf("message: %s\n", qPrintable(m.text));
        if (m.kind != vn::mkInformation && failed >= 0)
            ++failed;
    }
    std::printf("failed %d\n", failed);
    std::fflush(stdout);
    teGnHeader.binding.unbind();
    teScHeader.binding.unbind();
    teDaHeader.binding.unbind();
    return failed == 0 ? 0 : failed < 0 ? 2 : 1;
}
