// Untrusted programs: the sandbox refuses file, unit and dialog access in
// every dialect at compile time, naming the routine and its line; the host's
// own names cannot be spelled by script text; the scanner that hosts use to
// rewrite script text keeps strings and comments apart.
#include <gtest/gtest.h>

#include "vnscript/engine.h"

using vnscript::Engine;
using vnscript::RunResult;
using vnscript::ScriptToken;
using vnscript::Value;

namespace {

// Every unit exists, so that a unit refused is the sandbox's doing.
std::optional<std::string> anyUnit(const std::string& name) {
    if (name.ends_with(".pas")) return std::string("procedure FromUnit;\nbegin\nend;\nbegin\nend.");
    if (name.ends_with(".vqc")) return std::string("void FromUnit() { }\n{\n}\n");
    return std::string("Sub FromUnit\nEnd Sub\n");
}

TEST(Sandbox, OutsideAccessIsRefusedAtCompileTimeInEveryDialect) {
    struct Case {
        const char* dialect;
        const char* name;
        std::string text;
        std::string refused;  // named in the message
        int line;
    };
    const Case cases[] = {
        {"PascalScript", "LoadFromFile",
         "var s: TStringList;\nbegin\n  s := TStringList.Create;\n  s.LoadFromFile('/etc/hostname');\nend.", "'LoadFromFile'", 4},
        {"PascalScript", "SaveToFile through with",
         "var s: TStringList;\nbegin\n  s := TStringList.Create;\n  with s do\n    SaveToFile('/tmp/vn-sandbox-x');\nend.",
         "'SaveToFile'", 5},
        {"PascalScript", "SaveToFile as a property", "var s: TStringList;\nbegin\n  s := TStringList.Create;\n  s.SaveToFile;\nend.",
         "'SaveToFile'", 4},
        {"PascalScript", "uses", "uses 'lib.pas';\nbegin\nend.", "'uses'", 1},
        {"PascalScript", "InputBox", "begin\n  ShowMessage(InputBox('a', 'b', 'c'));\nend.", "'InputBox'", 2},
        {"PascalScript", "MessageDlg", "begin\n\n  if MessageDlg('?', mtConfirmation, mbYesNoCancel, 0) = mrYes then ;\nend.",
         "'MessageDlg'", 3},
        {"PascalScript", "file dialog", "var d: TOpenDialog;\nbegin\n  d := TOpenDialog.Create(nil);\nend.", "'TOpenDialog'", 3},
        {"C++Script", "LoadFromFile", "{\n  TStringList s = new TStringList;\n  s.LoadFromFile(\"/etc/hostname\");\n}",
         "'LoadFromFile'", 3},
        {"C++Script", "#include", "#include \"lib.vqc\"\n{\n}", "'#include'", 1},
        {"C++Script", "InputQuery", "string v;\n{\n  InputQuery(\"a\", \"b\", v);\n}", "'InputQuery'", 3},
        {"C++Script", "file dialog", "{\n  TSaveDialog d = new TSaveDialog;\n}", "'TSaveDialog'", 2},
        {"BasicScript", "SaveToFile", "Dim sl = New TStringList\nsl.SaveToFile(\"/tmp/vn-sandbox-x\")", "'SaveToFile'", 2},
        {"BasicScript", "Imports", "Imports \"lib.vb\"\nShowMessage(1)", "'Imports'", 1},
        {"BasicScript", "InputBox", "Dim a\na = InputBox(\"a\", \"b\", \"c\")", "'InputBox'", 2},
        {"BasicScript", "file dialog", "Dim d = New TOpenDialog", "'TOpenDialog'", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dialect) + ": " + c.name);
        Engine e;
        ASSERT_TRUE(e.setDialect(c.dialect));
        e.setIncludeHandler(anyUnit);
        // Without the sandbox the same text compiles: the refusal is the sandbox's.
        const auto open = e.compile(c.text);
        EXPECT_TRUE(open.ok) << open.message << " at " << open.position();
        e.setSandbox(true);
        const auto closed = e.compile(c.text);
        EXPECT_FALSE(closed.ok);
        EXPECT_NE(closed.message.find(c.refused), std::string::npos) << closed.message;
        EXPECT_NE(closed.message.find("sandboxed"), std::string::npos) << closed.message;
        EXPECT_EQ(closed.line, c.line) << closed.message;
        EXPECT_FALSE(e.isCompiled());
    }
}

