// The script editor window on real widgets: files through open and save,
// dialects, the unsaved-changes prompt, compile and step runs through the
// module's executor, Find and Find Next.
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include "editor_fixture.h"
#include "executor/script_executor.h"
#include "modal.h"
#include "script/TfrmScriptEditor.h"
#include "script/script_text.h"
#include "vn/mdi.h"

using namespace vn::process;
using editortest::EditorTest;

namespace {

// Gives each test a freshly built, visible editor window, plus the steps most tests start with:
// opening a file, choosing a dialect for a new script and inserting text. File dialogs take their
// paths from chooser, and prompts and errors go to presenter, so paths and answers have to be
// queued before the action that asks for them. Dialogs with widgets of their own are driven by a
// handler registered before they open. The tests then compare the window's state, the recorded
// messages and the bytes on disk. The script executor is reached through scriptExecutor() and goes
// on existing after a window is deleted.
class ScriptEditor : public EditorTest {
protected:
    // The base fixture is set up before the window is built and torn down after it is deleted, so
    // the window's whole life lies inside it.
    void SetUp() override
    {
        EditorTest::SetUp();
        editor = new TfrmScriptEditor;
        editor->show();
    }
    void TearDown() override
    {
        // A test that deletes the window itself sets the pointer to null, which makes this delete
        // do nothing.
        delete editor;
        EditorTest::TearDown();
    }
    // The path is queued first because it is asked for inside actOpenExecute. If the current
    // script has unsaved changes, the prompt comes before that, and the caller must have queued
    // its answer.
    void open(const QString &path)
    {
        chooser.queue(path);
        editor->actOpenExecute();
    }
    // New with a dialect chosen in the dialog (-1: the dialog is cancelled).
    void newScript(int dialect)
    {
        // Registered before actNewExecute is called, since the dialog opens and closes within that
        // call.
        vntest::onNextModal([dialect](QWidget *dlg) {
            if (dialect < 0) {
                dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
                return;
            }
            // The dialect number is the index here: 0 Basic, 1 C++, 2 Pascal. A larger number
            // would read past the array.
            const char *names[] = {"rbBasic", "rbCpp", "rbPascal"};
            auto *ok = dlg->findChild<QPushButton *>(QStringLiteral("btnOK"));
            // OK stays disabled until a dialect is picked. A click on a disabled button does
            // nothing, so the radio button has to come first.
            EXPECT_FALSE(ok->isEnabled());
            dlg->findChild<QRadioButton *>(QString::fromLatin1(names[dialect]))->click();
            EXPECT_TRUE(ok->isEnabled());
            ok->click();
        });
        editor->actNewExecute();
    }
    // Inserts at the caret without moving it. Two calls in a row, "A" then "B", give "BA", so a
    // test that builds text piece by piece moves the caret to the end in between.
    void type(const QString &text) { editor->smoMain->insert(text); }

    TfrmScriptEditor *editor = nullptr;
};

} // namespace

