// The bytecode interpreter.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine_impl.h"
#include "lexer.h"
#include "valueops.h"

namespace vnscript {

using ast::Op;
using ast::TK;

// Executes a compiled program on one contiguous stack of Values, jumping from opcode to opcode
// through a table of label addresses. runProgram builds a Vm, whose run measures the stack need of
// every function, copies the initial globals and enters loop. A call lays its frame over the
// arguments already pushed, so locals and operands share the same array. Errors leave the dispatch
// code as C++ exceptions; the catch blocks at the end of loop either unwind to the innermost
// handler and go on, or turn the error into a RunResult. Typed instructions read raw values
// without checking, while variant ones go through the shared operators, indexValue and
// storeIndexed.
const int kOpOperands[OP_COUNT] = {
#define VN_N(name, n) n,
    VN_OPCODES(VN_N)
#undef VN_N
};
// Generated from the same opcode list as the operand counts above and the label table in loop, so
// one opcode number indexes all three; adding or moving an opcode in that list keeps them in step.
const char* const kOpNames[OP_COUNT] = {
#define VN_S(name, n) #name,
    VN_OPCODES(VN_S)
#undef VN_S
};

namespace {

// The comparison of the fused integer compare instructions (the operator is
// an operand of the instruction; anything but < <= > >= = means <>).
inline bool compareInts(ast::Op op, int32_t a, int32_t b) {
    switch (op) {
    case ast::Op::Lt: return a < b;
    case ast::Op::Le: return a <= b;
    case ast::Op::Gt: return a > b;
    case ast::Op::Ge: return a >= b;
    case ast::Op::Eq: return a == b;
    default: return a != b;
    }
}

// This signal and the next do not derive from std::exception, so the clauses that turn errors into
// script exceptions cannot catch them, and no handler in the script can swallow them.
struct TerminateSignal {};
struct MemoryBudgetExceeded {};

struct Frame {
    int fid;
    // Where the caller resumes, just past the operands of its call instruction. It is null for the
    // main frame, which ends at HALT instead of returning.
    const int32_t* ret;
    // Slot 0 of the routine, which is also its first argument; every local is addressed relative
    // to it.
    Value* base;
    int nargs;
    // When set, the arguments stay on the stack below the result, so the caller can read what the
    // routine left in them.
    bool keep;
    Value* prevActive;  // the routine's enclosing active call, restored on return
};

struct Handler {
    // Number of frames when the try block was entered; unwinding pops frames until this many
    // remain.
    size_t frames;
    Value* sp;
    const int32_t* target;
};

// Zero bytes are a valid Empty Value, so calloc gives a ready stack whose
// untouched pages cost nothing.
struct ValueStack {
    // Raw storage that is never reallocated, because loop, the frames and the handlers all keep
    // pointers into it.
    Value* data = nullptr;
    size_t cap = 0;
    size_t used = 0;  // high-water mark: slots beyond it were never written
    explicit ValueStack(size_t n) : cap(n) {
        data = static_cast<Value*>(std::calloc(n, sizeof(Value)));
        if (!data) throw std::bad_alloc();
    }
    ~ValueStack() {
        // Walks just the slots up to the high-water mark, so pages that were never touched stay
        // untouched. Heap values must be destroyed by hand here, since free knows nothing of their
        // reference counts.
        for (size_t i = 0; i < used && i < cap; ++i)
            if (data[i].isHeap()) data[i].~Value();
        std::free(data);
    }
};

// Gives a borrowed pointer and takes no reference, so the caller must keep the Value alive while
// using it. Empty, Null and a null object pointer all report "not assigned", while an object
// marked by FREE is still allocated and gets its own message.
HostObject* objectOf(const Value& v) {
    if (v.type() != Type::Object) {
        if (v.isEmpty() || v.isNull()) throw ScriptError("Object not assigned");
        throw ScriptError("Object reference expected");
    }
    auto* o = static_cast<HostObject*>(v.heapPtr());
    if (!o) throw ScriptError("Object not assigned");
    if (o->freed) throw ScriptError("Object already freed");
    return o;
}

Value indexValue(const Value& base, const Value* idx, int n) {
    if (base.isArray()) {
        int k[3];
        int dims = base.arrayRep()->dims;
        // The buffer holds three indexes, so the loop stops there whatever n is. Indexes go
        // through toInt, so a variant index that converts to an integer is accepted as well.
        for (int i = 0; i < n && i < 3; ++i) k[i] = idx[i].toInt();
        // More indexes than dimensions: the rest index the element
        // (names[1][2] is a character of the string names[1]).
        if (n > dims) return indexValue(base.element(k, dims), idx + dims, n - dims);
        return base.element(k, n);
    }
    if (base.isString()) {
        if (n != 1) throw ScriptError("Wrong number of indexes");
        int i = idx[0].toInt();
        const std::string& s = base.rawString();
        // Strings are indexed from 1: for "cat", index 1 reads byte 0 and index 3 reads byte 2,
        // while 0 and 4 raise the error. Testing i < 1 first keeps a negative index from becoming
        // a huge unsigned number.
        if (i < 1 || size_t(i) > s.size()) throw ScriptError("Index out of range");
        return charValue((unsigned char)s[size_t(i - 1)]);
    }
    if (base.isObject()) {
        HostObject* o = objectOf(base);
        std::vector<Value> ix(idx, idx + n);
        Value out;
        // An index on the object itself asks for the property with the empty name, which stands
        // for the default property; a false return means the class has none.
        if (!o->getProperty("", ix, out)) throw ScriptError("Class " + o->className() + " has no default property");
        return out;
    }
    throw ScriptError("Variant is not an array");
}

void storeIndexed(Value& target, const Value* idx, int n, const Value& v) {
    if (target.isArray()) {
        int k[3];
        int dims = target.arrayRep()->dims;
        for (int i = 0; i < n && i < 3; ++i) k[i] = idx[i].toInt();
        // Recurses on a reference to the element rather than a copy, so that the final store lands
        // inside the outer array. Each level uses up dims indexes, which is why the recursion
        // ends.
        if (n > dims) return storeIndexed(target.elementRef(k, dims), idx + dims, n - dims, v);
        target.elementRef(k, n) = v;
        return;
    }
    if (target.isString()) {
        if (n != 1) throw ScriptError("Wrong number of indexes");
        int i = idx[0].toInt();
        std::string c = v.toString();
        if (i < 1 || size_t(i) > target.rawString().size()) throw ScriptError("Index out of range");
        if (c.empty()) throw ScriptError("Character expected");
        // Done after all the checks, so a failed store leaves the string as it was. Just the first
        // byte of the text is used: storing "ou" at index 2 of "cat" gives "cot", and the length
        // never changes.
        target.mutableString()[size_t(i - 1)] = c[0];
        return;
    }
    if (target.isObject()) {
        HostObject* o = objectOf(target);
        std::vector<Value> ix(idx, idx + n);
        if (!o->setProperty("", ix, v)) throw ScriptError("Class " + o->className() + " has no default property");
        return;
    }
    throw ScriptError("Variant is not an array");
}

// Domain errors are raised here instead of letting NaN or infinity into the script. INT and FRAC
// cut toward zero, so -2.75 splits into -2 and -0.75. A code that has no case returns x unchanged.
double mathFn(int f, double x) {
    switch (f) {
    case M_SQRT:
        if (x < 0) throw ScriptError("Invalid floating point operation");
        return std::sqrt(x);
    case M_SIN: return std::sin(x);
    case M_COS: return std::cos(x);
    case M_TAN: return std::tan(x);
    case M_ARCTAN: return std::atan(x);
    case M_EXP: return std::exp(x);
    case M_LN:
        if (x <= 0) throw ScriptError("Invalid floating point operation");
        return std::log(x);
    case M_ABS: return std::fabs(x);
    case M_INT: return std::trunc(x);
    case M_FRAC: return x - std::trunc(x);
    }
    return x;
}

// Largest operand-stack depth a function's code can reach (linear scan; the
// code is structured, so branches rejoin at equal depth).
int maxStackDepth(const CompiledProgram& p, int32_t from, int32_t to) {
    int d = 0, m = 0;
    for (int32_t i = from; i < to && i < int32_t(p.code.size());) {
        int op = p.code[size_t(i)];
        const int32_t* a = &p.code[size_t(i) + 1];
        int n = kOpOperands[op];
        int e = 0;
        switch (op) {
        case OP_PUSHK: case OP_PUSHI: case OP_PUSHL: case OP_PUSHG: case OP_PUSHUP: case OP_DUP: case OP_PICK:
            e = 1; break;
        case OP_PUSHLL: e = 2; break;
        case OP_STOREL: case OP_STOREG: case OP_STOREUP: case OP_POP: case OP_BIN: case OP_CMP: case OP_INOP:
        case OP_ADDII: case OP_SUBII: case OP_MULII: case OP_IDIVII: case OP_MODII: case OP_ADDFF: case OP_SUBFF:
        case OP_MULFF: case OP_DIVFF: case OP_LTII: case OP_LEII: case OP_GTII: case OP_GEII: case OP_EQII:
        case OP_NEII: case OP_LTFF: case OP_LEFF: case OP_GTFF: case OP_GEFF: case OP_EQFF: case OP_NEFF:
        case OP_CONCATSS: case OP_SETLEN: case OP_JF: case OP_JT: case OP_ANDSC: case OP_ORSC:
        case OP_FREE: case OP_ADDTOL: case OP_ADDTOG: case OP_ADDTOLF: case OP_ADDTOGF:
            e = -1; break;
        case OP_FORSTEPTEST: e = -3; break;
        case OP_JFCMPIK: e = -1; break;
        case OP_JFCMPII: e = -2; break;
        // With the keep flag the arguments remain and the result is added, a net +1. Without it
        // the result replaces them: three arguments give 1 - 3 = -2.
        case OP_CALL: case OP_CALLN: e = a[2] ? 1 : 1 - a[1]; break;
        case OP_GETPROP: e = -a[1]; break;
        case OP_SETPROP: e = -(a[1] + 2); break;
        case OP_CALLM: e = -a[1]; break;
        case OP_NEWOBJ: e = 1 - a[1]; break;
        case OP_INDEX: e = -a[0]; break;
        case OP_STOREIDXL: case OP_STOREIDXG: e = -(a[1] + 1); break;
        case OP_STOREIDXUP: e = -(a[2] + 1); break;
        case OP_SETINDEXOBJ: e = -(a[0] + 2); break;
        case OP_MKARRAY: e = 1 - a[0]; break;
        // The operand table counts just the leading length, so the list of kinds that follows is
        // added to n by hand; without that the scan would read the kinds as opcodes. A range takes
        // two stack values and a single item one, as in the handler in loop.
        case OP_INSET: {
            int cnt = 0;
            for (int k = 0; k < a[0]; ++k) cnt += a[1 + k] ? 2 : 1;
            e = -cnt;
            n += a[0];
            break;
        }
        case OP_DROPUNDER: e = -a[0]; break;
        case OP_APPENDTO: e = -a[3]; break;
        case OP_APPENDIDX: e = -(a[3] + a[4]); break;
        default: break;
        }
        d += e;
        // The scan ignores jumps, so the running depth is held at zero rather than letting a
        // negative value hide later pushes.
        if (d < 0) d = 0;
        if (d > m) m = d;
        i += 1 + n;
    }
    return m;
}

class Vm {
public:
    // Reserves 1,048,576 slots, shared by the locals and operands of all active calls.
    Vm(Engine::Impl& e, CompiledProgram& p) : eng(e), P(p), stack(1u << 20) {}

