// The standard library: conversion, formatting, dates, strings, math, the
// dialog unit routines and the constants every script sees. Each routine is
// declared in Pascal syntax, like a host function.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine_impl.h"
#include "format.h"
#include "lexer.h"
#include "valueops.h"

namespace vnscript {

namespace {

using Args = std::vector<Value>;

// Registers the constants and native routines that scripts can call, as pairs of a Pascal
// declaration and a lambda over the argument list. A lambda converts its arguments, does the work
// and returns a Value; procedures return an empty one, and var parameters are handed back by
// assigning to their place in the list. Bad input is reported by throwing ScriptError. Dates are
// plain doubles, with the day in the whole part and the time in the fraction, which is why this
// helper is a mere number conversion. Routines that talk to the user or draw random numbers reach
// the engine through a captured reference.
double toDate(const Value& v) { return v.toDouble(); }

// Blanks and control characters off the start and/or the end.
std::string trim(std::string_view s, bool left = true, bool right = true) {
    // b and e enclose what is kept. The unsigned cast matters: as signed chars, bytes above 127
    // would be negative and be cut off as blanks. A text of blanks alone ends with b equal to e
    // and gives an empty string.
    size_t b = 0, e = s.size();
    while (left && b < e && (unsigned char)s[b] <= ' ') ++b;
    while (right && e > b && (unsigned char)s[e - 1] <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// Changes A to Z only and leaves other bytes alone, whatever the locale.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

int64_t strToInt64(const std::string& s) {
    Value n;
    // Text that parses as a number but not as a whole one, such as a fraction, is refused too.
    if (!parseNumber(s, n) || !(n.type() == Type::Integer || n.type() == Type::Int64))
        throw ScriptError("'" + s + "' is not a valid integer value");
    return n.toInt64();
}

// Length of the longest number at the start of s (after blanks): sign,
// digits or $hex digits, fraction, exponent. Sets digits when any digit was seen.
size_t numberPrefix(std::string_view s, bool& digits) {
    size_t i = 0;
    digits = false;
    // Moves i over the matching characters and tells whether there was at least one.
    auto run = [&](auto pred) { size_t b = i; while (i < s.size() && pred((unsigned char)s[i])) ++i; return i > b; };
    run([](unsigned char c) { return c == ' ' || c == '\t'; });
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i < s.size() && s[i] == '$') {
        ++i;
        digits = run([](unsigned char c) { return std::isxdigit(c) != 0; });
        // Hex numbers have no fraction or exponent, so the scan ends here. A lone "$" returns with
        // digits still false.
        return i;
    }
    digits = run([](unsigned char c) { return std::isdigit(c) != 0; });
    if (i < s.size() && s[i] == '.') {
        ++i;
        // run() must stand before the "||": digits is already true for "12.5", and the other order
        // would skip the call and leave the 5 unread.
        digits = run([](unsigned char c) { return std::isdigit(c) != 0; }) || digits;
    }
    if (digits && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // An exponent without digits is given back: for "12e+" the scan goes to 4, finds nothing
        // and returns to 2.
        size_t save = i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!run([](unsigned char c) { return std::isdigit(c) != 0; })) i = save;
    }
    return i;
}

// Lets Max and Min compare whole numbers as int64 and avoid the rounding of large values in a
// double.
bool bothIntegers(const Value& a, const Value& b) {
    auto isInt = [](const Value& v) { return v.type() == Type::Integer || v.type() == Type::Int64; };
    return isInt(a) && isInt(b);
}

int buttonsOf(const Value& v) {
    if (v.isArray()) {
        int b = 0;
        // A set such as [mbYes, mbNo] becomes 1 | 2 = 3. Repeated buttons change nothing, and an
        // empty set gives 0.
        for (const Value& e : v.arrayRep()->items) b |= e.toInt();
        return b;
    }
    return v.toInt();
}

}  // namespace

void registerLibrary(Engine::Impl& e) {
    auto C = [&](const char* n, Value v) { e.addConstant(n, std::move(v)); };
    C("True", Value(true));
    C("False", Value(false));
    // Null, Unassigned and nil are three different values, and routines such as VarIsNull,
    // VarIsEmpty and Assigned tell them apart.
    C("Null", Value::null());
    C("Unassigned", Value());
    C("nil", Value::nil());
    C("Pi", Value(M_PI));
    // The mb values are single bits, so they can be combined: mbYesNoCancel is 1 | 2 | 8 = 11. The
    // mt and mr values are plain numbers, so mbYes (1) and mrYes (6) must not be mixed up.
    const std::pair<const char*, int> ints[] = {
        {"varEmpty", 0}, {"varNull", 1}, {"varSmallint", 2}, {"varInteger", 3}, {"varSingle", 4}, {"varDouble", 5},
        {"varCurrency", 6}, {"varDate", 7}, {"varOleStr", 8}, {"varDispatch", 9}, {"varError", 0xA},
        {"varBoolean", 0xB}, {"varVariant", 0xC}, {"varUnknown", 0xD}, {"varShortInt", 0x10}, {"varByte", 0x11},
        {"varWord", 0x12}, {"varLongWord", 0x13}, {"varInt64", 0x14}, {"varStrArg", 0x48}, {"varString", 0x100},
        {"varAny", 0x101}, {"varTypeMask", 0xFFF}, {"varArray", 0x2000}, {"varByRef", 0x4000},
        {"mtWarning", 0}, {"mtError", 1}, {"mtInformation", 2}, {"mtConfirmation", 3}, {"mtCustom", 4},
        {"mbYes", 1}, {"mbNo", 2}, {"mbOK", 4}, {"mbCancel", 8}, {"mbAbort", 16}, {"mbRetry", 32}, {"mbIgnore", 64},
        {"mbAll", 128}, {"mbNoToAll", 256}, {"mbYesToAll", 512}, {"mbHelp", 1024},
        {"mbYesNoCancel", 1 | 2 | 8}, {"mbOKCancel", 4 | 8}, {"mbAbortRetryIgnore", 16 | 32 | 64},
        {"mrNone", 0}, {"mrOk", 1}, {"mrCancel", 2}, {"mrAbort", 3}, {"mrRetry", 4}, {"mrIgnore", 5}, {"mrYes", 6},
        {"mrNo", 7}, {"mrAll", 8}, {"mrNoToAll", 9}, {"mrYesToAll", 10},
    };
    for (auto& [n, v] : ints) C(n, Value(int32_t(v)));

    // Wraps a routine that has no use for the callback's first parameter. fn is captured by value
    // because the wrapper is kept after this helper returns.
    auto F = [&](const char* decl, std::function<Value(Args&)> fn) {
        e.addNative(decl, [fn](const std::string&, Args& a) { return fn(a); });
    };
    // A routine that asks the user (refused in a sandboxed compile).
    auto Dialog = [&](const char* decl, std::function<Value(Args&)> fn) {
        e.addNative(decl, [fn](const std::string&, Args& a) { return fn(a); }, "dialogs");
    };

    // ---- conversion
    F("function IntToStr(i: Integer): String", [](Args& a) { return Value(std::to_string(a[0].toInt64())); });
    F("function FloatToStr(e: Extended): String", [](Args& a) { return Value(floatToStr(a[0].toDouble())); });
    F("function DateToStr(e: Extended): String", [](Args& a) { return Value(fmt::dateToStr(toDate(a[0]))); });
    F("function TimeToStr(e: Extended): String", [](Args& a) { return Value(fmt::timeToStr(toDate(a[0]))); });
    F("function DateTimeToStr(e: Extended): String", [](Args& a) { return Value(fmt::dateTimeToStr(toDate(a[0]))); });
    F("function BoolToStr(b: Boolean): String", [](Args& a) { return Value(std::string(a[0].toBool() ? "True" : "False")); });
    // Null turns into an empty string here and is not passed to toString().
    F("function VarToStr(v: Variant): String", [](Args& a) { return Value(a[0].isNull() ? std::string() : a[0].toString()); });
    F("function StrToInt(s: String): Integer", [](Args& a) {
        int64_t v = strToInt64(a[0].toString());
        // The text is parsed as 64 bits first, so "3000000000" is a valid number but fails this
        // range test; StrToInt64 accepts it.
        if (v < INT32_MIN || v > INT32_MAX) throw ScriptError("'" + a[0].toString() + "' is not a valid integer value");
        return Value(int32_t(v));
    });
    F("function StrToInt64(s: String): Variant", [](Args& a) { return Value(int64_t(strToInt64(a[0].toString()))); });
    // Whole numbers are accepted as well and converted, so "12" gives 12.0.
    F("function StrToFloat(s: String): Extended", [](Args& a) {
        Value n;
        if (!parseNumber(a[0].toString(), n) || n.isString()) throw ScriptError("'" + a[0].toString() + "' is not a valid floating point value");
        return Value(n.toDouble());
    });
    F("function StrToDate(s: String): TDateTime", [](Args& a) {
        double d;
        // d has no value until the parser reports success, so it must not be read before this
        // test. The time and date-time versions follow the same pattern.
        if (!fmt::strToDate(a[0].toString(), d)) throw ScriptError("'" + a[0].toString() + "' is not a valid date");
        return Value(d);
    });
    F("function StrToTime(s: String): TDateTime", [](Args& a) {
        double d;
        if (!fmt::strToTime(a[0].toString(), d)) throw ScriptError("'" + a[0].toString() + "' is not a valid time");
        return Value(d);
    });
    F("function StrToDateTime(s: String): TDateTime", [](Args& a) {
        double d;
        if (!fmt::strToDateTime(a[0].toString(), d)) throw ScriptError("'" + a[0].toString() + "' is not a valid date and time");
        return Value(d);
    });
    F("function StrToBool(s: String): Boolean", [](Args& a) {
        // Words are tried before numbers, without regard to case or surrounding blanks. A number
        // counts as true when it is not zero, so "-1" and "0.5" are true.
        std::string u = toUpper(trim(a[0].toString()));
        if (u == "TRUE" || u == "T" || u == "YES" || u == "Y") return Value(true);
        if (u == "FALSE" || u == "F" || u == "NO" || u == "N") return Value(false);
        Value n;
        if (parseNumber(u, n) && !n.isString()) return Value(n.toDouble() != 0);
        throw ScriptError("'" + a[0].toString() + "' is not a valid boolean value");
    });

    // ---- formatting
    F("function Format(Fmt: String; Args: Variant): String", [](Args& a) {
        std::vector<Value> args;
        // An array supplies one argument per element. A single value becomes the one argument, and
        // Unassigned means there are none.
        if (a[1].isArray()) args = a[1].arrayRep()->items;
        else if (!a[1].isEmpty()) args.push_back(a[1]);
        return Value(fmt::format(a[0].toString(), args));
    });
    F("function FormatFloat(Fmt: String; Value: Extended): String", [](Args& a) { return Value(fmt::formatFloat(a[0].toString(), a[1].toDouble())); });
    F("function FormatDateTime(Fmt: String; DateTime: TDateTime): String", [](Args& a) { return Value(fmt::formatDateTime(a[0].toString(), a[1].toDouble())); });
    F("function FormatMaskText(EditMask: String; Value: String): String", [](Args& a) { return Value(fmt::formatMaskText(a[0].toString(), a[1].toString())); });

    // ---- dates
    F("function EncodeDate(Year, Month, Day: Word): TDateTime", [](Args& a) {
        double d;
        // encodeDate reports an impossible date by its return value, which becomes a script error
        // here.
        if (!fmt::encodeDate(a[0].toInt(), a[1].toInt(), a[2].toInt(), d)) throw ScriptError("Invalid argument to date encode");
        return Value(d);
    });
    F("procedure DecodeDate(const Date: TDateTime; var Year, Month, Day: Word)", [](Args& a) {
        int y, m, d;
        fmt::decodeDate(a[0].toDouble(), y, m, d);
        // The results go back through the var parameters, whose places in the list follow the
        // declaration: Date is 0, then Year, Month and Day.
        a[1] = Value(int32_t(y)); a[2] = Value(int32_t(m)); a[3] = Value(int32_t(d));
        return Value();
    });
    F("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", [](Args& a) {
        double d;
        if (!fmt::encodeTime(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt(), d)) throw ScriptError("Invalid argument to time encode");
        return Value(d);
    });
    F("procedure DecodeTime(const Time: TDateTime; var Hour, Min, Sec, MSec: Word)", [](Args& a) {
        int h, n, s, ms;
        fmt::decodeTime(a[0].toDouble(), h, n, s, ms);
        a[1] = Value(int32_t(h)); a[2] = Value(int32_t(n)); a[3] = Value(int32_t(s)); a[4] = Value(int32_t(ms));
        return Value();
    });
    // For a moment of 45000.75, Date returns 45000 and Time returns 0.75, which is 18:00.
    F("function Date: TDateTime", [](Args&) { return Value(std::floor(fmt::now())); });
    // The clock is read once. With two readings, midnight could fall between them and the fraction
    // would be taken from the wrong day.
    F("function Time: TDateTime", [](Args&) { double n = fmt::now(); return Value(n - std::floor(n)); });
    F("function Now: TDateTime", [](Args&) { return Value(fmt::now()); });
    F("function DayOfWeek(const DateTime: TDateTime): Integer", [](Args& a) { return Value(int32_t(fmt::dayOfWeek(a[0].toDouble()))); });
    F("function IsLeapYear(Year: Word): Boolean", [](Args& a) { return Value(fmt::isLeapYear(a[0].toInt())); });
    F("function DaysInMonth(nYear, nMonth: Integer): Integer", [](Args& a) { return Value(int32_t(fmt::daysInMonth(a[0].toInt(), a[1].toInt()))); });

    // ---- strings
    // Read-only string routines work on the argument's own bytes: the cost
    // is that of the answer, not of the string's length.
    F("function Length(s: Variant): Integer", [](Args& a) {
        // Counts bytes, so a character stored in several bytes counts several times.
        if (a[0].isString()) return Value(int32_t(a[0].rawString().size()));
        // For an array with several dimensions this is the length of the first one.
        if (a[0].isArray()) return Value(int32_t(a[0].arrayRep()->len[0]));
        if (a[0].isEmpty() || a[0].isNull()) return Value(int32_t(0));
        // Other values are measured by their text: Length(123) is 3.
        return Value(int32_t(a[0].toString().size()));
    });
    F("function Copy(s: String; Index: Integer; Count: Integer = 2147483647): String", [](Args& a) {
        std::string tmp;
        // The view may point into tmp, so tmp has to live as long as s is used.
        std::string_view s = textView(a[0], tmp);
        int64_t i = a[1].toInt(), n = a[2].toInt();
        // A start below 1 is moved to 1 without shortening the count: Copy('hello', -2, 3) gives
        // 'hel'.
        if (i < 1) i = 1;
        // Must come before substr(), which throws when the start lies past the end. It also keeps
        // a negative count from turning into a huge unsigned one.
        if (n <= 0 || i > int64_t(s.size())) return Value(std::string());
        if (n == 1) return charValue((unsigned char)s[size_t(i - 1)]);
        // substr() stops at the end of the text, so the default count of 2147483647 simply means
        // the rest.
        return Value(std::string(s.substr(size_t(i - 1), size_t(n))));
    });
    F("function Pos(substr, s: String): Integer", [](Args& a) {
        std::string t1, t2;
        std::string_view sub = textView(a[0], t1), s = textView(a[1], t2);
        // An empty search text counts as not found; find() would report offset 0 and the result
        // would be 1.
        if (sub.empty()) return Value(int32_t(0));
        size_t p = s.find(sub);
        // Script positions start at 1, which leaves 0 free for "not found": 'lo' in 'hello' is at
        // offset 3, so the result is 4.
        return Value(int32_t(p == std::string::npos ? 0 : p + 1));
    });
    auto del = [](Args& a) {
        std::string s = a[0].toString();
        int64_t i = a[1].toInt(), n = a[2].toInt();
        // Delete with index 3 and count 2 turns 'abcdef' into 'abef'. An index outside the text or
        // a count below 1 removes nothing, and a count that is too large stops at the end.
        if (i >= 1 && i <= int64_t(s.size()) && n > 0) s.erase(size_t(i - 1), size_t(n));
        a[0] = Value(s);
        return Value();
    };
    F("procedure Delete(var s: String; Index, Count: Integer)", del);
    F("procedure DeleteStr(var s: String; Index, Count: Integer)", del);
    F("procedure Insert(s: String; var s2: String; Index: Integer)", [](Args& a) {
        std::string s = a[1].toString();
        int64_t i = a[2].toInt();
        if (i < 1) i = 1;
        // One past the end is allowed and appends. Inserting 'X' into 'abc' at 10 is moved to 4
        // and gives 'abcX'; without the limit insert() would throw.
        if (i > int64_t(s.size()) + 1) i = int64_t(s.size()) + 1;
        s.insert(size_t(i - 1), a[0].toString());
        a[1] = Value(s);
        return Value();
    });
    F("function Uppercase(s: String): String", [](Args& a) { std::string t; return Value(toUpper(textView(a[0], t))); });
    F("function Lowercase(s: String): String", [](Args& a) { std::string t; return Value(lower(std::string(textView(a[0], t)))); });
    F("function Trim(s: String): String", [](Args& a) { std::string t; return Value(trim(textView(a[0], t))); });
    F("function NameCase(s: String): String", [](Args& a) {
        // Lowered first, so capitals inside a word disappear: 'mc-DONALD' becomes 'Mc-Donald'.
        std::string s = lower(a[0].toString());
        bool start = true;
        for (char& c : s) {
            if (start && c >= 'a' && c <= 'z') c = char(c - 32);
            // Digits belong to a word, so '2nd' keeps its small n. Other characters, including an
            // apostrophe or a byte above 127, start a new word.
            start = !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        }
        return Value(s);
    });
    F("function CompareText(s, s1: String): Integer", [](Args& a) {
        std::string t1, t2;
        std::string_view x = textView(a[0], t1), y = textView(a[1], t2);
        size_t n = std::min(x.size(), y.size());
        for (size_t i = 0; i < n; ++i) {
            // The casts to unsigned char are needed because toupper() is undefined for negative
            // values, and they make bytes above 127 sort after ASCII.
            unsigned char p = (unsigned char)std::toupper((unsigned char)x[i]), q = (unsigned char)std::toupper((unsigned char)y[i]);
            if (p != q) return Value(int32_t(p < q ? -1 : 1));
        }
        // When the common part is equal the shorter text comes first: 'ab' against 'ABC' gives -1.
        return Value(int32_t(x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0));
    });
    // Only the low 8 bits count, so Chr(321) is the same as Chr(65), 'A'.
    F("function Chr(b: Integer): Char", [](Args& a) { return Value(std::string(1, char(a[0].toInt() & 0xFF))); });
    F("function Ord(ch: Variant): Integer", [](Args& a) {
        if (a[0].isString()) {
            const std::string& s = a[0].rawString();
            if (s.empty()) throw ScriptError("Character expected");
            // The cast keeps the result within 0..255.
            return Value(int32_t((unsigned char)s[0]));
        }
        if (a[0].type() == Type::Boolean) return Value(int32_t(a[0].rawBool() ? 1 : 0));
        return Value(a[0].toInt());
    });
    // Compiled inline on a variable (in place); this serves other targets.
    F("procedure SetLength(var S: Variant; L: Integer)", [](Args& a) {
        // Changes a[0] itself, so the var parameter needs no separate assignment.
        setLengthOf(a[0], a[1].toInt());
        return Value();
    });

    // ---- math
    F("function Round(e: Extended): Integer", [](Args& a) { return Value(roundToInt32(a[0].toDouble())); });
    F("function Trunc(e: Extended): Integer", [](Args& a) {
        double d = std::trunc(a[0].toDouble());
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too. Casting a double outside the int32 range would be undefined.
        if (!(d >= -2147483648.0 && d <= 2147483647.0)) throw ScriptError("Integer overflow");
        return Value(int32_t(d));
    });
    F("function Int(e: Extended): Extended", [](Args& a) { return Value(std::trunc(a[0].toDouble())); });
    // The sign is kept: Frac(-2.5) is -2.5 - (-2) = -0.5.
    F("function Frac(X: Extended): Extended", [](Args& a) { double d = a[0].toDouble(); return Value(d - std::trunc(d)); });
    F("function Sqrt(e: Extended): Extended", [](Args& a) {
        double d = a[0].toDouble();
        if (d < 0) throw ScriptError("Invalid floating point operation");
        return Value(std::sqrt(d));
    });
    // The result is a float even for a whole number.
    F("function Abs(e: Extended): Extended", [](Args& a) { return Value(std::fabs(a[0].toDouble())); });
    F("function Sin(e: Extended): Extended", [](Args& a) { return Value(std::sin(a[0].toDouble())); });
    F("function Cos(e: Extended): Extended", [](Args& a) { return Value(std::cos(a[0].toDouble())); });
    F("function Tan(e: Extended): Extended", [](Args& a) { return Value(std::tan(a[0].toDouble())); });
    F("function ArcTan(X: Extended): Extended", [](Args& a) { return Value(std::atan(a[0].toDouble())); });
    F("function Exp(X: Extended): Extended", [](Args& a) { return Value(std::exp(a[0].toDouble())); });
    F("function Ln(X: Extended): Extended", [](Args& a) {
        double d = a[0].toDouble();
        // Zero is refused along with negative numbers, as its logarithm would be minus infinity.
        if (d <= 0) throw ScriptError("Invalid floating point operation");
        return Value(std::log(d));
    });
    // Inc/Dec are compiled inline; these declarations give their signatures.
    F("procedure Inc(var i: Variant; incr: Integer = 1)", [](Args& a) { a[0] = binaryOp(ast::Op::Add, a[0], a[1]); return Value(); });
    F("procedure Dec(var i: Variant; decr: Integer = 1)", [](Args& a) { a[0] = binaryOp(ast::Op::Sub, a[0], a[1]); return Value(); });

    // ---- other
    F("procedure RaiseException(Param: Variant)", [](Args& a) -> Value { throw ScriptError(a[0].toString()); });
    // e is captured by reference and e.ui is looked up at call time, so the engine must outlive
    // the routine, and the user interface in place at the call is the one used.
    F("procedure ShowMessage(Msg: Variant)", [&e](Args& a) { e.ui->showMessage(a[0].toString()); return Value(); });
    // now() counts days and 86400000 is the number of milliseconds in a day, so the seed changes
    // each millisecond.
    F("procedure Randomize", [&e](Args&) { e.rng.seed(uint64_t(fmt::now() * 86400000.0)); return Value(); });
    // Shifting a 64-bit draw right by 11 leaves 53 bits, as many as a double holds exactly.
    // Dividing by 2^53 (9007199254740992) gives a result from 0 up to but not including 1.
    F("function Random: Extended", [&e](Args&) { return Value(double(e.rng() >> 11) * (1.0 / 9007199254740992.0)); });
    F("function ValidInt(cInt: String): Boolean", [](Args& a) {
        Value n;
        // A number that needs 64 bits is not valid here, which matches StrToInt and not
        // StrToInt64.
        return Value(parseNumber(a[0].toString(), n) && n.type() == Type::Integer);
    });
    F("function ValidFloat(cFlt: String): Boolean", [](Args& a) {
        Value n;
        return Value(parseNumber(a[0].toString(), n));
    });
    F("function ValidDate(cDate: String): Boolean", [](Args& a) {
        double d;
        return Value(fmt::strToDate(a[0].toString(), d));
    });
    F("function ExtractFilePath(const FileName: String): String", [](Args& a) {
        std::string s = a[0].toString();
        size_t p = s.find_last_of("/\\:");
        // The separator stays in the result: 'a/b.txt' gives 'a/' and 'C:x' gives 'C:'. A name
        // without one gives an empty string.
        return Value(p == std::string::npos ? std::string() : s.substr(0, p + 1));
    });
    F("function VarArrayCreate(Bounds: Variant; Typ: Integer): Variant", [](Args& a) {
        if (!a[0].isArray()) throw ScriptError("Invalid array bounds");
        const auto& b = a[0].arrayRep()->items;
        // Bounds is a flat list of low and high pairs, so its length must be even, and six entries
        // make three dimensions, the most the Pascal parser accepts as well. [0, 9, 1, 3]
        // describes 0..9 by 1..3. The Typ argument is not used.
        if (b.size() % 2 != 0 || b.empty() || b.size() > 6) throw ScriptError("Invalid array bounds");
        std::vector<std::pair<int, int>> bounds;
        for (size_t i = 0; i < b.size(); i += 2) bounds.push_back({b[i].toInt(), b[i + 1].toInt()});
        return Value::array(bounds);
    });
    F("function VarType(V: Variant): Integer", [](Args& a) { return Value(int32_t(a[0].varType())); });
    F("function VarIsNull(V: Variant): Boolean", [](Args& a) { return Value(a[0].isNull()); });
    F("function VarIsEmpty(V: Variant): Boolean", [](Args& a) { return Value(a[0].isEmpty()); });
    F("function Assigned(obj: Variant): Boolean", [](Args& a) {
        // An object counts as assigned when its pointer is set, other values when they are neither
        // Unassigned nor Null. Assigned(0) is therefore true.
        return Value(a[0].isObject() ? a[0].heapPtr() != nullptr : !(a[0].isEmpty() || a[0].isNull()));
    });

    // ---- routines that scripts written for other engines use (a script's
    // own routine or a host function of the same name takes precedence)
    F("procedure Val(S: String; var V: Variant; var Code: Integer)", [](Args& a) {
        std::string tmp;
        std::string_view s = textView(a[0], tmp);
        bool digits = false;
        size_t end = numberPrefix(s, digits);
        Value n;
        // The number must fill the whole text, so trailing blanks count as an error although
        // leading ones do not.
        if (digits && end == s.size() && parseNumber(std::string(s), n)) {
            a[1] = n;
            a[2] = Value(int32_t(0));
        } else {
            a[1] = Value(int32_t(0));
            // Code is the 1-based position where the scan stopped: for '12x' end is 2 and Code is
            // 3, with V set to 0. For a lone '-' it points one past the end.
            a[2] = Value(int32_t(std::min(end, s.size()) + 1));
        }
        return Value();
    });
    F("function High(X: Variant): Integer", [](Args& a) {
        if (a[0].isArray()) return Value(int32_t(a[0].highBound()));
        // The last position of a text, to go with Low, which is 1. For an empty text High is 0, so
        // a loop from Low to High does not run.
        if (a[0].isString()) return Value(int32_t(a[0].rawString().size()));
        throw ScriptError("Invalid argument to High");
    });
    F("function Low(X: Variant): Integer", [](Args& a) {
        if (a[0].isArray()) return Value(int32_t(a[0].lowBound()));
        if (a[0].isString()) return Value(int32_t(1));
        throw ScriptError("Invalid argument to Low");
    });
    F("function IntToHex(Value: Integer; Digits: Integer): String", [](Args& a) {
        // A 32-bit value passes through uint32_t first, so -1 prints as FFFFFFFF; widening it
        // directly would give sixteen digits. Int64 values keep their full width.
        uint64_t v = a[0].type() == Type::Int64 ? uint64_t(a[0].rawInt64()) : uint64_t(uint32_t(a[0].toInt()));
        char buf[24];
        std::snprintf(buf, sizeof buf, "%llX", (unsigned long long)v);
        std::string s = buf;
        // Digits is a minimum width, capped at 256. IntToHex(4096, 2) still gives '1000', and a
        // negative width pads nothing.
        int digits = std::min(a[1].toInt(), 256);
        if (int(s.size()) < digits) s.insert(0, size_t(digits) - s.size(), '0');
        return Value(std::move(s));
    });
    F("function TrimLeft(s: String): String", [](Args& a) { std::string t; return Value(trim(textView(a[0], t), true, false)); });
    F("function TrimRight(s: String): String", [](Args& a) { std::string t; return Value(trim(textView(a[0], t), false, true)); });
    F("function StringOfChar(Ch: Char; Count: Integer): String", [](Args& a) {
        std::string t;
        std::string_view c = textView(a[0], t);
        if (c.empty()) throw ScriptError("Character expected");
        // A negative count gives an empty string; cast to size_t unchanged, it would become huge.
        int n = std::max(a[1].toInt(), 0);
        // Checked before the string is built, so an excessive count is caught ahead of the
        // allocation.
        checkStringSize(size_t(n));
        return Value(std::string(size_t(n), c[0]));
    });
    F("function StrToIntDef(s: String; Default: Integer): Integer", [](Args& a) {
        Value n;
        // Needs a 32-bit Integer, so a number that parses as Int64 gives the default, just like
        // text that is no number.
        if (parseNumber(a[0].toString(), n) && n.type() == Type::Integer) return n;
        return Value(a[1].toInt());
    });
    F("function StrToFloatDef(s: String; Default: Extended): Extended", [](Args& a) {
        Value n;
        if (parseNumber(a[0].toString(), n)) return Value(n.toDouble());
        return Value(a[1].toDouble());
    });
    F("function Max(A, B: Variant): Variant", [](Args& a) {
        // Two whole numbers return the winning argument itself, with its type. A mixed pair is
        // compared and returned as doubles, so Max(5, 3.5) is 5.0.
        if (bothIntegers(a[0], a[1])) return a[0].toInt64() >= a[1].toInt64() ? a[0] : a[1];
        double x = a[0].toDouble(), y = a[1].toDouble();
        return Value(x >= y ? x : y);
    });
    F("function Min(A, B: Variant): Variant", [](Args& a) {
        if (bothIntegers(a[0], a[1])) return a[0].toInt64() <= a[1].toInt64() ? a[0] : a[1];
        double x = a[0].toDouble(), y = a[1].toDouble();
        return Value(x <= y ? x : y);
    });
    F("function Power(Base, Exponent: Extended): Extended", [](Args& a) {
        double b = a[0].toDouble(), x = a[1].toDouble();
        double r = std::pow(b, x);
        // pow() gives NaN for a negative base with a fractional exponent, such as -8 and 0.5. That
        // is an error, while NaN already present in an argument is passed on.
        if (std::isnan(r) && !std::isnan(b) && !std::isnan(x)) throw ScriptError("Invalid floating point operation");
        return Value(r);
    });

    // ---- dialog unit
    Dialog("function MessageDlg(const Msg: string; DlgType: Integer; Buttons: Variant; HelpCtx: Longint): Integer", [&e](Args& a) {
        // Buttons may be a set or a ready-made mask, as buttonsOf() handles both. HelpCtx is
        // accepted but not passed on.
        return Value(int32_t(e.ui->messageDlg(a[0].toString(), a[1].toInt(), buttonsOf(a[2]))));
    });
    Dialog("function InputBox(const ACaption, APrompt, ADefault: string): string", [&e](Args& a) {
        return Value(e.ui->inputBox(a[0].toString(), a[1].toString(), a[2].toString()));
    });
    Dialog("function InputQuery(const ACaption, APrompt: string; var Value: string): Boolean", [&e](Args& a) {
        std::string v = a[2].toString();
        bool ok = e.ui->inputQuery(a[0].toString(), a[1].toString(), v);
        // Written back whatever the answer was, so after a cancelled dialog the script variable
        // holds what inputQuery() left in v.
        a[2] = Value(v);
        return Value(ok);
    });
}

}  // namespace vnscript
