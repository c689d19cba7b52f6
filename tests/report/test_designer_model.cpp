// The report designer's document without any widget: every change is an
// undoable command, property edits are checked, copy/paste travels as .vrt
// text, an unchanged template saves byte for byte, and a file that cannot
// be opened leaves the open template alone.
#include <gtest/gtest.h>

#include "properties.h"
#include "template_document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vn::report;
using namespace vn::report::design;

namespace {

// Every band and object type, written by hand: comments, attributes in an
// order of our own, mixed spacing and entities. Only a writer that keeps the
// original text gives it back byte for byte.
const QByteArray kEveryKind = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- every band and object type -->
<report name="Every kind"   version="1" onStart="Init">
  <page paper="A4" orientation="landscape" left="12" top="8" right="12" bottom="8"/>
  <variables>
    <variable value="0" name="CalHistoryID"/>
  </variables>
  <datasets>
    <dataset name="Rows"><sql>SELECT ID, NAME, VALUE FROM T WHERE H = :CalHistoryID</sql>
      <param name="CalHistoryID" expression="CalHistoryID"/>
    </dataset>
    <dataset name="Sub" master="Rows"><sql>SELECT X FROM U WHERE ID = :ID</sql></dataset>
  </datasets>
  <script><![CDATA[procedure Init;
begin
end;]]></script>
  <bands>
    <reportTitle height="20" name="Title"><text width="100" x="0" y="0" height="8" bold="true" size="14">Report &amp; title</text></reportTitle>
    <pageHeader height="10" printOnFirstPage="false">
      <picture x="0" y="0" width="30" height="10" file=":/logo.png" keepAspect="false"/>
    </pageHeader>
    <masterData height="6" dataset="Rows" keepTogether="true">
      <dataHeader height="6" printIfEmpty="false"><rect x="0" y="0" width="100" height="6" fill="#eeeeee" frame="ltrb"/></dataHeader>
      <groupHeader height="6" condition="[Rows.NAME]"><line x="0" y="5" width="100" height="0"/></groupHeader>
      <text x="0" y="0" width="40" height="6" format="fixed:3" align="right">[Rows.VALUE]</text>
      <checkbox x="50" y="0" width="5" height="5" expression="[Rows.VALUE] &gt; 0"/>
      <detailData height="5" dataset="Sub"><text x="5" y="0" width="40" height="5">[Sub.X]</text></detailData>
      <groupFooter height="4"/>
      <dataFooter height="4"/>
      <child height="3"/>
    </masterData>
    <summary height="60">
      <chart x="0" y="0" width="120" height="60" type="bar" dataset="Rows" title="Values">
        <series label="Value" x="[Rows.NAME]" y="[Rows.VALUE]" color="#ff0000"/>
      </chart>
    </summary>
    <pageFooter height="8"><text x="0" y="0" width="50" height="8">Page [Page] of [TotalPages]</text></pageFooter>
  </bands>
</report>
)";

// A failed open is a non-fatal EXPECT, so the function goes on and returns an empty array. A
// caller that cannot work without the bytes has to check for that itself.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// With VANTREL_SOURCE_DIR unset the path starts at /src, so readAll reports that path and returns
// nothing. The certificate test needs the variable set by whoever runs it.
QString certificatePath()
{
    return qEnvironmentVariable("VANTREL_SOURCE_DIR") + QStringLiteral("/src/report/templates/certificate.vrt");
}

// The document as the engine's writer sees it: a snapshot to compare states.
QByteArray snapshot(const TemplateDocument &d)
{
    // Writes the parsed report, not saveData(), which gives back the opened text for an unchanged
    // template. Two documents that hold the same report therefore compare equal whatever layout
    // their files had.
    return saveTemplate(d.report());
}

