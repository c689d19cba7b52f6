// What the editor adds to writing scripts: the check while typing, and
// breakpoints with the script's variables when a run stops.
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <Qsci/qsciabstractapis.h>
#include <Qsci/qscilexer.h>

#include "editor_fixture.h"
#include "executor/script_executor.h"
#include "modal.h"
#include "script/TfrmScriptEditor.h"
#include "script/script_text.h"
#include "vnscript/debug.h"

using namespace vn::process;
using editortest::EditorTest;

namespace {

// The fixture gives each test a fresh, visible script editor. Tests fill it through newScript and
// the text widget, then look at the error mark, the breakpoints, the variables panel or the
// completion lists. Values at a stop have to be read from within the presenter's message callback,
// as the run goes on once the prompt is answered.
class ScriptDebug : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        editor = std::make_unique<TfrmScriptEditor>();
        editor->show();
    }
    void TearDown() override
    {
        // The editor goes before the base fixture is torn down, in the reverse of the order in
        // SetUp.
        editor.reset();
        EditorTest::TearDown();
    }
    // Starts an empty script in the language chosen by `radio`, which must be the object name of a
    // radio button in the new-script dialog. The answer is registered first, because the dialog
    // opens inside actNewExecute.
    void newScript(const char *radio)
    {
        vntest::onNextModal([radio](QWidget *dlg) {
            dlg->findChild<QRadioButton *>(QString::fromLatin1(radio))->click();
            dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        editor->actNewExecute();
    }
    // The variables panel as "name=value@scope" lines.
    QStringList variables() const
    {
        // Rows keep the order of the panel, so comparing the list also checks that order. A global
        // integer total of 0 becomes "total=0@global".
        QStringList out;
        for (int i = 0; i < editor->lvwVariables->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = editor->lvwVariables->topLevelItem(i);
            out << it->text(0) + QLatin1Char('=') + it->text(1) + QLatin1Char('@') + it->text(2);
        }
        return out;
    }
    std::unique_ptr<TfrmScriptEditor> editor;
};

} // namespace

TEST_F(ScriptDebug, TypingAnErrorUnderlinesItAfterAPauseWithoutRunningOrModifying)
{
    newScript("rbPascal");
    editor->smoMain->insert(QStringLiteral("var n: Integer;\r\nbegin\r\n  n := 1;\r\nend."));
    ASSERT_TRUE(vntest::waitUntil([&] { return !editor->smoMain->hasErrorMark(); }));
    // An undeclared name typed into line 3.
    editor->smoMain->setCursorPosition(2, 2);
    editor->smoMain->insert(QStringLiteral("m := 2; "));
    EXPECT_TRUE(editor->isModified());
    // The check comes by itself some time after the typing, so the mark is waited for, with 3000
    // as the limit, instead of being read at once.
    ASSERT_TRUE(vntest::waitUntil([&] { return editor->smoMain->hasErrorMark(); }, 3000));
    EXPECT_TRUE(editor->smoMain->errorMessage().contains(QLatin1String("'m'"))) << editor->smoMain->errorMessage().toStdString();
    const long start = editor->smoMain->positionFromLineIndex(2, 2);
    EXPECT_EQ(editor->smoMain->errorStart(), start);
    EXPECT_EQ(editor->smoMain->errorEnd(), start + 1);
    // Asks Scintilla itself whether indicator 8 is set at that position, so the mark is shown to
    // be in the text widget and not merely remembered by the editor.
    EXPECT_EQ(editor->smoMain->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, 8L, start), 1L);
    EXPECT_TRUE(messages().isEmpty());    // no message box, nothing ran
    EXPECT_TRUE(editor->lvwMsg->topLevelItemCount() == 0);

    // Saved, then corrected: the mark goes, and the check alone sets no modified flag.
    chooser.queue(file(QStringLiteral("live.vqp")));
    ASSERT_TRUE(editor->actSaveExecute());
    EXPECT_FALSE(editor->isModified());
    // Runs the check at once, without the typing pause. The saved text still holds the undeclared
    // name, so the mark must stay while the modified flag stays off.
    editor->liveCheckNow();
    EXPECT_TRUE(editor->smoMain->hasErrorMark());
    EXPECT_FALSE(editor->isModified());
    editor->smoMain->setText(QStringLiteral("var n: Integer;\r\nbegin\r\n  n := 2;\r\nend."));
    editor->liveCheckNow();
    EXPECT_FALSE(editor->smoMain->hasErrorMark());
}

