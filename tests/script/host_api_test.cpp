// The host interface: function registration from Pascal declarations,
// argument passing, var copy-back, termination, the line hook, file decoding,
// robustness against bad input, and the vnscript runner's contract.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "executor/host_declarations.h"
#include "vnscript/engine.h"

using vnscript::Engine;
using vnscript::RunResult;
using vnscript::Value;

namespace {

using vn::process::kHostDeclarations;

// Drives the script engine through its C++ interface and, at the end, through the command-line
// runner. Host registers the executor's declarations with one dispatcher that records each Call
// and gives fixed answers, and CapturingUi keeps the messages, so a test can check both what a
// script passed and what it got back. Most tests follow one order: user interface and hooks are
// set, then compile, then execute, then the status and the recorded data are compared. The
// robustness tests use extreme input to check that limits end in an ordinary error, and runRunner
// starts the real program and returns its exit code and both outputs.
struct Call {
    std::string name;
    std::vector<Value> args;
};

class CapturingUi : public vnscript::HeadlessUi {
public:
    std::vector<std::string> shown;
    void showMessage(const std::string& t) override { shown.push_back(t); }
};

// The engine holds the address of ui and the callbacks hold this, so a Host must stay where it was
// created.
struct Host {
    Engine engine;
    CapturingUi ui;
    std::vector<Call> calls;

    explicit Host(const char* dialect = "PascalScript") {
        engine.setDialect(dialect);
        engine.setUi(&ui);
        // The expectation runs for each declaration, so one that no longer parses is reported with
        // its text and the parser's message.
        for (const char* d : kHostDeclarations) {
            std::string err;
            EXPECT_TRUE(engine.registerFunction(d, [this](const std::string& n, std::vector<Value>& a) { return dispatch(n, a); }, &err))
                << d << ": " << err;
        }
    }

    Value dispatch(const std::string& name, std::vector<Value>& args) {
        // Recorded before the answer is worked out, so calls keeps the arguments as they arrived.
        // Names are compared in capitals, whatever case the script used.
        calls.push_back({name, args});
        if (name == "SPLIT") {
            std::string s = args[0].toString(), sep = args[1].toString();
            std::vector<std::string> parts;
            size_t b = 0;
            for (size_t p; (p = s.find(sep, b)) != std::string::npos; b = p + sep.size()) parts.push_back(s.substr(b, p - b));
            // The piece after the last separator is added too: "1.5;2;x" gives three parts, and a
            // text without a separator gives one.
            parts.push_back(s.substr(b));
            // Both bounds are inclusive, so three parts make an array from 0 to 2.
            Value arr = Value::array(0, int(parts.size()) - 1);
            for (size_t i = 0; i < parts.size(); ++i) arr.setElement(int(i), Value(parts[i]));
            return arr;
        }
        if (name == "SAVERESULT") {
            std::string joined;
            const Value& a = args[0];
            // Walks the bounds the array itself reports, so wrong bounds after the trip through
            // the script change the joined text.
            for (int i = a.lowBound(); i <= a.highBound(); ++i) joined += a.element(i).toString() + ";";
            ui.shown.push_back("saved " + joined + (args[1].toBool() ? "pass" : "fail"));
            return Value(true);
        }
        if (name == "POWER") return Value(std::pow(args[0].toDouble(), args[1].toDouble()));
        if (name == "READVALUE") return Value(1.25);
        if (name == "SELECTEQUIPMENT") return Value(int32_t(7));
        if (name == "READRESPONSE") return Value(std::string("resp"));
        if (name == "WAIT") return Value(std::string("ignored for a procedure"));
        // Answers the remaining functions; SendCmd and Reset both give True, so the and in the
        // first test reaches the second call.
        return Value(true);
    }