// Commands that need a script are off in a new window, while New, Open, Close and both Find
// actions can be used from the start.
TEST_F(ScriptEditor, StartsEmptyAndDisabledUntilNewOrOpen)
{
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Script Editor"));
    EXPECT_FALSE(editor->smoMain->isEnabled());
    for (QAction *a : {editor->actSave, editor->actSaveAs, editor->actCompile, editor->actRun, editor->actRunSimulated,
                       editor->actRunLineByLine, editor->actRunLineSimulated})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    for (QAction *a : {editor->actNew, editor->actOpen, editor->actClose, editor->actFind, editor->actFindNext})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // The look the editor is asked to have.
    EXPECT_EQ(editor->smoMain->SendScintilla(QsciScintillaBase::SCI_GETCARETLINEBACK), 0xEEEEEEL);
    EXPECT_TRUE(editor->smoMain->SendScintilla(QsciScintillaBase::SCI_GETCARETLINEVISIBLE));
    EXPECT_EQ(editor->smoMain->edgeColumn(), 120);
    EXPECT_EQ(editor->smoMain->edgeMode(), QsciScintilla::EdgeLine);
    EXPECT_EQ(editor->smoMain->marginType(0), QsciScintilla::NumberMargin);
    // Shortcuts belong to this window only.
    EXPECT_EQ(editor->actSave->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(editor->actSaveAs->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
    EXPECT_EQ(editor->actRunLineSimulated->shortcut(), QKeySequence(QStringLiteral("Shift+F8")));
    EXPECT_EQ(editor->actSave->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    // The reference tree: every host function under "Functions", sorted.
    QTreeWidgetItem *root = editor->tvFunctions->topLevelItem(0);
    // An assertion that stops the test, because the lines below dereference root.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("Functions"));
    ASSERT_EQ(root->childCount(), int(TdmScriptExecutor::hostDeclarations().size()));
    EXPECT_TRUE(root->isExpanded());
    // Comparing each row with the one before it proves the whole order. Equal neighbours pass, so
    // overloads with the same text would not fail the test.
    for (int i = 1; i < root->childCount(); ++i)
        EXPECT_LE(root->child(i - 1)->text(0), root->child(i)->text(0));
    EXPECT_GT(editor->tvLibrary->topLevelItem(0)->childCount(), 50);   // the engine's own functions
}

// Each file goes through two saves: one straight after opening, which must not alter a byte, and
// one after a line break typed in the editor, which must add that break in the file's own form and
// encoding.
TEST_F(ScriptEditor, OpenAndSaveKeepEveryFileByteForByte)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QByteArray afterNewLine;   // the file after a line break typed at the end of the first line
    };
    // The length is given because the text contains zero bytes; without it QByteArray would stop
    // at the first one. Here four UTF-16 units, b, CR, LF and e, make 8 bytes after the two-byte
    // mark.
    const QByteArray le = QByteArray::fromHex("fffe") + QByteArray("b\0\r\0\n\0e\0", 8);
    const QByteArray be = QByteArray::fromHex("feff") + QByteArray("\0b\0\n\0e", 6);
    // In the code page case the byte E4 is followed by a quote, which is not valid UTF-8, so the
    // file has to be read one byte per character and written back that way. In the case without a
    // final break, none may be added at the end.
    const Case cases[] = {
        {"8-bit CRLF", "begin\r\nend.\r\n", "begin\r\n\r\nend.\r\n"},
        {"8-bit LF", "begin\nend.\n", "begin\n\nend.\n"},
        {"8-bit CR", "begin\rend.\r", "begin\r\rend.\r"},
        {"no final break", "begin\r\nend.", "begin\r\n\r\nend."},
        {"code page", "'\xe4'\nend.", "'\xe4'\n\nend."},
        {"UTF-16 LE", le, QByteArray::fromHex("fffe") + QByteArray("b\0\r\0\n\0\r\0\n\0e\0", 12)},
        {"UTF-16 BE", be, QByteArray::fromHex("feff") + QByteArray("\0b\0\n\0\n\0e", 8)},
    };
    // The same path serves every case. Each round ends with a save, so the next open finds no
    // changes and raises no prompt.
    for (const Case &c : cases) {
        const QString path = file(QStringLiteral("case.vqp"));
        writeBytes(path, c.bytes);
        open(path);
        ASSERT_EQ(editor->currentPath(), path) << c.name;
        EXPECT_FALSE(editor->isModified()) << c.name;
        // Saved unchanged: the same bytes.
        presenter.clear();
        ASSERT_TRUE(editor->actSaveExecute()) << c.name;
        // Exactly one message is expected: a script that already has a file is written there at
        // once, with no question about replacing it.
        EXPECT_EQ(messages(), QStringList{QStringLiteral("Script '%1' saved!").arg(path)}) << c.name;
        EXPECT_EQ(readBytes(path), c.bytes) << c.name;
        // A line typed in the editor takes the file's own line break.
        editor->smoMain->setCursorPosition(0, editor->smoMain->text(0).trimmed().size());
        // The editing command is sent rather than a fixed string inserted, so the break comes from
        // the editor's current line-end mode, which opening the file must have set.
        editor->smoMain->SendScintilla(QsciScintillaBase::SCI_NEWLINE);
        EXPECT_TRUE(editor->isModified()) << c.name;
        ASSERT_TRUE(editor->actSaveExecute()) << c.name;
        EXPECT_EQ(readBytes(path), c.afterNewLine) << c.name;
        EXPECT_FALSE(editor->isModified()) << c.name;
    }
}

// The extension is matched with its case. A file with another extension still opens, but leaves
// the dialect as it was.
TEST_F(ScriptEditor, DialectFollowsTheExtensionAsWritten)
{
    struct Case {
        const char *file;
        int dialect;           // after opening, starting from Pascal
        const char *language;  // the executor's
        const char *shown;
    };
    const Case cases[] = {
        {"a.vqb", 0, "BasicScript", "Basic"},
        {"a.vqc", 1, "C++Script", "C++"},
        {"a.vqp", 2, "PascalScript", "Pascal"},
        {"UPPER.VQB", 2, "PascalScript", "Pascal"},   // not a known extension: unchanged
        {"notes.txt", 2, "PascalScript", "Pascal"},
    };
    for (const Case &c : cases) {
        // Every case starts from Pascal, so a change is visible: a.vqb goes from 2 to 0, while
        // UPPER.VQB stays at 2 instead of becoming 0.
        newScript(2);
        const QString path = file(QString::fromLatin1(c.file));
        writeBytes(path, "x\r\n");
        open(path);
        EXPECT_EQ(editor->dialect(), c.dialect) << c.file;
        // The window and the executor each hold a dialect. They must agree, or the script would be
        // compiled in another language than the status bar shows.
        EXPECT_EQ(scriptExecutor().dialect(), QString::fromLatin1(c.language)) << c.file;
        EXPECT_EQ(editor->stbDialect->text(), QString::fromLatin1(c.shown)) << c.file;
        EXPECT_EQ(editor->stbFile->text(), path) << c.file;
    }
}

TEST_F(ScriptEditor, UpperCaseExtensionWithNoDialectOffersNoFilterAtSaveAs)
{
    const QString path = file(QStringLiteral("OLD.VQP"));
    writeBytes(path, "begin end.");
    open(path);
    // This window has had no dialect yet and the upper-case extension selects none, so the value
    // stays at -1.
    EXPECT_EQ(editor->dialect(), -1);
    // Opening the file also went through the chooser. Clearing here leaves the Save As request as
    // the one entry counted below.
    chooser.filters.clear();
    EXPECT_FALSE(editor->actSaveAsExecute());   // cancelled
    ASSERT_EQ(chooser.filters.size(), 1);
    EXPECT_TRUE(chooser.filters.first().isEmpty());
}

// Follows a new script from its first characters to disk: Save has no file to write to, so it goes
// through Save As, which adds the dialect's extension to the chosen name.
TEST_F(ScriptEditor, NewScriptIsSavedThroughSaveAsWithTheDialectsExtension)
{
    newScript(1);
    EXPECT_EQ(editor->dialect(), 1);
    EXPECT_TRUE(editor->smoMain->isEnabled());
    EXPECT_TRUE(editor->actRun->isEnabled());
    // Typed line breaks of a new script are CR LF.
    type(QStringLiteral("{"));
    // The caret is still in front of the brace just inserted. Without this move the line break
    // would land before it.
    editor->smoMain->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    editor->smoMain->SendScintilla(QsciScintillaBase::SCI_NEWLINE);
    editor->smoMain->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    type(QStringLiteral("  ShowMessage(\"hi\");"));
    editor->smoMain->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    editor->smoMain->SendScintilla(QsciScintillaBase::SCI_NEWLINE);
    editor->smoMain->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    type(QStringLiteral("}"));
    chooser.queue(file(QStringLiteral("fresh")));
    // The chosen name "fresh" has no extension, so the file written, and the path the editor
    // keeps, is "fresh.vqc".
    ASSERT_TRUE(editor->actSaveExecute());
    EXPECT_EQ(chooser.filters.last(), QStringLiteral("Tessary Vantrel Sequence in C++ (*.vqc)"));
    const QString saved = file(QStringLiteral("fresh.vqc"));
    EXPECT_EQ(editor->currentPath(), saved);
    // A new script is 8-bit text with CR LF breaks.
    EXPECT_EQ(readBytes(saved), QByteArray("{\r\n  ShowMessage(\"hi\");\r\n}"));

    // Save As onto an existing file asks; Cancel writes nothing.
    writeBytes(file(QStringLiteral("other.vqc")), "keep");
    // Answers the question about replacing the file, which comes after the path has been chosen.
    presenter.queueAnswer(vn::mrCancel);
    chooser.queue(file(QStringLiteral("other.vqc")));
    EXPECT_FALSE(editor->actSaveAsExecute());
    EXPECT_EQ(messages().last(), QStringLiteral("Are you sure to replace the existing file '%1'?").arg(file(QStringLiteral("other.vqc"))));
    EXPECT_EQ(readBytes(file(QStringLiteral("other.vqc"))), QByteArray("keep"));
    // A cancelled Save As must not switch the editor to the other file, or the next Save would
    // overwrite it.
    EXPECT_EQ(editor->currentPath(), saved);
}

TEST_F(ScriptEditor, CancellingNewKeepsEverything)
{
    newScript(2);
    type(QStringLiteral("begin end."));
    // The prompt about unsaved changes comes before the dialect dialog. Answering No there must
    // not clear the text yet, because the dialog that follows can still be cancelled.
    presenter.queueAnswer(vn::mrNo);   // do not save
    newScript(-1);
    EXPECT_EQ(editor->smoMain->text(), QStringLiteral("begin end."));
    EXPECT_EQ(editor->dialect(), 2);
    EXPECT_TRUE(editor->isModified());
}

// Closes a changed window once for each way through the prompt. It may go away only when the
// changes were saved or given up; a Cancel, in the prompt or in Save As, has to keep it open with
// its text.
TEST_F(ScriptEditor, UnsavedChangesPromptPaths)
{
    const QString prompt = QStringLiteral("Changes have been made to the existing script. Do you want to save first?");
    struct Case {
        const char *name;
        bool saved;             // the script has a file
        int answer;
        QString saveAsPath;     // chooser answer when Save As opens ("" = cancel)
        bool windowCloses;
        QByteArray fileAfter;
    };
    const Case cases[] = {
        {"No discards", true, vn::mrNo, {}, true, "begin end."},
        {"Cancel stays", true, vn::mrCancel, {}, false, "begin end."},
        {"Yes saves", true, vn::mrYes, {}, true, "begin end.//x"},
        {"Yes, Save As cancelled, stays", false, vn::mrYes, {}, false, {}},
        {"Yes, Save As chosen", false, vn::mrYes, QStringLiteral("chosen.vqp"), true, "//x"},
    };
    for (const Case &c : cases) {
        // Each case has its own window instead of the fixture's, because closing may delete it.
        auto *w = new TfrmScriptEditor;
        // Turns null by itself when the window is destroyed, which is how the test can ask whether
        // it still exists without touching a deleted object.
        QPointer<TfrmScriptEditor> alive(w);
        w->show();
        const QString path = file(QStringLiteral("prompt.vqp"));
        if (c.saved) {
            writeBytes(path, "begin end.");
            chooser.queue(path);
            w->actOpenExecute();
        } else {
            vntest::onNextModal([](QWidget *dlg) {
                dlg->findChild<QRadioButton *>(QStringLiteral("rbPascal"))->click();
                dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
            });
            w->actNewExecute();
        }
        w->smoMain->setCursorPosition(w->smoMain->lines(), 0);
        // Puts the caret behind the last character, so that the insertion makes "begin end.//x".
        w->smoMain->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        w->smoMain->insert(QStringLiteral("//x"));
        // Drops the messages of the preparation, so that the first one recorded is the prompt.
        presenter.clear();
        presenter.queueAnswer(c.answer);
        // Only a script without a file reaches Save As. An empty path stands for a cancelled file
        // dialog.
        if (!c.saved)
            chooser.queue(c.saveAsPath.isEmpty() ? QString() : file(c.saveAsPath));
        w->close();
        // A deferred delete waits for the event loop, which does not run here. Delivering these
        // events now lets alive turn null before it is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(messages().isEmpty()) << c.name;
        // Only the first message is compared, because a successful save may report itself after
        // the prompt.
        EXPECT_EQ(messages().first(), prompt) << c.name;
        EXPECT_EQ(alive.isNull(), c.windowCloses) << c.name;
        if (c.saved)
            EXPECT_EQ(readBytes(path), c.fileAfter) << c.name;
        else if (!c.saveAsPath.isEmpty())
            EXPECT_EQ(readBytes(file(c.saveAsPath)), c.fileAfter) << c.name;
        // A window that refused to close must still hold the changes, and this test has to delete
        // it.
        if (alive) {
            EXPECT_TRUE(alive->isModified()) << c.name;   // the work is still there
            EXPECT_TRUE(alive->smoMain->text().endsWith(QStringLiteral("//x"))) << c.name;
            delete alive;
        }
        // Leaves no file behind, so each case begins without prompt.vqp.
        QFile::remove(path);
    }
    // Without changes, no prompt.
    auto *w = new TfrmScriptEditor;
    QPointer<TfrmScriptEditor> alive(w);
    w->show();
    presenter.clear();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(alive.isNull());
}

// A failed open must change nothing: text, path, dialect and modified state stay, even though the
// user has already agreed to go on without saving.
TEST_F(ScriptEditor, OpenReadsFirstAndKeepsTheTextWhenTheFileIsNoScript)
{
    const QString good = file(QStringLiteral("good.vqp"));
    writeBytes(good, "begin end.\r\n");
    open(good);
    // The caret is at the start after opening, so the text becomes "// edited begin end." and
    // counts as modified.
    type(QStringLiteral("// edited "));
    struct Case {
        const char *name;
        QString path;
        QByteArray bytes;   // written first unless empty
    };
    // The ELF literal is split in two because E is a hex digit and would otherwise be read as part
    // of the \x7f escape. Its length is given because of the zero bytes. The missing file and the
    // folder have no bytes, so nothing is written for them.
    const Case cases[] = {
        {"missing", file(QStringLiteral("missing.vqb")), {}},
        {"binary", file(QStringLiteral("binary.vqb")), QByteArray("\x7f" "ELF\0\0\x01", 7)},
        {"huge", file(QStringLiteral("huge.vqc")), QByteArray(9 * 1024 * 1024, 'a')},
        {"a folder", dir.path(), {}},
    };
    for (const Case &c : cases) {
        if (!c.bytes.isEmpty())
            writeBytes(c.path, c.bytes);
        presenter.clear();
        presenter.queueAnswer(vn::mrNo);   // the unsaved-changes prompt: go on without saving
        open(c.path);
        // Two entries are expected in this order: the prompt, then the error. Stopping here on
        // another count protects the access to entry 1 below.
        ASSERT_EQ(presenter.entries().size(), 2u) << c.name;
        EXPECT_EQ(presenter.entries()[1].kind, vn::mkError) << c.name;
        EXPECT_TRUE(presenter.entries()[1].text.contains(c.path)) << c.name << presenter.entries()[1].text.toStdString();
        EXPECT_EQ(editor->smoMain->text(), QStringLiteral("// edited begin end.\r\n")) << c.name;
        EXPECT_EQ(editor->currentPath(), good) << c.name;
        // The paths that fail end in .vqb and .vqc, or name a folder. A dialect set before the
        // file was read would show up here as 0 or 1.
        EXPECT_EQ(editor->dialect(), 2) << c.name;
        EXPECT_TRUE(editor->isModified()) << c.name;
    }
}

TEST_F(ScriptEditor, CompileErrorPutsTheCaretThereAndNothingRuns)
{
    newScript(2);
    QString text;
    for (int i = 1; i <= 11; ++i)
        text += QStringLiteral("// line %1\r\n").arg(i);
    text += QStringLiteral("var x: Integer;\r\nbegin\r\n  x := ;\r\nend.\r\n");
    type(text);
    editor->actCompileExecute();
    // One entry means that the compile error was the only message: no success message and nothing
    // from a run.
    ASSERT_EQ(presenter.entries().size(), 1u);
    EXPECT_TRUE(presenter.entries()[0].plain);
    EXPECT_TRUE(messages().first().endsWith(QStringLiteral(" at Line 14 Char 8"))) << messages().first().toStdString();
    int line = -1, index = -1;
    editor->smoMain->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 13);
    EXPECT_EQ(index, 7);

    // Line 12, column 5 as the executor reports it.
    editor->smoMain->setText(QStringLiteral("begin\r\n") + QString(QStringLiteral("\r\n")).repeated(10)
                             + QStringLiteral("  x:=1;\r\nend."));
    // The caret is put away from the error, so its later position can only come from the run that
    // failed.
    editor->smoMain->setCursorPosition(0, 0);
    presenter.clear();
    editor->runScript(true, false);
    EXPECT_TRUE(messages().first().endsWith(QStringLiteral(" at Line 12 Char 3"))) << messages().first().toStdString();
    editor->smoMain->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 11);
    EXPECT_EQ(index, 2);

    // A clean compile says so and leaves the caret.
    editor->smoMain->setText(QStringLiteral("begin\r\nend."));
    // A position other than the start, so that a caret reset to the beginning would be noticed.
    editor->smoMain->setCursorPosition(1, 2);
    presenter.clear();
    editor->actCompileExecute();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Compile completed!")});
    editor->smoMain->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(index, 2);
}

