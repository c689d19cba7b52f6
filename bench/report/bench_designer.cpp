// Designer canvas benchmark on the built-in certificate (about 200 bands and
// 700 objects): opening it in the document, painting the whole canvas, and
// one arrow-key move of an object with its repaint, against the floor: the
// same text objects drawn straight onto an image of the same size with
// QPainter::drawText. Prints figures; fails nothing; not run by ctest.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "certificate.h"
#include "design_canvas.h"
#include "template_document.h"

using namespace vn::report;
using namespace vn::report::design;

namespace {

double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        t.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ReportTemplate builtin;   // makes the engine's resources available
    QString error;
    if (!loadBuiltinCertificate(builtin, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QFile f(builtinCertificatePath());
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the built-in certificate is not in the resources\n");
        return 1;
    }
    const QByteArray xml = f.readAll();

    TemplateDocument doc;
    const double openMs = medianMs(5, [&] {
        if (!doc.openData(xml, QStringLiteral("certificate.vrt"), &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
    });
    int objects = 0, bands = 0;
    std::function<void(const Band &)> count = [&](const Band &b) {
        ++bands;
        objects += int(b.objects.size());
        for (const auto &c : b.bands)
            count(*c);
    };
    for (const auto &b : doc.report().bands)
        count(*b);

    DesignCanvas canvas(&doc);
    canvas.setZoom(1.0);
    canvas.resize(canvas.sizeHint());
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    const double paintMs = medianMs(5, [&] { canvas.render(&image); });

    // The floor: every text object's text drawn at its place, nothing else.
    const double px = canvas.pxPerMm();
    const double floorMs = medianMs(5, [&] {
        image.fill(Qt::white);
        QPainter p(&image);
        double y = 0;
        for (const BandPath &path : canvas.bandsInOrder()) {
            const Band *b = doc.band(path);
            for (const ReportObject &o : b->objects)
                if (o.kind == ObjectKind::Text) {
                    QFont font(o.font);
                    font.setPointSizeF(o.size * px / (96.0 / 72.0));
                    p.setFont(font);
                    p.drawText(QRectF(o.x * px, y + o.y * px, o.width * px, o.height * px), Qt::TextWordWrap, o.text);
                }
            y += b->height * px + 18;
        }
    });

    // One arrow-key move of a selected object and the repaint it causes.
    const BandPath first = canvas.bandsInOrder().front();
    canvas.selectObjects({{first, 0}});
    const double moveMs = medianMs(21, [&] {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &right);
        canvas.render(&image);
    });

    std::printf("certificate: %d bands, %d objects, canvas %dx%d px at 100%%\n", bands, objects, canvas.width(),
                canvas.height());
    std::printf("open in the document:        %8.1f ms\n", openMs);
    std::printf("paint the whole canvas:      %8.1f ms\n", paintMs);
    std::printf("floor (texts drawn alone):   %8.1f ms\n", floorMs);
    std::printf("canvas paint / floor:        %8.2f\n", paintMs / floorMs);
    std::printf("arrow-key move + full paint: %8.1f ms (median of 21)\n", moveMs);
    return 0;
}