    RunResult run(const std::string& text) {
        auto c = engine.compile(text);
        EXPECT_TRUE(c.ok) << c.position() << ": " << c.message;
        // The failure is already recorded; the default result is returned without running
        // anything.
        if (!c.ok) return {};
        return engine.execute();
    }
};

TEST(HostFunctions, ExecutorDeclarationsRegisterAndReceiveDefaults) {
    Host h;
    auto r = h.run(
        "var n: Integer; s: String; d: Double; b: Boolean;\n"
        "begin\n"
        "  n := SelectEquipment('pick');\n"
        "  s := ReadResponse(5);\n"
        "  d := ReadValue(5, 'MEAS?', 3);\n"
        "  Wait(10);\n"
        "  d := Power(2, 10);\n"
        "  b := SendCmd(5, '*RST') and Reset(5);\n"
        "  ShowMessage(IntToStr(n) + ' ' + s + ' ' + FloatToStr(d));\n"
        "end.");
    ASSERT_EQ(r.status, RunResult::Finished) << r.message;
    // SelectEquipment, ReadResponse, ReadValue, Wait, Power, SendCmd and Reset, in the order the
    // script runs them.
    ASSERT_EQ(h.calls.size(), 7u);
    EXPECT_EQ(h.calls[0].name, "SELECTEQUIPMENT");
    // The script gave one argument and the callback gets two: the missing one is filled in from
    // the default in the declaration, here a Boolean False.
    ASSERT_EQ(h.calls[0].args.size(), 2u);
    EXPECT_EQ(h.calls[0].args[0].toString(), "pick");
    EXPECT_EQ(h.calls[0].args[1].type(), vnscript::Type::Boolean);
    EXPECT_FALSE(h.calls[0].args[1].toBool());
    EXPECT_EQ(h.calls[1].name, "READRESPONSE");
    ASSERT_EQ(h.calls[1].args.size(), 3u);
    EXPECT_EQ(h.calls[1].args[1].toString(), "");
    EXPECT_FALSE(h.calls[1].args[2].toBool());
    EXPECT_EQ(h.calls[2].args[2].toInt(), 3);
    EXPECT_EQ(h.calls[3].name, "WAIT");
    EXPECT_EQ(h.calls[4].name, "POWER");
    ASSERT_EQ(h.ui.shown.size(), 1u);
    // 7 and resp are the dispatcher's fixed answers. The 1.25 from ReadValue has been overwritten
    // by Power(2, 10), which prints as 1024 without decimals.
    EXPECT_EQ(h.ui.shown[0], "7 resp 1024");
}

TEST(HostFunctions, SplitArrayAndSaveResultBounds) {
    for (const char* dialect : {"PascalScript", "C++Script", "BasicScript"}) {
        Host h(dialect);
        // The same two calls written in each dialect; the expected text is one and the same, so
        // arrays must behave alike in the three.
        std::string text = std::string(dialect) == "PascalScript"
            ? "var a: Variant;\nbegin\n  a := Split('1.5;2;x', ';');\n  SaveResult(a, True);\nend."
            : std::string(dialect) == "C++Script" ? "Variant a;\n{\n  a = Split(\"1.5;2;x\", \";\");\n  SaveResult(a, true);\n}"
                                                  : "a = Split(\"1.5;2;x\", \";\")\nSaveResult(a, True)\n";
        auto r = h.run(text);
        ASSERT_EQ(r.status, RunResult::Finished) << dialect << ": " << r.message;
        ASSERT_EQ(h.ui.shown.size(), 1u) << dialect;
        EXPECT_EQ(h.ui.shown[0], "saved 1.5;2;x;pass") << dialect;
    }
}

TEST(HostFunctions, VarArgumentsAreCopiedBack) {
    Engine e;
    CapturingUi ui;
    e.setUi(&ui);
    // Two var parameters and one plain one, to tell apart what is copied back and what is not.
    ASSERT_TRUE(e.registerFunction("procedure Twice(var x: integer; var s: string; y: integer)",
                                   [](const std::string&, std::vector<Value>& a) {
                                       a[0] = Value(a[0].toInt() * 2);
                                       a[1] = Value(a[1].toString() + "!");
                                       a[2] = Value(int32_t(999));  // not var: ignored
                                       return Value();
                                   }));
    // The second call passes the constant 5 for a var parameter: it must compile and run although
    // there is no variable to copy back to.
    auto c = e.compile("var n, m: Integer; s: String;\nbegin n := 4; s := 'a'; m := 1;\n Twice(n, s, m);\n"
                       " ShowMessage(IntToStr(n) + s + IntToStr(m)); Twice(5, s, m); end.");
    ASSERT_TRUE(c.ok) << c.message;
    ASSERT_EQ(e.execute().status, RunResult::Finished);
    ASSERT_EQ(ui.shown.size(), 1u);
    // n went from 4 to 8 and s from a to a!, while m kept its 1 although the callback wrote 999.
    EXPECT_EQ(ui.shown[0], "8a!1");
}

TEST(HostFunctions, BadDeclarationsAndClear) {
    Engine e;
    std::string err;
    // Refused for the missing function name, and the next one for a default without a value. The
    // null callback does not matter, as neither declaration is accepted.
    EXPECT_FALSE(e.registerFunction("function (x: integer): integer", nullptr, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(e.registerFunction("function F(x: integer = ): integer", nullptr, &err));
    // Valid counterpart: a negative default and a nil default for an object parameter, so F can be
    // called without arguments.
    ASSERT_TRUE(e.registerFunction("function F(x: integer = -3; p: TPanel = nil): integer",
                                   [](const std::string&, std::vector<Value>& a) { return Value(a[0].toInt()); }));
    auto c = e.compile("begin F; end.");
    EXPECT_TRUE(c.ok) << c.message;
    e.clear();
    c = e.compile("begin F; end.");
    EXPECT_FALSE(c.ok);
    // The very text that compiled before clear now fails, which shows that the host function is
    // gone.
    EXPECT_EQ(c.message, "Undeclared identifier: 'F'");
    // The standard library stays after clear.
    EXPECT_TRUE(e.compile("begin ShowMessage(IntToStr(1)); end.").ok);
}

TEST(HostFunctions, ErrorsFromCallbacksCarryTheStatementPosition) {
    Engine e;
    // A declaration without a parameter list is accepted. The exception must come back as a run
    // error, not leave execute.
    e.registerFunction("procedure Boom", [](const std::string&, std::vector<Value>&) -> Value {
        throw vnscript::ScriptError("device not found");
    });
    ASSERT_TRUE(e.compile("begin\n  ShowMessage('');\n  Boom;\nend.").ok);
    // The interface is removed and replaced after compiling; the run must use the one set last
    // rather than one remembered by the compiled script.
    e.setUi(nullptr);
    CapturingUi ui;
    e.setUi(&ui);
    auto r = e.execute();
    ASSERT_EQ(r.status, RunResult::Error);
    EXPECT_EQ(r.message, "device not found");
    EXPECT_EQ(r.line, 3);
    EXPECT_EQ(r.column, 3);
}

TEST(Units, IncludedUnitsReportTheirNameToTheHookAndInErrors) {
    Engine e;
    CapturingUi ui;
    e.setUi(&ui);
    // Returns the source for a known name; an empty optional means there is no such unit and
    // becomes the compile error checked at the end.
    e.setIncludeHandler([](const std::string& unit) -> std::optional<std::string> {
        if (unit == "lib.vqc") return std::string("int Twice(int x) { return x * 2; }\n{\n  ShowMessage(\"lib\");\n}\n");
        if (unit == "bad.pas") return std::string("procedure Boom;\nbegin\n  RaiseException('in unit');\nend;\nbegin\nend.");
        return std::nullopt;
    });
    std::vector<std::string> events;
    e.setLineHook([&](const std::string& unit, int l, int c) {
        events.push_back(unit + "@" + std::to_string(l) + ":" + std::to_string(c));
    });
    // A Pascal main text using a C++ unit: each unit keeps its own dialect.
    ASSERT_TRUE(e.compile("uses 'lib.vqc', 'bad.pas';\nbegin\n  ShowMessage(IntToStr(Twice(21)));\n  Boom;\nend.").ok);
    auto r = e.execute();
    EXPECT_EQ(ui.shown, (std::vector<std::string>{"lib", "42"}));
    // The main block of lib.vqc runs before the main text, whose unit name is empty. Twice then
    // reports its return statement at 1:20, and Boom leads into bad.pas at 3:3. The empty main
    // block of bad.pas gives no event.
    EXPECT_EQ(events, (std::vector<std::string>{"lib.vqc@3:3", "@3:3", "lib.vqc@1:20", "@4:3", "bad.pas@3:3"}));
    ASSERT_EQ(r.status, RunResult::Error);
    EXPECT_EQ(r.unit, "bad.pas");
    EXPECT_EQ(r.line, 3);
    auto missing = e.compile("uses 'nope.pas';\nbegin\nend.");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.message, "Unit not found: 'nope.pas'");
    // The position is that of the quoted name: uses and a space fill five columns.
    EXPECT_EQ(missing.position(), "1:6");
}

TEST(Termination, FromTheHookStopsAnEndlessLoopBeforeTheStatement) {
    Engine e;
    CapturingUi ui;
    e.setUi(&ui);
    int events = 0;
    e.setLineHook([&](const std::string&, int, int) {
        // The count goes up first, so terminate is called during event 1000 itself, before that
        // statement runs.
        if (++events == 1000) e.terminate();
    });
    ASSERT_TRUE(e.compile("var i: Integer;\nbegin\n  i := 0;\n  while True do\n    i := i + 1;\nend.").ok);
    auto r = e.execute();
    EXPECT_EQ(r.status, RunResult::Terminated);
    EXPECT_EQ(events, 1000);
    Value v;
    // Globals can still be read after a run was terminated.
    ASSERT_TRUE(e.getGlobal("i", v));
    // events: 'i := 0', the loop start, then 998 body statements of which the
    // last one was terminated before it ran.
    EXPECT_EQ(v.toInt(), 997);
}

TEST(Termination, EmptyEndlessLoopsStillReachTheHook) {
    // These loops have no statement inside that would give an event, so the loop itself must
    // report each pass or the hook could never end it.
    const std::pair<const char*, const char*> scripts[] = {
        {"PascalScript", "begin\n  while True do ;\nend."},
        {"PascalScript", "begin\n  repeat until False;\nend."},
        {"C++Script", "{\n  for (;1;) {}\n}"},
        {"BasicScript", "Do\nLoop Until False\n"},
    };
    for (auto [dialect, text] : scripts) {
        Engine e;
        e.setDialect(dialect);
        int events = 0;
        e.setLineHook([&](const std::string&, int, int) {
            if (++events == 50) e.terminate();
        });
        ASSERT_TRUE(e.compile(text).ok) << text;
        EXPECT_EQ(e.execute().status, RunResult::Terminated) << text;
        // Exactly 50: no further event may follow the call to terminate.
        EXPECT_EQ(events, 50) << text;
    }
}

TEST(Termination, FromAHostFunctionEndsBeforeTheNextStatement) {
    Engine e;
    CapturingUi ui;
    e.setUi(&ui);
    e.registerFunction("procedure Stop", [&](const std::string&, std::vector<Value>&) {
        // Called from inside a statement. That statement still completes; the next one,
        // ShowMessage('b'), must not start.
        e.terminate();
        return Value();
    });
    ASSERT_TRUE(e.compile("begin ShowMessage('a'); Stop; ShowMessage('b'); end.").ok);
    EXPECT_EQ(e.execute().status, RunResult::Terminated);
    EXPECT_EQ(ui.shown, std::vector<std::string>{"a"});
    // The next run starts fresh.
    EXPECT_EQ(e.execute().status, RunResult::Terminated);
    e.terminate();  // not running: dropped
    ui.shown.clear();
    ASSERT_TRUE(e.compile("begin ShowMessage('c'); end.").ok);
    // If the terminate called outside a run were kept, this run would end as Terminated.
    EXPECT_EQ(e.execute().status, RunResult::Finished);
    EXPECT_EQ(ui.shown, std::vector<std::string>{"c"});
}

TEST(Source, EncodingsAndLineBreaks) {
    EXPECT_EQ(vnscript::dialectForFileName("/x/a.vqp"), "PascalScript");
    EXPECT_EQ(vnscript::dialectForFileName("a.vqc"), "C++Script");
    EXPECT_EQ(vnscript::dialectForFileName("a.vqb"), "BasicScript");
    // Extensions are matched by case; an unknown one gives an empty name.
    EXPECT_EQ(vnscript::dialectForFileName("a.VQP"), "");
    // The length is given because the text holds zero bytes. The literal is split after FE because
    // b is a hex digit and would otherwise be read as part of the escape.
    std::string le("\xFF\xFE" "b\0e\0\xE9\0", 8);
    // Two bytes of byte order mark, then three little-endian units; E9 00 is U+00E9, which is C3
    // A9 in UTF-8.
    EXPECT_EQ(vnscript::decodeScriptBytes(le), "be\xC3\xA9");
    std::string be("\xFE\xFF\0b\0e", 6);
    EXPECT_EQ(vnscript::decodeScriptBytes(be), "be");
    // Without a byte order mark the bytes pass through unchanged, even one that is not valid
    // UTF-8.
    EXPECT_EQ(vnscript::decodeScriptBytes("plain\xE9"), "plain\xE9");
    for (const char* nl : {"\r\n", "\r", "\n"}) {
        Engine e;
        std::string text = std::string("begin") + nl + "  ShowMessage('x');" + nl + "  y := 1;" + nl + "end.";
        auto c = e.compile(text);
        EXPECT_FALSE(c.ok);
        // The undeclared y is on the third line. If CR LF counted as two breaks, the position
        // would be 5:3.
        EXPECT_EQ(c.position(), "3:3") << "line break " << int(nl[0]) << int(nl[1]);
    }
}

TEST(Robustness, ArbitraryBytesGiveACompileErrorWithAPosition) {
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    const std::string alphabet = "begin end; := ( ) [ ] ' \" # $ { } 0 1 x if then else for to do while repeat until "
                                 "try except finally case of var procedure function . , \n\r\t\x01\xFF";
    for (const char* dialect : {"PascalScript", "C++Script", "BasicScript"}) {
        Engine e;
        e.setDialect(dialect);
        for (int i = 0; i < 1500; ++i) {
            std::string text;
            // Between 0 and 199 characters, so empty texts occur as well.
            int n = int(rng() % 200);
            for (int k = 0; k < n; ++k) {
                // About one character in four is an arbitrary byte, zero included. The others are
                // single characters drawn from the alphabet, not whole words.
                if (rng() % 4 == 0) text += char(rng() % 256);
                else text += alphabet[rng() % alphabet.size()];
            }
            // One engine compiles the 1500 texts of a dialect in turn, so anything a failed
            // compile leaves behind would show in a later one.
            auto c = e.compile(text);
            // A text may happen to be valid, as an empty one can be; only failures are checked for
            // position and message.
            if (!c.ok) {
                EXPECT_GE(c.line, 1) << text;
                EXPECT_GE(c.column, 1) << text;
                EXPECT_FALSE(c.message.empty());
            }
        }
    }
}

TEST(Robustness, DeepNestingAndHugeScriptsAreRefused) {
    Engine e;
    // 100000 parentheses are far beyond the limit; the parser has to give up by itself before its
    // own recursion uses up the stack.
    std::string deep = "var a: Integer; begin a := " + std::string(100000, '(') + "1" + std::string(100000, ')') + "; end.";
    auto c = e.compile(deep);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.message, "Nesting too deep");
    // The blocks are never closed, but the nesting limit must be reported before the end of the
    // text is reached.
    std::string blocks = "begin " ;
    for (int i = 0; i < 50000; ++i) blocks += "begin ";
    c = e.compile(blocks);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.message, "Nesting too deep");
    // 9 shifted by 20 is 9437184 bytes. Spaces alone contain no error, so only the size can be the
    // reason for refusal.
    std::string huge(9u << 20, ' ');
    c = e.compile(huge);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.message, "Script too large");
}