// Each template goes through open, save, edit, undo, edit again and save on one document. The
// order matters: the undo has to lead back to the state the first save marked as clean.
TEST(DesignerModel, UnchangedTemplatesSaveByteForByte)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The certificate is read while this table is built, so a file that is not found shows up as
    // empty bytes in the first row.
    const Case cases[] = {{"built-in certificate", readAll(certificatePath())}, {"every band and object", kEveryKind}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        // Stops here when readAll came back empty; otherwise a missing certificate would look like
        // a parse error further down.
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        // Both names are used again for the second template and simply overwritten. Within one
        // pass out.vrt is also written twice, so its bytes must be compared before the second
        // save.
        const QString in = dir.filePath(QStringLiteral("in.vrt")), out = dir.filePath(QStringLiteral("out.vrt"));
        {
            // The block ends the life of the QFile, which flushes and closes it. Without that,
            // doc.open could find a file still missing its last buffered bytes.
            QFile f(in);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        TemplateDocument doc;
        QString error;
        ASSERT_TRUE(doc.open(in, &error)) << c.name << ": " << error.toStdString();
        ASSERT_TRUE(doc.save(out, &error)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(readAll(out).toStdString(), c.bytes.toStdString()) << c.name;

        // A change undone is no change: still the same bytes.
        ASSERT_TRUE(doc.setBandValue({0}, QStringLiteral("height"), 33.5, &error)) << error.toStdString();
        // 33.5 has to differ from the height the first band already has. Setting a value a band
        // already holds pushes no step, and the document would stay unmodified.
        EXPECT_TRUE(doc.isModified());
        doc.undoStack()->undo();
        EXPECT_FALSE(doc.isModified()) << c.name;
        // saveData() is what save writes, so the undo has to bring back the original text too and
        // not just an equal report: comments, attribute order and spacing included.
        EXPECT_EQ(doc.saveData().toStdString(), c.bytes.toStdString()) << c.name;

        // A real change is written, and the file reads back with it and
        // with everything else it had.
        ASSERT_TRUE(doc.setBandValue({0}, QStringLiteral("height"), 33.5, &error));
        ASSERT_TRUE(doc.save(out, &error)) << error.toStdString();
        // A second document reads the file, so the checks below see what was written to disk and
        // not what doc still has in memory.
        TemplateDocument again;
        ASSERT_TRUE(again.open(out, &error)) << c.name << ": " << error.toStdString();
        // 33.5 has an exact binary value, so plain equality holds after the trip through text.
        EXPECT_EQ(again.band({0})->height, 33.5) << c.name;
        EXPECT_EQ(snapshot(again), snapshot(doc)) << c.name;
        EXPECT_FALSE(doc.isModified());
    }
}

// One document with unsaved work is used for all rows, so damage done by one refused file would
// also show in the rows after it. Each row checks the message, the report, the file name, the undo
// stack and the modified flag.
TEST(DesignerModel, AFileThatIsNotAnOpenableTemplateChangesNothing)
{
    QTemporaryDir dir;
    // Tells the loop what to create under the row's path. A File row with null bytes creates
    // nothing, which is how the missing file is made.
    enum Node { File, Pipe, Folder };
    struct Case {
        const char *name;
        QByteArray bytes;   // null: the file does not exist
        const char *words;
        // Has a default so that rows for ordinary or missing files can leave it out.
        Node node = File;
    };
    const Case cases[] = {
        {"plain text", "hello, world", "not an XML report template"},
        {"other xml", "<?xml version=\"1.0\"?><invoice/>", "root element must be <report>"},
        {"newer version", "<report version=\"2\"><bands/></report>", "newer than this program reads"},
        {"broken template", "<report><bands><masterData dataset=\"Nope\"/></bands></report>", "not declared"},
        {"missing file", QByteArray(), "cannot read"},
        // A pipe would block the designer until someone writes to it.
        {"a pipe", kEveryKind, "not a file", Pipe},
        {"a folder", QByteArray(), "not a file", Folder},
        // Read by recursion, this ran the reader out of stack.
        {"bands nested 200000 deep", "<report><bands><masterData>" + QByteArray("<child>").repeated(200000), "nested more than"},
    };
    TemplateDocument doc;
    QString error;
    // The name is only handed over with the data and no file of that name is created, so the file
    // name check in the loop compares against this string.
    ASSERT_TRUE(doc.openData(kEveryKind, dir.filePath(QStringLiteral("every.vrt")), &error)) << error.toStdString();
    ASSERT_TRUE(doc.addObject({0}, ObjectKind::Text, QRectF(1, 1, 10, 5), &error));  // unsaved work
    const QByteArray before = snapshot(doc);
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".vrt"));
        // Shared with the writer thread, which holds it by reference. It lives for one pass of the
        // loop, so the thread must be joined before the pass ends.
        std::atomic<bool> done = false;
        std::thread writer;
        if (c.node == Folder) {
            // mkdir works relative to the QDir, hence the bare file name instead of the full path.
            ASSERT_TRUE(QDir(dir.path()).mkdir(QFileInfo(path).fileName()));
        } else if (c.node == Pipe) {
            // The pipe offers kEveryKind, a template that opens without error. A refusal can thus
            // come only from the kind of file, not from its contents.
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            // Writes a good template as soon as a reader opens the pipe (and
            // stops trying once the open has returned).
            writer = std::thread([&] {
                // Polls because nobody may ever open the other end, and that is the result the
                // test wants. The flag set after doc.open is then what ends this loop.
                while (!done) {
                    // With O_NONBLOCK, opening a pipe for writing fails at once while it has no
                    // reader. A blocking open would wait for a reader that a correct refusal does
                    // not provide, and the join below would hang.
                    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                    // A valid descriptor means something has the pipe open for reading. Giving it
                    // a whole template and closing lets that reader reach the end, so the test
                    // fails instead of hanging.
                    if (fd >= 0) {
                        (void)!::write(fd, c.bytes.constData(), size_t(c.bytes.size()));
                        ::close(fd);
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
        } else if (!c.bytes.isNull()) {
            // An isNull() array differs from an empty one: a row with empty but non-null bytes
            // would still get a file, of zero length.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        // Cleared so that words left over from the row before cannot satisfy the check on the
        // message.
        error.clear();
        // EXPECT and not ASSERT: a fatal check returns from the test, and destroying the still
        // joinable thread would end the whole program through std::terminate.
        EXPECT_FALSE(doc.open(path, &error)) << c.name;
        // Must come before the join, since a writer that found no reader leaves its loop only when
        // it sees this flag.
        done = true;
        if (writer.joinable())
            writer.join();
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.words))) << c.name << ": " << error.toStdString();
        EXPECT_EQ(snapshot(doc), before) << c.name;
        // Opening takes over the new path only on success; otherwise the next save would write the
        // old template under the name of the refused file.
        EXPECT_EQ(doc.fileName(), dir.filePath(QStringLiteral("every.vrt"))) << c.name;
        // The one step is the text object added before the loop. A count of 0 would mean the
        // refused file had cleared the undo history.
        EXPECT_EQ(doc.undoStack()->count(), 1) << c.name;
        EXPECT_TRUE(doc.isModified()) << c.name;
    }
}

// Sizes and margins are in millimetres. The test pins the defaults a designer starts from, and
// that a document nobody has touched asks for no save.
TEST(DesignerModel, ANewReportIsAnEmptyA4Page)
{
    TemplateDocument doc;
    const ReportTemplate &t = doc.report();
    EXPECT_EQ(t.page.paper, QStringLiteral("A4"));
    EXPECT_FALSE(t.page.landscape);
    EXPECT_EQ(t.page.pageSize(), QSizeF(210, 297));
    EXPECT_EQ(t.page.left, 10);
    EXPECT_EQ(t.page.bottom, 10);
    EXPECT_TRUE(t.bands.empty());
    // Starting clean matters because the defaults are set by the document itself and must not
    // count as a change.
    EXPECT_FALSE(doc.isModified());
    // What it saves is a template the engine reads.
    ReportTemplate back;
    QString error;
    EXPECT_TRUE(loadTemplate(doc.saveData(), QString(), back, &error)) << error.toStdString();
}