TEST_F(ScriptEditor, LineByLineSelectsTheLineAboutToRun)
{
    newScript(2);
    type(QStringLiteral("var i: Integer;\r\nbegin\r\n  i := 1;\r\n  i := i + 1;\r\n  ShowMessage(IntToStr(i));\r\nend."));
    QStringList seen;
    // Called as each message is shown, while the run is waiting in the prompt. The selection read
    // here is therefore the one the user would see at that moment.
    presenter.onMessage = [&](const vn::RecordingPresenter::Entry &e) {
        if (!e.text.startsWith(QStringLiteral("About to execute Line ")))
            return;
        int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
        editor->smoMain->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        const long mode = editor->smoMain->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONMODE);
        seen << QStringLiteral("%1:%2-%3 %4").arg(e.text.section(QLatin1Char('.'), 0, 0).section(QLatin1Char(' '), -1))
                    .arg(lineFrom + 1).arg(lineTo + 1).arg(mode == QsciScintillaBase::SC_SEL_LINES ? "lines" : "stream");
    };
    editor->runScript(true, true);
    // The handler refers to local variables and would go on adding to seen in the second run, so
    // it is removed.
    presenter.onMessage = nullptr;
    EXPECT_EQ(seen, (QStringList{QStringLiteral("3:3-3 lines"), QStringLiteral("4:4-4 lines"), QStringLiteral("5:5-5 lines")}));
    // Step mode belongs to the executor, not to this window. Left on, it would carry over into the
    // next ordinary run.
    EXPECT_FALSE(scriptExecutor().StepMode);
    // Whole-line selection must end with the run too, or the user's next selection would still
    // take whole lines.
    EXPECT_EQ(editor->smoMain->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONMODE), long(QsciScintillaBase::SC_SEL_STREAM));

    // Cancel at the first prompt ends the run there.
    presenter.clear();
    presenter.queueAnswer(vn::mrOk);       // "Compile completed!"
    presenter.queueAnswer(vn::mrCancel);   // the prompt for line 3
    editor->runScript(true, true);
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Compile completed!"),
                                       QStringLiteral("About to execute Line 3.\r\n\r\nPress Cancel to terminate execution."),
                                       QStringLiteral("Execution terminated!")}));
}

