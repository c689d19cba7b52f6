// Value storage, conversions and the variant operators.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "format.h"
#include "lexer.h"
#include "valueops.h"

namespace vnscript {

using ast::Op;
using ast::TK;

// The new StringRep starts with one reference, which belongs to this Value. mutableString later
// uses that count to decide whether the text may be edited in place.
Value::Value(const std::string& s) : t_(Type::String) {
    auto* r = new StringRep;
    r->s = s;
    r->refs = 1;
    u_.p = r;
}

Value::Value(std::string&& s) : t_(Type::String) {
    auto* r = new StringRep;
    r->s = std::move(s);
    r->refs = 1;
    u_.p = r;
}

// A null pointer is accepted and gives an Object value holding nil. No count is taken for it, and
// toBool reports it as False.
Value::Value(HostObject* obj) : t_(Type::Object) {
    u_.p = obj;
    if (obj) ++obj->refs;
}

Value Value::array(int lo, int hi) { return array({{lo, hi}}); }

// Builds one flat item vector for one to three dimensions with inclusive bounds. Bounds 1..2 and
// 1..3 give lengths 2 and 3, hence 6 items.
Value Value::array(const std::vector<std::pair<int, int>>& bounds) {
    if (bounds.empty() || bounds.size() > 3) throw ScriptError("Invalid array dimensions");
    auto* a = new ArrayRep;
    a->dims = int(bounds.size());
    size_t total = 1;
    for (size_t i = 0; i < bounds.size(); ++i) {
        a->lo[i] = bounds[i].first;
        // The subtraction is done in 64 bits because the distance between two int bounds may not
        // fit in an int. A high bound below the low one gives length 0, so 0..-1 is an empty
        // array.
        int64_t n = int64_t(bounds[i].second) - bounds[i].first + 1;
        if (n < 0) n = 0;
        a->len[i] = int(n);
        total *= size_t(n);
        // Testing after each multiplication stops the product before it can wrap. The block is
        // still a raw pointer here, so it must be deleted before throwing.
        if (total > kMaxArrayElements) { delete a; throw ScriptError("Out of memory"); }
    }
    a->items.resize(total);
    a->refs = 1;
    Value v;
    v.t_ = Type::Array;
    v.u_.p = a;
    return v;
}

// Releasing an array can release arrays nested in it, and so on: the nested
// ones are queued and deleted in a loop, so that a deeply nested structure
// cannot exhaust the native stack.
void Value::destroy() noexcept {
    static thread_local bool active = false;
    static thread_local std::vector<RefCounted*> pending;
    // Strings and host objects are deleted directly; the queue serves arrays, whose items may hold
    // further arrays.
    if (t_ != Type::Array) {
        delete u_.p;
        return;
    }
    // Reached when an array being deleted on this thread releases a nested one. Queueing it
    // returns at once, and the outermost call deletes it later.
    if (active) {
        pending.push_back(u_.p);
        return;
    }
    active = true;
    delete u_.p;
    while (!pending.empty()) {
        // The pointer is taken off the queue before the delete, since that delete can push more
        // arrays and reallocate the vector.
        RefCounted* p = pending.back();
        pending.pop_back();
        delete p;
    }
    active = false;
}

int Value::varType() const noexcept {
    switch (t_) {
    case Type::Empty: return varEmpty;
    case Type::Null: return varNull;
    case Type::Boolean: return varBoolean;
    case Type::Integer: return varInteger;
    case Type::Int64: return varInt64;
    case Type::Double: return varDouble;
    case Type::Date: return varDate;
    case Type::String: return varString;
    case Type::Array: return varArray | varVariant;
    case Type::Object: return varDispatch;
    }
    return varEmpty;
}

const char* typeNameOf(const Value& v) {
    switch (v.type()) {
    case Type::Empty: return "Empty";
    case Type::Null: return "Null";
    case Type::Boolean: return "Boolean";
    case Type::Integer: return "Integer";
    case Type::Int64: return "Int64";
    case Type::Double: return "Double";
    case Type::Date: return "Date";
    case Type::String: return "String";
    case Type::Array: return "Array";
    case Type::Object: return "Dispatch";
    }
    return "Unknown";
}

// Raised by the conversions and by numeric when the source type is unsupported or its text is not
// a number. The message names the run-time type through typeNameOf.
void conversionError(const Value& v, const char* target) {
    throw ScriptError(std::string("Could not convert variant of type (") + typeNameOf(v) + ") into type (" +
                      target + ")");
}

// The range is tested after rounding. 2.5 gives 2 and 3.5 gives 4, while 2147483647.5 rounds to
// 2147483648 and throws "Integer overflow".
int32_t roundToInt32(double d) {
    if (!std::isfinite(d)) throw ScriptError("Invalid floating point operation");
    double r = std::nearbyint(d);  // default rounding: half to even
    if (r < -2147483648.0 || r > 2147483647.0) throw ScriptError("Integer overflow");
    return int32_t(r);
}

// Accepts optional spaces or tabs around a sign and either "$" hexadecimal, a decimal integer or a
// floating-point number. The whole remaining text must be consumed; otherwise it returns false and
// leaves out unchanged. The result is the narrowest fit: "12" gives Integer, "3000000000" Int64
// and "1.5" Double.
bool parseNumber(const std::string& s, Value& out) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    if (b == e) return false;
    const char* p = s.data() + b;
    const char* end = s.data() + e;
    bool neg = false;
    const char* q = p;
    if (*q == '-' || *q == '+') { neg = *q == '-'; ++q; }
    if (q < end && *q == '$') {
        uint64_t v = 0;
        auto r = std::from_chars(q + 1, end, v, 16);
        // The last test rejects a lone "$". With digits present, "$FF" gives Integer 255 and
        // "$FFFFFFFF" gives Int64 4294967295.
        if (r.ec != std::errc() || r.ptr != end || q + 1 == end) return false;
        int64_t sv = neg ? -int64_t(v) : int64_t(v);
        if (sv >= INT32_MIN && sv <= INT32_MAX) out = Value(int32_t(sv)); else out = Value(sv);
        return true;
    }
    int64_t iv = 0;
    auto r = std::from_chars(q, end, iv);
    if (r.ec == std::errc() && r.ptr == end && q != end) {
        if (neg) iv = -iv;
        if (iv >= INT32_MIN && iv <= INT32_MAX) out = Value(int32_t(iv)); else out = Value(iv);
        return true;
    }
    double d = 0;
    // Also reached by whole numbers too large for int64, which therefore become Double. The test
    // on the first character keeps out words such as "inf" and "nan", which from_chars would
    // accept.
    auto rd = std::from_chars(q, end, d);
    if (rd.ec == std::errc() && rd.ptr == end && q != end && (std::isdigit((unsigned char)*q) || *q == '.')) {
        out = Value(neg ? -d : d);
        return true;
    }
    return false;
}

