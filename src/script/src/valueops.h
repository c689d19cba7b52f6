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