    RunResult run() {
        // Operand-stack needs per function, for the overflow check at calls.
        needs.resize(P.funcs.size());
        std::vector<int32_t> entries;
        for (auto& f : P.funcs) entries.push_back(f.entry);
        std::sort(entries.begin(), entries.end());
        for (size_t i = 0; i < P.funcs.size(); ++i) {
            // The code of a function runs up to the next higher entry point, or to the end of the
            // code for the last one. The entries are sorted first because P.funcs need not be in
            // code order.
            auto next = std::upper_bound(entries.begin(), entries.end(), P.funcs[i].entry);
            int32_t end = next == entries.end() ? int32_t(P.code.size()) : *next;
            int32_t start = P.funcs[i].entry;
            // Function 0 is the main program. It is measured over the whole code, so its figure
            // cannot be too low wherever its parts lie.
            if (i == 0) { start = 0; end = int32_t(P.code.size()); }
            // Locals plus operand depth plus a margin of 8: 5 slots and a depth of 7 reserve 20.
            // L_CALL compares this sum with the end of the stack once, so that single pushes need
            // no check.
            needs[i] = P.funcs[i].nslots + maxStackDepth(P, start, end) + 8;
        }
        // Copied, so the initial values in the program stay intact. From here on G must not be
        // resized, because loop keeps a raw pointer to its data.
        G = P.globalInit;
        if (size_t(needs[0]) >= stack.cap) return error("Stack overflow", 0);
        stack.used = size_t(needs[0]);
        frames.push_back({0, nullptr, stack.data, 0, false, nullptr});
        RunResult r = loop();
        // The globals are handed back however the run ended, so they can be read after an error or
        // a termination too.
        eng.globals = std::move(G);
        return r;
    }

private:
    RunResult error(const std::string& msg, int32_t pc) {
        RunResult r;
        r.status = RunResult::Error;
        r.message = msg;
        // The table is sorted by code position, and INT32_MAX as the second member makes the
        // search pass any entry at exactly pc. The entry before the result is the last one
        // starting at or before pc: with entries at 0, 10 and 20, pc 14 picks 10. If there is
        // none, the result carries no position.
        auto it = std::upper_bound(P.lineTable.begin(), P.lineTable.end(), std::make_pair(pc, INT32_MAX));
        if (it != P.lineTable.begin()) {
            const SourcePos& sp = P.positions[size_t(std::prev(it)->second)];
            r.line = sp.line;
            r.column = sp.col;
            r.unit = P.units[size_t(sp.unit)];
        }
        return r;
    }