// Builds a report step by step, then walks the undo stack all the way back
// and forward again: every state must come back exactly.
TEST(DesignerModel, UndoAndRedoWalkEveryStepBackAndForth)
{
    TemplateDocument doc;
    QString error;
    // states[0] is the empty report and states[k] the report after step k, so twelve steps give
    // thirteen states.
    std::vector<QByteArray> states{snapshot(doc)};
    // The steps depend on each other and must run in this order. Path {1} is the master data band,
    // {1, 0} the group header inside it, and {{1}, 0} the text object in the master data band,
    // counted apart from its nested bands.
    const std::function<bool()> steps[] = {
        [&] { return doc.addBand({}, 0, BandKind::PageHeader, 12, &error); },
        [&] { return doc.addBand({}, 1, BandKind::MasterData, 6, &error); },
        [&] { return doc.addBand({1}, 0, BandKind::GroupHeader, 5, &error); },
        [&] { return doc.addObject({1}, ObjectKind::Text, QRectF(2, 1, 40, 5), &error); },
        [&] { return doc.addObject({0}, ObjectKind::Picture, QRectF(0, 0, 30, 12), &error); },
        [&] { return doc.moveObject({{1}, 0}, QPointF(20, 0.5), &error); },
        [&] { return doc.resizeObject({{1}, 0}, QSizeF(60, 6), &error); },
        [&] { return doc.setObjectValue({{1}, 0}, QStringLiteral("text"), QStringLiteral("[FIELD1]"), &error); },
        [&] { return doc.setObjectValue({{1}, 0}, QStringLiteral("bold"), true, &error); },
        [&] { return doc.setBandValue({1, 0}, QStringLiteral("condition"), QStringLiteral("[A]"), &error); },
        [&] { return doc.deleteObjects({{{0}, 0}}, &error); },
        [&] { return doc.deleteBand({1}, &error); },
    };
    for (const auto &step : steps) {
        ASSERT_TRUE(step()) << error.toStdString();
        states.push_back(snapshot(doc));
        // A step that changed nothing would make the undo and redo comparisons pass without
        // proving anything.
        ASSERT_NE(states.back(), states[states.size() - 2]) << "step " << states.size() - 1 << " changed nothing";
    }
    QUndoStack *stack = doc.undoStack();
    // One command for each call. The move and the resize that follow each other on the same text
    // object must therefore stay two steps and not merge.
    ASSERT_EQ(stack->count(), int(std::size(steps)));
    // The first undo compares with states[11] and the last with states[0]. The index is unsigned,
    // so the loop stops at 1 and reads i - 1.
    for (size_t i = states.size() - 1; i > 0; --i) {
        stack->undo();
        EXPECT_EQ(snapshot(doc), states[i - 1]) << "undo to state " << i - 1;
    }
    // A document that was not saved counts its starting point as clean, so undoing everything
    // leads back to unmodified.
    EXPECT_FALSE(doc.isModified());
    for (size_t i = 1; i < states.size(); ++i) {
        stack->redo();
        EXPECT_EQ(snapshot(doc), states[i]) << "redo to state " << i;
    }
    // The text object the steps built, before the band was deleted.
    stack->undo();
    // The undo above takes back only the deletion of the band, so the text object is again at its
    // old reference with every edit made to it.
    const ReportObject *text = doc.object({{1}, 0});
    ASSERT_NE(text, nullptr);
    // Position from the move and size from the resize; nothing of the rectangle 2, 1, 40, 5 it was
    // added with is left.
    EXPECT_EQ(QRectF(text->x, text->y, text->width, text->height), QRectF(20, 0.5, 60, 6));
    EXPECT_EQ(text->text, QStringLiteral("[FIELD1]"));
    EXPECT_TRUE(text->bold);
    // Deleting the picture was the step before the band's deletion and is still in effect, so the
    // page header stays empty.
    EXPECT_EQ(doc.band({0})->objects.size(), 0u);
    EXPECT_EQ(doc.band({1, 0})->kind, BandKind::GroupHeader);
}

TEST(DesignerModel, MovesOfOneObjectMergeIntoOneUndoStep)
{
    TemplateDocument doc;
    QString error;
    ASSERT_TRUE(doc.addBand({}, 0, BandKind::MasterData, 10, &error));
    ASSERT_TRUE(doc.addObject({0}, ObjectKind::Rect, QRectF(1, 1, 5, 5), &error));
    ASSERT_TRUE(doc.addObject({0}, ObjectKind::Rect, QRectF(9, 1, 5, 5), &error));
    // Starting at x = 1, the three moves go to 2, 3 and 4. Once merged, the step must still
    // remember 1 as the place to go back to, not the position before the last press.
    for (double x : {2.0, 3.0, 4.0})  // arrow key presses
        ASSERT_TRUE(doc.moveObject({{0}, 0}, QPointF(x, 1), &error));
    // One step for the band, one for each of the two rectangles and one for the three moves
    // together make four.
    EXPECT_EQ(doc.undoStack()->index(), 4);   // band and three objects; the rest undone
    ASSERT_TRUE(doc.moveObject({{0}, 1}, QPointF(9, 2), &error));  // another object: its own step
    EXPECT_EQ(doc.undoStack()->count(), 5);
    // The first undo takes back the move of the second rectangle, the next all three moves of the
    // first one, from x = 4 straight to 1.
    doc.undoStack()->undo();
    doc.undoStack()->undo();
    EXPECT_EQ(doc.object({{0}, 0})->x, 1);
    EXPECT_EQ(doc.object({{0}, 1})->y, 1);
}

// A move merged into the step that was saved is still a change: saving then
// must write it, not the bytes saved before.
TEST(DesignerModel, AMoveAfterSavingIsNotLost)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("moved.vrt"));
    TemplateDocument doc;
    QString error;
    ASSERT_TRUE(doc.addBand({}, 0, BandKind::MasterData, 10, &error));
    ASSERT_TRUE(doc.addObject({0}, ObjectKind::Rect, QRectF(1, 1, 5, 5), &error));
    // This move is the last step before the save, so the clean mark lies directly behind a step
    // that another move of the same object could merge into.
    ASSERT_TRUE(doc.moveObject({{0}, 0}, QPointF(2, 1), &error));
    ASSERT_TRUE(doc.save(path, &error)) << error.toStdString();
    EXPECT_FALSE(doc.isModified());
    ASSERT_TRUE(doc.moveObject({{0}, 0}, QPointF(7, 1), &error));
    // Were the move to 7 folded into the saved step without a trace, the stack would still stand
    // at its clean mark and the change would look saved.
    EXPECT_TRUE(doc.isModified());
    ASSERT_TRUE(doc.save(path, &error)) << error.toStdString();
    TemplateDocument again;
    ASSERT_TRUE(again.open(path, &error)) << error.toStdString();
    // 7 and not 2 shows that the second save wrote the current report instead of reusing the bytes
    // from the first.
    EXPECT_EQ(again.object({{0}, 0})->x, 7);
    EXPECT_EQ(again.report().fileName, path);
    // The document began without a file, so it is the save that has to set the directory of the
    // report.
    EXPECT_EQ(doc.report().baseDir, QFileInfo(path).absolutePath());

    // A save that fails says why and leaves the change unsaved.
    ASSERT_TRUE(doc.moveObject({{0}, 0}, QPointF(9, 1), &error));
    // The folder does not exist and save does not create it, which makes the write fail without
    // any need for file permissions.
    EXPECT_FALSE(doc.save(dir.filePath(QStringLiteral("no/such/folder/x.vrt")), &error));
    EXPECT_TRUE(error.contains(QLatin1String("cannot write"))) << error.toStdString();
    EXPECT_TRUE(doc.isModified());
    // The new path is taken over only after a successful write; the document keeps belonging to
    // the file that really holds it.
    EXPECT_EQ(doc.fileName(), path);
}