TEST_F(ScriptEditor, FindAndFindNextSearchForwardWithoutCaseOrWrap)
{
    newScript(2);
    type(QStringLiteral("begin\r\n  // Alpha one\r\n  // alpha two\r\nend."));
    editor->smoMain->setCursorPosition(0, 0);

    // Find Next before any Find does nothing.
    editor->actFindNextExecute();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_FALSE(editor->smoMain->hasSelectedText());

    // Fills in and confirms the Find dialog. The text is copied into the handler, which runs
    // later, inside actFindExecute.
    auto find = [&](const QString &text) {
        vntest::onNextModal([text](QWidget *dlg) {
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Find..."));
            auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("edtFind"));
            edit->setText(text);
            dlg->findChild<QPushButton *>(QStringLiteral("btnFind"))->click();
        });
        editor->actFindExecute();
    };
    // Upper case in the search and mixed case in the script: the first match is "Alpha" in row 1.
    find(QStringLiteral("ALPHA"));
    EXPECT_EQ(editor->lastSearchText(), QStringLiteral("ALPHA"));
    int lf = 0, xf = 0, lt = 0, xt = 0;
    editor->smoMain->getSelection(&lf, &xf, &lt, &xt);
    EXPECT_EQ(lf, 1);
    EXPECT_EQ(editor->smoMain->selectedText(), QStringLiteral("Alpha"));
    // The search goes on behind the current match, so it reaches "alpha" in row 2 instead of
    // finding the same word again.
    editor->actFindNextExecute();
    editor->smoMain->getSelection(&lf, &xf, &lt, &xt);
    EXPECT_EQ(lf, 2);
    EXPECT_EQ(editor->smoMain->selectedText(), QStringLiteral("alpha"));
    EXPECT_TRUE(messages().isEmpty());
    // No match follows row 2. A search that wrapped round would select row 1 again and show no
    // message.
    editor->actFindNextExecute();   // no wrap to the start
    EXPECT_EQ(messages(), QStringList{QStringLiteral("String not found!")});
    EXPECT_TRUE(presenter.entries().back().plain);

    // The dialog starts with the last text; an empty text does nothing.
    vntest::onNextModal([](QWidget *dlg) {
        auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("edtFind"));
        EXPECT_EQ(edit->text(), QStringLiteral("ALPHA"));
        // The old text is selected, so typing replaces it.
        EXPECT_EQ(edit->selectedText(), QStringLiteral("ALPHA"));
        edit->clear();
        dlg->findChild<QPushButton *>(QStringLiteral("btnFind"))->click();
    });
    presenter.clear();
    editor->actFindExecute();
    EXPECT_TRUE(messages().isEmpty());
    // Confirming an empty text must not wipe the last search, which Find Next still depends on.
    EXPECT_EQ(editor->lastSearchText(), QStringLiteral("ALPHA"));
    find(QStringLiteral("omega"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("String not found!")});
}