// A flat chain is not nesting: it compiles whatever its length (up to the
// token limit), while nested parentheses stop at the nesting limit of 1000.
TEST(Robustness, LongOperatorChainsCompileAndNestingStopsAtTheLimit) {
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    struct Chain {
        const char* dialect;
        std::string script;
        std::string shown;  // empty: "Nesting too deep"
    };
    // The shown values follow from the counts: 1 plus 200000 ones is 200001, 1200 times two
    // letters is 2400, and 990 nested additions around a 1 give 991. 990 levels pass and 1000
    // fail; the surrounding program uses some of the limit too, so these are not the exact edge.
    const Chain cases[] = {
        {"PascalScript", "var a: Integer; begin a := 1" + repeat(" + 1", 200000) + "; ShowMessage(IntToStr(a)); end.", "200001"},
        {"PascalScript", "const N = 0" + repeat(" - 1", 998) + "; begin ShowMessage(IntToStr(N)); end.", "-998"},
        {"PascalScript", "var b: Boolean; begin b := True" + repeat(" and True", 5000) + " or False; ShowMessage(BoolToStr(b)); end.", "True"},
        {"C++Script", "{ string s; s = \"\"" + repeat(" + \"ab\"", 1200) + "; ShowMessage(IntToStr(Length(s))); }", "2400"},
        {"BasicScript", "s = \"\"" + repeat(" & \"a\"", 1200) + "\nShowMessage(IntToStr(Length(s)))", "1200"},
        {"PascalScript", "var a: Integer; begin a := " + repeat("(", 499) + "2" + repeat(")", 499) + "; ShowMessage(IntToStr(a)); end.", "2"},
        {"PascalScript", "var a: Integer; begin a := " + repeat("(1 + ", 990) + "1" + repeat(")", 990) + "; ShowMessage(IntToStr(a)); end.", "991"},
        {"PascalScript", "var a: Integer; begin a := " + repeat("(", 1000) + "2" + repeat(")", 1000) + "; end.", ""},
    };
    for (const Chain& c : cases) {
        // Only the first 60 characters name the case, as the longest script has over 800000.
        SCOPED_TRACE(std::string(c.dialect) + " " + c.script.substr(0, 60));
        Engine e;
        CapturingUi ui;
        e.setUi(&ui);
        e.setDialect(c.dialect);
        auto r = e.compile(c.script);
        // Refused cases end here, since there is no compiled script to run.
        if (c.shown.empty()) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.message, "Nesting too deep");
            continue;
        }
        ASSERT_TRUE(r.ok) << r.position() << ": " << r.message;
        EXPECT_EQ(e.execute().status, RunResult::Finished);
        EXPECT_EQ(ui.shown, std::vector<std::string>{c.shown});
    }
}