// Each row is one edit through setBandValue or setObjectValue. An accepted one must read back, add
// one step and survive undo; a refused one must explain itself and leave report and stack as they
// were.
TEST(DesignerModel, PropertyEditsAreCheckedAndUndoable)
{
    struct Case {
        const char *name;
        // Picks the target: the master data band when true, otherwise the text object in it.
        bool band;
        const char *property;
        QVariant value;
        bool ok;
        const char *words;   // in the error when refused
    };
    // Accepted edits stay in place for the rows after them, so the order counts: the row that
    // clears the fill has the #eeeeee of the row before it to take away. Every accepted value must
    // differ from the current one, or no step would be pushed.
    const Case cases[] = {
        {"text", false, "text", QStringLiteral("[Rows.NAME]"), true, ""},
        {"font size", false, "size", 12.5, true, ""},
        {"size as int", false, "size", 8, true, ""},
        {"align", false, "align", QStringLiteral("center"), true, ""},
        {"fill", false, "fill", QStringLiteral("#eeeeee"), true, ""},
        {"no fill", false, "fill", QString(), true, ""},
        {"colour by name", false, "color", QStringLiteral("#336699"), true, ""},
        {"size as text", false, "size", QStringLiteral("big"), false, "needs a number"},
        {"size out of range", false, "size", 0.0, false, "out of range"},
        {"align unknown", false, "align", QStringLiteral("middle"), false, "left, center, right"},
        {"bad colour", false, "color", QStringLiteral("#zz"), false, "colour"},
        {"flag as text", false, "bold", QStringLiteral("yes"), false, "true or false"},
        {"unknown", false, "rotation", 90, false, "no property \"rotation\""},
        {"other kind's", false, "keepAspect", false, false, "no property"},
        {"band height", true, "height", 14.0, true, ""},
        {"band data set", true, "dataset", QStringLiteral("Sub"), true, ""},
        {"band start new page", true, "startNewPage", true, true, ""},
        {"undeclared data set", true, "dataset", QStringLiteral("Nowhere"), false, "not declared"},
        {"negative height", true, "height", -1.0, false, "out of range"},
        {"condition on master", true, "condition", QStringLiteral("[A]"), false, "no property"},
    };
    TemplateDocument doc;
    QString error;
    ASSERT_TRUE(doc.openData(kEveryKind, QString(), &error)) << error.toStdString();
    // Objects and nested bands are numbered separately. The text is object 0 of band 2 although a
    // data header and a group header come before it in the file.
    const ObjectRef text{{2}, 0};   // the value text in the master data band
    ASSERT_EQ(doc.object(text)->kind, ObjectKind::Text);
    for (const Case &c : cases) {
        const QByteArray before = snapshot(doc);
        const int steps = doc.undoStack()->count();
        error.clear();
        const bool ok = c.band ? doc.setBandValue({2}, QLatin1String(c.property), c.value, &error)
                               : doc.setObjectValue(text, QLatin1String(c.property), c.value, &error);
        EXPECT_EQ(ok, c.ok) << c.name << ": " << error.toStdString();
        if (c.ok) {
            // Reads the value back by the property's name, the same one the edit used, so getter
            // and setter are checked against each other.
            const QVariant now = c.band ? bandProperty(*doc.band({2}), QLatin1String(c.property))
                                        : objectProperty(*doc.object(text), QLatin1String(c.property));
            // Colours go in as text and come back as QColor, so they are compared as colours, with
            // empty text standing for an invalid QColor. Other values are compared as text, where
            // the int 8 and the double 8.0 both give "8".
            if (c.value.metaType() == QMetaType::fromType<QString>() && now.metaType() == QMetaType::fromType<QColor>())
                EXPECT_EQ(now.value<QColor>(), c.value.toString().isEmpty() ? QColor() : QColor::fromString(c.value.toString())) << c.name;
            else
                EXPECT_EQ(now.toString(), c.value.toString()) << c.name;
            // Exactly one more, also for two edits of the same property in a row: size 12.5
            // followed by size 8 makes two steps.
            EXPECT_EQ(doc.undoStack()->count(), steps + 1) << c.name;
            doc.undoStack()->undo();
            EXPECT_EQ(snapshot(doc), before) << c.name << ": undo";
            // Keeps the count right for the next row. count() includes undone steps and a push
            // discards them, so without the redo the next accepted edit would leave the count
            // where it was.
            doc.undoStack()->redo();
        } else {
            EXPECT_TRUE(error.contains(QLatin1String(c.words))) << c.name << ": " << error.toStdString();
            EXPECT_EQ(snapshot(doc), before) << c.name;
            EXPECT_EQ(doc.undoStack()->count(), steps) << c.name;
        }
    }
    // Setting a value it already has is no step.
    const int steps = doc.undoStack()->count();
    // The table set align to center, and the redo kept it, so this call succeeds without changing
    // anything.
    ASSERT_TRUE(doc.setObjectValue(text, QStringLiteral("align"), QStringLiteral("center"), &error));
    EXPECT_EQ(doc.undoStack()->count(), steps);
}

