// Script values: the variant type every script value, host argument and host
// result is made of.
//
// A Value is 16 bytes: a type tag and a payload. Strings, arrays and objects
// live on the heap behind an intrusive reference count; copying a Value is
// cheap and arrays and strings are copied on write, so assigning or passing an
// array behaves like a copy, as scripts expect.
//
// Strings are byte strings (the script's 8-bit text passes through unchanged).
// Dates are days since 1899-12-30 as a double (the fraction is the time of
// day). Arrays hold Values and have one to three dimensions with fixed bounds.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vnscript {

// A run-time error raised by a conversion, a library routine or a host
// function. Host callbacks may throw it; the script sees it like an error
// raised by RaiseException (ExceptionMessage holds the text).
class ScriptError : public std::runtime_error {
public:
    explicit ScriptError(const std::string& message) : std::runtime_error(message) {}
};

enum class Type : uint8_t {
    Empty,    // never assigned (varEmpty)
    Null,     // Null (varNull)
    Boolean,  // True is -1 when used as a number
    Integer,  // 32-bit signed
    Int64,    // 64-bit signed (literals above 2^31-1, StrToInt64)
    Double,
    Date,     // double: days since 1899-12-30
    String,
    Array,    // variant array, 1 to 3 dimensions
    Object,   // host object (TStringList, dialogs, ...) or nil
};

// Variant type codes as scripts see them through VarType().
enum VarTypeCode : int {
    varEmpty = 0, varNull = 1, varSmallint = 2, varInteger = 3, varSingle = 4, varDouble = 5,
    varCurrency = 6, varDate = 7, varOleStr = 8, varDispatch = 9, varError = 0xA,
    varBoolean = 0xB, varVariant = 0xC, varUnknown = 0xD, varByte = 0x11, varInt64 = 0x14,
    varString = 0x100, varArray = 0x2000,
};

class Value;
class HostObject;

// Base of every heap payload. Not thread-safe: one script runs on one thread.
struct RefCounted {
    int32_t refs = 0;
    virtual ~RefCounted() = default;
};

struct StringRep final : RefCounted {
    std::string s;
};

struct ArrayRep;

class Value {
public:
    Value() noexcept : t_(Type::Empty) { u_.l = 0; }
    Value(bool b) noexcept : t_(Type::Boolean) { u_.l = 0; u_.b = b; }
    Value(int32_t i) noexcept : t_(Type::Integer) { u_.l = 0; u_.i = i; }
    Value(int64_t l) noexcept : t_(Type::Int64) { u_.l = l; }
    Value(double d) noexcept : t_(Type::Double) { u_.d = d; }
    Value(const std::string& s);
    Value(std::string&& s);
    Value(std::string_view s) : Value(std::string(s)) {}
    Value(const char* s) : Value(std::string(s)) {}
    Value(HostObject* obj);  // nullptr gives nil

    static Value null() noexcept { Value v; v.t_ = Type::Null; return v; }
    static Value date(double d) noexcept { Value v(d); v.t_ = Type::Date; return v; }
    static Value nil() noexcept { return Value(static_cast<HostObject*>(nullptr)); }
    // A one-dimensional variant array with bounds lo..hi; elements are Empty.
    // hi < lo gives an empty array.
    static Value array(int lo, int hi);
    // An array of 1 to 3 dimensions; bounds are pairs (lo, hi).
    static Value array(const std::vector<std::pair<int, int>>& bounds);