// A String is viewed without copying; other types are written into scratch first. Both v and
// scratch must therefore stay alive and unmodified while the view is used.
std::string_view textView(const Value& v, std::string& scratch) {
    if (v.isString()) return v.rawString();
    scratch = v.toString();
    return scratch;
}

// The 256 one-character strings are built on a thread's first call. The unsigned parameter keeps
// the index within 0..255.
Value charValue(unsigned char c) {
    static thread_local std::vector<Value> chars = [] {
        std::vector<Value> t;
        t.reserve(256);
        for (int i = 0; i < 256; ++i) t.emplace_back(std::string(1, char(i)));
        return t;
    }();
    return chars[c];
}

// True converts to -1, so its bits are all set in bitwise operations. Doubles and dates go through
// roundToInt32; Null, arrays and objects throw.
int32_t Value::toInt() const {
    switch (t_) {
    case Type::Empty: return 0;
    case Type::Boolean: return u_.b ? -1 : 0;
    case Type::Integer: return u_.i;
    case Type::Int64: return int32_t(u_.l);
    case Type::Double:
    case Type::Date: return roundToInt32(u_.d);
    case Type::String: {
        Value n;
        if (!parseNumber(rawString(), n)) conversionError(*this, "Integer");
        // parseNumber yields Integer, Int64 or Double, so this second call cannot reach the String
        // case again.
        return n.toInt();
    }
    default: conversionError(*this, "Integer");
    }
}

