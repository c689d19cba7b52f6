// The report designer window on the real widgets (offscreen) over the demo
// database: a template built the way a user builds it, saved and used by the
// control panel's report; the built-in certificate round trip; refused files;
// the preview; the unsaved-changes question; the band menu.
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <csignal>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QAction>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QTest>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "canvas_view.h"
#include "data_tree.h"
#include "dataaccess_source.h"
#include "designer_types.h"
#include "designer_window.h"
#include "property_editor.h"
#include "report/report_logic.h"
#include "report_env.h"
#include "vn/chooser.h"
#include "vn/messages.h"
#include "vn/termination.h"

using namespace vn::report;
using namespace vn::report::design;

namespace {

// The designer as ShowReportEditor opens it: the program's connection, and
// the control panel's variables for a history.
struct Designer {
    DataAccessSource data;
    std::unique_ptr<DesignerWindow> window;
    Designer()
    {
        reporttest::database();
        DesignerConnection c;
        c.data = &data;
        c.variables = [](const HistoryChoice &h) {
            return vn::process::reportVariables({h.historyId, h.unitId, h.calibrationId},
                                                QStringLiteral("'demo.fdb'"));
        };
        window = std::make_unique<DesignerWindow>(std::move(c));
        window->show();
    }
    DesignCanvas *canvas() const { return window->canvasView()->canvas(); }
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Writes `xml` to file `name` in `dir` and opens it as the user's Open does.
bool openText(Designer &d, const QTemporaryDir &dir, const char *name, const QByteArray &xml, QString *error)
{
    const QString path = dir.filePath(QLatin1String(name));
    if (!writeAll(path, xml)) {
        *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return d.window->openFile(path, error);
}

QString certificatePath()
{
    return qEnvironmentVariable("VANTREL_SOURCE_DIR") + QStringLiteral("/src/report/templates/certificate.vrt");
}

int countBands(const std::vector<std::unique_ptr<Band>> &bands)
{
    int n = 0;
    for (const auto &b : bands)
        n += 1 + countBands(b->bands);
    return n;
}

// The model index of a data tree entry by its path of shown texts.
QModelIndex treeIndex(QAbstractItemModel *m, const QStringList &path)
{
    QModelIndex parent;
    for (const QString &text : path) {
        QModelIndex found;
        for (int r = 0; r < m->rowCount(parent) && !found.isValid(); ++r) {
            const QModelIndex i = m->index(r, 0, parent);
            if (i.data().toString() == text)
                found = i;
        }
        if (!found.isValid())
            return {};
        parent = found;
    }
    return parent;
}

// Drags a data tree entry onto a canvas point: the tree's own drag data,
// delivered as the drag enter, move and drop a mouse would cause.
bool dragFromTree(DataTree *tree, const QStringList &path, DesignCanvas *canvas, const QPointF &pos)
{
    const QModelIndex index = treeIndex(tree->model(), path);
    if (!index.isValid())
        return false;
    std::unique_ptr<QMimeData> mime(tree->model()->mimeData({index}));
    if (!mime || !mime->hasFormat(QLatin1String(kFieldMimeType)))
        return false;
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &enter);
    QDragMoveEvent move(pos.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    QDropEvent drop(pos, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &drop);
    return drop.isAccepted();
}

} // namespace

TEST(DesignerWindow, NewReportIsAnEmptyA4PageWithTheProgramVariables)
{
    Designer d;
    const ReportTemplate &t = d.window->document()->report();
    EXPECT_EQ(t.page.paper, QStringLiteral("A4"));
    EXPECT_FALSE(t.page.landscape);
    EXPECT_EQ(t.page.pageSize(), QSizeF(210, 297));
    EXPECT_EQ(QList<double>({t.page.left, t.page.top, t.page.right, t.page.bottom}), QList<double>({10, 10, 10, 10}));
    EXPECT_TRUE(t.bands.empty());
    QStringList vars;
    for (const Variable &v : t.variables)
        vars << v.name;
    EXPECT_EQ(vars, programVariableNames());
    EXPECT_FALSE(d.window->document()->isModified());
    EXPECT_TRUE(d.window->windowTitle().contains(QStringLiteral("New report")));
}

// What a lab engineer does: a page header, a master data band over the
// results of a history, a field dragged onto it, saved, chosen as a
// procedure's report file; the control panel's report then prints it.
TEST(DesignerWindow, TemplateBuiltInTheDesignerIsUsedByTheReportAction)
{
    vn::RecordingPresenter presenter;
    vn::ScopedPresenter scoped(&presenter);
    Designer d;
    TemplateDocument *doc = d.window->document();
    QString error;

    ASSERT_TRUE(d.window->addBand(BandKind::PageHeader));
    ASSERT_TRUE(doc->addObject({0}, ObjectKind::Text, QRectF(0, 2, 120, 8), &error)) << error.toStdString();
    ASSERT_TRUE(doc->setObjectValue({{0}, 0}, QStringLiteral("text"), QStringLiteral("Results of history [<CalHistoryID>]"), &error));

    DataSetDef results;
    results.name = QStringLiteral("Results");
    results.sql = QStringLiteral("SELECT FIELD1, FIELD2 FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = :CalHistoryID ORDER BY ID");
    ASSERT_TRUE(doc->setDatasets({results}, &error)) << error.toStdString();
    d.window->dataTree()->refresh();

    ASSERT_TRUE(d.window->addBand(BandKind::MasterData));
    ASSERT_EQ(doc->report().bands.size(), 2u);
    ASSERT_EQ(doc->report().bands[1]->kind, BandKind::MasterData);
    ASSERT_TRUE(doc->setBandValue({1}, QStringLiteral("dataset"), QStringLiteral("Results"), &error)) << error.toStdString();

    const QRectF band = d.canvas()->bandRect({1});
    ASSERT_FALSE(band.isEmpty());
    ASSERT_TRUE(dragFromTree(d.window->dataTree(), {QStringLiteral("Data Sets"), QStringLiteral("Results"), QStringLiteral("FIELD1")},
                             d.canvas(), band.topLeft() + QPointF(20, 3)));
    ASSERT_EQ(doc->report().bands[1]->objects.size(), 1u);
    EXPECT_EQ(doc->report().bands[1]->objects[0].text, fieldText(QStringLiteral("Results"), QStringLiteral("FIELD1")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.vrt"));
    ASSERT_TRUE(d.window->saveFile(path, &error)) << error.toStdString();
    EXPECT_FALSE(doc->isModified());

    // The procedure's report file, loaded as a Setup loads it.
    const int history = reporttest::demoHistoryId();
    const int procedure = reporttest::scalar(QStringLiteral("SELECT CALIBRATION_ID FROM CALIBRATION_HISTORY WHERE ID = %1").arg(history)).toInt();
    ASSERT_TRUE(reporttest::exec(QStringLiteral("UPDATE CALIBRATION SET REPORT_FILE = '%1' WHERE ID = %2").arg(path).arg(procedure)));
    vn::process::CalibrationReport report;
    ASSERT_TRUE(report.loadForCalibration(procedure, &error)) << error.toStdString();
    EXPECT_EQ(report.currentSource(), path);
    PreparedReport out;
    const int unit = reporttest::scalar(QStringLiteral("SELECT EQUIPMENT_UNIT_ID FROM CALIBRATION_HISTORY WHERE ID = %1").arg(history)).toInt();
    ASSERT_TRUE(report.prepare({history, unit, procedure}, QStringLiteral("'demo.fdb'"), out, &error)) << error.toStdString();
    ASSERT_FALSE(out.pages.isEmpty());
    EXPECT_TRUE(out.pageText(0).contains(QStringLiteral("Results of history %1").arg(history))) << out.pageText(0).left(300).toStdString();
    const QString firstField = reporttest::scalar(
        QStringLiteral("SELECT FIRST 1 FIELD1 FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1 AND FIELD1 <> '' ORDER BY ID").arg(history));
    ASSERT_FALSE(firstField.isEmpty());
    // A long value wraps in its 40 mm box: compare without the line breaks.
    EXPECT_TRUE(out.pageText(0).simplified().contains(firstField.simplified())) << out.pageText(0).left(400).toStdString();
    ASSERT_TRUE(reporttest::exec(QStringLiteral("UPDATE CALIBRATION SET REPORT_FILE = '' WHERE ID = %1").arg(procedure)));
    EXPECT_TRUE(presenter.entries().empty()) << presenter.texts().join('|').toStdString();
}

TEST(DesignerWindow, BuiltInCertificateOpensShowsItsBandsAndSavesByteForByte)
{
    vn::RecordingPresenter presenter;
    vn::ScopedPresenter scoped(&presenter);
    Designer d;
    QTemporaryDir dir;
    const QByteArray original = readAll(certificatePath());
    ASSERT_FALSE(original.isEmpty());
    const QString in = dir.filePath(QStringLiteral("certificate.vrt")), out = dir.filePath(QStringLiteral("copy.vrt"));
    ASSERT_TRUE(writeAll(in, original));
    QString error;
    ASSERT_TRUE(d.window->openFile(in, &error)) << error.toStdString();
    const ReportTemplate &t = d.window->document()->report();
    EXPECT_EQ(t.page.paper, QStringLiteral("Letter"));
    EXPECT_EQ(int(d.canvas()->bandsInOrder().size()), countBands(t.bands));
    EXPECT_GT(d.canvas()->pageRect().height(), 0);
    ASSERT_TRUE(d.window->saveFile(out, &error)) << error.toStdString();
    EXPECT_EQ(readAll(out), original);

    // The saved copy renders the same certificate as the original.
    ASSERT_TRUE(d.window->openFile(out, &error)) << error.toStdString();
    ASSERT_TRUE(d.window->preview(reporttest::demoHistoryId()));
    ASSERT_NE(d.window->previewWindow(), nullptr);
    const PreparedReport fromCopy = d.window->previewWindow()->report();
    PreparedReport fromOriginal;
    ASSERT_TRUE(reporttest::prepareXml(original, fromOriginal, &error, d.window->currentVariables())) << error.toStdString();
    ASSERT_EQ(fromCopy.pages.size(), 7);
    ASSERT_EQ(fromOriginal.pages.size(), fromCopy.pages.size());
    for (int i = 0; i < fromCopy.pages.size(); ++i)
        EXPECT_EQ(fromCopy.pageText(i), fromOriginal.pageText(i)) << "page " << i + 1;
    EXPECT_TRUE(presenter.entries().empty()) << presenter.texts().join('|').toStdString();
}

TEST(DesignerWindow, PreviewRendersWithTheChosenHistoryFromTheDatabase)
{
    vn::RecordingPresenter presenter;
    vn::ScopedPresenter scoped(&presenter);
    Designer d;
    QString error;
    ASSERT_TRUE(d.window->openFile(certificatePath(), &error)) << error.toStdString();
    const int history = reporttest::demoHistoryId();
    ASSERT_TRUE(d.window->preview(history)) << presenter.texts().join('|').toStdString();
    PreviewWindow *p = d.window->previewWindow();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isVisible());
    const QString serial = reporttest::scalar(QStringLiteral(
        "SELECT u.SERIAL_NO FROM EQUIPMENT_UNIT u JOIN CALIBRATION_HISTORY h ON h.EQUIPMENT_UNIT_ID = u.ID WHERE h.ID = %1").arg(history));
    ASSERT_FALSE(serial.isEmpty());
    EXPECT_TRUE(p->report().pageText(0).contains(serial));
    EXPECT_TRUE(p->report().pageText(0).contains(QStringLiteral("'demo.fdb'")));

    // A history that does not exist: said so, no preview of stale data.
    presenter.clear();
    EXPECT_FALSE(d.window->preview(987654));
    ASSERT_EQ(presenter.entries().size(), 1u);
    EXPECT_TRUE(presenter.entries()[0].text.contains(QStringLiteral("987654")));

    // A template that cannot be prepared: the reason, with its place.
    presenter.clear();
    DataSetDef broken;
    broken.name = QStringLiteral("Broken");
    broken.sql = QStringLiteral("SELECT NO_SUCH_COLUMN FROM CALIBRATION_DATA");
    auto sets = d.window->document()->report().datasets;
    sets.push_back(broken);
    ASSERT_TRUE(d.window->document()->setDatasets(sets, &error)) << error.toStdString();
    ASSERT_TRUE(d.window->addBand(BandKind::Summary));
    const BandPath summary{int(d.window->document()->report().bands.size()) - 1};
    ASSERT_TRUE(d.window->document()->setBandValue({summary}, QStringLiteral("dataset"), QStringLiteral("Broken"), &error))
        << error.toStdString();
    EXPECT_FALSE(d.window->preview(history));
    ASSERT_EQ(presenter.entries().size(), 1u);
    EXPECT_TRUE(presenter.entries()[0].text.contains(QStringLiteral("NO_SUCH_COLUMN"))) << presenter.texts().join('|').toStdString();
}

// Preview of a template whose preparation does not end: it runs off the
// GUI thread, the progress dialog shows while the window's event loop turns,
// Cancel ends it without a message, and the unsaved document is kept.
TEST(DesignerWindow, PreviewOfAnEndlessTemplateCanBeCancelled)
{
    vn::RecordingPresenter presenter;
    vn::ScopedPresenter scoped(&presenter);
    Designer d;
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(openText(d, dir, "endless.vrt",
                         "<report version=\"1\" onStart=\"Forever\">\n"
                         "<script><![CDATA[procedure Forever;\nbegin\n  while True do\n  begin\n  end;\nend;\n]]></script>\n"
                         "<bands><masterData height=\"5\"/></bands>\n</report>\n", &error)) << error.toStdString();
    ASSERT_TRUE(d.window->addBand(BandKind::ReportTitle));   // unsaved work
    const QByteArray before = saveTemplate(d.window->document()->report());

    // While Preview waits: the dialog over the designer, then its Cancel.
    QProgressDialog *seen = nullptr;
    int ticks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++ticks;   // the event loop turns while the report is prepared
        for (QProgressDialog *p : d.window->findChildren<QProgressDialog *>())
            if (p->isVisible() && !seen) {
                seen = p;
                QPushButton *cancel = p->findChild<QPushButton *>();
                ASSERT_NE(cancel, nullptr);
                EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
    });
    poll.start(50);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(d.window->preview(reporttest::demoHistoryId()));
    poll.stop();
    ASSERT_NE(seen, nullptr) << "no progress dialog was shown";
    EXPECT_GT(ticks, 3);
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_TRUE(presenter.entries().empty()) << presenter.texts().join('|').toStdString();
    EXPECT_EQ(d.window->previewWindow(), nullptr);
    EXPECT_TRUE(d.window->document()->isModified());
    EXPECT_EQ(saveTemplate(d.window->document()->report()), before);

    // The designer goes on editing the same document.
    ASSERT_TRUE(d.window->addBand(BandKind::Summary));
    EXPECT_EQ(countBands(d.window->document()->report().bands), 3);
}

// Files that are not templates, or of a newer version, are refused with the
// reason; the open report with its unsaved change stays as it was.
TEST(DesignerWindow, RefusedFilesLeaveTheOpenReportAsItWas)
{
    vn::RecordingPresenter presenter;
    vn::ScopedPresenter scoped(&presenter);
    vn::QueuedChooser chooser;
    vn::setChooser(&chooser);
    Designer d;
    ASSERT_TRUE(d.window->addBand(BandKind::ReportTitle));
    const QByteArray before = saveTemplate(d.window->document()->report());
    QTemporaryDir dir;
    const struct {
        const char *file;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"notes.vrt", "Calibration notes, not XML at all\n", "notes.vrt"},
        {"newer.vrt", "<?xml version=\"1.0\"?>\n<report version=\"7\"><bands/></report>\n", "version"},
        {"other.xml", "<?xml version=\"1.0\"?>\n<invoice/>\n", "other.xml"},
        {"empty.vrt", "", "empty.vrt"},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QLatin1String(c.file));
        ASSERT_TRUE(writeAll(path, c.bytes));
        presenter.clear();
        presenter.queueAnswer(vn::mrNo);   // "Save the changes?" - no, open the other file
        chooser.queue(path);
        d.window->findChild<QAction *>(QStringLiteral("actOpen"))->trigger();
        ASSERT_EQ(presenter.entries().size(), 2u) << c.file << ": " << presenter.texts().join('|').toStdString();
        EXPECT_EQ(presenter.entries()[1].kind, vn::mkError);
        EXPECT_TRUE(presenter.entries()[1].text.contains(QLatin1String(c.reason), Qt::CaseInsensitive))
            << presenter.entries()[1].text.toStdString();
        EXPECT_EQ(saveTemplate(d.window->document()->report()), before) << c.file;
        EXPECT_TRUE(d.window->document()->isModified());
    }
    vn::setChooser(nullptr);
}