// Page, variables, data sets and script change whole, checked by the same
// reader that opens files, so the document never holds what it could not
// read back.
TEST(DesignerModel, ReportWidePartsAreCheckedAndUndoable)
{
    TemplateDocument doc;
    QString error;
    ASSERT_TRUE(doc.openData(kEveryKind, QString(), &error)) << error.toStdString();
    // Refers to the live report, not to a copy. The variants below are copied from it before any
    // edit, while the checks at the end of the test see the last state.
    const ReportTemplate &t = doc.report();

    PageSettings portrait = t.page, noRoom = t.page, unknownPaper = t.page;
    portrait.landscape = false;
    portrait.paper = QStringLiteral("Letter");
    // 150 and 150 make 300 mm of margin on a landscape A4 page that is 297 mm wide, so nothing is
    // left between them.
    noRoom.left = 150;
    noRoom.right = 150;
    unknownPaper.paper = QStringLiteral("B7");
    // setDatasets replaces the whole list, so each variant is a complete one. withoutSub leaves
    // out a data set that the detail data band still prints from.
    std::vector<DataSetDef> withoutSub = {t.datasets[0]}, twice = t.datasets, renamedMaster = t.datasets,
                            oneMore = t.datasets;
    twice.push_back(t.datasets[0]);
    renamedMaster[0].name = QStringLiteral("Lines");   // Sub's master and bands still say Rows
    oneMore.push_back({QStringLiteral("Extra"), QString(), QStringLiteral("SELECT 1 FROM RDB$DATABASE"), {}, 0, {}});
    std::vector<Variable> doubled = t.variables, added = t.variables;
    doubled.push_back(t.variables[0]);
    added.push_back({QStringLiteral("Operator"), QString(), QStringLiteral("nobody"), {}});

    struct Case {
        const char *name;
        std::function<bool()> edit;
        bool ok;
        const char *words;
    };
    // The rows build on each other as accepted edits stay in place. After the data set is added
    // the report holds Rows, Sub and Extra; withoutSub would drop two of them, and the error has
    // to name Sub because a band uses it.
    const Case cases[] = {
        {"letter portrait", [&] { return doc.setPage(portrait, &error); }, true, ""},
        {"margins without room", [&] { return doc.setPage(noRoom, &error); }, false, "no room"},
        {"unknown paper", [&] { return doc.setPage(unknownPaper, &error); }, false, "unknown paper"},
        {"data set added", [&] { return doc.setDatasets(oneMore, &error); }, true, ""},
        {"data set still used", [&] { return doc.setDatasets(withoutSub, &error); }, false, "\"Sub\""},
        {"data set twice", [&] { return doc.setDatasets(twice, &error); }, false, "declared twice"},
        {"master renamed away", [&] { return doc.setDatasets(renamedMaster, &error); }, false, "Rows"},
        {"variable added", [&] { return doc.setVariables(added, &error); }, true, ""},
        {"variable twice", [&] { return doc.setVariables(doubled, &error); }, false, "declared twice"},
        {"script", [&] { return doc.setScript(QStringLiteral("procedure Init;\nbegin\n  { ]]> }\nend;"), &error); }, true, ""},
    };
    for (const Case &c : cases) {
        const QByteArray before = snapshot(doc);
        const int steps = doc.undoStack()->count();
        error.clear();
        EXPECT_EQ(c.edit(), c.ok) << c.name << ": " << error.toStdString();
        if (c.ok) {
            // Makes sure the edit did something, so that the undo check below means something.
            EXPECT_NE(snapshot(doc), before) << c.name;
            ReportTemplate back;   // what it writes reads back the same
            // Loads the bytes that would go to disk, then compares both reports through the same
            // writer, which leaves differences in file layout out of it.
            ASSERT_TRUE(loadTemplate(doc.saveData(), QString(), back, &error)) << c.name << ": " << error.toStdString();
            EXPECT_EQ(saveTemplate(back), snapshot(doc)) << c.name;
            doc.undoStack()->undo();
            EXPECT_EQ(snapshot(doc), before) << c.name << ": undo";
            // As with the property edits, a step left undone would be thrown away by the next push
            // and upset the count.
            doc.undoStack()->redo();
        } else {
            EXPECT_TRUE(error.contains(QLatin1String(c.words))) << c.name << ": " << error.toStdString();
            // The message is shown for an edit and not for a file, so it must come without the
            // prefix "template:".
            EXPECT_FALSE(error.startsWith(QLatin1String("template:"))) << error.toStdString();
            EXPECT_EQ(snapshot(doc), before) << c.name;
            EXPECT_EQ(doc.undoStack()->count(), steps) << c.name;
        }
    }
    // Letter in portrait, 8.5 by 11 inches at 25.4 mm each. The page edit is still in effect after
    // all later edits, undos and redos.
    EXPECT_EQ(t.page.pageSize(), QSizeF(215.9, 279.4));
    // These three characters end a CDATA section, so a script that has them cannot be written in
    // one as it is. The read-back in the loop shows that it survives saving.
    EXPECT_TRUE(t.script.contains(QLatin1String("]]>")));
}

TEST(DesignerModel, CopiedObjectsPasteWithFreshNamesAsOneStep)
{
    TemplateDocument doc;
    QString error;
    ASSERT_TRUE(doc.openData(kEveryKind, QString(), &error)) << error.toStdString();
    // Gives the source a name, so that the pasted copy has something to clash with.
    ASSERT_TRUE(doc.setObjectValue({{2}, 0}, QStringLiteral("name"), QStringLiteral("Value"), &error));
    const QByteArray clip = doc.copyObjects({{{2}, 0}, {{3}, 0}}, &error);  // a text and a chart
    ASSERT_FALSE(clip.isEmpty()) << error.toStdString();
    // Taken after the rename, so the single undo further down must take back the paste and nothing
    // else.
    const QByteArray before = snapshot(doc);
    // Must be read before the paste: the new objects are appended, and this old size is the index
    // of the first of them.
    const size_t inFooter = doc.band({4})->objects.size();
    ASSERT_TRUE(doc.paste(clip, {4}, QPointF(5, 1), &error)) << error.toStdString();
    const Band *footer = doc.band({4});
    ASSERT_EQ(footer->objects.size(), inFooter + 2);
    // These refer to objects inside the band's own list. The undo below removes those objects, so
    // neither reference may be used after it.
    const ReportObject &text = footer->objects[inFooter], &chart = footer->objects[inFooter + 1];
    EXPECT_EQ(text.text, QStringLiteral("[Rows.VALUE]"));
    EXPECT_EQ(text.format, QStringLiteral("fixed:3"));
    // The source sits at 0, 0 in its band, so the copy lands exactly on the point given to paste.
    EXPECT_EQ(QPointF(text.x, text.y), QPointF(5, 1));
    EXPECT_EQ(chart.kind, ObjectKind::Chart);
    ASSERT_EQ(chart.series.size(), 1u);
    EXPECT_EQ(chart.series[0].color, QColor(Qt::red));
    EXPECT_NE(text.name, QStringLiteral("Value"));   // no two objects share a name
    EXPECT_FALSE(text.name.isEmpty());
    doc.undoStack()->undo();
    EXPECT_EQ(snapshot(doc), before);

    // Pasting again, into a report without the chart's data set, or
    // something that is not copied objects: refused, nothing changes.
    TemplateDocument other;
    // The target band exists and may hold a chart, so the missing data set is what remains as a
    // reason to refuse.
    ASSERT_TRUE(other.addBand({}, 0, BandKind::Summary, 40, &error));
    const QByteArray empty = snapshot(other);
    EXPECT_FALSE(other.paste(clip, {0}, QPointF(), &error));
    EXPECT_TRUE(error.contains(QLatin1String("Rows"))) << error.toStdString();
    // One text is not XML at all, the other is a template without any objects. Both must give the
    // same message, which a plain parse error would not.
    for (const QByteArray &junk : {QByteArray("just text"), QByteArray("<report><bands/></report>")}) {
        EXPECT_FALSE(other.paste(junk, {0}, QPointF(), &error)) << junk.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String("no report objects"))) << error.toStdString();
    }
    EXPECT_EQ(snapshot(other), empty);
    EXPECT_EQ(other.undoStack()->count(), 1);
}