int64_t Value::toInt64() const {
    switch (t_) {
    case Type::Int64: return u_.l;
    case Type::Double:
    case Type::Date: {
        // The limit lies just below 2^63, about 9.22e18, so the cast after rounding stays within
        // int64 range.
        if (!std::isfinite(u_.d) || std::fabs(u_.d) > 9.2e18) throw ScriptError("Integer overflow");
        return int64_t(std::nearbyint(u_.d));
    }
    case Type::String: {
        Value n;
        if (!parseNumber(rawString(), n)) conversionError(*this, "Int64");
        return n.toInt64();
    }
    // Empty, Boolean and Integer are widened from toInt, which also throws for Null, arrays and
    // objects.
    default: return toInt();
    }
}

double Value::toDouble() const {
    switch (t_) {
    case Type::Empty: return 0;
    case Type::Boolean: return u_.b ? -1 : 0;
    case Type::Integer: return u_.i;
    case Type::Int64: return double(u_.l);
    case Type::Double:
    case Type::Date: return u_.d;
    case Type::String: {
        Value n;
        if (!parseNumber(rawString(), n)) conversionError(*this, "Double");
        return n.toDouble();
    }
    default: conversionError(*this, "Double");
    }
}

bool Value::toBool() const {
    switch (t_) {
    case Type::Empty: return false;
    case Type::Boolean: return u_.b;
    case Type::Integer: return u_.i != 0;
    case Type::Int64: return u_.l != 0;
    case Type::Double:
    case Type::Date: return u_.d != 0;
    case Type::String: {
        // The words are matched without regard to case, so the "True" and "False" written by
        // toString convert back. Other text must be a number, where "0" is False and "2" is True.
        std::string u = toUpper(rawString());
        if (u == "TRUE") return true;
        if (u == "FALSE") return false;
        Value n;
        if (!parseNumber(rawString(), n)) conversionError(*this, "Boolean");
        return n.toBool();
    }
    case Type::Object: return u_.p != nullptr;
    default: conversionError(*this, "Boolean");
    }
}

std::string Value::toString() const {
    switch (t_) {
    case Type::Empty:
    case Type::Null: return std::string();
    case Type::Boolean: return u_.b ? "True" : "False";
    case Type::Integer: return std::to_string(u_.i);
    case Type::Int64: return std::to_string(u_.l);
    case Type::Double: return floatToStr(u_.d);
    case Type::Date: return fmt::dateTimeToStr(u_.d);
    case Type::String: return rawString();
    default: conversionError(*this, "String");
    }
}

// Empty, Null and Integer 0 stand for nil; other non-object values throw. The returned pointer
// carries no added reference.
HostObject* Value::toObject() const {
    if (t_ == Type::Object) return static_cast<HostObject*>(u_.p);
    if (t_ == Type::Empty || t_ == Type::Null) return nullptr;
    if ((t_ == Type::Integer && u_.i == 0)) return nullptr;
    conversionError(*this, "Dispatch");
}

int Value::arrayDims() const {
    if (t_ != Type::Array) throw ScriptError("Variant is not an array");
    return arrayRep()->dims;
}

int Value::lowBound(int dim) const {
    if (t_ != Type::Array) throw ScriptError("Variant is not an array");
    ArrayRep* a = arrayRep();
    if (dim < 1 || dim > a->dims) throw ScriptError("Invalid array dimension");
    return a->lo[dim - 1];
}

int Value::highBound(int dim) const {
    if (t_ != Type::Array) throw ScriptError("Variant is not an array");
    ArrayRep* a = arrayRep();
    if (dim < 1 || dim > a->dims) throw ScriptError("Invalid array dimension");
    // An empty dimension yields its low bound minus one, so array(0, -1) reports -1 and a loop
    // from low to high does not run.
    return a->lo[dim - 1] + a->len[dim - 1] - 1;
}

// Checks the indexes and turns them into a row-major offset, with the last index moving fastest.
// For bounds 1..2 and 1..3, index (2, 3) becomes (1, 2) after removing the low bounds, and 1 * 3 +
// 2 gives offset 5, the last of 6 items.
static size_t flatIndex(const ArrayRep* a, const int* idx, int n) {
    if (n != a->dims) throw ScriptError("Wrong number of array indexes");
    size_t off = 0;
    for (int d = 0; d < n; ++d) {
        int64_t k = int64_t(idx[d]) - a->lo[d];
        if (k < 0 || k >= a->len[d]) throw ScriptError("Index out of range");
        off = off * size_t(a->len[d]) + size_t(k);
    }
    return off;
}