// A template's data sets run only when the user asks for their fields:
// opening one that deletes rows runs nothing, and Refresh Fields runs it
// read-only, where the statement is refused unrun.
TEST(DesignerWindow, OpeningATemplateRunsNoneOfItsQueries)
{
    vn::RecordingPresenter presenter;
    vn::ScopedPresenter scoped(&presenter);
    Designer d;
    QTemporaryDir dir;
    const QString rowsBefore = reporttest::scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA"));
    ASSERT_GT(rowsBefore.toInt(), 0);
    QString error;
    ASSERT_TRUE(openText(d, dir, "wipe.vrt",
                         "<report version=\"1\">\n<datasets>\n"
                         "<dataset name=\"Wipe\"><sql>DELETE FROM CALIBRATION_DATA</sql></dataset>\n"
                         "<dataset name=\"Rows\"><sql>SELECT FIELD1 FROM CALIBRATION_DATA</sql></dataset>\n"
                         "</datasets>\n<bands/>\n</report>\n", &error)) << error.toStdString();
    EXPECT_EQ(d.window->dataTree()->queriesRun(), 0);
    EXPECT_EQ(reporttest::scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA")), rowsBefore);

    d.window->findChild<QAction *>(QStringLiteral("actRefreshData"))->trigger();
    EXPECT_EQ(d.window->dataTree()->queriesRun(), 2);
    EXPECT_EQ(reporttest::scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA")), rowsBefore);
    QTreeWidgetItem *sets = d.window->dataTree()->datasetsFolder();
    ASSERT_EQ(sets->childCount(), 2);
    ASSERT_EQ(sets->child(0)->childCount(), 1);
    EXPECT_TRUE(sets->child(0)->child(0)->toolTip(0).contains(QStringLiteral("DELETE"))) << sets->child(0)->child(0)->toolTip(0).toStdString();
    ASSERT_EQ(sets->child(1)->childCount(), 1);
    EXPECT_EQ(sets->child(1)->child(0)->text(0), QStringLiteral("FIELD1"));
}

// Closing with unsaved changes asks; Cancel keeps the window and the work,
// No discards, Yes saves first (through the file chooser for a new report).
TEST(DesignerWindow, ClosingWithUnsavedChangesAsksFirst)
{
    vn::RecordingPresenter presenter;
    vn::ScopedPresenter scoped(&presenter);
    vn::QueuedChooser chooser;
    vn::setChooser(&chooser);
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("kept"));
    const struct {
        int answer;
        bool closes;
        bool writes;
    } cases[] = {{vn::mrCancel, false, false}, {vn::mrNo, true, false}, {vn::mrYes, true, true}};
    for (const auto &c : cases) {
        Designer d;
        ASSERT_TRUE(d.window->addBand(BandKind::PageFooter));
        presenter.clear();
        presenter.queueAnswer(c.answer);
        if (c.writes)
            chooser.queue(saved);
        EXPECT_EQ(d.window->close(), c.closes) << vn::resultName(c.answer).toStdString();
        ASSERT_EQ(presenter.entries().size(), 1u);
        EXPECT_EQ(presenter.entries()[0].kind, vn::mkConfirmation);
        EXPECT_EQ(d.window->isVisible(), !c.closes);
        EXPECT_EQ(QFile::exists(saved + QStringLiteral(".vrt")), c.writes);
        if (!c.closes)
            EXPECT_EQ(d.window->document()->report().bands.size(), 1u);
    }
    // Nothing changed: no question.
    Designer d;
    presenter.clear();
    EXPECT_TRUE(d.window->close());
    EXPECT_TRUE(presenter.entries().empty());
    vn::setChooser(nullptr);
}

// Text typed into the in-place editor is part of the work: a save writes
// it, closing asks about it, and an undo takes it as its own step first.
TEST(DesignerWindow, TextTypedInPlaceIsSavedAndAskedAbout)
{
    vn::RecordingPresenter presenter;
    vn::ScopedPresenter scoped(&presenter);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("typed.vrt"));
    Designer d;
    TemplateDocument *doc = d.window->document();
    QString error;
    ASSERT_TRUE(doc->addBand({}, 0, BandKind::MasterData, 20, &error));
    ASSERT_TRUE(doc->addObject({0}, ObjectKind::Text, QRectF(5, 5, 40, 6), &error));
    ASSERT_TRUE(d.window->saveFile(path, &error)) << error.toStdString();
    auto typeInPlace = [&](const QString &text) {
        d.canvas()->editText({{0}, 0});
        ASSERT_TRUE(d.canvas()->textEditor());
        d.canvas()->textEditor()->setPlainText(text);
    };

    typeInPlace(QStringLiteral("Typed before saving"));
    ASSERT_TRUE(d.window->saveFile(path, &error)) << error.toStdString();
    EXPECT_TRUE(readAll(path).contains("Typed before saving"));
    EXPECT_FALSE(doc->isModified());

    typeInPlace(QStringLiteral("Typed before undo"));
    const int steps = doc->undoStack()->index();
    d.window->findChild<QAction *>(QStringLiteral("actUndo"))->trigger();
    EXPECT_EQ(doc->undoStack()->index(), steps);   // the typing came and went
    EXPECT_EQ(doc->object({{0}, 0})->text, QStringLiteral("Typed before saving"));

    typeInPlace(QStringLiteral("Typed before closing"));
    presenter.clear();
    presenter.queueAnswer(vn::mrCancel);
    EXPECT_FALSE(d.window->close());
    ASSERT_EQ(presenter.entries().size(), 1u);
    EXPECT_EQ(presenter.entries()[0].kind, vn::mkConfirmation);
    EXPECT_EQ(doc->object({{0}, 0})->text, QStringLiteral("Typed before closing"));
    presenter.queueAnswer(vn::mrNo);
}

