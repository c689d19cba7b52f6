// The screen and the PDF draw the same page (the preview path rasterised by
// Qt against the PDF path rasterised by pdftoppm); the Report action of the
// control panel with its preview window; the template in use after Setup.
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "page_view.h"
#include "preview_window.h"
#include "render.h"
#include "report/show_report.h"
#include "report_env.h"
#include "vn/messages.h"

using namespace vn::report;
using vn::process::ReportContext;

namespace {

// Takes one demo calibration from its three ids to laid-out pages, a PDF file and a preview
// window, and judges the outcome by pictures, page text and recorded messages. demoContext
// supplies the ids; blocks shrinks a picture to coarse grey averages, and compare turns two such
// pictures into a Difference that is held against fixed limits. The window tests put a recording
// presenter in place before they ask for the report, so that warnings can be read back. The
// template test works on a report object of its own and looks in the event log for the failed
// load.
ReportContext demoContext()
{
    // The other two ids are looked up from this one, so the three always belong to the same
    // CALIBRATION_HISTORY row.
    const int h = reporttest::demoHistoryId();
    return {h, reporttest::scalar(QStringLiteral("SELECT EQUIPMENT_UNIT_ID FROM CALIBRATION_HISTORY WHERE ID = %1").arg(h)).toInt(),
            reporttest::scalar(QStringLiteral("SELECT CALIBRATION_ID FROM CALIBRATION_HISTORY WHERE ID = %1").arg(h)).toInt()};
}

// The two figures catch different faults: a slight shift over the whole page raises the mean,
// while one missing text or line hardly moves the mean but shows up in the share of far blocks.
struct Difference {
    double mean = 0;        // mean absolute grey difference, 0..255
    double farShare = 0;    // share of blocks differing by more than 64
};

// Grey values averaged over blocks of `block` x `block` pixels (1 mm at
// 100 dpi for 4): anti-aliasing of glyph edges differs between rasterisers,
// where a text, line or picture is does not.
QImage blocks(const QImage &img, int block)
{
    // One byte per pixel after this, which is what lets the loops below index a scan line by pixel
    // column.
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    // Whole blocks only: a width of 850 pixels gives 212 blocks of 4, and the last 2 columns are
    // left out.
    QImage out(g.width() / block, g.height() / block, QImage::Format_Grayscale8);
    for (int by = 0; by < out.height(); ++by)
        for (int bx = 0; bx < out.width(); ++bx) {
            int sum = 0;
            for (int y = 0; y < block; ++y) {
                const uchar *line = g.constScanLine(by * block + y);
                for (int x = 0; x < block; ++x)
                    sum += line[bx * block + x];
            }
            out.scanLine(by)[bx] = uchar(sum / (block * block));
        }
    return out;
}

Difference compare(const QImage &a, const QImage &b)
{
    const QImage ga = blocks(a, 4);
    const QImage gb = blocks(b, 4);
    // The two pictures may differ by a pixel in size, so only the area they share is compared.
    const int w = std::min(ga.width(), gb.width()), h = std::min(ga.height(), gb.height());
    double sum = 0;
    qint64 far = 0;
    for (int y = 0; y < h; ++y) {
        const uchar *la = ga.constScanLine(y), *lb = gb.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const int d = std::abs(int(la[x]) - int(lb[x]));
            sum += d;
            // Adds 1 when the test is true. Grey 200 against 130 differs by 70 and counts as far;
            // a difference of exactly 64 does not.
            far += d > 64;
        }
    }
    // The product is taken in double. Both pictures need at least one whole block, as 0 / 0 would
    // give NaN, which fails the limits in the test.
    return {sum / (double(w) * h), double(far) / (double(w) * h)};
}