TEST(Sandbox, NamesAreRefusedByWhatTheyMeanNotByHowTheyRead) {
    // The script's own routine called InputBox, ShowMessage (a text handed
    // to the host), and the words in comments and strings are all fine.
    const struct { const char* dialect; const char* text; const char* shown; } cases[] = {
        {"PascalScript",
         "// uses LoadFromFile; don't\n{ #include 'x' }\nfunction InputBox(a: String): String;\nbegin\n  Result := a + '!';\nend;\n"
         "begin\n  ShowMessage(InputBox('SaveToFile'));\nend.",
         "SaveToFile!"},
        {"C++Script", "// #include \"x\"\n/* uses */\n{\n  ShowMessage(\"LoadFromFile \" + \"Imports\");\n}", "LoadFromFile Imports"},
        {"BasicScript", "' Imports \"x\" and LoadFromFile\nShowMessage(\"uses\")", "uses"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialect);
        struct Ui : vnscript::HeadlessUi {
            std::string shown;
            void showMessage(const std::string& t) override { shown += t; }
        } ui;
        Engine e;
        e.setDialect(c.dialect);
        e.setUi(&ui);
        e.setSandbox(true);
        const auto r = e.compile(c.text);
        ASSERT_TRUE(r.ok) << r.message << " at " << r.position();
        EXPECT_EQ(e.execute().status, RunResult::Finished);
        EXPECT_EQ(ui.shown, c.shown);
    }
}

TEST(Sandbox, HostNamesAreReachableOnlyWithTheHostMark) {
    Engine e;
    e.setSandbox(true);
    std::vector<std::string> put;
    std::string err;
    ASSERT_TRUE(e.registerFunction("procedure " + vnscript::hostName("Put") + "(v: Variant)",
                                   [&](const std::string&, std::vector<Value>& a) {
                                       put.push_back(a[0].toString());
                                       return Value();
                                   },
                                   &err))
        << err;
    // Script text cannot spell the name: plain, with underscores or any case.
    for (const char* text : {"begin\n  Put('x');\nend.", "begin\n  __Put('x');\nend.", "begin\n  PUT('x');\nend."}) {
        const auto r = e.compile(text);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_NE(r.message.find("Undeclared identifier"), std::string::npos) << r.message;
    }
    // The host's own text can, and the scanner that untrusted pieces go
    // through refuses the mark.
    ASSERT_TRUE(e.compile("begin\n  " + vnscript::hostName("Put") + "('mine');\nend.").ok);
    EXPECT_EQ(e.execute().status, RunResult::Finished);
    EXPECT_EQ(put, std::vector<std::string>{"mine"});
    std::vector<ScriptToken> toks;
    vnscript::CompileResult problem;
    EXPECT_FALSE(vnscript::scanTokens("x := 1;\n  " + vnscript::hostName("Put") + "('x')", "PascalScript", toks, &problem));
    EXPECT_EQ(problem.position(), "2:3");
    EXPECT_TRUE(toks.empty());
}

TEST(Scanner, StringsAndCommentsNeverSwallowEachOther) {
    struct Case {
        const char* dialect;
        std::string text;
        std::vector<std::string> tokens;  // identifiers, symbols and strings' contents
    };
    const Case cases[] = {
        {"PascalScript", "// don't round\nx := <D.\"A B\">; { it's } y := 'a // b';",
         {"x", ":=", "<", "D", ".", "\"", "A", "B", "\"", ">", ";", "y", ":=", "a // b", ";"}},
        {"PascalScript", "(* ' *) s := 'it''s'", {"s", ":=", "it's"}},
        {"C++Script", "/* \" */ s = \"a /* b\"; // \"", {"s", "=", "a /* b", ";"}},
        {"BasicScript", "' don\"t\ns = \"x ' y\"", {"s", "=", "x ' y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ScriptToken> toks;
        vnscript::CompileResult problem;
        ASSERT_TRUE(vnscript::scanTokens(c.text, c.dialect, toks, &problem)) << problem.message;
        std::vector<std::string> got;
        for (const ScriptToken& t : toks) {
            got.push_back(t.text);
            // The offsets give back the token as written.
            const std::string raw = c.text.substr(t.offset, t.length);
            if (t.kind != ScriptToken::String) EXPECT_EQ(raw, t.text);
            else EXPECT_NE(raw.find(t.text.substr(0, 1)), std::string::npos);
        }
        EXPECT_EQ(got, c.tokens);
    }
    // A text that does not scan says where.
    for (const auto& [text, where] : {std::pair{"x := 'open\n", "1:6"}, std::pair{"x := 1;\n{ open", "2:1"}}) {
        std::vector<ScriptToken> toks;
        vnscript::CompileResult problem;
        EXPECT_FALSE(vnscript::scanTokens(text, "PascalScript", toks, &problem));
        EXPECT_EQ(problem.position(), where) << problem.message;
    }
}

}  // namespace