// The window registers itself as the executor's event sink and has to withdraw when it is
// destroyed, because the executor lives on and would write into a deleted list.
TEST_F(ScriptEditor, RunsWriteEventsIntoTheMessageListUntilTheWindowCloses)
{
    newScript(2);
    type(QStringLiteral("begin\r\n  Wait(1);\r\nend."));
    scriptExecutor().AddEvent(QStringLiteral("first"), 1);
    scriptExecutor().AddEvent(QStringLiteral("second"), 2);
    ASSERT_EQ(editor->lvwMsg->topLevelItemCount(), 2);
    // New events go to the top, so the later one is in row 0.
    EXPECT_EQ(editor->lvwMsg->topLevelItem(0)->text(1), QStringLiteral("second"));
    delete editor;
    // Cleared at once, so that TearDown cannot delete the same window twice.
    editor = nullptr;
    EXPECT_EQ(scriptExecutor().sink(), nullptr);
    scriptExecutor().AddEvent(QStringLiteral("dropped"), 1);   // no window to write into, no crash
    editor = new TfrmScriptEditor;
}

TEST_F(ScriptEditor, CtrlTabInsertsATabAndTabDoesNothing)
{
    newScript(2);
    editor->smoMain->setFocus();
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    // The event is sent straight to the text widget, so the test does not depend on the window
    // being active.
    QCoreApplication::sendEvent(editor->smoMain, &ctrlTab);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(editor->smoMain, &tab);
    // Exactly one tab, from Ctrl+Tab. A plain Tab that also inserted one would make it two.
    EXPECT_EQ(editor->smoMain->text(), QStringLiteral("\t"));
    // Tab must not move the focus away either. Where the window was not activated, no widget in it
    // can have the focus, so that case is accepted.
    EXPECT_TRUE(editor->smoMain->hasFocus() || !editor->isActiveWindow());
}