    Value(const Value& o) noexcept : t_(o.t_), u_(o.u_) { if (isHeap()) ++u_.p->refs; }
    Value(Value&& o) noexcept : t_(o.t_), u_(o.u_) { o.t_ = Type::Empty; }
    Value& operator=(const Value& o) noexcept {
        if (o.isHeap()) ++o.u_.p->refs;
        release();
        t_ = o.t_; u_ = o.u_;
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) { release(); t_ = o.t_; u_ = o.u_; o.t_ = Type::Empty; }
        return *this;
    }
    ~Value() { release(); }

    Type type() const noexcept { return t_; }
    bool isEmpty() const noexcept { return t_ == Type::Empty; }
    bool isNull() const noexcept { return t_ == Type::Null; }
    bool isNumeric() const noexcept { return t_ >= Type::Integer && t_ <= Type::Date; }
    bool isString() const noexcept { return t_ == Type::String; }
    bool isArray() const noexcept { return t_ == Type::Array; }
    bool isObject() const noexcept { return t_ == Type::Object; }
    bool isHeap() const noexcept { return t_ >= Type::String && u_.p != nullptr; }
    // The VarType() code: varInteger, varDouble, varString, varArray|varVariant, ...
    int varType() const noexcept;

    // Conversions with the variant rules; a value that cannot be converted
    // (for example the string 'abc' to a number) throws ScriptError.
    int32_t toInt() const;        // doubles round half to even
    int64_t toInt64() const;
    double toDouble() const;      // Empty is 0, True is -1
    bool toBool() const;          // numbers: non-zero; strings 'True'/'False' or numbers
    std::string toString() const; // numbers as FloatToStr/IntToStr; True is 'True'
    HostObject* toObject() const; // nil gives nullptr; non-objects throw

    // Direct access when the type is known (no checks).
    int32_t rawInt() const noexcept { return u_.i; }
    int64_t rawInt64() const noexcept { return u_.l; }
    double rawDouble() const noexcept { return u_.d; }
    bool rawBool() const noexcept { return u_.b; }
    const std::string& rawString() const noexcept { return static_cast<StringRep*>(u_.p)->s; }

    // Arrays. Bounds are per dimension (1-based dimension number).
    int arrayDims() const;
    int lowBound(int dim = 1) const;
    int highBound(int dim = 1) const;
    // Element of a one-dimensional array (or the flat element of a larger
    // one); throws ScriptError "Index out of range" outside the bounds.
    const Value& element(int index) const;
    void setElement(int index, const Value& v);
    // Element by 1 to 3 indexes.
    const Value& element(const int* idx, int n) const;
    Value& elementRef(const int* idx, int n);  // unshares the array first

    // Mutable access to the string bytes (unshares first, giving the copy room
    // for at least `reserve` bytes). Type must be String.
    std::string& mutableString(size_t reserve = 0);
    // The array's storage for writing (unshares first). Type must be Array.
    ArrayRep* mutableArray() { return unshareArray(); }
    ArrayRep* arrayRep() const noexcept;
    RefCounted* heapPtr() const noexcept { return u_.p; }

    // Low-level construction used by the VM for fast paths.
    void setIntFast(int32_t i) noexcept { release(); t_ = Type::Integer; u_.i = i; }
    void setDoubleFast(double d) noexcept { release(); t_ = Type::Double; u_.d = d; }
    void setBoolFast(bool b) noexcept { release(); t_ = Type::Boolean; u_.l = 0; u_.b = b; }
    // Overwrite without releasing: only valid when the value holds no heap
    // payload (the VM knows this from static types).
    void overwriteInt(int32_t i) noexcept { t_ = Type::Integer; u_.i = i; }
    void overwriteDouble(double d) noexcept { t_ = Type::Double; u_.d = d; }
    void overwriteBool(bool b) noexcept { t_ = Type::Boolean; u_.l = 0; u_.b = b; }

private:
    void release() noexcept {
        if (isHeap() && --u_.p->refs == 0) destroy();
    }
    void destroy() noexcept;
    ArrayRep* unshareArray();

    Type t_;
    union {
        bool b;
        int32_t i;
        int64_t l;
        double d;
        RefCounted* p;
    } u_;
};

// A variant array. Element (i, j, k) is at ((i-lo0)*len1 + (j-lo1))*len2 + (k-lo2).
struct ArrayRep final : RefCounted {
    int dims = 1;
    int lo[3] = {0, 0, 0};
    int len[3] = {0, 1, 1};
    std::vector<Value> items;
};

inline ArrayRep* Value::arrayRep() const noexcept {
    return t_ == Type::Array ? static_cast<ArrayRep*>(u_.p) : nullptr;
}

// An object that scripts reach by member name (late bound, case-insensitive
// names). The engine's classes unit (TStringList, TOpenDialog, ...) and hosts
// implement it. Member calls without arguments may omit "()" in scripts, so
// getProperty is asked first for a bare name and falls back to call().
class HostObject : public RefCounted {
public:
    // Class name as scripts write it, e.g. "TStringList".
    virtual std::string className() const = 0;
    // True when this object is an instance of the named class (upper-case
    // name); the default answers for its own class and TOBJECT.
    virtual bool isA(const std::string& upperClass) const;
    // Reads a property; upperName is "" for the default indexed property.
    // Returns false when there is no such property.
    virtual bool getProperty(const std::string& upperName, const std::vector<Value>& index, Value& out);
    // Writes a property; returns false when there is no such property.
    virtual bool setProperty(const std::string& upperName, const std::vector<Value>& index, const Value& v);
    // Calls a method; returns false when there is no such method.
    virtual bool call(const std::string& upperName, std::vector<Value>& args, Value& result);
    // The storage of a string property item, for appending in place
    // (obj[i] := obj[i] + s); nullptr when there is none (the default), and
    // the engine reads and writes the property instead.
    virtual std::string* stringItem(const std::string& upperName, const std::vector<Value>& index);
    // Free was called: later member access is an error.
    bool freed = false;
};

}  // namespace vnscript