    // Called for a statement when a hook is installed or termination is
    // pending; returns true when the run must stop before the statement.
    __attribute__((noinline, cold)) bool onLine(int32_t idx) {
        // The heap is measured once per kMemoryCheckStatements calls of this method, not at each
        // statement. What counts is the growth since the start of the run; comparing first keeps
        // the unsigned subtraction from wrapping when the heap has shrunk.
        if (eng.memoryBudget != 0 && ++eng.statementsSinceCheck >= kMemoryCheckStatements) {
            eng.statementsSinceCheck = 0;
            const size_t now = heapInUse();
            if (now > eng.memoryAtStart && now - eng.memoryAtStart > eng.memoryBudget) throw MemoryBudgetExceeded{};
        }
        if (!eng.hook) return eng.terminateRequested;
        if (!eng.terminateRequested) {
            const SourcePos& sp = P.positions[size_t(idx)];
            // The debug frame holds pointers to live VM state, so it is set just for the length of
            // the hook call and cleared afterwards. The flag is read again below because the hook
            // itself may ask for termination.
            eng.debugFrame = {&P, &G, frames.back().base, frames.back().fid};
            eng.hook(P.units[size_t(sp.unit)], sp.line, sp.col);
            eng.debugFrame = {};
        }
        return eng.terminateRequested;
    }

    // Searches from the newest frame down, so under recursion the most recent activation of the
    // enclosing routine is the one found. The cost grows with the number of frames in between.
    Value* findUp(int fid) {
        for (size_t i = frames.size(); i-- > 0;)
            if (frames[i].fid == fid) return frames[i].base;
        throw ScriptError("Enclosing routine is not active");
    }

    // A call of fid ends (return or unwinding): the outermost one leaves its
    // locals for the next call; an inner one hands back to its caller's.
    void leaveCall(const Frame& fr) {
        FuncInfo& f = P.funcs[size_t(fr.fid)];
        if (f.persist.empty()) return;
        // With no enclosing activation the persistent locals move back into FuncInfo for the next
        // call. This has to happen before L_RET clears the slots of the frame, or the values would
        // be lost.
        if (!fr.prevActive)
            for (size_t i = 0; i < f.persist.size(); ++i) f.persist[i] = std::move(fr.base[size_t(f.persistStart) + i]);
        f.activeBase = fr.prevActive;
    }

    RunResult loop();

