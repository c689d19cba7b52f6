// The report designer's canvas, on the real widgets (offscreen): mouse,
// keys and drops go through the widget's own event handlers, every change
// lands in the document as undoable commands, and the canvas follows the
// document when it changes underneath (undo, redo, open).
#include <gtest/gtest.h>

#include "canvas_geometry.h"
#include "canvas_view.h"
#include "design_canvas.h"
#include "designer_types.h"
#include "ruler.h"
#include "modal.h"
#include "vn/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <map>
#include <memory>

using namespace vn::report;
using namespace vn::report::design;

namespace {

// A page header with a title, a master data band with a text and a
// rectangle, and an empty summary. Grid 2 mm, snapping on.
const QByteArray kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" name="Canvas">
  <page paper="A4" left="10" top="10" right="10" bottom="10"/>
  <datasets>
    <dataset name="Data"><sql>SELECT 1 AS FIELD1 FROM RDB$DATABASE</sql></dataset>
  </datasets>
  <bands>
    <pageHeader name="Header" height="20">
      <text name="Title" x="0" y="0" width="60" height="8" size="14" bold="true">Certificate</text>
    </pageHeader>
    <masterData name="Rows" height="30" dataset="Data">
      <text name="Value" x="10" y="4" width="40" height="6">[&lt;Data."FIELD1"&gt;]</text>
      <rect name="Box" x="60" y="4" width="20" height="10"/>
    </masterData>
    <summary name="Total" height="20"/>
  </bands>
</report>
)";

const BandPath kHeader{0}, kRows{1}, kSummary{2};
const ObjectRef kTitle{kHeader, 0}, kValue{kRows, 0}, kBox{kRows, 1};

class DesignerCanvas : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(doc.openData(kTemplate, QStringLiteral("canvas.vrt"), &error)) << error.toStdString();
        canvas = std::make_unique<DesignCanvas>(&doc);
        canvas->setGrid(2.0, true);
        canvas->show();
    }

    // The widget pixel of a point given in mm inside a band.
    QPoint at(const BandPath &band, QPointF mm) const
    {
        return (canvas->bandRect(band).topLeft() + mm * canvas->pxPerMm()).toPoint();
    }
    QPoint centre(const ObjectRef &ref) const { return canvas->objectRect(ref).center().toPoint(); }
    QRectF geometry(const ObjectRef &ref) const
    {
        const ReportObject *o = doc.object(ref);
        return o ? objectGeometry(*o) : QRectF();
    }
    // A mouse drag in steps, as a hand makes it.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mousePress(canvas.get(), Qt::LeftButton, mods, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(canvas.get(), from + (to - from) * i / 4);
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, mods, to);
    }
    QPoint mmOffset(QPointF mm) const { return (mm * canvas->pxPerMm()).toPoint(); }

    vn::RecordingPresenter messages;
    vn::ScopedPresenter presenterGuard{&messages};
    TemplateDocument doc;
    std::unique_ptr<DesignCanvas> canvas;
};

void expectRect(const QRectF &got, const QRectF &want, const char *what)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-6) << what;
    EXPECT_NEAR(got.y(), want.y(), 1e-6) << what;
    EXPECT_NEAR(got.width(), want.width(), 1e-6) << what;
    EXPECT_NEAR(got.height(), want.height(), 1e-6) << what;
}

TEST_F(DesignerCanvas, BandsAreLabelledStripsInPrintOrder)
{
    // Nested bands are shown where the engine prints them: headers above
    // their data band, footers (innermost group first) below its details.
    const QByteArray nested = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <datasets><dataset name="Data"><sql>SELECT 1 FROM RDB$DATABASE</sql></dataset></datasets>
  <bands>
    <pageFooter name="PF" height="5"/>
    <masterData name="M" height="6" dataset="Data">
      <dataFooter name="DF" height="4"/>
      <groupFooter name="GF1" height="4"/>
      <detailData name="D" height="5" dataset="Data"/>
      <groupHeader name="GH1" height="4" condition="1"/>
      <groupFooter name="GF2" height="4"/>
      <dataHeader name="DH" height="4"/>
      <child name="C" height="3"/>
      <groupHeader name="GH2" height="4" condition="2"/>
    </masterData>
    <reportTitle name="T" height="10"/>
    <pageHeader name="PH" height="8"/>
  </bands>
</report>
)";
    QString error;
    ASSERT_TRUE(doc.openData(nested, QString(), &error)) << error.toStdString();
    QStringList names;
    for (const BandPath &p : canvas->bandsInOrder())
        names << doc.band(p)->name;
    EXPECT_EQ(names.join(QLatin1Char(' ')).toStdString(), "PH T DH GH1 GH2 M C D GF2 GF1 DF PF");
    // One below the other, each label strip right above its area, and the
    // label names the kind, the band and its data set.
    const std::vector<BandPath> order = canvas->bandsInOrder();
    for (size_t i = 0; i < order.size(); ++i) {
        const QRectF label = canvas->bandLabelRect(order[i]), area = canvas->bandRect(order[i]);
        EXPECT_DOUBLE_EQ(label.bottom(), area.top());
        EXPECT_NEAR(area.height(), doc.band(order[i])->height * canvas->pxPerMm(), 1e-9);
        if (i > 0) {
            EXPECT_GT(label.top(), canvas->bandRect(order[i - 1]).bottom());
        }
    }
    EXPECT_EQ(bandLabel(*doc.band({1})).toStdString(), "Master Data: M  [Data]");
}