const Value& Value::element(int index) const {
    if (t_ != Type::Array) throw ScriptError("Variant is not an array");
    ArrayRep* a = arrayRep();
    // With several dimensions, a single index walks the flat storage starting at the first low
    // bound. Bounds 1..2 and 1..3 can thus be read with 1 to 6.
    if (a->dims == 1) return element(&index, 1);
    int64_t k = int64_t(index) - a->lo[0];
    if (k < 0 || k >= int64_t(a->items.size())) throw ScriptError("Index out of range");
    return a->items[size_t(k)];
}

// Passes exactly one index, so flatIndex throws for an array of two or three dimensions, unlike
// the single-index read.
void Value::setElement(int index, const Value& v) { elementRef(&index, 1) = v; }

const Value& Value::element(const int* idx, int n) const {
    if (t_ != Type::Array) throw ScriptError("Variant is not an array");
    const ArrayRep* a = arrayRep();
    return a->items[flatIndex(a, idx, n)];
}

// Copy-on-write step for arrays: a block with other owners is cloned before it changes. The old
// count was above one, so lowering it cannot leave that block without an owner.
ArrayRep* Value::unshareArray() {
    ArrayRep* a = arrayRep();
    if (a->refs > 1) {
        auto* c = new ArrayRep(*a);
        c->refs = 1;
        --a->refs;
        u_.p = c;
        a = c;
    }
    return a;
}

// Unsharing comes before the lookup so that the reference points into this Value's own block.
// Resizing the array or unsharing it again can make that reference stale.
Value& Value::elementRef(const int* idx, int n) {
    if (t_ != Type::Array) throw ScriptError("Variant is not an array");
    ArrayRep* a = unshareArray();
    return a->items[flatIndex(a, idx, n)];
}

// The caller must already know that this is a String, since the type is not checked. The reserve
// size is used when shared text is cloned, so that an append of known size fits without another
// allocation.
std::string& Value::mutableString(size_t reserve) {
    auto* r = static_cast<StringRep*>(u_.p);
    if (r->refs > 1) {
        auto* c = new StringRep;
        c->s.reserve(std::max(reserve, r->s.size()));
        c->s = r->s;
        c->refs = 1;
        --r->refs;
        u_.p = c;
        r = c;
    }
    return r->s;
}

// upperClass must already be in upper case, because only the object's own class name is converted.
// "TOBJECT" matches whatever the class.
bool HostObject::isA(const std::string& upperClass) const {
    return upperClass == "TOBJECT" || upperClass == toUpper(className());
}
// These defaults report that nothing was handled: they return false or null and leave the result
// argument untouched. A host class overrides the ones it supports.
bool HostObject::getProperty(const std::string&, const std::vector<Value>&, Value&) { return false; }
bool HostObject::setProperty(const std::string&, const std::vector<Value>&, const Value&) { return false; }
bool HostObject::call(const std::string&, std::vector<Value>&, Value&) { return false; }
std::string* HostObject::stringItem(const std::string&, const std::vector<Value>&) { return nullptr; }

// ---------------------------------------------------------------- formatting

std::string floatToStr(double d) {
    if (std::isnan(d)) return "NAN";
    if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
    if (d == 0) return "0";
    char buf[64];
    // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 prints as 0.3.
    std::snprintf(buf, sizeof buf, "%.15G", d);
    std::string s = buf;
    size_t e = s.find('E');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e);
    // Passing the exponent through an integer drops its plus sign and leading zeros: "1E+20"
    // becomes "1E20" and "1E-05" becomes "1E-5".
    int ex = std::atoi(s.c_str() + e + 1);
    return mant + "E" + std::to_string(ex);
}

// ---------------------------------------------------------------- operators