TEST_F(ScriptEditor, TextIsReadableInEveryDialectAndTheLineNumbersFit)
{
    // The text widget is tested alone, without the editor window. Each dialect is set on the same
    // object, so styles left over from the one before would show as well.
    ScriptText text;
    text.show();
    for (int dialect : {-1, 0, 1, 2}) {
        SCOPED_TRACE(dialect);
        text.setDialect(dialect, {});
        text.setText(QStringLiteral("begin\n  x := 1;\nend.\n"));
        // Every style the lexers use, in points times 100: the editor's
        // 13 pixels, never the few pixels of a font without a point size.
        for (int style : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 32}) {
            // Sizes come in hundredths of a point. At 96 dots per inch 13 pixels are 9.75 points,
            // which reads 975; the bound of 700 is 7 points.
            const long size = text.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZEFRACTIONAL, style);
            EXPECT_GE(size, 700) << "style " << style;
        }
        EXPECT_GE(text.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0L), 12);
        const long margin = text.SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0L);
        // Measured in the line number style, since that margin can have another font than the
        // text. A margin wider than this shows numbers up to 99999 in full.
        const long fiveDigits = text.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH,
                                                   long(QsciScintillaBase::STYLE_LINENUMBER), "99999");
        EXPECT_GT(margin, fiveDigits);
    }
}