TEST(Compatibility, OlderEngineSettings) {
    Engine e;
    CapturingUi ui;
    e.setUi(&ui);
    e.setDialect("BasicScript");
    // In the script this is a backslash followed by t. Without the setting Basic keeps both
    // characters; after setBasicCEscapes the same source gives a tab.
    ASSERT_TRUE(e.compile("ShowMessage(\"a\\tb\")").ok);
    e.execute();
    e.setBasicCEscapes(true);
    ASSERT_TRUE(e.compile("ShowMessage(\"a\\tb\")").ok);
    e.execute();
    EXPECT_EQ(ui.shown, (std::vector<std::string>{"a\\tb", "a\tb"}));
    e.setDialect("C++Script");
    // C++ keywords are matched by case at first, so If is not one; setCppAnyCaseKeywords makes the
    // same text compile.
    EXPECT_FALSE(e.compile("{ If (1) ShowMessage(\"x\"); }").ok);
    e.setCppAnyCaseKeywords(true);
    EXPECT_TRUE(e.compile("{ If (1) ShowMessage(\"x\"); }").ok);
}

TEST(Robustness, DeeplyNestedArraysAreReleasedWithoutRecursion) {
    Engine e;
    // Each pass puts the previous array into a new one, ending in a chain 300000 deep. Releasing
    // it by one nested call per level would exhaust the stack.
    ASSERT_TRUE(e.compile("var a, b: Variant; i: Integer;\nbegin\n  a := VarArrayCreate([0, 0], varVariant);\n"
                          "  for i := 1 to 300000 do\n  begin\n    b := VarArrayCreate([0, 0], varVariant);\n"
                          "    b[0] := a;\n    a := b;\n  end;\nend.").ok);
    EXPECT_EQ(e.execute().status, RunResult::Finished);
    e.clear();  // releases the last run's globals
    // clear drops the compiled script together with the values.
    EXPECT_FALSE(e.isCompiled());
}