namespace {

enum class NumKind { Int, Int64, Dbl };

// Converts an operand for arithmetic. Strings become numbers.
Value numeric(const Value& v) {
    switch (v.type()) {
    case Type::Empty: return Value(int32_t(0));
    case Type::Boolean: return Value(int32_t(v.rawBool() ? -1 : 0));
    case Type::String: {
        Value n;
        if (!parseNumber(v.rawString(), n)) conversionError(v, "Double");
        return n;
    }
    case Type::Integer:
    case Type::Int64:
    case Type::Double:
    case Type::Date: return v;
    default: conversionError(v, "Double");
    }
}

// Returns integer results as Integer when they fit in 32 bits and as Int64 otherwise.
Value fromInt64(int64_t r) {
    if (r >= INT32_MIN && r <= INT32_MAX) return Value(int32_t(r));
    return Value(r);
}

bool isIntType(const Value& v) { return v.type() == Type::Integer || v.type() == Type::Int64; }

Value logicalOrBitwise(Op op, const Value& a, const Value& b) {
    if (a.type() == Type::Boolean && b.type() == Type::Boolean) {
        bool x = a.rawBool(), y = b.rawBool();
        return Value(op == Op::And ? (x && y) : op == Op::Or ? (x || y) : (x != y));
    }
    // Empty counts as False beside a Boolean or another Empty, and the result stays Boolean.
    if ((a.type() == Type::Boolean || a.isEmpty()) && (b.type() == Type::Boolean || b.isEmpty())) {
        bool x = a.toBool(), y = b.toBool();
        return Value(op == Op::And ? (x && y) : op == Op::Or ? (x || y) : (x != y));
    }
    // Other mixtures work on 64-bit integers, where True is -1: True and 6 gives 6. Fractions are
    // rounded by toInt64 first.
    int64_t x = numeric(a).toInt64(), y = numeric(b).toInt64();
    return fromInt64(op == Op::And ? (x & y) : op == Op::Or ? (x | y) : (x ^ y));
}

}  // namespace

Value binaryOp(Op op, const Value& a, const Value& b) {
    // The logical operators come first because they have their own Boolean rules. With a Null
    // operand they give Null, even for False and Null.
    if (op == Op::And || op == Op::Or || op == Op::Xor) {
        if (a.isNull() || b.isNull()) return Value::null();
        return logicalOrBitwise(op, a, b);
    }
    if (op == Op::Concat) {
        // A String on the left turns the right side into text, so "a" with 1 gives "a1" and Null
        // adds nothing. Any other left operand follows the rules of Add, where 1 with "2" gives 3.
        if (a.isString()) {
            std::string sy;
            std::string_view y = textView(b, sy);
            checkStringSize(a.rawString().size() + y.size());
            std::string r;
            r.reserve(a.rawString().size() + y.size());
            r.append(a.rawString()).append(y);
            return Value(std::move(r));
        }
        op = Op::Add;
    }
    if (a.isNull() || b.isNull()) return Value::null();
    // Joins text when one side is a String and the other is a String or Empty: "2" + "3" gives
    // "23", but "2" + 3 goes on to arithmetic and gives 5. Two Empty values also go on and give 0.
    if (op == Op::Add && (a.isString() || a.isEmpty()) && (b.isString() || b.isEmpty()) &&
        (a.isString() || b.isString())) {
        std::string sx, sy;
        std::string_view x = textView(a, sx), y = textView(b, sy);
        // The size is checked before the result buffer is allocated.
        checkStringSize(x.size() + y.size());
        std::string r;
        r.reserve(x.size() + y.size());
        r.append(x).append(y);
        return Value(std::move(r));
    }
    if (a.isArray() || b.isArray() || a.isObject() || b.isObject()) throw ScriptError("Invalid variant operation");
    Value x = numeric(a), y = numeric(b);
    bool ints = isIntType(x) && isIntType(y);
    switch (op) {
    case Op::Add:
        if (ints) {
            int64_t r;
            // Integers are added in 64 bits, so 2147483647 + 1 becomes Int64 2147483648. If even
            // 64 bits overflow, the sum is computed as Double below; Sub and Mul work the same
            // way.
            if (!__builtin_add_overflow(x.toInt64(), y.toInt64(), &r)) return fromInt64(r);
        }
        return Value(x.toDouble() + y.toDouble());
    case Op::Sub:
        if (ints) {
            int64_t r;
            if (!__builtin_sub_overflow(x.toInt64(), y.toInt64(), &r)) return fromInt64(r);
        }
        return Value(x.toDouble() - y.toDouble());
    case Op::Mul:
        if (ints) {
            int64_t r;
            if (!__builtin_mul_overflow(x.toInt64(), y.toInt64(), &r)) return fromInt64(r);
        }
        return Value(x.toDouble() * y.toDouble());
    case Op::Div: {
        double d = y.toDouble();
        if (d == 0) throw ScriptError("Division by zero");
        // Division yields a Double even for whole results, in line with variantBinaryKind giving
        // Float for "/" on numbers.
        return Value(x.toDouble() / d);
    }
    case Op::IntDiv:
    case Op::Mod: {
        int64_t xi = x.type() == Type::Double || x.type() == Type::Date ? x.toInt64() : x.toInt64();
        int64_t yi = y.toInt64();
        if (yi == 0) throw ScriptError("Division by zero");
        // Dividing the smallest int64 by -1 would overflow, so this case is handled apart: the
        // remainder is 0 and the quotient is negated in unsigned arithmetic, which wraps.
        if (yi == -1) return fromInt64(op == Op::Mod ? 0 : int64_t(0ull - uint64_t(xi)));
        // C++ division truncates toward zero: -7 div 2 gives -3 and -7 mod 2 gives -1.
        return fromInt64(op == Op::Mod ? xi % yi : xi / yi);
    }
    // The mask keeps the count within 0..63, as larger shifts are undefined in C++; a count of 64
    // therefore shifts by 0. The unsigned cast makes Shr fill with zeros from the left.
    case Op::Shl: return fromInt64(int64_t(uint64_t(x.toInt64()) << (y.toInt64() & 63)));
    case Op::Shr: return fromInt64(int64_t(uint64_t(x.toInt64()) >> (y.toInt64() & 63)));
    default: break;
    }
    throw ScriptError("Invalid variant operation");
}