// A value typed into a property cell and not yet entered is saved too.
TEST(DesignerWindow, ValuesTypedInPropertyCellsAreSaved)
{
    vn::RecordingPresenter presenter;
    vn::ScopedPresenter scoped(&presenter);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("typed.vrt"));
    const struct {
        const char *property;
        const char *typed;
        const char *written;
    } cases[] = {{"name", "Serial", "name=\"Serial\""}, {"x", "17.5", "x=\"17.5\""}};
    for (const auto &c : cases) {
        Designer d;
        TemplateDocument *doc = d.window->document();
        QString error;
        ASSERT_TRUE(doc->addBand({}, 0, BandKind::MasterData, 20, &error));
        ASSERT_TRUE(doc->addObject({0}, ObjectKind::Text, QRectF(5, 5, 40, 6), &error));
        d.canvas()->selectObjects({{{0}, 0}});
        QWidget *cell = d.window->propertyEditor()->editorOf(QString::fromLatin1(c.property));
        ASSERT_TRUE(cell) << c.property;
        QLineEdit *edit = qobject_cast<QLineEdit *>(cell);
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(cell))
            edit = spin->findChild<QLineEdit *>();
        ASSERT_TRUE(edit) << c.property;
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        ASSERT_TRUE(d.window->saveFile(path, &error)) << error.toStdString();
        EXPECT_TRUE(readAll(path).contains(c.written)) << c.property << "\n" << readAll(path).toStdString();
        EXPECT_FALSE(doc->isModified()) << c.property;
    }
}