TEST(Robustness, ProcedureCallsInLongLoopsKeepTheStackFlat) {
    for (const char* dialect : {"PascalScript", "C++Script", "BasicScript"}) {
        Engine e;
        e.setDialect(dialect);
        // Calls with and without parentheses, and a library call used as a statement. A single
        // value left on the stack per pass would pile up over 1500000 passes.
        std::string text = std::string(dialect) == "PascalScript"
            ? "var i, n: Integer;\nprocedure P; begin n := n + 1; end;\nbegin\n  for i := 1 to 1500000 do begin P; Randomize; P(); end;\nend."
            : std::string(dialect) == "C++Script"
                  ? "int i, n;\nvoid P() { n = n + 1; }\n{\n  for (i = 0; i < 1500000; i++) { P(); Randomize; }\n}"
                  : "Dim n As Integer\nSub P()\n  n = n + 1\nEnd Sub\nFor i = 1 To 1500000\n  P()\n  Randomize\nNext\n";
        auto c = e.compile(text);
        ASSERT_TRUE(c.ok) << dialect << ": " << c.message;
        auto r = e.execute();
        EXPECT_EQ(r.status, RunResult::Finished) << dialect << ": " << r.message;
    }
}

TEST(Robustness, RunawayRecursionIsAnError) {
    Engine e;
    // P calls itself without an end; the run must stop with an error and leave the test process
    // alive.
    ASSERT_TRUE(e.compile("procedure P; begin P; end;\nbegin\n  P;\nend.").ok);
    auto r = e.execute();
    ASSERT_EQ(r.status, RunResult::Error);
    EXPECT_EQ(r.message, "Stack overflow");
}