TEST_F(DesignerCanvas, PaintsObjectsAsTheyWillPrint)
{
    // A picture file beside the template is drawn; a filled rectangle in its
    // colour; a text in ink; an empty band shows the grid only when asked.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(QColor(220, 0, 0));
    ASSERT_TRUE(red.save(dir.filePath(QStringLiteral("red.png"))));
    QString error;
    ASSERT_TRUE(doc.openData(kTemplate, dir.filePath(QStringLiteral("canvas.vrt")), &error)) << error.toStdString();
    ASSERT_TRUE(doc.addObject(kHeader, ObjectKind::Picture, QRectF(100, 2, 20, 15), &error));
    ASSERT_TRUE(doc.setObjectValue({kHeader, 1}, QStringLiteral("file"), QStringLiteral("red.png"), &error));
    ASSERT_TRUE(doc.setObjectValue(kBox, QStringLiteral("fill"), QColor(0, 200, 0), &error));

    auto image = [&] { return canvas->grab().toImage(); };
    auto colourAt = [&](const QImage &img, QPointF p) { return QColor(img.pixel(p.toPoint())); };
    auto inkIn = [&](const QImage &img, const QRectF &r) {
        int n = 0;
        for (int y = int(r.top()) + 2; y < int(r.bottom()) - 2; ++y)
            for (int x = int(r.left()) + 2; x < int(r.right()) - 2; ++x)
                n += qGray(img.pixel(x, y)) < 100;
        return n;
    };
    auto marksIn = [&](const QImage &img, const QRectF &r) {
        int n = 0;
        for (int y = int(r.top()) + 2; y < int(r.bottom()) - 2; ++y)
            for (int x = int(r.left()) + 2; x < int(r.right()) - 2; ++x)
                n += img.pixel(x, y) != qRgb(255, 255, 255);
        return n;
    };
    QImage img = image();
    EXPECT_EQ(colourAt(img, canvas->objectRect({kHeader, 1}).center()), QColor(220, 0, 0));
    EXPECT_EQ(colourAt(img, canvas->objectRect(kBox).center()), QColor(0, 200, 0));
    EXPECT_GT(inkIn(img, canvas->objectRect(kTitle)), 50);
    EXPECT_GT(marksIn(img, canvas->bandRect(kSummary)), 0);
    canvas->setGrid(2.0, true, false);
    img = image();
    EXPECT_EQ(marksIn(img, canvas->bandRect(kSummary)), 0);
    // An object reaching below its band is marked red; one inside is not.
    auto redIn = [&](const QImage &i, const QRectF &r) {
        int n = 0;
        for (int y = int(r.top()) - 2; y <= int(r.bottom()) + 2; ++y)
            for (int x = int(r.left()) - 2; x <= int(r.right()) + 2; ++x) {
                const QColor c(i.pixel(x, y));
                n += c.red() > 180 && c.green() < 80 && c.blue() < 80;
            }
        return n;
    };
    EXPECT_EQ(redIn(img, canvas->objectRect(kValue)), 0);
    ASSERT_TRUE(doc.moveObject(kValue, QPointF(10, 27), &error));
    img = image();
    EXPECT_GT(redIn(img, canvas->objectRect(kValue)), 20);
    // A picture whose file is missing still shows where it is.
    ASSERT_TRUE(doc.setObjectValue({kHeader, 1}, QStringLiteral("file"), QStringLiteral("gone.png"), &error));
    img = image();
    EXPECT_NE(colourAt(img, canvas->objectRect({kHeader, 1}).center()), QColor(220, 0, 0));
    EXPECT_GT(marksIn(img, canvas->objectRect({kHeader, 1})), 0);
}