// The zoom box shows the canvas's zoom, also one reached by Ctrl+wheel; the
// zoom actions keep to the canvas's range.
TEST(DesignerWindow, ZoomBoxAndActionsFollowTheCanvasZoom)
{
    Designer d;
    auto *box = d.window->findChild<QComboBox *>(QStringLiteral("cmbZoom"));
    ASSERT_TRUE(box);
    const int listed = box->count();
    d.canvas()->zoomSteps(1);
    EXPECT_EQ(box->currentText(), QStringLiteral("115%"));
    d.canvas()->zoomSteps(1);
    EXPECT_EQ(box->currentText(), QStringLiteral("132%"));
    EXPECT_EQ(box->count(), listed + 1);
    d.canvas()->setZoom(2.0);
    EXPECT_EQ(box->currentText(), QStringLiteral("200%"));
    EXPECT_EQ(box->count(), listed);

    // Zoom In and Out go no further than Ctrl+wheel, and never the wrong way.
    auto *in = d.window->findChild<QAction *>(QStringLiteral("actZoomIn"));
    auto *out = d.window->findChild<QAction *>(QStringLiteral("actZoomOut"));
    d.canvas()->zoomSteps(100);
    const double most = d.canvas()->zoom();
    in->trigger();
    EXPECT_EQ(d.canvas()->zoom(), most);
    out->trigger();
    EXPECT_LT(d.canvas()->zoom(), most);
    d.canvas()->zoomSteps(-100);
    const double least = d.canvas()->zoom();
    out->trigger();
    EXPECT_EQ(d.canvas()->zoom(), least);
    in->trigger();
    EXPECT_GT(d.canvas()->zoom(), least);
}