TEST(Robustness, AMemoryBudgetEndsAScriptThatFillsMemory) {
    // 64 shifted by 20 is 67108864 bytes, or 64 MiB. The third script needs more than 100
    // characters for each of 1000001 elements and goes over it, while the last keeps about one
    // million characters and finishes.
    constexpr size_t kBudget = size_t(64) << 20;
    const struct {
        const char* dialect;
        const char* text;
        RunResult::Status status;
    } cases[] = {
        {"PascalScript",
         "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  while True do\n    L.Add(StringOfChar('x', 1000));\nend.",
         RunResult::Error},
        // A handler does not catch it: the script could go on filling memory.
        {"PascalScript",
         "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  while True do\n    try\n      L.Add(StringOfChar('y', 4096));\n"
         "    except\n    end;\nend.",
         RunResult::Error},
        {"PascalScript",
         "var a: Variant; i: Integer;\nbegin\n  a := VarArrayCreate([0, 1000000], varVariant);\n"
         "  for i := 0 to 1000000 do\n    a[i] := IntToStr(i) + StringOfChar('z', 100);\nend.",
         RunResult::Error},
        {"BasicScript", "Dim sl = New TStringList\nDo While True\n  sl.Add(StringOfChar(\"b\", 1000))\nLoop\n",
         RunResult::Error},
        {"BasicScript", "Dim sl = New TStringList\nFor i = 1 To 1000\n  sl.Add(StringOfChar(\"k\", 1000))\nNext\n",
         RunResult::Finished},   // well under the budget
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Engine e;
        e.setDialect(c.dialect);
        e.setMemoryBudget(kBudget);
        auto compiled = e.compile(c.text);
        ASSERT_TRUE(compiled.ok) << compiled.message;
        auto r = e.execute();
        EXPECT_EQ(r.status, c.status) << r.message;
        if (c.status == RunResult::Error) {
            // The expected text is built from the same budget, so its wording lives in one place
            // only.
            EXPECT_EQ(r.message, vnscript::memoryBudgetMessage(kBudget));
            // A run stopped by the budget must still name a line of the script.
            EXPECT_GT(r.line, 0);
        }
    }
}

