// Strings and arrays share their storage and grow in place, but scripts see
// plain values: wherever a string or an array lives (a variable, a value or
// var parameter, an array element, a Variant, a list item), changing one copy
// never changes another. Each case makes a copy, changes one side by every
// form of change the engine does in place, and prints both.
#include <gtest/gtest.h>

#include "vnscript/engine.h"

namespace {

// Collects what a script passes to ShowMessage, so that a run can be compared as data. One call
// becomes one entry, in call order.
class CapturingUi : public vnscript::HeadlessUi {
public:
    std::vector<std::string> shown;
    void showMessage(const std::string& t) override { shown.push_back(t); }
};

// One script with the messages it must produce. The test body is the same for all rows, so a new
// place where a string or array can live needs only a new row.
struct Case {
    const char* place;
    const char* dialect;
    const char* script;
    // One entry per ShowMessage call. An empty list does not mean a silent script: it marks a row
    // whose run must end in the conversion error checked below.
    std::vector<std::string> expected;
};

// In the array row, b is taken while a holds two elements with a[0] = 1. Setting a[0] to 2 and
// growing a to 3 must leave b alone, so the digits are 1, 2, 2, 3; a shared b would print 2323. In
// the row where F assigns s, the first operand is read before the call and the last one after it,
// giving 'ab' + '!' + 'zz'.
const Case kCases[] = {
    {"string variable, chain and SetLength", "PascalScript",
     "var s, t, u: String;\nbegin\n  s := 'ab'; t := s; s := s + 'c' + 'd';\n"
     "  u := s; SetLength(s, 1); s[1] := 'X';\n  ShowMessage(s + ' ' + t + ' ' + u);\nend.",
     {"X ab abcd"}},
    {"string variable, the copy changes", "PascalScript",
     "var s, t: String;\nbegin\n  s := 'ab'; t := s; t := t + 'x';\n  ShowMessage(s + ' ' + t);\nend.",
     {"ab abx"}},
    {"array variable, element and SetLength", "PascalScript",
     "var a, b: array of Integer;\nbegin\n  SetLength(a, 2); a[0] := 1; b := a;\n"
     "  a[0] := 2; SetLength(a, 3);\n  ShowMessage(IntToStr(b[0]) + IntToStr(Length(b)) + IntToStr(a[0]) + IntToStr(Length(a)));\nend.",
     {"1223"}},
    {"value parameter", "PascalScript",
     "var s: String; a: array of Integer;\n"
     "procedure P(x: String; y: array of Integer);\nbegin\n  x := x + 'z'; SetLength(y, 5); y[0] := 9;\n"
     "  ShowMessage(x + IntToStr(Length(y)));\nend;\n"
     "begin\n  s := 'ab'; SetLength(a, 1); a[0] := 1;\n  P(s, a);\n  ShowMessage(s + IntToStr(Length(a)) + IntToStr(a[0]));\nend.",
     {"abz5", "ab11"}},
    {"var parameter", "PascalScript",
     "var s, t: String;\nprocedure Q(var x: String);\nbegin\n  x := x + 'z' + 'z';\nend;\n"
     "begin\n  s := 'ab'; t := s; Q(s); Q(s);\n  ShowMessage(s + ' ' + t);\nend.",
     {"abzzzz ab"}},
    {"array element", "PascalScript",
     "var a: array[0..1] of String; s, t: String;\nbegin\n  s := 'ab'; a[0] := s; a[0] := a[0] + 'x';\n"
     "  t := a[0]; a[0] := a[0] + 'y'; a[1] := a[0]; a[1][1] := 'Z';\n"
     "  ShowMessage(s + ' ' + t + ' ' + a[0] + ' ' + a[1]);\nend.",
     {"ab abx abxy Zbxy"}},
    {"Variant holding a string and an array", "PascalScript",
     "var v, w: Variant; s: String; a: array of Integer;\nbegin\n  s := 'ab'; v := s; v := v + 'x'; w := v; v := v + 'y';\n"
     "  ShowMessage(s + ' ' + w + ' ' + v);\n  SetLength(a, 1); a[0] := 1; v := a; a[0] := 2; w := v; SetLength(v, 3); v[0] := 7;\n"
     "  ShowMessage(IntToStr(a[0]) + IntToStr(w[0]) + IntToStr(Length(w)) + IntToStr(v[0]));\nend.",
     {"ab abx abxy", "2117"}},
    {"list item", "PascalScript",
     "var sl: TStringList; s, t: String;\nbegin\n  sl := TStringList.Create; s := 'ab'; sl.Add(s);\n"
     "  sl[0] := sl[0] + 'x'; t := sl[0]; sl[0] := sl[0] + 'y';\n  ShowMessage(s + ' ' + t + ' ' + sl[0]);\nend.",
     {"ab abx abxy"}},
    {"enclosing routine's local", "PascalScript",
     "procedure Outer;\nvar s, t: String;\n  procedure Inner;\n  begin\n    s := s + 'x';\n  end;\n"
     "begin\n  s := 'ab'; t := s; Inner; s := s + Copy(t, 1, 1);\n  ShowMessage(s + ' ' + t);\nend;\nbegin\n  Outer;\nend.",
     {"abxa ab"}},
    {"routine changes the variable while it is appended to", "PascalScript",
     "var s: String;\nfunction F: String;\nbegin\n  s := 'zz'; Result := '!';\nend;\n"
     "begin\n  s := 'ab'; s := s + F + s;\n  ShowMessage(s);\nend.",
     {"ab!zz"}},
    {"the variable on both sides", "PascalScript",
     "var s: String; a: array[0..0] of String;\nbegin\n  s := 'ab'; s := s + s; a[0] := 'c'; a[0] := a[0] + a[0] + s;\n"
     "  ShowMessage(s + ' ' + a[0]);\nend.",
     {"abab ccabab"}},
    {"C++ +=, typed and Variant", "C++Script",
     "{\n  string s = \"ab\"; string t; Variant v; Variant w;\n  t = s; s += \"c\"; v = t; w = v; v += \"d\";\n"
     "  ShowMessage(s + \" \" + t + \" \" + v + \" \" + w);\n}",
     {"abc ab abd ab"}},
    {"Basic untyped variables", "BasicScript",
     "s = \"ab\"\nt = s\ns = s & \"c\" & \"d\"\nt += \"x\"\nDim a[2]\na[0] = t\na[0] = a[0] & \"y\"\n"
     "ShowMessage(s & \" \" & t & \" \" & a[0])",
     {"abcd abx abxy"}},
    {"numbers keep the variant rules", "PascalScript",
     "var v: Variant;\nbegin\n  v := '1'; v := v + 2 + 'x';\nend.",
     {}},
};

TEST(ValueSemantics, ChangingOneCopyLeavesTheOtherAlone) {
    for (const Case& c : kCases) {
        // Puts the row's place into any failure message, since all rows fail at the same source
        // lines.
        SCOPED_TRACE(c.place);
        // A new engine and a new message list for each row keep one script's state and output out
        // of the next. The engine gets only a pointer to ui, so ui has to stay alive until execute
        // returns.
        vnscript::Engine e;
        CapturingUi ui;
        e.setUi(&ui);
        // The dialect has to be chosen before compile, which reads the text by its rules. A failed
        // ASSERT leaves the whole test, so later rows are not run.
        ASSERT_TRUE(e.setDialect(c.dialect));
        auto r = e.compile(c.script);
        // Even the row that expects an error must compile: its operands go through a Variant, so
        // the clash shows up only at run time.
        ASSERT_TRUE(r.ok) << r.position() << ": " << r.message;
        auto x = e.execute();
        if (c.expected.empty()) {
            // '1' + 2 is 3, and 3 + 'x' is a conversion error, as without appending.
            EXPECT_EQ(x.status, vnscript::RunResult::Error);
            // The full text is compared, so rewording this engine message breaks the row.
            EXPECT_EQ(x.message, "Could not convert variant of type (String) into type (Double)");
            // Skips the Finished check, which a failed run could not pass.
            continue;
        }
        ASSERT_EQ(x.status, vnscript::RunResult::Finished) << x.line << ":" << x.column << ": " << x.message;
        // Compares whole lists, so a missing, extra or reordered message fails too. Being an
        // EXPECT, it lets the remaining rows run.
        EXPECT_EQ(ui.shown, c.expected);
    }
}

}  // namespace
