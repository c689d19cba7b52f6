// Variant operators and conversions shared by the VM and the library.
#pragma once

#include <string>

#include "ast.h"
#include "vnscript/value.h"

namespace vnscript {

// Binary operator with the variant rules (Null propagates, strings convert
// to numbers except when both are strings, True is -1, '/' gives a float).
// basicAmp: Basic '&' (concatenates when the left operand holds a string).
Value binaryOp(ast::Op op, const Value& a, const Value& b);
Value unaryOp(ast::Op op, const Value& a);
// target := target op xs[0] op xs[1] ... (op Add or Concat), in place: a
// string that nothing else shares grows where it is (geometric capacity);
// any other combination follows binaryOp step by step and then converts
// to conv (the target's static kind; Variant keeps the result as it is).
void appendInto(Value& target, const Value* xs, int k, ast::Op op, ast::TK conv);
// SetLength on a string or a dynamic array, in place when not shared.
void setLengthOf(Value& v, int n);
bool compareOp(ast::Op op, const Value& a, const Value& b);
// x in arr (variant array) / x in a one-element value.
bool inArray(const Value& x, const Value& arr);
// Converts to the static kind of a typed variable (Integer, Float, Boolean,
// String, Char); Variant leaves the value as it is. Throws on a bad conversion.
Value convertTo(const Value& v, ast::TK kind);
// Default value of a declared type.
Value defaultValue(const ast::TypeRef& t);

// Text of a number for FloatToStr/VarToStr: 15 significant digits, exponent
// form "1.5E-5" outside 1E-5 .. 1E15, point as decimal separator.
std::string floatToStr(double d);
// Parses a whole string as a number (leading/trailing blanks allowed;
// "$FF" hex integers). Returns false when it is not a number.
bool parseNumber(const std::string& s, Value& out);
// The text of a value as a view: the string's own bytes when it holds one
// (no copy), otherwise its converted text kept in scratch.
std::string_view textView(const Value& v, std::string& scratch);
// A one-character string; the 256 of them are made once per thread and
// shared, so indexing a character allocates nothing.
Value charValue(unsigned char c);

[[noreturn]] void conversionError(const Value& v, const char* target);
const char* typeNameOf(const Value& v);

// Largest string and array a script may build; beyond it a run-time error
// "Out of memory" is raised instead of exhausting the machine.
constexpr size_t kMaxStringBytes = size_t(256) << 20;
constexpr size_t kMaxArrayElements = size_t(16) << 20;
inline void checkStringSize(size_t n) {
    if (n > kMaxStringBytes) throw ScriptError("Out of memory");
}

// Rounds half to even and checks the 32-bit range.
int32_t roundToInt32(double d);

}  // namespace vnscript