// ---- the command-line runner

struct RunnerResult {
    int exitCode;
    std::string out;
    // Starts at the script's file name where the output contains it.
    std::string err;
};

RunnerResult runRunner(const std::string& args, const std::string& name, const std::string& text) {
    // The process id keeps test programs that run at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("vnscript-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto file = dir / name;
    // The stream is a temporary that is closed at the end of this statement, so the script is
    // complete before the runner starts. Binary mode keeps the CR LF of the first case.
    std::ofstream(file, std::ios::binary) << text;
    auto outFile = dir / "out.txt", errFile = dir / "err.txt";
    std::string cmd = std::string(VN_VNSCRIPT_EXE) + " " + args + " " + file.string() + " >" + outFile.string() +
                      " 2>" + errFile.string();
    int status = std::system(cmd.c_str());
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream f(p);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    // system returns a wait status, from which the exit code is taken. Both outputs are read here,
    // before the directory is removed.
    RunnerResult r{WEXITSTATUS(status), slurp(outFile), slurp(errFile)};
    std::filesystem::remove_all(dir);
    // Cuts off the temporary directory, so an error can be compared as ce.vqc:2:11: and so on.
    // Text without the file name, such as the line trace, stays whole.
    for (std::string* s : {&r.err}) {
        auto slash = s->find(name);
        if (slash != std::string::npos) *s = s->substr(slash);
    }
    return r;
}

