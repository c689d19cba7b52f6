// Compile-time type rules. Every expression has a static kind (ast::TK);
// these functions say which operands and stores the kinds allow (breaking a
// rule is a compile error at the given position) and which conversion keeps
// a typed store exact. They are pure functions of the kinds, so the emitter
// asks them and then picks its instructions; none of them emits code.
#pragma once

#include "ast.h"
#include "vnscript/value.h"

namespace vnscript {

// Name of a kind in error messages ("Integer", "Extended", ...).
const char* typeName(ast::TK k);

// Throws "Incompatible types: 'A', 'B'".
[[noreturn]] void incompatibleTypes(ast::TK a, ast::TK b, ast::Pos pos);

inline bool isNum(ast::TK k) { return k == ast::TK::Integer || k == ast::TK::Float; }
inline bool isStr(ast::TK k) { return k == ast::TK::String || k == ast::TK::Char; }

// Kind a CONV instruction converts to for storage of kind k: a Char is held
// as a one-character String.
inline ast::TK storageKind(ast::TK k) { return k == ast::TK::Char ? ast::TK::String : k; }

// Static kind of a constant's value (anything but a plain scalar is Variant).
ast::TK staticKindOf(const Value& v);

// Checks that "l op r" is allowed; Void on either side is "Expression expected".
void checkOperands(ast::TK l, ast::TK r, ast::Op op, ast::Pos pos);

// Checks that a value of kind src may be passed where kind dst is declared
// (host and library parameters, typed array elements); converts nothing.
void checkAssignable(ast::TK dst, ast::TK src, ast::Pos pos);

// What storing a value of kind src into a variable or parameter of kind dst
// needs: nothing, Integer to Float, or a checked conversion to
// storageKind(dst). Throws the compile error when the kinds do not mix.
enum class StoreConversion { None, IntToFloat, Convert };
StoreConversion storeConversion(ast::TK dst, ast::TK src, ast::Pos pos);

// Kind of "l op r" computed by the generic variant operator: the left
// operand's kind (Integer with Float, and '/' on numbers, give Float; an
// array or object gives Variant; Char gives String).
ast::TK variantBinaryKind(ast::TK l, ast::TK r, ast::Op op);

}  // namespace vnscript