// The band menu puts bands where they print: page bands around the data,
// nested kinds into the selected data band, and refuses a nested kind with
// no data band chosen.
TEST(DesignerWindow, BandMenuPlacesBandsWhereTheyPrint)
{
    vn::RecordingPresenter presenter;
    vn::ScopedPresenter scoped(&presenter);
    Designer d;
    const ReportTemplate &t = d.window->document()->report();
    const auto trigger = [&](const char *name) {
        d.window->findChild<QAction *>(QLatin1String(name))->trigger();
    };
    trigger("actBandPageFooter");
    trigger("actBandMasterData");
    trigger("actBandPageHeader");
    trigger("actBandSummary");
    QList<BandKind> kinds;
    for (const auto &b : t.bands)
        kinds << b->kind;
    EXPECT_EQ(kinds, QList<BandKind>({BandKind::PageHeader, BandKind::MasterData, BandKind::Summary, BandKind::PageFooter}));

    d.canvas()->clearSelection();
    trigger("actBandDetailData");
    ASSERT_EQ(presenter.entries().size(), 1u);
    EXPECT_EQ(presenter.entries()[0].kind, vn::mkError);
    EXPECT_EQ(t.bands.size(), 4u);

    d.canvas()->selectBand({1});
    trigger("actBandDataFooter");
    d.canvas()->selectBand({1});
    trigger("actBandDetailData");
    d.canvas()->selectBand({1});
    trigger("actBandDataHeader");
    QList<BandKind> nested;
    for (const auto &b : t.bands[1]->bands)
        nested << b->kind;
    EXPECT_EQ(nested, QList<BandKind>({BandKind::DataHeader, BandKind::DetailData, BandKind::DataFooter}));
    // Each band is one undo step.
    for (int i = 0; i < 7; ++i)
        d.window->document()->undoStack()->undo();
    EXPECT_TRUE(t.bands.empty());
}

// When the session ends (SIGTERM) nobody can answer "Save the changes?":
// the window closes without asking and the unsaved template is kept in a
// file of its own. In a child process, because the signal stays recorded.
TEST(DesignerWindowDeathTest, TerminationKeepsUnsavedWorkWithoutAsking)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            vn::RecordingPresenter presenter;
            vn::ScopedPresenter scoped(&presenter);
            DesignerWindow w{DesignerConnection{}};
            w.show();
            w.addBand(BandKind::Summary);
            vn::takeTerminationSignals();
            std::raise(SIGTERM);
            const bool closed = w.close();
            QDir folder(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                        + QStringLiteral("/recovered-reports"));
            const QStringList kept = folder.entryList({QStringLiteral("new-report-*.vrt")}, QDir::Files, QDir::Time);
            TemplateDocument back;
            QString error;
            const bool readable = !kept.isEmpty() && back.open(folder.filePath(kept.first()), &error)
                && back.report().bands.size() == 1;
            folder.removeRecursively();
            std::exit(closed && presenter.entries().empty() && readable ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