TEST(DesignerModel, DeletingObjectsInSeveralBandsIsOneStepThatRestoresTheOrder)
{
    TemplateDocument doc;
    QString error;
    ASSERT_TRUE(doc.openData(kEveryKind, QString(), &error)) << error.toStdString();
    // Becomes object 2 of the master data band, behind the text and the checkbox. The negative
    // height is allowed for a line, while the text with width -1 further down is refused.
    ASSERT_TRUE(doc.addObject({2}, ObjectKind::Line, QRectF(0, 0, 10, -3), &error));  // a line may run upwards
    const QByteArray before = snapshot(doc);
    const size_t master = doc.band({2})->objects.size();
    // References mean positions before the deletion: removing object 0 first would shift the line
    // from 2 to 1. Object 0 of band 2 is listed twice and must count once, so the band goes from
    // three objects to one.
    ASSERT_TRUE(doc.deleteObjects({{{2}, 0}, {{0}, 0}, {{2}, 2}, {{2}, 0}}, &error)) << error.toStdString();
    EXPECT_EQ(doc.band({2})->objects.size(), master - 2);
    // The checkbox was between the two deleted objects; finding it here shows that neither
    // deletion hit a shifted position.
    EXPECT_EQ(doc.band({2})->objects[0].kind, ObjectKind::CheckBox);
    EXPECT_TRUE(doc.band({0})->objects.empty());
    doc.undoStack()->undo();
    EXPECT_EQ(snapshot(doc), before);
    // A bad reference deletes nothing.
    EXPECT_FALSE(doc.deleteObjects({{{2}, 0}, {{2}, 99}}, &error));
    // The first reference was good, so all of them have to be checked before the first object is
    // removed.
    EXPECT_EQ(snapshot(doc), before);
    // The template has five bands at the top level, 0 to 4, so path {9} leads nowhere.
    EXPECT_FALSE(doc.addObject({9}, ObjectKind::Text, QRectF(0, 0, 1, 1), &error));
    EXPECT_FALSE(doc.addObject({2}, ObjectKind::Text, QRectF(0, 0, -1, 1), &error));
    EXPECT_FALSE(doc.deleteBand({2, 9}, &error));
    EXPECT_EQ(snapshot(doc), before);
}

} // namespace

namespace {

TEST(DesignerModel, ObjectsMoveAcrossBandsAndBandsCopyWithTheirContents)
{
    TemplateDocument doc;
    QString error;
    ASSERT_TRUE(doc.openData(kEveryKind, QString(), &error)) << error.toStdString();
    // The band and its checkbox get names so that the copied band brings names already in use.
    ASSERT_TRUE(doc.setBandValue({2}, QStringLiteral("name"), QStringLiteral("Master"), &error));
    ASSERT_TRUE(doc.setObjectValue({{2}, 1}, QStringLiteral("name"), QStringLiteral("Passed"), &error));
    const QByteArray start = snapshot(doc);

    // The title's text dragged into the page footer: one step.
    const size_t inFooter = doc.band({4})->objects.size();
    // Taking the object out of one band and putting it into another has to be one command; as two,
    // a single undo would leave it in neither band.
    ASSERT_TRUE(doc.moveObjectToBand({{0}, 0}, {4}, QPointF(60, 1), &error)) << error.toStdString();
    EXPECT_TRUE(doc.band({0})->objects.empty());
    ASSERT_EQ(doc.band({4})->objects.size(), inFooter + 1);
    // The file spells the text with an entity; the model holds the plain character. The moved
    // object goes to the end of the target's list.
    EXPECT_EQ(doc.band({4})->objects.back().text, QStringLiteral("Report & title"));
    EXPECT_EQ(doc.band({4})->objects.back().x, 60);
    doc.undoStack()->undo();
    EXPECT_EQ(snapshot(doc), start);

    // The master data band with its nested bands, pasted after itself.
    const QByteArray clip = doc.copyBand({2}, &error);
    ASSERT_FALSE(clip.isEmpty()) << error.toStdString();
    // An empty parent path means the top level, and index 3 is the place right behind the source,
    // so path {2} still names the original in the comparisons below.
    ASSERT_TRUE(doc.pasteBand(clip, {}, 3, &error)) << error.toStdString();
    const Band *copy = doc.band({3});
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind, BandKind::MasterData);
    EXPECT_EQ(copy->dataset, QStringLiteral("Rows"));
    EXPECT_EQ(copy->objects.size(), doc.band({2})->objects.size());
    EXPECT_EQ(copy->bands.size(), doc.band({2})->bands.size());
    EXPECT_EQ(copy->bands[1]->condition, QStringLiteral("[Rows.NAME]"));
    EXPECT_EQ(copy->objects[0].text, QStringLiteral("[Rows.VALUE]"));
    QStringList names;   // no name twice in the whole report
    // A std::function because the lambda calls itself for nested bands. Names are put in lower
    // case since two that differ only in case count as the same.
    std::function<void(const Band &)> walk = [&](const Band &b) {
        names << b.name.toLower();
        for (const ReportObject &o : b.objects)
            names << o.name.toLower();
        for (const auto &c : b.bands)
            walk(*c);
    };
    for (const auto &b : doc.report().bands)
        walk(*b);
    // Bands and objects without a name are allowed in any number and must not count as duplicates
    // of each other.
    names.removeAll(QString());
    // A set drops repeats, so the sizes are equal only if no name occurs twice. The list is
    // printed to show which one did.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << names.join(' ').toStdString();
    doc.undoStack()->undo();
    EXPECT_EQ(snapshot(doc), start);

    // Into a report without its data sets, or from copied objects: refused.
    TemplateDocument other;
    const QByteArray empty = snapshot(other);
    EXPECT_FALSE(other.pasteBand(clip, {}, 0, &error));
    EXPECT_TRUE(error.contains(QLatin1String("Rows"))) << error.toStdString();
    // Copied objects and copied bands are both template text, so pasteBand has to tell from the
    // contents that there is no band to paste.
    EXPECT_FALSE(other.pasteBand(doc.copyObjects({{{0}, 0}}, &error), {}, 0, &error));
    EXPECT_TRUE(error.contains(QLatin1String("no band"))) << error.toStdString();
    EXPECT_EQ(snapshot(other), empty);
    EXPECT_EQ(other.undoStack()->count(), 0);
}

} // namespace