TEST_F(ScriptEditor, CompletionOpensOnKnownNamesAndEnterBreaksTheLineUnlessTheUserChose)
{
    newScript(2);
    ScriptText *text = editor->smoMain;
    text->setFocus();
    // Sends one key press to the text widget, through the same key handling as real typing, which
    // insert() would bypass.
    const auto press = [&](int key, const QString &chars = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, mods, chars);
        QCoreApplication::sendEvent(text, &e);
    };
    // Works for the letters A to Z only: the key code is counted from Key_A, so V is Key_A + 21,
    // and the character sent along keeps the upper or lower case.
    const auto typeKeys = [&](const QString &word) {
        for (const QChar c : word)
            press(Qt::Key_A + (c.toUpper().unicode() - 'A'), QString(c));
    };
    const QString lineBreak = text->eolMode() == QsciScintilla::EolWindows ? QStringLiteral("\r\n")
                                                                             : QStringLiteral("\n");

    // Two characters: no list; the third of a known name opens it, and Enter
    // without a move into it breaks the line.
    typeKeys(QStringLiteral("Va"));
    EXPECT_FALSE(text->isListActive());
    typeKeys(QStringLiteral("r"));
    EXPECT_TRUE(text->isListActive());
    // The list is open but no entry was chosen by the user, so Enter closes it and breaks the line
    // instead of completing the word.
    press(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_FALSE(text->isListActive());
    EXPECT_EQ(text->text(), QStringLiteral("Var") + lineBreak);

    // Moved into the list, Enter takes the name chosen.
    text->clear();
    typeKeys(QStringLiteral("Var"));
    ASSERT_TRUE(text->isListActive());
    // Moving with the arrow key is what counts as choosing; after it, Enter belongs to the list.
    press(Qt::Key_Down);
    press(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("Var"))) << text->text().toStdString();
    // More than the three typed letters means that a longer name was put in.
    EXPECT_GT(text->text().size(), 3);
    EXPECT_FALSE(text->text().contains(QLatin1Char('\n')));

    // Ctrl+Space opens it at once; words of the text alone open nothing.
    text->clear();
    typeKeys(QStringLiteral("Va"));
    // Two letters are too few for the list to open while typing, so it is the shortcut that opens
    // it here.
    press(Qt::Key_Space, QStringLiteral(" "), Qt::ControlModifier);
    EXPECT_TRUE(text->isListActive());
    text->cancelList();
    text->setText(QStringLiteral("zebrafish "));
    // Column 10 is behind the space after the nine letters of zebrafish, so the next letters start
    // a new word.
    text->setCursorPosition(0, 10);
    // Three letters would be enough for a known name. This prefix matches only a word in the text
    // itself, which is not offered.
    typeKeys(QStringLiteral("zeb"));
    EXPECT_FALSE(text->isListActive());
}