TEST(PreviewAndPdf, SamePageFromThePreviewPathAndThePdfPath)
{
    PreparedReport r;
    QString error;
    ASSERT_TRUE(vn::process::calibrationReport().prepare(demoContext(), QStringLiteral("'demo'"), r, &error)) << error.toStdString();
    // Stops the test here if the count is off, because the pages are indexed directly further
    // down.
    ASSERT_EQ(r.pages.size(), 7);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("c.pdf"));
    ASSERT_TRUE(writePdf(r, pdf, &error)) << error.toStdString();
    const int dpi = 100;
    // Filled in loop order, so rasters[0] is page 1 and rasters[1] is page 4.
    QList<QImage> rasters;
    for (int page : {1, 4}) {   // the table of contents page and the page with the chart
        // The same number for -f and -l picks a single page, and -singlefile keeps pdftoppm from
        // adding a page number, so the picture is exactly p1.png or p4.png.
        const reporttest::Run p = reporttest::runProgram(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
             QString::number(page), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("p%1").arg(page))});
        ASSERT_EQ(p.exitCode, 0) << p.err.toStdString();
        const QImage fromPdf(dir.filePath(QStringLiteral("p%1.png").arg(page)));
        // QImage reports an unreadable file only by being null, so it is checked before the sizes
        // are compared.
        ASSERT_FALSE(fromPdf.isNull());
        // pdftoppm counts pages from 1 and the list from 0. The scale is in pixels per millimetre:
        // 100 / 25.4 is about 3.94.
        const QImage preview = renderPageImage(r.pages[page - 1], dpi / 25.4);
        EXPECT_LE(std::abs(preview.width() - fromPdf.width()), 1);
        EXPECT_LE(std::abs(preview.height() - fromPdf.height()), 1);
        const Difference d = compare(preview, fromPdf);
        std::printf("page %d: mean difference %.3f, far blocks %.4f%%\n", page, d.mean, d.farShare * 100);
        EXPECT_LT(d.mean, 4.0) << "page " << page;
        EXPECT_LT(d.farShare, 0.003) << "page " << page;
        // Repeats the limits of the two expectations above; change them together, or a failing
        // page leaves no pictures behind.
        if (d.mean >= 4.0 || d.farShare >= 0.003) {
            // Keep both pictures for a look.
            dir.setAutoRemove(false);
            preview.save(dir.filePath(QStringLiteral("preview%1.png").arg(page)));
            std::printf("pictures kept in %s\n", qPrintable(dir.path()));
        }
        rasters << fromPdf;
    }
    // The measure tells pages apart: page 1 of the preview against page 4 of the PDF.
    const Difference other = compare(renderPageImage(r.pages[0], dpi / 25.4), rasters[1]);
    std::printf("page 1 against page 4: mean difference %.3f, far blocks %.4f%%\n", other.mean, other.farShare * 100);
    // The lower bounds lie well above the limits for equal pages (0.02 against 0.003, 8.0 against
    // 4.0), so a measure that calls everything similar fails here.
    EXPECT_GT(other.farShare, 0.02);
    EXPECT_GT(other.mean, 8.0);
}

TEST(ReportAction, WithoutALoadedCalibrationOnlyWarns)
{
    vn::RecordingPresenter presenter;
    // Declared after the presenter it points to, so it is destroyed first and never outlives it.
    vn::ScopedPresenter scoped(&presenter);
    vn::process::showCalibrationReport(ReportContext{-1, -1, -1});
    ASSERT_EQ(presenter.entries().size(), 1u);
    EXPECT_EQ(presenter.entries()[0].text, QStringLiteral("Please load an equipment in Setup first!"));
    EXPECT_EQ(presenter.entries()[0].kind, vn::mkWarning);
    EXPECT_EQ(vn::process::calibrationReportPreview(), nullptr);
}