    Engine::Impl& eng;
    CompiledProgram& P;
    ValueStack stack;
    std::vector<Value> G;
    std::vector<Frame> frames;
    std::vector<Handler> handlers;
    // Slots to reserve per function, indexed by function id and filled by run before loop starts.
    std::vector<int> needs;
    // The shared argument vector of L_CALLN, kept between calls so that its capacity is reused.
    std::vector<Value> argbuf;
    std::string lastError;
    // Set just before a re-raise is thrown, so that the catch code keeps the position of the
    // original error.
    bool reraising = false;
    int32_t lastErrorPc = 0;
};

RunResult Vm::loop() {
    // An opcode is used directly as an index into this table, without a range check, so the code
    // must hold valid opcodes wherever ip can arrive.
    static const void* labels[] = {
#define VN_L(name, n) &&L_##name,
        VN_OPCODES(VN_L)
#undef VN_L
    };
    const int32_t* const code = P.code.data();
    const int32_t* ip = code;
    Value* sp = stack.data + P.funcs[0].nslots;
    Value* L = stack.data;
    Value* const Gp = G.data();
    const Value* const K = P.consts.data();
    Value* const stackEnd = stack.data + stack.cap;
    // Kept as a pointer and read again at each statement, so that a change of the flag during the
    // run takes effect at the next one.
    const bool* lineFlag = &eng.lineEvents;

    // One pass of this loop lasts until an exception. After a handler has been chosen, the next
    // pass enters the try block again and resumes at the new ip; ip, sp and L live outside it so
    // that they survive the throw.
    for (;;) {
        std::string msg;
        try {
// A computed goto does not run the destructors of locals whose scope it leaves. That is why blocks
// that own a Value, vector or string close their brace before NEXT, a pattern new instructions
// must keep.
#define NEXT goto* labels[*ip++]
            NEXT;
        L_PUSHK: *sp++ = K[*ip++]; NEXT;
        L_PUSHI: sp->setIntFast(*ip++); ++sp; NEXT;
        L_PUSHL: *sp++ = L[*ip++]; NEXT;
        L_PUSHG: *sp++ = Gp[*ip++]; NEXT;
        L_STOREL: L[*ip++] = std::move(*--sp); NEXT;
        L_STOREG: Gp[*ip++] = std::move(*--sp); NEXT;
        // Consumed strings and arrays are released at once, so that a stale
        // stack copy never makes a variable look shared (and copied on append).
        L_POP: *--sp = Value(); NEXT;
        L_DUP: *sp = sp[-1]; ++sp; NEXT;
        L_PUSHUP: { Value* b = findUp(ip[0]); *sp++ = b[ip[1]]; ip += 2; NEXT; }
        L_STOREUP: { Value* b = findUp(ip[0]); b[ip[1]] = std::move(*--sp); ip += 2; NEXT; }
        L_CONV: {
            TK k = TK(*ip++);
            Value& v = sp[-1];
            // A value that already has the wanted type stays where it is, which saves a conversion
            // and a copy.
            if ((k == TK::Integer && v.type() == Type::Integer) || (k == TK::Float && v.type() == Type::Double) ||
                (k == TK::String && v.type() == Type::String) || (k == TK::Boolean && v.type() == Type::Boolean))
                NEXT;
            v = convertTo(v, k);
            NEXT;
        }
        L_BIN: {
            Op op = Op(*ip++);
            Value& a = sp[-2];
            const Value& b = sp[-1];
            // Fast paths for numbers; everything else follows the variant rules.
            if (a.type() == Type::Double && (op == Op::Add || op == Op::Sub || op == Op::Mul) &&
                (b.type() == Type::Double || b.type() == Type::Integer)) {
                double y = b.type() == Type::Double ? b.rawDouble() : double(b.rawInt());
                double x = a.rawDouble();
                a.overwriteDouble(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y);
            } else if (a.type() == Type::Integer && b.type() == Type::Integer && (op == Op::Add || op == Op::Sub)) {
                // Works in 64 bits, so variant arithmetic does not wrap: 2147483647 + 1 gives
                // 2147483648 and is stored as a 64-bit value. The typed ADDII wraps instead. A
                // product of two Integers has no fast path and goes to binaryOp.
                int64_t r = op == Op::Add ? int64_t(a.rawInt()) + b.rawInt() : int64_t(a.rawInt()) - b.rawInt();
                if (r >= INT32_MIN && r <= INT32_MAX) a.overwriteInt(int32_t(r));
                else a = Value(r);
            } else if (a.type() == Type::Integer && b.type() == Type::Double && (op == Op::Add || op == Op::Sub || op == Op::Mul)) {
                double x = double(a.rawInt()), y = b.rawDouble();
                a.overwriteDouble(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y);
            } else {
                a = binaryOp(op, a, b);
                sp[-1] = Value();
            }
            --sp;
            NEXT;
        }
        L_UN: sp[-1] = unaryOp(Op(*ip++), sp[-1]); NEXT;
        L_CMP: sp[-2] = Value(compareOp(Op(*ip++), sp[-2], sp[-1])); *--sp = Value(); NEXT;
        L_INOP: sp[-2] = Value(inArray(sp[-2], sp[-1])); *--sp = Value(); NEXT;
        L_ISOP: {
            const std::string& cls = P.names[size_t(*ip++)];
            bool r = false;
            // Tests the pointer directly instead of calling objectOf, so an unassigned reference
            // answers False rather than raising an error.
            if (sp[-1].isObject() && sp[-1].heapPtr()) r = static_cast<HostObject*>(sp[-1].heapPtr())->isA(cls);
            sp[-1] = Value(r);
            NEXT;
        }
        // The integer forms do not look at the types; the code must use them just where both
        // operands are known to be Integer. The unsigned detour makes overflow wrap, where signed
        // overflow would be undefined in C++: 2147483647 + 1 becomes -2147483648.
        L_ADDII: sp[-2].overwriteInt(int32_t(uint32_t(sp[-2].rawInt()) + uint32_t(sp[-1].rawInt()))); --sp; NEXT;
        L_SUBII: sp[-2].overwriteInt(int32_t(uint32_t(sp[-2].rawInt()) - uint32_t(sp[-1].rawInt()))); --sp; NEXT;
        L_MULII: sp[-2].overwriteInt(int32_t(uint32_t(sp[-2].rawInt()) * uint32_t(sp[-1].rawInt()))); --sp; NEXT;
        L_IDIVII: {
            int32_t b = sp[-1].rawInt(), a = sp[-2].rawInt();
            if (b == 0) throw ScriptError("Division by zero");
            // Dividing the smallest integer by -1 overflows and can trap the processor, so -1 is
            // handled as a wrapping negation: -2147483648 stays as it is. L_MODII answers 0 for
            // the same divisor.
            sp[-2].overwriteInt(b == -1 ? int32_t(0u - uint32_t(a)) : a / b);
            --sp;
            NEXT;
        }
        L_MODII: {
            int32_t b = sp[-1].rawInt(), a = sp[-2].rawInt();
            if (b == 0) throw ScriptError("Division by zero");
            sp[-2].overwriteInt(b == -1 ? 0 : a % b);
            --sp;
            NEXT;
        }
        L_NEGI: sp[-1].overwriteInt(int32_t(0u - uint32_t(sp[-1].rawInt()))); NEXT;
        L_ADDFF: sp[-2].overwriteDouble(sp[-2].rawDouble() + sp[-1].rawDouble()); --sp; NEXT;
        L_SUBFF: sp[-2].overwriteDouble(sp[-2].rawDouble() - sp[-1].rawDouble()); --sp; NEXT;
        L_MULFF: sp[-2].overwriteDouble(sp[-2].rawDouble() * sp[-1].rawDouble()); --sp; NEXT;
        L_DIVFF: {
            double b = sp[-1].rawDouble();
            if (b == 0) throw ScriptError("Division by zero");
            sp[-2].overwriteDouble(sp[-2].rawDouble() / b);
            --sp;
            NEXT;
        }
        L_NEGF: sp[-1].overwriteDouble(-sp[-1].rawDouble()); NEXT;
        L_I2F: sp[-1].overwriteDouble(double(sp[-1].rawInt())); NEXT;
        L_I2F2: sp[-2].overwriteDouble(double(sp[-2].rawInt())); NEXT;
        L_LTII: sp[-2].overwriteBool(sp[-2].rawInt() < sp[-1].rawInt()); --sp; NEXT;
        L_LEII: sp[-2].overwriteBool(sp[-2].rawInt() <= sp[-1].rawInt()); --sp; NEXT;
        L_GTII: sp[-2].overwriteBool(sp[-2].rawInt() > sp[-1].rawInt()); --sp; NEXT;
        L_GEII: sp[-2].overwriteBool(sp[-2].rawInt() >= sp[-1].rawInt()); --sp; NEXT;
        L_EQII: sp[-2].overwriteBool(sp[-2].rawInt() == sp[-1].rawInt()); --sp; NEXT;
        L_NEII: sp[-2].overwriteBool(sp[-2].rawInt() != sp[-1].rawInt()); --sp; NEXT;
        L_LTFF: sp[-2].overwriteBool(sp[-2].rawDouble() < sp[-1].rawDouble()); --sp; NEXT;
        L_LEFF: sp[-2].overwriteBool(sp[-2].rawDouble() <= sp[-1].rawDouble()); --sp; NEXT;
        L_GTFF: sp[-2].overwriteBool(sp[-2].rawDouble() > sp[-1].rawDouble()); --sp; NEXT;
        L_GEFF: sp[-2].overwriteBool(sp[-2].rawDouble() >= sp[-1].rawDouble()); --sp; NEXT;
        L_EQFF: sp[-2].overwriteBool(sp[-2].rawDouble() == sp[-1].rawDouble()); --sp; NEXT;
        L_NEFF: sp[-2].overwriteBool(sp[-2].rawDouble() != sp[-1].rawDouble()); --sp; NEXT;
        L_NOTB: sp[-1].overwriteBool(!sp[-1].rawBool()); NEXT;
        L_CONCATSS: {
            checkStringSize(sp[-2].rawString().size() + sp[-1].rawString().size());
            // The left string may grow in place when this slot holds the sole reference. Adding a
            // string to itself puts two references on the stack, so it takes the other branch and
            // builds a new string.
            if (sp[-2].heapPtr()->refs == 1) sp[-2].mutableString() += sp[-1].rawString();
            else sp[-2] = Value(sp[-2].rawString() + sp[-1].rawString());
            *--sp = Value();
            NEXT;
        }
        L_INCL: { Value& v = L[ip[0]]; v.overwriteInt(int32_t(uint32_t(v.rawInt()) + uint32_t(ip[1]))); ip += 2; NEXT; }
        L_INCG: { Value& v = Gp[ip[0]]; v.overwriteInt(int32_t(uint32_t(v.rawInt()) + uint32_t(ip[1]))); ip += 2; NEXT; }
        L_APPENDTO: {
            // x := x + e1 + e2 ...: e1..ek are on the stack.
            Value& t = ip[0] == VP_LOCAL ? L[ip[1]] : ip[0] == VP_GLOBAL ? Gp[ip[1]] : findUp(ip[1])[ip[2]];
            int k = ip[3];
            // The common s := s + t. A reference count of 1 also proves that the pushed operand is
            // not the target itself, so growing the target cannot disturb the text being added.
            if (k == 1 && t.isString() && sp[-1].isString() && t.heapPtr()->refs == 1) {
                std::string& s = t.mutableString();
                checkStringSize(s.size() + sp[-1].rawString().size());
                s += sp[-1].rawString();
            } else {
                // One operand packs two values, the operator in the low 8 bits and the target kind
                // above them: 1795 is 7 * 256 + 3, kind 7 with operator 3.
                appendInto(t, sp - k, k, Op(ip[4] & 0xFF), TK(ip[4] >> 8));
            }
            for (int i = 1; i <= k; ++i) sp[-i] = Value();
            sp -= k;
            ip += 5;
            NEXT;
        }
        L_APPENDIDX: {
            // a[i] := a[i] + e1 ...: the indexes, then e1..ek, are on the stack.
            Value& base = ip[0] == VP_LOCAL ? L[ip[1]] : ip[0] == VP_GLOBAL ? Gp[ip[1]] : findUp(ip[1])[ip[2]];
            int n = ip[3], k = ip[4];
            Op op = Op(ip[5] & 0xFF);
            TK conv = TK(ip[5] >> 8);
            // The first index lies below everything else: with one index, two addends and sp at
            // 50, the index is at 47 and the addends at 48 and 49. All of them are released at the
            // end and sp goes back to 47.
            Value* idx = sp - k - n;
            ArrayRep* a = base.arrayRep();
            bool strings = (op == Op::Add || op == Op::Concat) && std::all_of(sp - k, sp, [](const Value& v) { return v.isString(); });
            std::string* item = nullptr;
            if (a && a->dims == n) {
                int ix[3];
                for (int i = 0; i < n; ++i) ix[i] = idx[i].toInt();
                appendInto(base.elementRef(ix, n), sp - k, k, op, conv);
            } else if (strings && base.isObject() && (item = objectOf(base)->stringItem("", std::vector<Value>(idx, idx + n)))) {
                // A list item appended where it lies.
                size_t total = item->size();
                for (Value* p = sp - k; p < sp; ++p) total += p->rawString().size();
                checkStringSize(total);
                for (Value* p = sp - k; p < sp; ++p) *item += p->rawString();
            } else {
                // Not an array element: read, combine and store as written.
                Value v = indexValue(base, idx, n);
                appendInto(v, sp - k, k, op, conv);
                storeIndexed(base, idx, n, v);
            }
            for (Value* p = idx; p < sp; ++p) *p = Value();
            sp = idx;
            ip += 6;
            NEXT;
        }
        L_LEN: {
            Value& v = sp[-1];
            // For an array this is the length of the first dimension. Empty and Null count as 0,
            // and any other value is measured by its text.
            int32_t n = v.isString() ? int32_t(v.rawString().size())
                        : v.isArray() ? v.arrayRep()->len[0]
                        : v.isEmpty() || v.isNull() ? 0 : int32_t(v.toString().size());
            v = Value(n);
            NEXT;
        }
        L_SETLEN: {
            Value& t = ip[0] == VP_LOCAL ? L[ip[1]] : ip[0] == VP_GLOBAL ? Gp[ip[1]] : findUp(ip[1])[ip[2]];
            setLengthOf(t, sp[-1].toInt());
            *--sp = Value();
            ip += 3;
            NEXT;
        }
        L_PUSHLL: sp[0] = L[ip[0]]; sp[1] = L[ip[1]]; sp += 2; ip += 2; NEXT;
        // Jump offsets count from the instruction after the jump, hence the + 1 for the operand
        // itself: an operand of 5 at position 20 leads to 26.
        L_JMP: ip += ip[0] + 1; NEXT;
        L_JF: {
            --sp;
            bool c = sp->type() == Type::Boolean ? sp->rawBool() : sp->toBool();
            if (!c) ip += ip[0] + 1; else ++ip;
            NEXT;
        }
        L_JT: {
            --sp;
            bool c = sp->type() == Type::Boolean ? sp->rawBool() : sp->toBool();
            if (c) ip += ip[0] + 1; else ++ip;
            NEXT;
        }
        // When the left side is False it stays on the stack as the result and the right side is
        // skipped; otherwise it is dropped and the right side supplies the result. Both ways leave
        // one value. L_ORSC mirrors this for True.
        L_ANDSC: if (!sp[-1].rawBool()) ip += ip[0] + 1; else { ++ip; --sp; } NEXT;
        L_ORSC: if (sp[-1].rawBool()) ip += ip[0] + 1; else { ++ip; --sp; } NEXT;
        L_LINE:
            if (__builtin_expect(*lineFlag, 0) && onLine(*ip)) throw TerminateSignal{};
            ++ip;
            NEXT;
        L_FORNEXT: {
            Value& k = L[ip[0]];
            int32_t kv = k.rawInt();
            // The limit is compared before the step is added, so a loop up to 2147483647 ends
            // without overflow. As the test is for equality, the step must land exactly on the
            // limit: from 1 to 3 by 1, the body is re-entered with 2 and 3, and then the loop
            // ends.
            if (kv != L[ip[1]].rawInt()) {
                kv += ip[2];
                k.overwriteInt(kv);
                int32_t cref = ip[3];
                // The low bit tells global from local and the rest is the slot: 7 means global 3,
                // 6 means local 3, and a negative number means no copy. Since the count is kept in
                // its own slot, writing to the copy does not change the number of passes.
                if (cref >= 0) ((cref & 1) ? Gp[cref >> 1] : L[cref >> 1]).setIntFast(kv);
                ip += ip[4] + 5;
            } else {
                ip += 5;
            }
        NEXT;
        }
        L_FORSTEPTEST: {
            // The stack holds current value, limit and step, and the sign of the step picks the
            // comparison. With 5, 4 and 1 the loop is done since 5 > 4; with 5, 1 and -2 it goes
            // on since 5 is not below 1.
            bool up = compareOp(Op::Ge, sp[-1], Value(int32_t(0)));
            bool done = compareOp(up ? Op::Gt : Op::Lt, sp[-3], sp[-2]);
            sp -= 3;
            if (done) ip += ip[0] + 1; else ++ip;
            NEXT;
        }
        L_CALL: {
            int fid = ip[0], np = ip[1];
            const FuncInfo& f = P.funcs[size_t(fid)];
            Value* base = sp - np;
            Value* top = base + needs[size_t(fid)];
            // Checked before the frame is pushed, so an overflow is raised in the caller and can
            // be handled there like any other error. The frame limit stops deep recursion of
            // routines that need few slots.
            if (top >= stackEnd || frames.size() > 100000) throw ScriptError("Stack overflow");
            // Raised before the routine writes any slot, because the stack's destructor releases
            // nothing above this mark.
            if (size_t(top - stack.data) > stack.used) stack.used = size_t(top - stack.data);
            FuncInfo& fm = P.funcs[size_t(fid)];
            frames.push_back({fid, ip + 3, base, np, ip[2] != 0, fm.activeBase});
            L = base;
            if (f.resultSlot >= 0) L[f.resultSlot] = f.resultInit;
            if (!f.persist.empty()) {
                // A nested activation starts from the current values of the enclosing one; the
                // outermost starts from those saved by the last call. They are copied, so the
                // source keeps its own until leaveCall decides what happens to them.
                const Value* from = fm.activeBase ? fm.activeBase + f.persistStart : f.persist.data();
                for (size_t i = 0; i < f.persist.size(); ++i) L[size_t(f.persistStart) + i] = from[i];
                fm.activeBase = base;
            }
            sp = base + f.nslots;
            ip = code + f.entry;
            NEXT;
        }
        L_RET: {
            Frame fr = frames.back();
            frames.pop_back();
            FuncInfo& f = P.funcs[size_t(fr.fid)];
            // Order matters here: the persistent locals are saved first, then the result is taken
            // out of its slot, and just then are the slots cleared.
            leaveCall(fr);
            Value result;
            if (f.resultSlot >= 0) result = std::move(L[f.resultSlot]);
            // The result goes right above whatever stays. With base 100 and two arguments, a kept
            // call puts it at 102 and leaves sp at 103; otherwise it lands at 100 and sp becomes
            // 101.
            Value* keepTop = fr.base + (fr.keep ? fr.nargs : 0);
            for (Value* p = keepTop; p < sp; ++p)
                if (p->isHeap()) *p = Value();
            sp = keepTop;
            *sp++ = std::move(result);
            L = frames.back().base;
            ip = fr.ret;
        }
        NEXT;
        L_CALLN: {
            const NativeInfo& nf = eng.natives[size_t(ip[0])];
            int np = ip[1];
            bool keep = ip[2] != 0;
            // One argument vector serves every call (a host function cannot
            // run script code, so calls do not nest); it is emptied after the
            // call so that it holds no string a variable also holds.
            std::vector<Value>& args = argbuf;
            args.clear();
            // Moving leaves no second reference on the stack, so the host function can find a
            // string unshared if the variable gave it up.
            for (int i = 0; i < np; ++i) args.push_back(std::move(sp[i - np]));
            sp -= np;
            lastErrorPc = int32_t(ip - code);
            Value r = nf.fn(nf.sig.upper, args);
            if (keep)
                for (int i = 0; i < np && size_t(i) < args.size(); ++i) sp[i] = std::move(args[size_t(i)]);
            if (keep) sp += np;
            args.clear();
            *sp++ = std::move(r);
            ip += 3;
        }
        NEXT;
        L_GETPROP: {
            const std::string& name = P.names[size_t(ip[0])];
            int n = ip[1];
            ip += 2;
            HostObject* o = objectOf(sp[-n - 1]);
            std::vector<Value> ix(sp - n, sp);
            Value out;
            // A member that is not an indexed property gets a second try. Without indexes it is
            // called as a method without arguments; with indexes the property is read whole and
            // the result indexed, so obj.Items[2] works even if Items just returns an array.
            if (!o->getProperty(name, ix, out)) {
                std::vector<Value> none;
                if (n == 0) {
                    if (!o->call(name, none, out)) throw ScriptError("Unknown member '" + name + "' of " + o->className());
                } else {
                    Value whole;
                    if (!o->getProperty(name, none, whole)) throw ScriptError("Unknown member '" + name + "' of " + o->className());
                    out = indexValue(whole, sp - n, n);
                }
            }
            sp -= n;
            sp[-1] = std::move(out);
        }
        NEXT;
        L_SETPROP: {
            const std::string& name = P.names[size_t(ip[0])];
            int n = ip[1];
            ip += 2;
            HostObject* o = objectOf(sp[-n - 2]);
            std::vector<Value> ix(sp - n - 1, sp - 1);
            if (!o->setProperty(name, ix, sp[-1])) throw ScriptError("Unknown member '" + name + "' of " + o->className());
            sp -= n + 2;
        }
        NEXT;
        L_CALLM: {
            const std::string& name = P.names[size_t(ip[0])];
            int n = ip[1];
            ip += 2;
            HostObject* o = objectOf(sp[-n - 1]);
            std::vector<Value> args(sp - n, sp);
            Value out;
            // Here the method comes first and an indexed property second, the reverse of
            // L_GETPROP, because the script wrote a call with arguments.
            if (!o->call(name, args, out) && !o->getProperty(name, args, out))
                throw ScriptError("Unknown member '" + name + "' of " + o->className());
            sp -= n;
            sp[-1] = std::move(out);
        }
        NEXT;
        L_NEWOBJ: {
            int cls = ip[0], n = ip[1];
            ip += 2;
            std::vector<Value> args(sp - n, sp);
            sp -= n;
            *sp++ = Value(eng.factories[size_t(cls)](args));
        }
        NEXT;
        L_FREE: {
            --sp;
            // Sets just a flag and leaves the object allocated, so other variables that refer to
            // it get "Object already freed" from objectOf rather than a dangling pointer. Freeing
            // an Empty or Null value does nothing.
            if (sp->isObject() && sp->heapPtr()) static_cast<HostObject*>(sp->heapPtr())->freed = true;
            else if (!sp->isObject() && !sp->isEmpty() && !sp->isNull()) throw ScriptError("Object reference expected");
            NEXT;
        }
        L_INDEX: {
            int n = *ip++;
            Value r = indexValue(sp[-n - 1], sp - n, n);
            sp -= n;
            sp[-1] = std::move(r);
        }
        NEXT;
        L_INDEXL:
        L_INDEXG: {
            // ip has already moved past the opcode, so ip[-1] tells which of the two labels was
            // entered.
            const Value& base = ip[-1] == OP_INDEXL ? L[*ip] : Gp[*ip];
            ++ip;
            ArrayRep* a = base.arrayRep();
            if (a && a->dims == 1 && sp[-1].type() == Type::Integer) {
                // Subtracts in 64 bits so that an extreme index cannot wrap back into range. With
                // a lower bound of 1 and length 3, index 3 gives item 2, while index 4 gives 3 and
                // is rejected.
                int64_t k = int64_t(sp[-1].rawInt()) - a->lo[0];
                if (k < 0 || k >= a->len[0]) throw ScriptError("Index out of range");
                sp[-1] = a->items[size_t(k)];
                NEXT;
            }
            sp[-1] = indexValue(base, sp - 1, 1);
            NEXT;
        }
        L_STOREIDXL:
        L_STOREIDXG: {
            Value& t = ip[-1] == OP_STOREIDXL ? L[ip[0]] : Gp[ip[0]];
            int n = ip[1];
            ip += 2;
            ArrayRep* a = t.arrayRep();
            // The direct write needs a reference count of 1, because other variables holding the
            // same array would otherwise see the change. Shared arrays, several indexes and
            // indexes of other types go through storeIndexed.
            if (a && a->refs == 1 && n == 1 && a->dims == 1 && sp[-2].type() == Type::Integer) {
                int64_t k = int64_t(sp[-2].rawInt()) - a->lo[0];
                if (k < 0 || k >= a->len[0]) throw ScriptError("Index out of range");
                a->items[size_t(k)] = std::move(sp[-1]);
                sp -= 2;
                NEXT;
            }
            storeIndexed(t, sp - n - 1, n, sp[-1]);
            sp -= n + 1;
            NEXT;
        }
        L_STOREIDXUP: {
            Value& t = findUp(ip[0])[ip[1]];
            int n = ip[2];
            ip += 3;
            storeIndexed(t, sp - n - 1, n, sp[-1]);
            sp -= n + 1;
            NEXT;
        }
        L_SETINDEXOBJ: {
            int n = *ip++;
            Value obj = sp[-n - 2];
            storeIndexed(obj, sp - n - 1, n, sp[-1]);
            sp -= n + 2;
        }
        NEXT;
        L_MKARRAY: {
            int n = *ip++;
            // The bounds are 0 to n - 1, and the values keep the order in which they were pushed.
            Value a = Value::array(0, n - 1);
            for (int i = 0; i < n; ++i) a.setElement(i, sp[i - n]);
            sp -= n;
            *sp++ = std::move(a);
        }
        NEXT;
        L_INSET: {
            int n = *ip++;
            const int32_t* kinds = ip;
            ip += n;
            int cnt = 0;
            for (int i = 0; i < n; ++i) cnt += kinds[i] ? 2 : 1;
            const Value& x = sp[-1];
            // The items lie below x in source order. For x in [1, 3..5] the kinds are 0 and 1, cnt
            // is 3 and the first item is at sp - 4; that slot then receives the answer. An empty
            // list gives False.
            Value* e = sp - 1 - cnt;
            bool found = false;
            for (int i = 0; i < n && !found; ++i) {
                if (kinds[i]) {
                    found = compareOp(Op::Ge, x, e[0]) && compareOp(Op::Le, x, e[1]);
                    e += 2;
                } else {
                    // A single item that is itself an array is searched for x instead of being
                    // compared as a whole.
                    found = e[0].isArray() ? inArray(x, e[0]) : compareOp(Op::Eq, x, e[0]);
                    e += 1;
                }
            }
            sp -= cnt;
            sp[-1] = Value(found);
            NEXT;
        }
        L_TRY: {
            // Records the depth of frames and operands to return to; the target counts from the
            // instruction after this one. Each handler pushed must be removed by L_ENDTRY or by
            // the catch code, so that the innermost is on top.
            handlers.push_back({frames.size(), sp, ip + ip[1] + 2});
            ip += 2;
            NEXT;
        }
        L_ENDTRY: handlers.pop_back(); NEXT;
        L_RERAISE:
            reraising = true;
            throw ScriptError(lastError);
        L_MATH: {
            int f = *ip++;
            sp[-1].overwriteDouble(mathFn(f, sp[-1].rawDouble()));
            NEXT;
        }
        L_PICK: { int k = *ip++; *sp = sp[-k - 1]; ++sp; NEXT; }
        L_DROPUNDER: {
            int n = *ip++;
            // Keeps the top value and removes the n below it: 10, 20, 30 and r with n = 3 leave r
            // in the slot that held 10. The remaining slots are cleared so that they hold no stale
            // references.
            sp[-1 - n] = std::move(sp[-1]);
            for (int i = 2; i <= n; ++i) sp[-i] = Value();
            sp -= n;
            NEXT;
        }
        L_ADDIK: sp[-1].overwriteInt(int32_t(uint32_t(sp[-1].rawInt()) + uint32_t(*ip++))); NEXT;
        L_MODIK: sp[-1].overwriteInt(sp[-1].rawInt() % *ip++); NEXT;
        L_CMPIK: {
            int32_t a = sp[-1].rawInt(), k = ip[1];
            const bool r = compareInts(Op(ip[0]), a, k);
            sp[-1].overwriteBool(r);
            ip += 2;
            NEXT;
        }
        L_JFCMPIK: {
            int32_t a = (--sp)->rawInt(), k = ip[1];
            const bool r = compareInts(Op(ip[0]), a, k);
            // Jumps when the comparison is false, past the operator, the constant and the offset;
            // when it is true, execution falls into the guarded code.
            ip += r ? 3 : 3 + ip[2];
            NEXT;
        }
        L_JFCMPII: {
            sp -= 2;
            int32_t a = sp[0].rawInt(), k = sp[1].rawInt();
            const bool r = compareInts(Op(ip[0]), a, k);
            ip += r ? 2 : 2 + ip[1];
            NEXT;
        }
        L_ADDTOL: {
            Value& t = L[*ip++];
            t.overwriteInt(int32_t(uint32_t(t.rawInt()) + uint32_t((--sp)->rawInt())));
            NEXT;
        }
        L_ADDTOG: {
            Value& t = Gp[*ip++];
            t.overwriteInt(int32_t(uint32_t(t.rawInt()) + uint32_t((--sp)->rawInt())));
            NEXT;
        }
        L_ADDTOLF:
        L_ADDTOGF: {
            Value& t = ip[-1] == OP_ADDTOLF ? L[*ip] : Gp[*ip];
            ++ip;
            --sp;
            if (sp->type() == Type::Double) t.overwriteDouble(t.rawDouble() + sp->rawDouble());
            else if (sp->type() == Type::Integer) t.overwriteDouble(t.rawDouble() + double(sp->rawInt()));
            else t = convertTo(binaryOp(Op::Add, t, *sp), TK::Float);
            NEXT;
        }
        L_HALT: {
            RunResult r;
            r.status = RunResult::Finished;
            return r;
        }
#undef NEXT
        } catch (TerminateSignal&) {
            RunResult r;
            r.status = RunResult::Terminated;
            return r;
        } catch (MemoryBudgetExceeded&) {
            // Not an exception of the script: no handler may go on filling memory.
            return error(memoryBudgetMessage(eng.memoryBudget), int32_t(ip - code) - 1);
        } catch (ScriptError& e) {
            msg = e.what();
        } catch (std::bad_alloc&) {
            msg = "Out of memory";
        } catch (std::exception& e) {
            msg = e.what();
        }
        // A run-time error: the position is that of the last statement run.
        int32_t pc = int32_t(ip - code) - 1;
        if (!reraising) lastErrorPc = pc;
        reraising = false;
        lastError = msg;
        if (handlers.empty()) return error(msg, lastErrorPc);
        Handler h = handlers.back();
        // The handler is removed before its code runs, so an error raised inside that code goes to
        // the next outer handler.
        handlers.pop_back();
        while (frames.size() > h.frames) {
            // Frames are left from the innermost outward, the same order as returns, so persistent
            // locals are saved and each activeBase ends at the activation that is still running.
            leaveCall(frames.back());
            frames.pop_back();
        }
        L = frames.back().base;
        sp = h.sp;
        ip = h.target;
        Gp[kGlobalExceptionMessage] = Value(msg);
        Gp[kGlobalExceptionClass] = Value(std::string("Exception"));
    }
}

}  // namespace

RunResult runProgram(Engine::Impl& e, CompiledProgram& p) {
    Vm vm(e, p);
    return vm.run();
}

}  // namespace vnscript