TEST_F(ScriptEditor, ReferenceTreesShowEachNameAndTheWholeDeclarationAsTooltip)
{
    // At the size the window opens with, in the test's font and in a large
    // one, and as a child of a 1600x1000 main window as the shell opens it.
    const QFont before = QApplication::font();
    struct Case { int points; bool inMainWindow; } cases[] = {{0, false}, {16, false}, {0, true}};
    // Declared outside the loop, because the window of the last case is still inside it when the
    // loop ends.
    QMainWindow shell;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << (c.inMainWindow ? " in the main window" : ""));
        // The first case uses the window the fixture has already shown. The others need a new one,
        // built after the font is set.
        if (c.points || c.inMainWindow) {
            delete editor;
            // Starts from the saved font each time, so the third case is back at the normal size
            // and not at 16 points.
            QFont font = before;
            if (c.points)
                font.setPointSize(c.points);
            QApplication::setFont(font);
            editor = new TfrmScriptEditor;
            if (c.inMainWindow) {
                auto *area = new QMdiArea;
                shell.setCentralWidget(area);
                shell.resize(1600, 1000);
                shell.show();
                // The area is registered just for this call and then taken back, so windows shown
                // later do not go into it.
                vn::setMdiArea(area);
                vn::showAsChild(editor);
                vn::setMdiArea(nullptr);
            } else {
                editor->show();
            }
        }
        // Lets the pending layout and resize events take effect before widths are measured.
        QCoreApplication::processEvents();
        const int kTextMargin = 8;   // the item's own padding
        for (QTreeWidget *tree : {editor->tvFunctions, editor->tvLibrary}) {
            SCOPED_TRACE(tree->objectName().toStdString());
            const QFontMetrics fm(tree->font());
            // Text is cut by whichever ends first, the column or the visible part of the tree.
            const int visible = std::min(tree->viewport()->width(), tree->columnWidth(0));
            int declarations = 0;
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                QTreeWidgetItem *item = *it;
                if (!item->parent())
                    continue;   // the group rows
                ++declarations;
                const QString text = item->text(0);
                EXPECT_EQ(item->toolTip(0), text);
                // The kind and name, up to the parameters, are never cut off.
                const qsizetype open = text.indexOf(QLatin1Char('('));
                // For a row such as "function Abs(x: Integer)" only "function Abs" has to fit; the
                // parameters may be cut off, as the tooltip has them. Without a parenthesis the
                // whole text must fit.
                const QString head = open < 0 ? text : text.left(open);
                const QRect row = tree->visualItemRect(item);
                // A row inside a closed group has no rectangle to measure. It is counted as a
                // failure, and the width check is skipped.
                if (!row.isValid()) {   // its group is closed
                    ADD_FAILURE() << "not shown: " << text.toStdString();
                    continue;
                }
                // The row's left edge already includes the indentation, so the sum is where the
                // name ends.
                EXPECT_LE(row.left() + fm.horizontalAdvance(head) + kTextMargin, visible) << text.toStdString();
            }
            // Without this, an empty tree would pass, as the loop would have nothing to check.
            EXPECT_GT(declarations, 10);
        }
        // The text keeps the larger part.
        EXPECT_GT(editor->smoMain->width(), editor->tvFunctions->width());
    }
    // The font applies to the whole application and would otherwise reach the tests that follow.
    QApplication::setFont(before);
    delete editor;   // before the main window that holds it
    editor = nullptr;
}