// Folds k operands into target from left to right, as repeated binaryOp calls would. If every
// operand is a String, the text is appended in place instead of building intermediate strings.
void appendInto(Value& target, const Value* xs, int k, Op op, TK conv) {
    if (target.isString() && (op == Op::Add || op == Op::Concat)) {
        size_t total = target.rawString().size();
        bool strings = true;
        for (int i = 0; i < k && strings; ++i) {
            strings = xs[i].isString();
            if (strings) total += xs[i].rawString().size();
        }
        if (strings) {
            // The full length is checked before target is touched, so text that is too long leaves
            // it unchanged.
            checkStringSize(total);
            std::string& t = target.mutableString(total);
            for (int i = 0; i < k; ++i) t += xs[i].rawString();
            return;
        }
    }
    // Works on a separate accumulator, so an error in a later operand or in the conversion leaves
    // target as it was. A conv of Variant means the result keeps its own type.
    Value acc = target;
    for (int i = 0; i < k; ++i) acc = binaryOp(op, acc, xs[i]);
    if (conv != TK::Variant) acc = convertTo(acc, conv);
    target = std::move(acc);
}

void setLengthOf(Value& v, int n) {
    if (n < 0) n = 0;
    if (v.isArray()) {
        if (size_t(n) > kMaxArrayElements) throw ScriptError("Out of memory");
        ArrayRep* a = v.arrayRep();
        // Just a one-dimensional array starting at 0 can be resized directly; other shapes are
        // rebuilt below.
        if (a->dims == 1 && a->lo[0] == 0) {
            // In place: the vector grows its capacity geometrically.
            a = v.mutableArray();
            a->items.resize(size_t(n));
            // The stored length must change together with the items, because flatIndex and
            // highBound read len rather than the vector size.
            a->len[0] = n;
            return;
        }
        // The replacement is one-dimensional and starts at 0. Growing a 1..3 array to 5 gives
        // bounds 0..4, with the old items at 0..2 in flat order.
        Value na = Value::array(0, n - 1);
        for (int i = 0; i < n && size_t(i) < a->items.size(); ++i) na.setElement(i, a->items[size_t(i)]);
        v = std::move(na);
    } else if (v.isString()) {
        checkStringSize(size_t(n));
        // Growing pads with spaces and shrinking cuts the end. mutableString first detaches text
        // shared with another Value.
        v.mutableString(size_t(n)).resize(size_t(n), ' ');
    } else if (v.isEmpty() || v.isNull()) {
        checkStringSize(size_t(n));
        v = Value(std::string(size_t(n), ' '));
    } else {
        throw ScriptError("Invalid argument to SetLength");
    }
}

// Null passes through unchanged. Not is logical for a Boolean and bitwise otherwise, so not 5
// gives -6.
Value unaryOp(Op op, const Value& a) {
    if (a.isNull()) return a;
    if (op == Op::Not) {
        if (a.type() == Type::Boolean) return Value(!a.rawBool());
        return fromInt64(~numeric(a).toInt64());
    }
    Value x = numeric(a);
    // Widening before the negation lets -2147483648 become Int64 2147483648 instead of
    // overflowing.
    if (x.type() == Type::Integer) return fromInt64(-int64_t(x.rawInt()));
    if (x.type() == Type::Int64) return fromInt64(int64_t(0ull - uint64_t(x.rawInt64())));
    return Value(-x.toDouble());
}