namespace {

TEST(DesignerModel, AlignAndSameSizeFollowTheFirstObjectInOneStep)
{
    TemplateDocument doc;
    QString error;
    ASSERT_TRUE(doc.addBand({}, 0, BandKind::MasterData, 40, &error));
    const QRectF anchor(10, 5, 20, 8);
    ASSERT_TRUE(doc.addObject({0}, ObjectKind::Text, anchor, &error));
    ASSERT_TRUE(doc.addObject({0}, ObjectKind::Rect, QRectF(40, 20, 6, 4), &error));
    ASSERT_TRUE(doc.addObject({0}, ObjectKind::Rect, QRectF(3, 30, 10, 2), &error));
    // The order carries meaning: the first reference is the object the others follow, and it must
    // not move itself.
    const std::vector<ObjectRef> all = {{{0}, 0}, {{0}, 1}, {{0}, 2}};
    struct Case {
        Qt::Alignment edge;
        QRectF second, third;   // expected
    };
    // The anchor spans x 10 to 30 and y 5 to 13. For the right edge the second object goes to 30 -
    // 6 = 24 and the third to 30 - 10 = 20; for the vertical centre at 9 they go to 9 - 2 = 7 and
    // 9 - 1 = 8.
    const Case cases[] = {
        {Qt::AlignLeft, {10, 20, 6, 4}, {10, 30, 10, 2}},
        {Qt::AlignRight, {24, 20, 6, 4}, {20, 30, 10, 2}},
        {Qt::AlignHCenter, {17, 20, 6, 4}, {15, 30, 10, 2}},
        {Qt::AlignTop, {40, 5, 6, 4}, {3, 5, 10, 2}},
        {Qt::AlignBottom, {40, 9, 6, 4}, {3, 11, 10, 2}},
        {Qt::AlignVCenter, {40, 7, 6, 4}, {3, 8, 10, 2}},
    };
    const QByteArray before = snapshot(doc);
    for (const Case &c : cases) {
        ASSERT_TRUE(doc.alignObjects(all, c.edge, &error)) << error.toStdString();
        const ReportObject *a = doc.object(all[0]), *b = doc.object(all[1]), *d = doc.object(all[2]);
        EXPECT_EQ(QRectF(a->x, a->y, a->width, a->height), anchor) << int(c.edge);
        EXPECT_EQ(QRectF(b->x, b->y, b->width, b->height), c.second) << int(c.edge);
        EXPECT_EQ(QRectF(d->x, d->y, d->width, d->height), c.third) << int(c.edge);
        doc.undoStack()->undo();
        // One undo must bring back both moved objects, and it gives the next edge the same
        // starting positions.
        EXPECT_EQ(snapshot(doc), before) << int(c.edge);
    }
    // Two edges at once are refused; a call takes a single one.
    EXPECT_FALSE(doc.alignObjects(all, Qt::AlignLeft | Qt::AlignTop, &error));
    // The flags select width and height separately. With width alone, the second object goes from
    // 6 to 20 wide, keeps its height of 4, and positions stay as they are.
    ASSERT_TRUE(doc.sameSize(all, true, false, &error));
    EXPECT_EQ(doc.object(all[1])->width, 20);
    EXPECT_EQ(doc.object(all[1])->height, 4);
    EXPECT_EQ(doc.object(all[2])->x, 3);
    doc.undoStack()->undo();
    EXPECT_EQ(snapshot(doc), before);
    // index() leaves out the undone step, which is still on the stack and would be included in
    // count().
    EXPECT_EQ(doc.undoStack()->index(), 4);   // band and three objects; the rest undone
}

} // namespace

// Bands go only where the engine prints them; a refused band pushes nothing.
TEST(DesignerModel, BandsNestOnlyWhereTheyPrint)
{
    TemplateDocument doc;
    QString error;
    ASSERT_TRUE(doc.addBand({}, 0, BandKind::PageHeader, 10, &error));
    ASSERT_TRUE(doc.addBand({}, 1, BandKind::MasterData, 6, &error));
    // An empty parent path stands for the top level, {0} for the page header and {1} for the
    // master data band.
    const struct {
        BandPath parent;
        BandKind kind;
        bool ok;
    } cases[] = {
        {{}, BandKind::Summary, true},       {{}, BandKind::DetailData, false}, {{}, BandKind::GroupHeader, false},
        {{1}, BandKind::DetailData, true},   {{1}, BandKind::DataHeader, true}, {{1}, BandKind::GroupFooter, true},
        {{1}, BandKind::PageHeader, false},  {{0}, BandKind::Child, true},      {{0}, BandKind::DataFooter, false},
    };
    for (const auto &c : cases) {
        // Compares index() and not count(), because the accepted bands undone in earlier rows may
        // still be counted.
        const int before = doc.undoStack()->index();
        EXPECT_EQ(doc.addBand(c.parent, 0, c.kind, 5, &error), c.ok) << bandKindName(c.kind).toStdString();
        // Accepted bands are undone right after this. Left in place, the Summary inserted at index
        // 0 would shift the others, and {0} and {1} would name different bands in the next rows.
        EXPECT_EQ(doc.undoStack()->index(), before + (c.ok ? 1 : 0));
        if (c.ok)
            doc.undoStack()->undo();
    }
    // Nesting has a limit, for a new band and for a pasted one with its own.
    BandPath deepest = {0};
    // The page header is depth 1, and each pass puts a child into the band added last. At the end
    // the path has kMaxBandDepth entries and names a band exactly at the limit.
    for (int depth = 2; depth <= kMaxBandDepth; ++depth) {
        ASSERT_TRUE(doc.addBand(deepest, 0, BandKind::Child, 1, &error)) << depth << error.toStdString();
        deepest.push_back(0);
    }
    const int steps = doc.undoStack()->index();
    EXPECT_FALSE(doc.addBand(deepest, 0, BandKind::Child, 1, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("nested more than"))) << error.toStdString();
    // Copies the parent of the deepest band, so the clip holds two levels: a band and the child
    // inside it.
    const QByteArray twoLevels = doc.copyBand(BandPath(deepest.begin(), deepest.end() - 1), &error);
    // Pasted under depth kMaxBandDepth - 1, the copied band itself would still fit, but its child
    // would be one level too deep. One level further up both fit, so the check must count the
    // levels inside the clip.
    EXPECT_FALSE(doc.pasteBand(twoLevels, BandPath(deepest.begin(), deepest.end() - 1), 0, &error));
    EXPECT_TRUE(doc.pasteBand(twoLevels, BandPath(deepest.begin(), deepest.end() - 2), 0, &error)) << error.toStdString();
    EXPECT_EQ(doc.undoStack()->index(), steps + 1);
    QString why;
    ReportTemplate again;
    // The reader must accept the full depth as well, or the designer could build a report that it
    // cannot open.
    EXPECT_TRUE(loadTemplate(saveTemplate(doc.report()), QString(), again, &why)) << why.toStdString();

    // A new report declares the variables the program sets.
    QStringList names;
    for (const Variable &v : doc.report().variables)
        names << v.name;
    EXPECT_EQ(names, QStringList({"CalHistoryID", "EqUnitID", "CalID", "DBPath"}));
}