TEST_F(DesignerCanvas, DroppedFieldBecomesBoundTextAtSnappedPoint)
{
    struct Case {
        const char *name;
        BandPath band;          // empty: dropped beside the page
        QPointF mm;
        QPointF placed;         // snapped
    };
    const Case cases[] = {
        {"into the data band", kRows, {21.3, 7.7}, {22, 8}},
        {"into the page header", kHeader, {70.6, 12.6}, {70, 12}},
        {"on a label: at the band's top", kSummary, {30.3, -2.5}, {30, 0}},
        {"in the margin: at the band's left", kSummary, {-6.2, 8.1}, {0, 8}},
        {"beside the page", {}, {}, {}},
    };
    const QByteArray payload = fieldText(QStringLiteral("Data"), QStringLiteral("FIELD1")).toUtf8();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int steps = doc.undoStack()->index();
        const QPoint pos = c.band.empty() ? QPoint(5, 5) : at(c.band, c.mm);
        QMimeData mime;
        mime.setData(QString::fromLatin1(kFieldMimeType), payload);
        // As a drag from the data tree arrives: enter, move, drop.
        QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &move);
        EXPECT_EQ(move.isAccepted(), !c.band.empty());
        QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &drop);
        if (c.band.empty()) {
            EXPECT_FALSE(drop.isAccepted());
            EXPECT_EQ(doc.undoStack()->index(), steps);
            continue;
        }
        EXPECT_TRUE(drop.isAccepted());
        const int count = int(doc.band(c.band)->objects.size());
        const ObjectRef added{c.band, count - 1};
        const ReportObject *o = doc.object(added);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->kind, ObjectKind::Text);
        EXPECT_EQ(o->text.toStdString(), R"([<Data."FIELD1">])");
        expectRect(geometry(added), QRectF(c.placed, QSizeF(40, 5)), "placed");
        EXPECT_EQ(canvas->selectedObjects(), std::vector<ObjectRef>{added});
        // One undo step takes the whole drop back, and the selection with it.
        EXPECT_EQ(doc.undoStack()->index(), steps + 1);
        doc.undoStack()->undo();
        EXPECT_EQ(int(doc.band(c.band)->objects.size()), count - 1);
        EXPECT_TRUE(canvas->selectedObjects().empty());
        doc.undoStack()->redo();
        EXPECT_EQ(doc.object(added)->text.toStdString(), R"([<Data."FIELD1">])");
    }
    EXPECT_TRUE(messages.entries().empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DesignerCanvas, ClickSelectsAndDragMovesSnappedInOneStep)
{
    // A click selects the object and nothing else.
    QTest::mouseClick(canvas.get(), Qt::LeftButton, Qt::NoModifier, centre(kValue));
    EXPECT_EQ(canvas->selectedObjects(), std::vector<ObjectRef>{kValue});
    EXPECT_FALSE(canvas->selectedBand());

    // A drag by 13.3 x 5.4 mm lands on the 2-mm grid: (10, 4) -> (24, 10).
    const int steps = doc.undoStack()->index();
    drag(centre(kValue), centre(kValue) + mmOffset({13.3, 5.4}));
    expectRect(geometry(kValue), QRectF(24, 10, 40, 6), "moved");
    EXPECT_EQ(doc.undoStack()->index(), steps + 1);
    EXPECT_EQ(canvas->selectedObjects(), std::vector<ObjectRef>{kValue});
    // The next drag is its own undo step, not merged with the first.
    drag(centre(kValue), centre(kValue) + mmOffset({4.2, 0}));
    expectRect(geometry(kValue), QRectF(28, 10, 40, 6), "moved again");
    doc.undoStack()->undo();
    expectRect(geometry(kValue), QRectF(24, 10, 40, 6), "first undo");
    doc.undoStack()->undo();
    expectRect(geometry(kValue), QRectF(10, 4, 40, 6), "second undo");

    // A short jitter is a click, not a move, and leaves no undo step.
    const int before = doc.undoStack()->index();
    drag(centre(kValue), centre(kValue) + QPoint(2, 1));
    expectRect(geometry(kValue), QRectF(10, 4, 40, 6), "jitter");
    // Nor does a drag that snaps back to where it began.
    const QPoint from = centre(kValue);
    QTest::mousePress(canvas.get(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(canvas.get(), from + QPoint(30, 20));
    QTest::mouseMove(canvas.get(), from + QPoint(2, 1));
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, Qt::NoModifier, from + QPoint(2, 1));
    expectRect(geometry(kValue), QRectF(10, 4, 40, 6), "back where it began");
    EXPECT_EQ(doc.undoStack()->index(), before);

    // Without snapping the object goes where the mouse takes it.
    canvas->setGrid(2.0, false);
    drag(centre(kValue), centre(kValue) + mmOffset({13.3, 5.4}));
    EXPECT_NEAR(doc.object(kValue)->x, 23.3, 0.2);
    EXPECT_NEAR(doc.object(kValue)->y, 9.4, 0.2);
}

TEST_F(DesignerCanvas, DragIntoAnotherBandMovesTheSelectionThere)
{
    // Both objects of the data band, dragged by the text into the summary.
    QTest::mouseClick(canvas.get(), Qt::LeftButton, Qt::NoModifier, centre(kValue));
    QTest::mouseClick(canvas.get(), Qt::LeftButton, Qt::ShiftModifier, centre(kBox));
    ASSERT_EQ(canvas->selectedObjects().size(), 2u);
    const QPoint grab = at(kRows, {12, 6});   // 2 x 2 mm into the text
    drag(grab, at(kSummary, {4.7, 3.4}));
    ASSERT_TRUE(doc.band(kRows)->objects.empty());
    const auto &moved = doc.band(kSummary)->objects;
    ASSERT_EQ(moved.size(), 2u);
    // The text at the snapped drop point, the box beside it as before.
    std::map<QString, QRectF> where;
    for (const ReportObject &o : moved)
        where[o.name] = objectGeometry(o);
    expectRect(where[QStringLiteral("Value")], QRectF(2, 2, 40, 6), "text");
    expectRect(where[QStringLiteral("Box")], QRectF(52, 2, 20, 10), "box");
    std::vector<ObjectRef> selected = canvas->selectedObjects();
    ASSERT_EQ(selected.size(), 2u);
    for (const ObjectRef &r : selected)
        EXPECT_EQ(r.band, kSummary);
    // One undo step puts both back, and the selection follows them.
    doc.undoStack()->undo();
    EXPECT_EQ(doc.band(kRows)->objects.size(), 2u);
    EXPECT_TRUE(doc.band(kSummary)->objects.empty());
    selected = canvas->selectedObjects();
    ASSERT_EQ(selected.size(), 2u);
    for (const ObjectRef &r : selected)
        EXPECT_EQ(r.band, kRows);
    expectRect(geometry(kValue), QRectF(10, 4, 40, 6), "text back");
}

TEST_F(DesignerCanvas, HandlesResizeInOneStep)
{
    struct Case {
        const char *name;
        QPointF handleMm;   // the handle, in band mm (the box is 60,4 20x10)
        QPointF byMm;
        QRectF want;
    };
    const Case cases[] = {
        {"bottom right", {80, 14}, {10.2, 5.7}, {60, 4, 30, 16}},
        {"top left", {60, 4}, {-4.1, -2.2}, {56, 2, 24, 12}},
        {"right edge", {80, 9}, {-6.3, 3}, {60, 4, 14, 10}},
        {"bottom past the top stops short of it", {70, 14}, {0, -30}, {60, 4, 20, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(canvas.get(), Qt::LeftButton, Qt::NoModifier, centre(kBox));
        ASSERT_EQ(canvas->selectedObjects(), std::vector<ObjectRef>{kBox});
        const int steps = doc.undoStack()->index();
        drag(at(kRows, c.handleMm), at(kRows, c.handleMm + c.byMm));
        expectRect(geometry(kBox), c.want, c.name);
        EXPECT_EQ(doc.undoStack()->index(), steps + 1);
        doc.undoStack()->undo();
        expectRect(geometry(kBox), QRectF(60, 4, 20, 10), "undone");
    }

    // A line has a handle at each end; the other end stays put.
    QString error;
    ASSERT_TRUE(doc.addObject(kHeader, ObjectKind::Line, QRectF(20, 14, 80, 0), &error));
    const ObjectRef line{kHeader, 1};
    const Case ends[] = {
        {"line end", {100, 14}, {20.3, 3.8}, {20, 14, 100, 4}},
        {"line start", {20, 14}, {-9.7, -10.1}, {10, 4, 90, 10}},
    };
    for (const Case &c : ends) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(canvas.get(), Qt::LeftButton, Qt::NoModifier, at(kHeader, {60, 14}));
        ASSERT_EQ(canvas->selectedObjects(), std::vector<ObjectRef>{line});
        drag(at(kHeader, c.handleMm), at(kHeader, c.handleMm + c.byMm));
        expectRect(geometry(line), c.want, c.name);
        doc.undoStack()->undo();
    }
}

TEST_F(DesignerCanvas, ArrowKeysMoveAndResize)
{
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QRectF want;   // from 10,4 40x6
    };
    const Case cases[] = {
        {"right: one grid step", Qt::Key_Right, Qt::NoModifier, {12, 4, 40, 6}},
        {"up: one grid step", Qt::Key_Up, Qt::NoModifier, {10, 2, 40, 6}},
        {"ctrl+down: 0.1 mm", Qt::Key_Down, Qt::ControlModifier, {10, 4.1, 40, 6}},
        {"shift+right: wider", Qt::Key_Right, Qt::ShiftModifier, {10, 4, 42, 6}},
        {"shift+up: lower", Qt::Key_Up, Qt::ShiftModifier, {10, 4, 40, 4}},
        {"ctrl+shift+left: 0.1 mm narrower", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, {10, 4, 39.9, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        canvas->selectObjects({kValue});
        QTest::keyClick(canvas.get(), c.key, c.mods);
        expectRect(geometry(kValue), c.want, c.name);
        doc.undoStack()->undo();
        expectRect(geometry(kValue), QRectF(10, 4, 40, 6), "undone");
    }
    // Three presses on one object are one undo step; 0.1-mm steps add up
    // without rounding dust.
    canvas->selectObjects({kValue});
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(canvas.get(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(doc.object(kValue)->x, 10.3);
    doc.undoStack()->undo();
    EXPECT_EQ(doc.object(kValue)->x, 10.0);

    // Both of a multi-selection move; Delete removes them in one step;
    // Escape clears the selection.
    canvas->selectObjects({kValue, kBox});
    QTest::keyClick(canvas.get(), Qt::Key_Down);
    EXPECT_EQ(doc.object(kValue)->y, 6.0);
    EXPECT_EQ(doc.object(kBox)->y, 6.0);
    QTest::keyClick(canvas.get(), Qt::Key_Delete);
    EXPECT_TRUE(doc.band(kRows)->objects.empty());
    EXPECT_TRUE(canvas->selectedObjects().empty());
    doc.undoStack()->undo();
    EXPECT_EQ(doc.band(kRows)->objects.size(), 2u);
    canvas->selectObjects({kValue});
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    EXPECT_TRUE(canvas->selectedObjects().empty());

    // Shift+Down and Shift+Up on a selected band change its height.
    canvas->selectBand(kRows);
    QTest::keyClick(canvas.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(doc.band(kRows)->height, 32.0);
    QTest::keyClick(canvas.get(), Qt::Key_Up, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(doc.band(kRows)->height, 31.9);
}

TEST_F(DesignerCanvas, MultiSelectionAlignsOnTheFirstObject)
{
    struct Case {
        Qt::Alignment edge;
        QRectF want;   // of the box, aligned on the text at 10,4 40x6
    };
    const Case cases[] = {
        {Qt::AlignLeft, {10, 4, 20, 10}},
        {Qt::AlignRight, {30, 4, 20, 10}},
        {Qt::AlignBottom, {60, 0, 20, 10}},
        {Qt::AlignVCenter, {60, 2, 20, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.edge));
        // Click the text, Ctrl+click the box: the text leads.
        QTest::mouseClick(canvas.get(), Qt::LeftButton, Qt::NoModifier, centre(kValue));
        QTest::mouseClick(canvas.get(), Qt::LeftButton, Qt::ControlModifier, centre(kBox));
        ASSERT_EQ(canvas->selectedObjects(), (std::vector<ObjectRef>{kValue, kBox}));
        canvas->alignSelection(c.edge);
        expectRect(geometry(kBox), c.want, "aligned");
        expectRect(geometry(kValue), QRectF(10, 4, 40, 6), "leader stays");
        doc.undoStack()->undo();
    }
    canvas->selectObjects({kBox, kValue});
    canvas->sameSizeSelection(true, false);
    expectRect(geometry(kValue), QRectF(10, 4, 20, 6), "same width as the box");
    // Ctrl+click again takes an object out of the selection.
    QTest::mouseClick(canvas.get(), Qt::LeftButton, Qt::ControlModifier, centre(kBox));
    EXPECT_EQ(canvas->selectedObjects(), std::vector<ObjectRef>{kValue});
}

TEST_F(DesignerCanvas, DoubleClickEditsTextInPlace)
{
    enum End { CtrlReturn, Escape, FocusLeaves };
    struct Case {
        const char *name;
        End end;
        bool kept;
    };
    const Case cases[] = {
        {"Ctrl+Return keeps", CtrlReturn, true},
        {"Escape drops", Escape, false},
        {"leaving the editor keeps", FocusLeaves, true},
    };
    canvas->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(canvas.get()));
    const QString before = doc.object(kValue)->text;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int steps = doc.undoStack()->index();
        QTest::mouseDClick(canvas.get(), Qt::LeftButton, Qt::NoModifier, centre(kValue));
        QPlainTextEdit *editor = canvas->textEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->objectName(), QStringLiteral("canvasTextEditor"));
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->toPlainText(), before);
        ASSERT_TRUE(vntest::waitUntil([&] { return editor->hasFocus(); }));
        QTest::keyClicks(editor, QStringLiteral("Value: [<Data.\"FIELD1\">]"));   // replaces the selected text
        if (c.end == CtrlReturn)
            QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        else if (c.end == Escape)
            QTest::keyClick(editor, Qt::Key_Escape);
        else
            canvas->setFocus();
        EXPECT_FALSE(canvas->textEditor());
        EXPECT_EQ(doc.object(kValue)->text.toStdString(),
                  (c.kept ? QStringLiteral("Value: [<Data.\"FIELD1\">]") : before).toStdString());
        EXPECT_EQ(doc.undoStack()->index(), steps + (c.kept ? 1 : 0));
        if (c.kept)
            doc.undoStack()->undo();
        EXPECT_EQ(doc.object(kValue)->text, before);
    }
    // A change underneath (an undo from the window) closes the editor
    // without writing.
    canvas->editText(kValue);
    ASSERT_TRUE(canvas->textEditor());
    QString error;
    ASSERT_TRUE(doc.moveObject(kBox, QPointF(0, 0), &error));
    EXPECT_FALSE(canvas->textEditor());
    EXPECT_EQ(doc.object(kValue)->text, before);
}

TEST_F(DesignerCanvas, RubberBandAndBandClicks)
{
    // A drag over empty band space selects what it touches.
    drag(at(kRows, {5, 1}), at(kRows, {65, 20}));
    EXPECT_EQ(canvas->selectedObjects(), (std::vector<ObjectRef>{kValue, kBox}));
    // A click on a label selects the band; on empty band space too.
    QTest::mouseClick(canvas.get(), Qt::LeftButton, Qt::NoModifier,
                      canvas->bandLabelRect(kSummary).center().toPoint());
    EXPECT_EQ(canvas->selectedBand(), std::optional<BandPath>(kSummary));
    EXPECT_TRUE(canvas->selectedObjects().empty());
    QTest::mouseClick(canvas.get(), Qt::LeftButton, Qt::NoModifier, at(kRows, {150, 25}));
    EXPECT_EQ(canvas->selectedBand(), std::optional<BandPath>(kRows));
    // Select all: every object of the selected band.
    canvas->selectAll();
    EXPECT_EQ(canvas->selectedObjects(), (std::vector<ObjectRef>{kValue, kBox}));

    // Dragging a band's bottom edge sets its height, on the grid.
    const QPoint edge(int(canvas->bandRect(kRows).center().x()), int(canvas->bandRect(kRows).bottom()) + 1);
    drag(edge, edge + mmOffset({0, 7.3}));
    EXPECT_EQ(doc.band(kRows)->height, 38.0);
    doc.undoStack()->undo();
    EXPECT_EQ(doc.band(kRows)->height, 30.0);
}

TEST_F(DesignerCanvas, InsertToolPlacesOneObject)
{
    struct Case {
        ObjectKind kind;
        QPointF from, to;   // equal: a click
        QRectF want;
    };
    const Case cases[] = {
        {ObjectKind::Text, {30.6, 15.2}, {30.6, 15.2}, {30, 16, 40, 6}},
        {ObjectKind::Chart, {100, 1.3}, {100, 1.3}, {100, 2, 80, 50}},
        {ObjectKind::Line, {0, 20}, {0, 20}, {0, 20, 40, 0}},
        {ObjectKind::Line, {10, 20}, {60.2, 25.9}, {10, 20, 50, 6}},
        {ObjectKind::Rect, {100.3, 2.1}, {130.6, 19.6}, {100, 2, 30, 18}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(objectKindName(c.kind).toStdString());
        canvas->setInsertTool(c.kind);
        const int steps = doc.undoStack()->index();
        if (c.from == c.to)
            QTest::mouseClick(canvas.get(), Qt::LeftButton, Qt::NoModifier, at(kRows, c.from));
        else
            drag(at(kRows, c.from), at(kRows, c.to));
        ASSERT_EQ(doc.band(kRows)->objects.size(), 3u);
        const ObjectRef added{kRows, 2};
        EXPECT_EQ(doc.object(added)->kind, c.kind);
        expectRect(geometry(added), c.want, "placed");
        if (c.kind == ObjectKind::Text) {
            EXPECT_EQ(doc.object(added)->text.toStdString(), "Text");
        }
        EXPECT_FALSE(canvas->insertTool());
        EXPECT_EQ(canvas->selectedObjects(), std::vector<ObjectRef>{added});
        EXPECT_EQ(doc.undoStack()->index(), steps + 1);
        doc.undoStack()->undo();
        EXPECT_EQ(doc.band(kRows)->objects.size(), 2u);
        EXPECT_TRUE(canvas->selectedObjects().empty());
    }
    // Escape drops the tool without placing anything.
    canvas->setInsertTool(ObjectKind::Picture);
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    EXPECT_FALSE(canvas->insertTool());
}

TEST_F(DesignerCanvas, SelectionFollowsTheDocument)
{
    // An object selected after an earlier one is deleted: undo puts the
    // earlier one back in front, and the selection stays on the same object.
    canvas->selectObjects({kBox});
    QString error;
    ASSERT_TRUE(doc.deleteObjects({kValue}, &error));
    EXPECT_EQ(canvas->selectedObjects(), (std::vector<ObjectRef>{{kRows, 0}}));
    doc.undoStack()->undo();
    EXPECT_EQ(canvas->selectedObjects(), std::vector<ObjectRef>{kBox});
    // Renamed (as the property editor does), it stays selected.
    ASSERT_TRUE(doc.setObjectValue(kBox, QStringLiteral("name"), QStringLiteral("Frame"), &error));
    EXPECT_EQ(canvas->selectedObjects(), std::vector<ObjectRef>{kBox});
    // A selected band that is undone away is no longer selected; nor is a
    // deleted one, though another band now has its place.
    ASSERT_TRUE(doc.addBand({}, 3, BandKind::Summary, 10, &error));
    canvas->selectBand({3});
    doc.undoStack()->undo();
    EXPECT_FALSE(canvas->selectedBand());
    canvas->selectBand(kRows);
    ASSERT_TRUE(doc.setBandValue(kRows, QStringLiteral("name"), QStringLiteral("Lines"), &error));
    EXPECT_EQ(canvas->selectedBand(), std::optional<BandPath>(kRows));
    ASSERT_TRUE(doc.deleteBand(kRows, &error));
    EXPECT_FALSE(canvas->selectedBand());
    doc.undoStack()->undo();
    // A new report clears everything and shows an empty page.
    canvas->selectObjects({kTitle});
    canvas->setInsertTool(ObjectKind::Text);
    doc.newReport();
    EXPECT_TRUE(canvas->selectedObjects().empty());
    EXPECT_FALSE(canvas->insertTool());
    EXPECT_TRUE(canvas->bandsInOrder().empty());
    EXPECT_EQ(canvas->size(), canvas->sizeHint());
}

TEST_F(DesignerCanvas, ZoomScalesTheGeometry)
{
    const QRectF box1 = canvas->objectRect(kBox), band1 = canvas->bandRect(kRows), page1 = canvas->pageRect();
    const QSize size1 = canvas->size();
    canvas->setZoom(2.0);
    const QRectF box2 = canvas->objectRect(kBox), band2 = canvas->bandRect(kRows);
    EXPECT_NEAR(box2.width(), 2 * box1.width(), 1e-6);
    EXPECT_NEAR(box2.height(), 2 * box1.height(), 1e-6);
    EXPECT_NEAR(box2.left() - band2.left(), 2 * (box1.left() - band1.left()), 1e-6);
    EXPECT_NEAR(band2.height(), 2 * band1.height(), 1e-6);
    EXPECT_NEAR(canvas->pageRect().width(), 2 * page1.width(), 1e-6);
    EXPECT_GT(canvas->size().height(), size1.height());
    EXPECT_EQ(canvas->size(), canvas->sizeHint());
    // A drag at this zoom still moves by millimetres.
    drag(centre(kBox), centre(kBox) + mmOffset({10.2, 0}));
    EXPECT_EQ(doc.object(kBox)->x, 70.0);

    // Ctrl+wheel zooms; a plain wheel is left to the scroll area.
    QWheelEvent up(QPointF(50, 50), canvas->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas.get(), &up);
    EXPECT_GT(canvas->zoom(), 2.0);
    const double z = canvas->zoom();
    QWheelEvent plain(QPointF(50, 50), canvas->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas.get(), &plain);
    EXPECT_EQ(canvas->zoom(), z);
    // A zoom that is not a number changes nothing.
    canvas->setZoom(std::nan(""));
    EXPECT_EQ(canvas->zoom(), z);
    EXPECT_FALSE(canvas->size().isEmpty());
}

TEST_F(DesignerCanvas, CopyPasteThroughTheClipboard)
{
    canvas->selectObjects({kValue});
    canvas->copySelection();
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_TRUE(mime->hasFormat(QString::fromLatin1(DesignCanvas::kObjectsMimeType)));
    EXPECT_TRUE(mime->text().contains(QStringLiteral("FIELD1")));
    // Back into its own band: one grid step off the original, selected.
    canvas->paste();
    ASSERT_EQ(doc.band(kRows)->objects.size(), 3u);
    expectRect(geometry({kRows, 2}), QRectF(12, 6, 40, 6), "pasted");
    EXPECT_EQ(canvas->selectedObjects(), (std::vector<ObjectRef>{{kRows, 2}}));
    EXPECT_NE(doc.object({kRows, 2})->name, QStringLiteral("Value"));
    // Into a selected band where nothing is in the way: in the same place.
    canvas->selectBand(kSummary);
    canvas->paste();
    ASSERT_EQ(doc.band(kSummary)->objects.size(), 1u);
    expectRect(geometry({kSummary, 0}), QRectF(10, 4, 40, 6), "pasted into the summary");
    // Cut takes it away; paste brings it back.
    canvas->cutSelection();
    EXPECT_TRUE(doc.band(kSummary)->objects.empty());
    canvas->selectBand(kSummary);
    canvas->paste();
    EXPECT_EQ(doc.band(kSummary)->objects.size(), 1u);
    EXPECT_TRUE(messages.entries().empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();

    // A band copied is pasted after itself with a fresh name, objects and all.
    canvas->selectBand(kRows);
    canvas->copySelection();
    canvas->paste();
    ASSERT_EQ(doc.report().bands.size(), 4u);
    EXPECT_EQ(doc.band({2})->kind, BandKind::MasterData);
    EXPECT_NE(doc.band({2})->name, doc.band(kRows)->name);
    EXPECT_EQ(doc.band({2})->objects.size(), doc.band(kRows)->objects.size());
    EXPECT_EQ(canvas->selectedBand(), std::optional<BandPath>(BandPath{2}));
    EXPECT_TRUE(messages.entries().empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();

    // Something else on the clipboard: an error message, nothing changes.
    QApplication::clipboard()->setText(QStringLiteral("just words"));
    const int steps = doc.undoStack()->index();
    canvas->paste();
    EXPECT_EQ(doc.undoStack()->index(), steps);
    ASSERT_EQ(messages.entries().size(), 1u);
    EXPECT_EQ(messages.entries()[0].kind, vn::mkError);
    EXPECT_EQ(messages.entries()[0].buttons, vn::mbOK);
    EXPECT_TRUE(messages.entries()[0].text.contains(QStringLiteral("no report objects")))
        << messages.entries()[0].text.toStdString();
}

TEST(DesignerCanvasLifetime, DocumentGoingFirstIsQuiet)
{
    // A window holding the document as a member destroys it before its
    // child widgets: the canvas must neither write to it nor signal.
    auto doc = std::make_unique<TemplateDocument>();
    QString error;
    ASSERT_TRUE(doc->openData(kTemplate, QString(), &error)) << error.toStdString();
    auto canvas = std::make_unique<DesignCanvas>(doc.get());
    canvas->show();
    canvas->selectObjects({kValue});
    QTest::keyClick(canvas.get(), Qt::Key_Right);
    canvas->editText(kValue);
    ASSERT_TRUE(canvas->textEditor());
    int emitted = 0;
    QObject::connect(canvas.get(), &DesignCanvas::selectionChanged, [&] { ++emitted; });
    doc.reset();
    canvas.reset();
    EXPECT_EQ(emitted, 0);
}

TEST(DesignerCanvasView, RulersFollowZoomAndScrolling)
{
    TemplateDocument doc;
    QString error;
    ASSERT_TRUE(doc.openData(kTemplate, QStringLiteral("canvas.vrt"), &error)) << error.toStdString();
    CanvasView view(&doc);
    view.resize(500, 400);
    view.show();
    DesignCanvas *canvas = view.canvas();
    Ruler *h = view.horizontalRuler();
    // At 300 % the horizontal ruler's zero tick sits over the left margin,
    // with one tick per millimetre and none half way.
    canvas->setZoom(3.0);
    QApplication::processEvents();
    const double margin = canvas->layout().printable().left();
    const QImage ruler = h->grab().toImage();
    const double zero = h->toRuler(margin);
    ASSERT_GT(zero, 0);
    ASSERT_LT(zero + 2 * canvas->pxPerMm(), ruler.width());
    auto grey = [&](double x) { return qGray(ruler.pixel(int(std::round(x)), ruler.height() - 3)); };
    EXPECT_LT(grey(zero), 128);
    EXPECT_LT(grey(zero + canvas->pxPerMm()), 128);
    EXPECT_GT(grey(zero + canvas->pxPerMm() / 2), 200);
    // Scrolling moves the canvas under the ruler by as much.
    QScrollBar *bar = view.scrollArea()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    const double before = h->toRuler(margin);
    bar->setValue(100);
    QApplication::processEvents();
    EXPECT_NEAR(h->toRuler(margin), before - 100, 1e-9);
    QScrollBar *vbar = view.scrollArea()->verticalScrollBar();
    const double top = view.verticalRuler()->toRuler(canvas->bandRect(kRows).top());
    vbar->setValue(60);
    QApplication::processEvents();
    EXPECT_NEAR(view.verticalRuler()->toRuler(canvas->bandRect(kRows).top()), top - 60, 1e-9);

    // Ctrl+wheel zooms about the pointer: the spot of the page under it
    // stays where it was in the view.
    const QPointF spot = canvas->mapFrom(view.scrollArea()->viewport(), QPoint(200, 150));
    const auto band = canvas->bandAt(spot);
    ASSERT_TRUE(band);
    const QPointF mm = band->second;
    QWheelEvent in(spot, canvas->mapToGlobal(spot), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::ControlModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas, &in);
    EXPECT_LT(canvas->zoom(), 3.0);
    const QPointF after = canvas->bandRect(band->first).topLeft() + mm * canvas->pxPerMm();
    const QPoint inView = canvas->mapTo(view.scrollArea()->viewport(), after.toPoint());
    EXPECT_NEAR(inView.x(), 200, 2);
    EXPECT_NEAR(inView.y(), 150, 2);

    // A drag towards the bottom of the view scrolls the page on.
    QWidget *port = view.scrollArea()->viewport();
    const int scrolled = vbar->value();
    ASSERT_LT(scrolled, vbar->maximum());
    const QPoint start = canvas->mapFrom(port, QPoint(100, 60));
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(canvas, canvas->mapFrom(port, QPoint(100, port->height() - 3)));
    EXPECT_GT(vbar->value(), scrolled);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, canvas->mapFrom(port, QPoint(100, port->height() - 3)));
}

} // namespace