bool compareOp(Op op, const Value& a, const Value& b) {
    int c;
    // Null equals just another Null. Ordering comparisons with Null are false rather than an
    // error.
    if (a.isNull() || b.isNull()) {
        bool both = a.isNull() && b.isNull();
        if (op == Op::Eq) return both;
        if (op == Op::Ne) return !both;
        return false;
    }
    if ((a.isString() || a.isEmpty()) && (b.isString() || b.isEmpty())) {
        // Compared where they lie: the cost is the common prefix.
        std::string_view x = a.isString() ? std::string_view(a.rawString()) : std::string_view();
        std::string_view y = b.isString() ? std::string_view(b.rawString()) : std::string_view();
        c = x.compare(y);
    } else if (a.isObject() || b.isObject()) {
        // Objects compare by identity. The other side goes through toObject, so nil equals Empty
        // or Integer 0, while a String operand throws.
        HostObject* x = a.toObject();
        HostObject* y = b.toObject();
        if (op == Op::Eq) return x == y;
        if (op == Op::Ne) return x != y;
        throw ScriptError("Invalid variant operation");
    } else if (a.type() == Type::Boolean && b.type() == Type::Boolean) {
        c = int(!a.rawBool()) - int(!b.rawBool());  // False < True as in Delphi ordinals
    } else if (a.isArray() || b.isArray()) {
        throw ScriptError("Invalid variant operation");
    } else {
        // Numeric text is compared by value here, so "10" equals 10, and text that is not a number
        // throws.
        Value x = numeric(a), y = numeric(b);
        if (isIntType(x) && isIntType(y)) {
            // Integers are compared as int64 because a double cannot represent every value beyond
            // 2^53.
            int64_t p = x.toInt64(), q = y.toInt64();
            c = p < q ? -1 : p > q ? 1 : 0;
        } else {
            double p = x.toDouble(), q = y.toDouble();
            c = p < q ? -1 : p > q ? 1 : 0;
        }
    }
    switch (op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    case Op::Ge: return c >= 0;
    default: throw ScriptError("Invalid variant operation");
    }
}

// A non-array arr is treated as a single candidate. Items are searched in flat order and nested
// arrays are skipped, since compareOp would throw on them. An item that cannot be compared, such
// as "abc" against 5, still throws if reached before a match.
bool inArray(const Value& x, const Value& arr) {
    if (!arr.isArray()) return compareOp(Op::Eq, x, arr);
    for (const Value& e : arr.arrayRep()->items)
        if (!e.isArray() && compareOp(Op::Eq, x, e)) return true;
    return false;
}

// Returns v itself when it already has the wanted type and otherwise uses the matching conversion,
// with its errors. Array, Variant and Void leave the value as it is, and Char accepts text of
// whatever length.
Value convertTo(const Value& v, TK kind) {
    switch (kind) {
    case TK::Integer:
        if (v.type() == Type::Integer) return v;
        return Value(v.toInt());
    case TK::Float:
        if (v.type() == Type::Double) return v;
        return Value(v.toDouble());
    case TK::Boolean:
        if (v.type() == Type::Boolean) return v;
        return Value(v.toBool());
    case TK::String:
    case TK::Char:
        if (v.type() == Type::String) return v;
        return Value(v.toString());
    case TK::Object:
        if (v.type() == Type::Object) return v;
        return Value(v.toObject());
    default:
        return v;
    }
}

Value defaultValue(const ast::TypeRef& t) {
    switch (t.kind) {
    case TK::Integer: return Value(int32_t(0));
    case TK::Float: return Value(0.0);
    case TK::Boolean: return Value(false);
    case TK::String:
    case TK::Char: return Value(std::string());
    case TK::Object: return Value::nil();
    case TK::Array:
        // An array type without declared dimensions starts empty with low bound 0, the shape that
        // setLengthOf can grow in place.
        if (t.dims.empty()) return Value::array(0, -1);
        return Value::array(t.dims);
    // The remaining kinds, Variant among them, start as Null, so arithmetic on such a variable
    // gives Null until it is assigned.
    default: return Value::null();
    }
}

}  // namespace vnscript