TEST_F(ScriptDebug, BreakpointStopsTheRunAndShowsGlobalAndLocalValues)
{
    newScript("rbPascal");
    editor->smoMain->insert(QStringLiteral(
        "var total: Integer; name: String;\r\n"           // 1
        "function Twice(k: Integer): Integer;\r\n"        // 2
        "var tmp: Integer;\r\n"                           // 3
        "begin\r\n"                                       // 4
        "  tmp := k * 2;\r\n"                             // 5
        "  Result := tmp;\r\n"                            // 6
        "end;\r\n"                                        // 7
        "begin\r\n"                                       // 8
        "  name := 'probe';\r\n"                          // 9
        "  total := Twice(21);\r\n"                       // 10
        "  total := total + 1;\r\n"                       // 11
        "end."));
    // Breakpoint lines count from 1, like the numbers beside the script above and unlike the
    // cursor positions.
    editor->smoMain->toggleBreakpoint(6);
    editor->smoMain->toggleBreakpoint(11);
    EXPECT_EQ(editor->smoMain->breakpoints(), (QList<int>{6, 11}));

    QList<QStringList> stops;
    QStringList prompts;
    presenter.onMessage = [&](const vn::RecordingPresenter::Entry &e) {
        if (e.text.startsWith(QStringLiteral("About to execute Line "))) {
            prompts << e.text.section(QLatin1Char('.'), 0, 0);
            stops << variables();
        }
    };
    editor->runScript(true, false);
    // The callback refers to locals of this test and would collect further prompts, so it is
    // removed as soon as the run is over.
    presenter.onMessage = nullptr;
    EXPECT_EQ(prompts, (QStringList{QStringLiteral("About to execute Line 6"), QStringLiteral("About to execute Line 11")}));
    ASSERT_EQ(stops.size(), 2);
    EXPECT_EQ(stops[0], (QStringList{QStringLiteral("total=0@global"), QStringLiteral("name='probe'@global"),
                                     QStringLiteral("k=21@Twice"), QStringLiteral("Result=0@Twice"),
                                     QStringLiteral("tmp=42@Twice")}));
    EXPECT_EQ(stops[1], (QStringList{QStringLiteral("total=42@global"), QStringLiteral("name='probe'@global")}));

    // Outside a run the engine reports no frame.
    EXPECT_TRUE(vnscript::debugVariables(scriptExecutor().fsScript()).empty());
    // Removing the breakpoints: the run goes through without stopping.
    editor->smoMain->toggleBreakpoint(6);
    // A second toggle on the same line removes the breakpoint, so both lines are free again.
    editor->smoMain->toggleBreakpoint(11);
    // The prompts of the first run are still recorded; without this the exact comparison below
    // would include them.
    presenter.clear();
    editor->runScript(true, false);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Compile completed!")});
}

TEST_F(ScriptDebug, BasicImplicitVariablesAndArraysInThePanel)
{
    newScript("rbBasic");
    // count is used without a Dim and must still appear in the panel. The array has three elements
    // counted from 0, so a[1] is the middle one and its neighbours show as Unassigned.
    editor->smoMain->insert(QStringLiteral("Dim a[3]\r\na[1] = \"x\"\r\ncount = 7\r\nShowMessage(count)\r\n"));
    presenter.onMessage = [&](const vn::RecordingPresenter::Entry &e) {
        if (e.text.startsWith(QStringLiteral("About to execute Line 4"))) {
            EXPECT_EQ(variables(), (QStringList{QStringLiteral("a=[Unassigned, 'x', Unassigned]@global"),
                                                QStringLiteral("count=7@global")}));
        }
    };
    editor->smoMain->toggleBreakpoint(4);
    editor->runScript(true, false);
    presenter.onMessage = nullptr;
    // The comparison above sits inside the callback and would be skipped without a stop; finding
    // the prompt among the messages proves that it was made.
    EXPECT_TRUE(messages().contains(QStringLiteral("About to execute Line 4.\r\n\r\nPress Cancel to terminate execution.")));
}

TEST(ScriptLibraryList, NamesTheEnginesOwnRoutinesClassesAndConstants)
{
    vnscript::Engine engine;
    bool intToStr = false, stringList = false, pi = false;
    for (const vnscript::LibraryEntry &e : vnscript::libraryEntries(engine)) {
        // Each flag gathers over the whole list, so the order of the entries does not matter. The
        // declaration is compared as a whole, parameter names and spacing included.
        intToStr |= e.declaration == "function IntToStr(i: Integer): String";
        stringList |= e.kind == vnscript::LibraryEntry::Class && e.name == "TStringList";
        pi |= e.kind == vnscript::LibraryEntry::Constant && e.name == "Pi";
    }
    EXPECT_TRUE(intToStr);
    EXPECT_TRUE(stringList);
    EXPECT_TRUE(pi);
    // Registered host functions are not part of the engine's library.
    engine.registerFunction("function SendCmd(pad: integer; strCmd: string): boolean",
                            [](const std::string &, std::vector<vnscript::Value> &) { return vnscript::Value(); });
    // The library is listed again after the registration, since a list taken earlier could not
    // show whether the new function had slipped in.
    for (const vnscript::LibraryEntry &e : vnscript::libraryEntries(engine))
        EXPECT_NE(e.name, "SendCmd");
}

TEST_F(ScriptDebug, CompletesHostAndLibraryNamesWithTheirDeclarations)
{
    newScript("rbPascal");
    // The completion source hangs on the lexer, so it is fetched after the new script has settled
    // the language; without a lexer the pointer is null and the next line stops the test.
    QsciAbstractAPIs *apis = editor->smoMain->lexer() ? editor->smoMain->lexer()->apis() : nullptr;
    ASSERT_NE(apis, nullptr);
    QStringList list;
    apis->updateAutoCompletionList({QStringLiteral("sendc")}, list);
    // Lower-case "sendc" finds SendCmd, so matching ignores case. The host function is offered
    // here although the engine's library list leaves such functions out.
    EXPECT_EQ(list, QStringList{QStringLiteral("SendCmd")});
    list.clear();
    // The list was emptied first, so the earlier match cannot count here. Other names may share
    // the prefix, hence a check for containing IntToStr and not for equality.
    apis->updateAutoCompletionList({QStringLiteral("IntTo")}, list);
    EXPECT_TRUE(list.contains(QStringLiteral("IntToStr")));
    QList<int> shifts;
    // The tip is the full declaration with its default values, so the author of a script sees
    // which arguments can be left out.
    EXPECT_EQ(apis->callTips({QStringLiteral("ReadResponse")}, 0, QsciScintilla::CallTipsNoContext, shifts),
              QStringList{QStringLiteral("ReadResponse(pad: integer; strCmd: string = ''; bNoReadResponse: boolean = false): string")});
}