TEST(ReportAction, ShowsTheCertificateInThePreview)
{
    vn::RecordingPresenter presenter;
    vn::ScopedPresenter scoped(&presenter);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("vantrel.ini"));
    {
        // The inner block closes the file, so its content is on disk before the report reads the
        // settings.
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[GENERAL]\nSERVERNAME=labserver\nDBPATH=/srv/vantrel.fdb\n");
    }
    vn::process::showCalibrationReport(demoContext(), nullptr, ini);
    EXPECT_TRUE(presenter.entries().empty()) << presenter.texts().join('|').toStdString();
    PreviewWindow *w = vn::process::calibrationReportPreview();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->report().pages.size(), 7);
    // The server name and the database path from the two ini keys appear on the first page joined
    // by a colon.
    EXPECT_TRUE(w->report().pageText(0).contains(QStringLiteral("'labserver:/srv/vantrel.fdb'")));
    EXPECT_DOUBLE_EQ(w->zoom(), 1.0);

    // Navigation, find and zoom.
    EXPECT_EQ(w->findNext(QStringLiteral("3.3.4 Non-Interrupting")), 4);
    EXPECT_EQ(w->currentPage(), 4);
    EXPECT_EQ(w->findNext(QStringLiteral("no such text anywhere")), -1);
    w->setZoomMode(QStringLiteral("200%"));
    EXPECT_DOUBLE_EQ(w->zoom(), 2.0);
    w->setZoomMode(QStringLiteral("Fit page"));
    // The fitted zoom depends on the size of the window, so only an upper bound is checked, and
    // the height of the view is compared below.
    EXPECT_LT(w->zoom(), 2.0);
    // Found by object name; renaming the widget in the window makes this null.
    const QWidget *view = w->findChild<QWidget *>(QStringLiteral("pageView"));
    ASSERT_NE(view, nullptr);
    EXPECT_LE(view->height(), w->findChild<QWidget *>(QStringLiteral("scrPages"))->height());

    // Save and open a prepared report, export a PDF.
    QString error;
    const QString saved = dir.filePath(QStringLiteral("cert.vrp"));
    ASSERT_TRUE(w->saveReport(saved, &error)) << error.toStdString();
    // A copy, because openReport replaces the report in the window and a reference would compare
    // the new one with itself.
    const PreparedReport before = w->report();
    ASSERT_TRUE(w->openReport(saved, &error)) << error.toStdString();
    ASSERT_EQ(w->report().pages.size(), before.pages.size());
    for (int i = 0; i < before.pages.size(); ++i)
        EXPECT_EQ(w->report().pageText(i), before.pageText(i));
    ASSERT_TRUE(w->exportPdf(dir.filePath(QStringLiteral("cert.pdf")), &error)) << error.toStdString();
    const QString info = reporttest::runProgram(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("cert.pdf"))}).out;
    // The spaces belong to the column layout of pdfinfo, so the text must match them exactly.
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           7"))) << info.toStdString();

    // A damaged prepared report is refused and the shown one stays.
    QFile bad(dir.filePath(QStringLiteral("bad.vrp")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The content is just the path of the good file as text, which is no prepared report.
    bad.write(saved.toUtf8());
    bad.close();
    EXPECT_FALSE(w->openReport(bad.fileName(), &error));
    EXPECT_EQ(w->report().pages.size(), 7);
    w->close();
}

TEST(ReportAction, SetupKeepsThePreviousTemplateWhenTheFileIsMissingOrBroken)
{
    QTemporaryDir dir;
    vn::process::CalibrationReport report;
    // An empty source goes with the template a new object starts with; the failed load of a
    // missing file must leave it empty.
    EXPECT_EQ(report.currentSource(), QString());
    EXPECT_EQ(report.current().name, QStringLiteral("Calibration Certificate"));
    EXPECT_FALSE(report.loadTemplateFile(dir.filePath(QStringLiteral("gone.vrt"))));
    EXPECT_EQ(report.currentSource(), QString());

    const QString good = dir.filePath(QStringLiteral("good.vrt"));
    const QString broken = dir.filePath(QStringLiteral("broken.vrt"));
    // The wrong band stands on the third line of the broken text, which is the line number
    // expected in the message below.
    for (const auto &[path, xml] : {std::pair{good, QByteArray("<report name=\"Short form\"><bands/></report>")},
                                    std::pair{broken, QByteArray("<report>\n<bands>\n<wrongBand/>\n</bands></report>")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    EXPECT_TRUE(report.loadTemplateFile(good));
    EXPECT_EQ(report.current().name, QStringLiteral("Short form"));
    QString error;
    EXPECT_FALSE(report.loadTemplateFile(broken, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("broken.vrt:3:"))) << error.toStdString();
    EXPECT_EQ(report.current().name, QStringLiteral("Short form"));
    EXPECT_EQ(report.currentSource(), good);
    // The broken file is named in the event log.
    EXPECT_EQ(reporttest::scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTLOG WHERE EVENT_TYPE = 3 AND EVENT LIKE %1")
                                     .arg(QStringLiteral("'Report template ''%1''%'").arg(broken))),
              QStringLiteral("1"));
}

} // namespace