TEST(Runner, OutputAndExitCodes) {
    auto ok = runRunner("", "ok.vqb", "ShowMessage(\"hello\")\r\nShowMessage(1 + 2)\r\n");
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out, "hello\n3\n");
    auto ce = runRunner("", "ce.vqc", "{\n  int x = ;\n}\n");
    EXPECT_EQ(ce.exitCode, 2);
    EXPECT_EQ(ce.err, "ce.vqc:2:11: Expression expected\n");
    auto re = runRunner("", "re.vqp", "var i: Integer;\nbegin\n  i := 0;\n  i := 1 div i;\nend.");
    EXPECT_EQ(re.exitCode, 3);
    // The position is the start of the assignment, not that of the div inside it.
    EXPECT_EQ(re.err, "re.vqp:4:3: runtime error: Division by zero\n");
    // The dialect is named because .txt is none of the script extensions. The trace goes to the
    // error output, so the messages on standard output stay unmixed.
    auto tr = runRunner("--trace-lines --dialect PascalScript", "tr.txt", "begin\n  ShowMessage('a');\n  ShowMessage('b');\nend.");
    EXPECT_EQ(tr.exitCode, 0);
    EXPECT_EQ(tr.out, "a\nb\n");
    EXPECT_EQ(tr.err, "2:3\n3:3\n");
}

}  // namespace