// Scripts find bands and objects by name, so a rename to a name in use is
// refused; a change of case of the object's own name is not.
TEST(DesignerModel, RenamesKeepNamesUnique)
{
    TemplateDocument doc;
    QString error;
    ASSERT_TRUE(doc.addBand({}, 0, BandKind::MasterData, 10, &error));
    ASSERT_TRUE(doc.addObject({0}, ObjectKind::Text, QRectF(0, 0, 10, 5), &error));
    ASSERT_TRUE(doc.addObject({0}, ObjectKind::Text, QRectF(20, 0, 10, 5), &error));
    // Copies of the names the new band and object got when they were added, kept because the
    // renames below change the originals.
    const QString first = doc.report().bands[0]->objects[0].name, band = doc.report().bands[0]->name;
    // Upper case shows that the comparison ignores case, as two names that differ only in that
    // would be ambiguous.
    EXPECT_FALSE(doc.setObjectValue({{0}, 1}, QStringLiteral("name"), first.toUpper(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("already used"))) << error.toStdString();
    // Bands and objects share one set of names, so the clash is tested in both directions: a band
    // taking an object's name and an object taking the band's.
    EXPECT_FALSE(doc.setBandValue({0}, QStringLiteral("name"), first, &error));
    EXPECT_FALSE(doc.setObjectValue({{0}, 1}, QStringLiteral("name"), band, &error));
    // The object being renamed has to be left out of the search, or it would clash with its own
    // old name.
    EXPECT_TRUE(doc.setObjectValue({{0}, 0}, QStringLiteral("name"), first.toUpper(), &error)) << error.toStdString();
    EXPECT_TRUE(doc.setObjectValue({{0}, 1}, QStringLiteral("name"), QStringLiteral("SerialNo"), &error));
    EXPECT_EQ(doc.report().bands[0]->objects[1].name, QStringLiteral("SerialNo"));
}

// A chart's series as one property: replaced whole, checked, and each series
// keeps the attributes this version does not know.
TEST(DesignerModel, ChartSeriesChangeAsOneProperty)
{
    TemplateDocument doc;
    QString error;
    ASSERT_TRUE(doc.openData(R"(<report version="1"><bands><summary height="40">
<chart x="0" y="0" width="80" height="40"><series label="A" y="1" marker="diamond"/></chart>
</summary></bands></report>)", QString(), &error)) << error.toStdString();
    const ObjectRef chart{{0}, 0};
    // Each series is a list of four strings in the order label, x, y, colour. An empty x or colour
    // is allowed.
    const QVariantList two{QStringList{"A", "", "2", "#00ff00"}, QStringList{"B", "[Line]", "3", ""}};
    ASSERT_TRUE(doc.setObjectValue(chart, QStringLiteral("series"), two, &error)) << error.toStdString();
    const ReportObject *o = doc.object(chart);
    ASSERT_EQ(o->series.size(), 2u);
    EXPECT_EQ(o->series[0].color, QColor(Qt::green));
    EXPECT_EQ(o->series[1].color, QColor(Qt::blue));   // no colour: the default
    EXPECT_EQ(o->series[1].x, QStringLiteral("[Line]"));
    // Exactly one occurrence: the attribute survives the replacement and is not copied to the
    // series that is new.
    EXPECT_EQ(QString::fromUtf8(doc.saveData()).count(QStringLiteral("marker=\"diamond\"")), 1);

    // In order: no list at all, a series with three entries instead of four, a y of nothing but a
    // space, and a colour name that does not exist.
    const struct {
        QVariant value;
        const char *reason;
    } refused[] = {
        {QStringLiteral("A,B"), "list of series"},
        {QVariantList{QStringList{"A", "", "2"}}, "label, x, y and colour"},
        {QVariantList{QStringList{"A", "", " ", "red"}}, "no y expression"},
        {QVariantList{QStringList{"A", "", "2", "no-such-colour"}}, "not a colour"},
    };
    const QByteArray before = saveTemplate(doc.report());
    for (const auto &r : refused) {
        EXPECT_FALSE(doc.setObjectValue(chart, QStringLiteral("series"), r.value, &error)) << r.reason;
        EXPECT_TRUE(error.contains(QLatin1String(r.reason))) << error.toStdString();
        EXPECT_EQ(saveTemplate(doc.report()), before);
    }
    // The refused values pushed nothing, so a single undo takes back the accepted replacement and
    // the chart has its one series again.
    doc.undoStack()->undo();
    ASSERT_EQ(doc.object(chart)->series.size(), 1u);
    EXPECT_EQ(doc.object(chart)->series[0].y, QStringLiteral("1"));
}

// A display format is checked as the reader checks it; and whatever gets
// past the commands, a save never writes a file that would not open again.
TEST(DesignerModel, SaveNeverWritesATemplateThatWouldNotOpen)
{
    TemplateDocument doc;
    QString error;
    ASSERT_TRUE(doc.addBand({}, 0, BandKind::MasterData, 10, &error));
    ASSERT_TRUE(doc.addObject({0}, ObjectKind::Text, QRectF(0, 0, 30, 5), &error));
    EXPECT_FALSE(doc.setObjectValue({{0}, 0}, QStringLiteral("format"), QStringLiteral("0.00"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("fixed:N"))) << error.toStdString();
    EXPECT_TRUE(doc.setObjectValue({{0}, 0}, QStringLiteral("format"), QStringLiteral(" fixed:2 "), &error));
    // The spaces around the value are dropped before it is stored, so the file gets the plain
    // form.
    EXPECT_EQ(doc.object({{0}, 0})->format, QStringLiteral("fixed:2"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.vrt"));
    // Writes straight into the report: no check runs and no step is pushed, which leaves save as
    // the last place that can stop the bad format.
    doc.mutableReport().bands[0]->objects[0].format = QStringLiteral("0.00");   // past the commands
    EXPECT_FALSE(doc.save(path, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("would not open again"))) << error.toStdString();
    // The check has to come before the target is created, so that a refused save leaves neither an
    // empty nor a partial file.
    EXPECT_FALSE(QFile::exists(path));
    // The steps that built the report are still unsaved, and a refused save must not mark them as
    // clean.
    EXPECT_TRUE(doc.isModified());
}
