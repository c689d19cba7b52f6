// Compile-time type rules (types.h).
#include "types.h"

#include <string>

#include "diag.h"

namespace vnscript {

using namespace ast;

// Supplies the kind names used in incompatibleTypes messages. Float is reported as "Extended", and
// a kind without its own case is reported as "Variant".
const char* typeName(TK k) {
    switch (k) {
    case TK::Integer: return "Integer";
    case TK::Float: return "Extended";
    case TK::Boolean: return "Boolean";
    case TK::String: return "String";
    case TK::Char: return "Char";
    case TK::Object: return "TObject";
    case TK::Array: return "Array";
    case TK::Void: return "Void";
    default: return "Variant";
    }
}

// Callers choose the order: checkOperands passes the left kind first, while checkAssignable and
// storeConversion pass the destination first.
void incompatibleTypes(TK a, TK b, Pos pos) {
    compileError(std::string("Incompatible types: '") + typeName(a) + "', '" + typeName(b) + "'", pos);
}

// Int64, Date, Null and other values outside the four listed types become Variant, which leaves
// their checking to run time.
TK staticKindOf(const Value& v) {
    switch (v.type()) {
    case Type::Integer: return TK::Integer;
    case Type::Double: return TK::Float;
    case Type::Boolean: return TK::Boolean;
    case Type::String: return TK::String;
    default: return TK::Variant;
    }
}

// Rules are tried by the left kind, after the cases that accept or reject regardless of it. A
// Variant or Array on either side passes here, and the variant operators decide at run time.
void checkOperands(TK l, TK r, Op op, Pos pos) {
    auto bad = [&] { incompatibleTypes(l, r, pos); };
    if (l == TK::Void || r == TK::Void) compileError("Expression expected", pos);
    if (op == Op::Concat) return;
    // Relies on the comparison operators being contiguous in Op, from Eq to Ge.
    bool rel = op >= Op::Eq && op <= Op::Ge;
    if (l == TK::Variant || r == TK::Variant || l == TK::Array || r == TK::Array) return;
    if (isNum(l)) { if (!isNum(r)) bad(); if (op == Op::Concat) return; return; }
    if (l == TK::Boolean) {
        if (r != TK::Boolean) bad();
        // Booleans can be tested for equality or combined logically, so "True < False" is a
        // compile error.
        if (!(op == Op::Eq || op == Op::Ne || op == Op::And || op == Op::Or || op == Op::Xor)) bad();
        return;
    }
    if (isStr(l)) {
        if (!isStr(r)) bad();
        if (!(rel || op == Op::Add || op == Op::Concat)) bad();
        return;
    }
    if (l == TK::Object) {
        if (r != TK::Object) bad();
        if (!(op == Op::Eq || op == Op::Ne)) bad();
    }
}

// Integer is accepted for Float, but Float is not accepted for Integer.
void checkAssignable(TK dst, TK src, Pos pos) {
    auto bad = [&] { incompatibleTypes(dst, src, pos); };
    if (src == TK::Void) compileError("Expression expected", pos);
    if (dst == TK::Variant || src == TK::Variant || dst == TK::Array || src == TK::Array) return;
    if (dst == TK::Integer && src != TK::Integer) bad();
    if (dst == TK::Float && !isNum(src)) bad();
    if (dst == TK::Boolean && src != TK::Boolean) bad();
    if (isStr(dst) && !isStr(src)) bad();
    if (dst == TK::Object && src != TK::Object) bad();
}

// incompatibleTypes is declared noreturn, so a rejected kind cannot fall through into the next
// case.
StoreConversion storeConversion(TK dst, TK src, Pos pos) {
    if (src == TK::Void) compileError("Expression expected", pos);
    using C = StoreConversion;
    switch (dst) {
    case TK::Variant: return C::None;
    case TK::Integer:
        if (src == TK::Integer) return C::None;
        if (src == TK::Variant || src == TK::Array) return C::Convert;
        incompatibleTypes(dst, src, pos);
    case TK::Float:
        if (src == TK::Float) return C::None;
        if (src == TK::Integer) return C::IntToFloat;
        if (src == TK::Variant || src == TK::Array) return C::Convert;
        incompatibleTypes(dst, src, pos);
    case TK::Boolean:
        if (src == TK::Boolean) return C::None;
        if (src == TK::Variant || src == TK::Array) return C::Convert;
        incompatibleTypes(dst, src, pos);
    case TK::String:
    case TK::Char:
        if (isStr(src)) return C::None;
        if (src == TK::Variant || src == TK::Array) return C::Convert;
        incompatibleTypes(dst, src, pos);
    case TK::Object:
        if (src == TK::Object) return C::None;
        // Unlike the scalar kinds, Object does not accept an Array source for a checked
        // conversion.
        if (src == TK::Variant) return C::Convert;
        incompatibleTypes(dst, src, pos);
    case TK::Array:
        // A Variant is stored unconverted because convertTo has no array case and would return it
        // unchanged.
        if (src == TK::Array || src == TK::Variant) return C::None;
        incompatibleTypes(dst, src, pos);
    case TK::Void: incompatibleTypes(dst, src, pos);
    }
    return C::None;
}

// The left kind wins unless a rule overrides it: Integer + Float gives Float, Integer / Integer
// gives Float, and Char + Char gives String through storageKind.
TK variantBinaryKind(TK l, TK r, Op op) {
    TK result = l;
    if (l == TK::Integer && r == TK::Float) result = TK::Float;
    if (op == Op::Div && (l == TK::Integer || l == TK::Float)) result = TK::Float;
    if (l == TK::Array || l == TK::Object) result = TK::Variant;
    return storageKind(result);
}

}  // namespace vnscript
