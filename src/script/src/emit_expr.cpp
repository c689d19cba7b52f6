// Expression emission: literals, names, operators with their typed fast
// paths, calls of script, library and host routines (library routines
// inline where they can be), members, indexes, and stores into anything
// assignable.
#include <cmath>
#include <string>
#include <vector>

#include "diag.h"
#include "emitter.h"
#include "types.h"
#include "valueops.h"

namespace vnscript {

using namespace ast;

namespace {

// A copy of a subtree, for the rewritten forms (F as F(), x++ as x := x + 1).
NodeP cloneNode(const Node& n) {
    auto c = std::make_unique<Node>(n.kind, n.pos);
    c->op = n.op;
    c->flag = n.flag;
    c->ival = n.ival;
    c->dval = n.dval;
    c->text = n.text;
    // Null children are copied as null, so each remaining child keeps its index; the emitter finds
    // operands by position in kids.
    for (auto& k : n.kids) c->kids.push_back(k ? cloneNode(*k) : nullptr);
    return c;
}

}  // namespace

// Leaves the value of n on the stack and returns its static kind. Void means nothing was left
// there, as after a procedure call, so a caller that needs a value must test for it. The kind has
// to be true of the value at run time, because binaryStep picks typed opcodes from it alone.
TK Emitter::expr(const Node& n) {
    names.at = n.pos;
    switch (n.kind) {
    case NK::IntLit:
        // A literal that fits 32 bits travels inside the instruction and is an Integer. A larger
        // one, such as 2147483648, goes to the constant pool as a 64-bit value and is called
        // Variant, which keeps it away from the Integer-only opcodes.
        if (n.ival >= INT32_MIN && n.ival <= INT32_MAX) { emit1(OP_PUSHI, int32_t(n.ival)); return TK::Integer; }
        emit1(OP_PUSHK, constant(Value(int64_t(n.ival))));
        return TK::Variant;
    case NK::FloatLit: emit1(OP_PUSHK, constant(Value(n.dval))); return TK::Float;
    // The kind follows the length in bytes: exactly one makes a Char, while an empty or longer
    // literal is a String.
    case NK::StrLit: emit1(OP_PUSHK, constant(Value(n.text))); return n.text.size() == 1 ? TK::Char : TK::String;
    case NK::BoolLit: emit1(OP_PUSHK, constant(Value(n.ival != 0))); return TK::Boolean;
    case NK::NilLit: emit1(OP_PUSHK, constant(Value::nil())); return TK::Object;
    case NK::AddrOf: emit1(OP_PUSHK, constant(Value(n.text))); return TK::String;
    case NK::Ident: return identExpr(n);
    case NK::Call: return callExpr(n, true);
    case NK::Member: return memberExpr(n);
    case NK::Index: return indexExpr(n);
    case NK::Unary: return unaryExpr(n);
    case NK::Binary: return binaryExpr(n);
    case NK::New: {
        const Sym* s = names.lookup(n.text);
        if (!s || s->k != Sym::Class) compileError("Unknown type: '" + n.text + "'", n.pos);
        for (auto& a : n.kids) expr(*a);
        emit2(OP_NEWOBJ, s->slot, int(n.kids.size()));
        return TK::Object;
    }
    // Outside "in", a set literal becomes an array with one value per child. OP_MKARRAY takes a
    // count fixed at compile time, which a range could not supply, so ranges are refused.
    case NK::SetLit: {
        for (auto& k : n.kids) {
            if (k->kind == NK::Range) compileError("Ranges are allowed only with 'in'", k->pos);
            TK t = expr(*k);
            if (t == TK::Void) compileError("Expression expected", k->pos);
        }
        emit1(OP_MKARRAY, int(n.kids.size()));
        return TK::Array;
    }
    default: compileError("Expression expected", n.pos);
    }
}

TK Emitter::loadSym(const Sym& s, Pos pos) {
    switch (s.k) {
    case Sym::Local: emit1(OP_PUSHL, s.slot); return s.type.kind;
    case Sym::Global: emit1(OP_PUSHG, s.slot); return s.type.kind;
    case Sym::Up: emit2(OP_PUSHUP, s.fid, s.slot); return s.type.kind;
    // Integer constants are inlined as immediates, and other constants come from the pool.
    // Routines and classes have no value to load and end in the error below.
    case Sym::Const: {
        const Value& v = s.cval;
        if (v.type() == Type::Integer) { emit1(OP_PUSHI, v.rawInt()); return TK::Integer; }
        emit1(OP_PUSHK, constant(v));
        return s.type.kind;
    }
    default: compileError("Variable required", pos);
    }
}

TK Emitter::identExpr(const Node& n) {
    // n.flag: Basic ".Name", a member of the object of the enclosing With.
    const Sym* s = n.flag ? nullptr : names.resolveVar(n, false);
    if (!s) {
        // A name that resolves to nothing is read as a property of the innermost With object.
        // Declared names therefore win over members, and inside a With an unknown name is no
        // compile error: the property is looked up by name at run time.
        if (!fn->withSlots.empty()) {
            emit1(OP_PUSHL, fn->withSlots.back());
            emit2(OP_GETPROP, nameIndex(toUpper(n.text)), 0);
            return TK::Variant;
        }
        compileError("Undeclared identifier: '" + n.text + "'", n.pos);
    }
    if (s->k == Sym::Func || s->k == Sym::Native) {
        // Calls without arguments may omit "()".
        Node call(NK::Call, n.pos);
        call.kids.push_back(cloneNode(n));
        return callExpr(call, true);
    }
    if (s->k == Sym::Class) compileError("Expression expected", n.pos);
    return loadSym(*s, n.pos);
}

TK Emitter::unaryExpr(const Node& n) {
    TK t = expr(*n.kids[0]);
    if (t == TK::Void) compileError("Expression expected", n.pos);
    if (n.op == Op::Neg) {
        if (t == TK::Integer) { emit(OP_NEGI); return t; }
        if (t == TK::Float) { emit(OP_NEGF); return t; }
        if (t == TK::Variant || t == TK::Array) { emit1(OP_UN, int(Op::Neg)); return TK::Variant; }
        compileError(std::string("Incompatible types: '") + typeName(t) + "'", n.pos);
    }
    if (t == TK::Boolean) { emit(OP_NOTB); return t; }
    // The generic operator is followed by a conversion back to Integer, so that the value matches
    // the kind returned here. Variant operands skip that step, as their kind stays open.
    if (t == TK::Integer) { emit1(OP_UN, int(Op::Not)); emit1(OP_CONV, int(TK::Integer)); return t; }
    if (t == TK::Variant) { emit1(OP_UN, int(Op::Not)); return t; }
    compileError(std::string("Incompatible types: '") + typeName(t) + "'", n.pos);
}

// Emits code for a set literal test: the tested value is in slot tmp.
void Emitter::setTest(int tmp, const Node& set, Pos pos) {
    // Pushes the elements first, a range as two values and a single element as one, then the
    // tested value on top. The kinds follow as operands so the VM can group the values: x in [1,
    // 3..5] pushes 1, 3, 5, x and emits OP_INSET 2, 0, 1.
    std::vector<int> kinds;
    for (auto& e : set.kids) {
        if (e->kind == NK::Range) {
            if (expr(*e->kids[0]) == TK::Void || expr(*e->kids[1]) == TK::Void) compileError("Expression expected", e->pos);
            kinds.push_back(1);
        } else {
            if (expr(*e) == TK::Void) compileError("Expression expected", e->pos);
            kinds.push_back(0);
        }
    }
    (void)pos;
    emit1(OP_PUSHL, tmp);
    emit(OP_INSET);
    emitOperand(int(kinds.size()));
    for (int k : kinds) emitOperand(k);
}

// A chain a + b + c ... is compiled in a loop (leftSpine).
TK Emitter::binaryExpr(const Node& n) {
    std::vector<const Node*> spine;
    TK lt = expr(*leftSpine(n, spine));
    // The spine lists the outermost operator first, so it is walked backwards. For a + b + c, a is
    // already on the stack; the inner node then adds b and the outer one adds c. Each step's
    // result kind becomes the left kind of the next, and long chains cost no recursion.
    for (size_t i = spine.size(); i-- > 0;) {
        const Node& b = *spine[i];
        lt = binaryStep(b.op, *b.kids[0], *b.kids[1], b.pos, lt);
    }
    return lt;
}

// The left operand L (of kind lt) is on the stack: compiles "op R".
TK Emitter::binaryStep(Op op, const Node& L, const Node& R, Pos pos, TK lt) {
    if (op == Op::Is) {
        if (lt == TK::Void) compileError("Expression expected", pos);
        if (R.kind != NK::Ident) compileError("Class type expected", R.pos);
        const Sym* s = names.lookup(R.text);
        if (!s || s->k != Sym::Class) compileError("Unknown type: '" + R.text + "'", R.pos);
        // The class name is not compiled as an operand; its upper-cased name is carried in the
        // instruction, and only the left value is on the stack.
        emit1(OP_ISOP, nameIndex(toUpper(R.text)));
        return TK::Boolean;
    }
    if (op == Op::In) {
        if (lt == TK::Void) compileError("Expression expected", pos);
        if (R.kind == NK::SetLit) {
            // The tested value is parked in a temporary because the elements must be pushed before
            // it. The slot stays reserved until setTest has compiled them, so temporaries taken
            // inside an element cannot overwrite it.
            int tmp = fn->newTemp();
            emit1(OP_STOREL, tmp);
            setTest(tmp, R, pos);
            fn->nextSlot--;
            return TK::Boolean;
        }
        if (expr(R) == TK::Void) compileError("Expression expected", pos);
        emit(OP_INOP);
        return TK::Boolean;
    }
    if (lt == TK::Void) compileError("Expression expected", L.pos);
    // Marks where the right operand's code begins. It must be taken before expr(R), since the
    // short-circuit test is inserted here once both kinds are known.
    int mid = label();
    TK rt = expr(R);
    if (rt == TK::Void) compileError("Expression expected", R.pos);
    checkOperands(lt, rt, op, pos);
    if ((op == Op::And || op == Op::Or) && lt == TK::Boolean && rt == TK::Boolean) {
        // Short-circuit: insert the test between the operands. The right
        // operand's code holds only relative jumps, so it can move.
        int rightLen = pc() - mid;
        // The operand is the length of the code to skip: if the right side takes 3 words, the test
        // jumps over 3. No combining instruction follows, because whichever operand was evaluated
        // last is already the result. Other kinds of "and" and "or" evaluate both sides and go
        // through OP_BIN.
        insertAt(mid, {int32_t(op == Op::And ? OP_ANDSC : OP_ORSC), rightLen});
        return TK::Boolean;
    }
    // Relies on the relational operators lying together in the Op enumeration, from Eq to Ge; an
    // operator added between them would be treated as a comparison.
    bool rel = op >= Op::Eq && op <= Op::Ge;
    if (lt == TK::Integer && rt == TK::Integer) {
        switch (op) {
        case Op::Add: emit(OP_ADDII); return TK::Integer;
        case Op::Sub: emit(OP_SUBII); return TK::Integer;
        case Op::Mul: emit(OP_MULII); return TK::Integer;
        case Op::IntDiv: emit(OP_IDIVII); return TK::Integer;
        case Op::Mod: emit(OP_MODII); return TK::Integer;
        // "/" yields a Float even for two Integers. OP_I2F2 converts the left operand, which lies
        // second from the top, and OP_I2F the right one on top, so 7 / 2 gives 3.5.
        case Op::Div: emit(OP_I2F2); emit(OP_I2F); emit(OP_DIVFF); return TK::Float;
        case Op::Lt: emit(OP_LTII); return TK::Boolean;
        case Op::Le: emit(OP_LEII); return TK::Boolean;
        case Op::Gt: emit(OP_GTII); return TK::Boolean;
        case Op::Ge: emit(OP_GEII); return TK::Boolean;
        case Op::Eq: emit(OP_EQII); return TK::Boolean;
        case Op::Ne: emit(OP_NEII); return TK::Boolean;
        default: break;
        }
    }
    if (isNum(lt) && isNum(rt) && (lt == TK::Float || rt == TK::Float || op == Op::Div)) {
        bool floatOp = op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Div || rel;
        if (floatOp) {
            // Only the Integer side is converted: 1 + 2.5 emits OP_I2F2 for the left operand and
            // then OP_ADDFF. IntDiv and Mod with a Float operand are not float operations here and
            // fall through to the generic OP_BIN.
            if (lt == TK::Integer) emit(OP_I2F2);
            if (rt == TK::Integer) emit(OP_I2F);
            switch (op) {
            case Op::Add: emit(OP_ADDFF); return TK::Float;
            case Op::Sub: emit(OP_SUBFF); return TK::Float;
            case Op::Mul: emit(OP_MULFF); return TK::Float;
            case Op::Div: emit(OP_DIVFF); return TK::Float;
            case Op::Lt: emit(OP_LTFF); return TK::Boolean;
            case Op::Le: emit(OP_LEFF); return TK::Boolean;
            case Op::Gt: emit(OP_GTFF); return TK::Boolean;
            case Op::Ge: emit(OP_GEFF); return TK::Boolean;
            case Op::Eq: emit(OP_EQFF); return TK::Boolean;
            case Op::Ne: emit(OP_NEFF); return TK::Boolean;
            default: break;
            }
        }
    }
    if (isStr(lt) && isStr(rt) && (op == Op::Add || op == Op::Concat)) {
        emit(OP_CONCATSS);
        return TK::String;
    }
    if (rel) {
        emit1(OP_CMP, int(op));
        return TK::Boolean;
    }
    emit1(OP_BIN, int(op));
    // The expression has its left operand's type (Integer with Float is Float).
    TK result = variantBinaryKind(lt, rt, op);
    if (result != TK::Variant) emit1(OP_CONV, int(result));
    return result;
}

// Calls: kids[0] is the callee.
TK Emitter::callExpr(const Node& n, bool wantValue) {
    const Node& callee = *n.kids[0];
    if (callee.kind == NK::Member) return methodCall(n, wantValue);
    if (callee.kind != NK::Ident) {
        // e.g. a(1) on an array in Basic style, or an expression: index it.
        compileError("Expression expected", n.pos);
    }
    const Sym* s = callee.flag ? nullptr : names.resolveVar(callee, false);
    std::string u = toUpper(callee.text);
    size_t nargs = n.kids.size() - 1;
    if (!s && !fn->withSlots.empty()) {
        // A method of the object of an enclosing "with".
        emit1(OP_PUSHL, fn->withSlots.back());
        for (size_t i = 1; i < n.kids.size(); ++i)
            if (expr(*n.kids[i]) == TK::Void) compileError("Expression expected", n.kids[i]->pos);
        emit2(OP_CALLM, nameIndex(u), int(nargs));
        return TK::Variant;
    }
    if (!s) compileError("Undeclared identifier: '" + callee.text + "'", callee.pos);
    if (s->k == Sym::Class) {
        // Class typecast: TButton(Sender)
        if (nargs != 1) compileError("Expression expected", n.pos);
        TK t = expr(*n.kids[1]);
        (void)t;
        // A class typecast adds no instruction and no run-time check. The argument's value stays
        // as it is and only its static kind becomes Object.
        return TK::Object;
    }
    if (s->k != Sym::Func && s->k != Sym::Native) {
        // Empty parentheses after a variable or constant just read it; with arguments it is an
        // error.
        if (nargs == 0 && !n.flag) return loadSym(*s, n.pos);
        compileError("Not a routine: '" + callee.text + "'", callee.pos);
    }
    if (s->k == Sym::Native) {
        // Library routines compile inline; a host function of the same name is called.
        if (TK t; size_t(s->fid) < env.libraryNatives && intrinsic(u, n, wantValue, t)) return t;
    }
    const Signature& sig = s->k == Sym::Func ? P.funcs[size_t(s->fid)].sig : (*env.natives)[size_t(s->fid)].sig;
    int id = s->fid;
    bool isNative = s->k == Sym::Native;
    // The error points at the first surplus argument. Since kids[0] is the callee, a routine with
    // 2 parameters called with 3 arguments reports kids[3].
    if (nargs > sig.params.size()) compileError("Too many actual parameters", n.kids[sig.params.size() + 1]->pos);
    bool anyRef = false;
    for (size_t i = 0; i < sig.params.size(); ++i) {
        const ParamInfo& pi = sig.params[i];
        if (i < nargs) {
            const Node& a = *n.kids[i + 1];
            TK at = expr(a);
            if (at == TK::Void) compileError("Expression expected", a.pos);
            if (isNative) {
                // Host and library routines receive the raw variants; only
                // the compile-time check applies.
                checkAssignable(pi.type, at, a.pos);
            } else {
                // A script routine's parameters are typed storage, and its body is compiled with
                // opcodes chosen from their declared kinds, so the argument is converted before
                // the call.
                coerce(pi.type, at, a.pos);
            }
            if (pi.byRef) anyRef = true;
        } else if (pi.hasDefault) {
            // Omitted trailing arguments are filled in at the call site, so the VM sees the full
            // parameter count. The default goes to a native as declared, but to a script routine
            // in the parameter's kind.
            pushConst(pi.defaultValue, isNative ? TK::Variant : pi.type);
        } else {
            compileError("Not enough actual parameters", n.pos);
        }
    }
    int np = int(sig.params.size());
    // The last operand tells the VM that arguments are passed by reference; their final values
    // then stay on the stack beneath the result for the copy-back below.
    emit3(isNative ? OP_CALLN : OP_CALL, id, np, anyRef ? 1 : 0);
    if (anyRef) {
        // Copy back: [args'..., result]
        for (size_t i = 0; i < sig.params.size() && i < nargs; ++i) {
            if (!sig.params[i].byRef) continue;
            // The result is at depth 0, so argument i lies at depth np - i: with 2 parameters the
            // first is at 2 and the second at 1. storeTo consumes the picked copy, which leaves
            // these depths valid for the next argument.
            emit1(OP_PICK, np - int(i));
            storeTo(*n.kids[i + 1], isNative ? TK::Variant : sig.params[i].type, true);
        }
        // Removes the np argument values from under the result, leaving the stack as a call
        // without var parameters would.
        emit1(OP_DROPUNDER, np);
    }
    // A native returns a raw variant that may differ from its declared kind. Converting it here
    // lets the caller's typed opcodes rely on sig.result.
    if (isNative && sig.isFunction && sig.result != TK::Variant && sig.result != TK::Array && sig.result != TK::Object)
        emit1(OP_CONV, int(storageKind(sig.result)));
    if (!sig.isFunction) {
        // Calls always leave a value; a procedure's is dropped here, so
        // that Void means "nothing on the stack".
        emit(OP_POP);
        return TK::Void;
    }
    return sig.result;
}

void Emitter::pushConst(const Value& v, TK as) {
    Value c = v;
    if (as != TK::Variant) {
        // Conversion happens once, at compile time, so the call itself needs no conversion
        // instruction. If it throws, the value is pushed in its original form.
        try { c = convertTo(v, as); } catch (ScriptError&) {}
    }
    if (c.type() == Type::Integer) emit1(OP_PUSHI, c.rawInt());
    else emit1(OP_PUSHK, constant(c));
}

// Library routines compiled inline.
bool Emitter::intrinsic(const std::string& u, const Node& n, bool wantValue, TK& out) {
    // Returns false only before anything has been emitted, so that callExpr can go on to compile
    // an ordinary call. A new inline form must make all its tests before its first expr or emit.
    // Length with two arguments, for instance, matches nothing here and has its count checked
    // against the signature.
    size_t nargs = n.kids.size() - 1;
    if (u == "INC" || u == "DEC") {
        if (nargs < 1 || nargs > 2) compileError(nargs < 1 ? "Not enough actual parameters" : "Too many actual parameters", n.pos);
        stepVar(*n.kids[1], u == "INC" ? Op::Add : Op::Sub, nargs == 2 ? n.kids[2].get() : nullptr, n.pos);
        out = TK::Void;
        return true;
    }
    if (u == "LENGTH" && nargs == 1) {
        if (expr(*n.kids[1]) == TK::Void) compileError("Expression expected", n.kids[1]->pos);
        emit(OP_LEN);
        out = TK::Integer;
        return true;
    }
    if (u == "SETLENGTH" && nargs == 2 && n.kids[1]->kind == NK::Ident && !n.kids[1]->flag) {
        // On a variable: resized where it lies (capacity grows geometrically).
        const Sym* s0 = names.lookup(n.kids[1]->text);
        if (s0 && (s0->k == Sym::Local || s0->k == Sym::Global || s0->k == Sym::Up) &&
            (s0->type.kind == TK::Array || s0->type.kind == TK::Variant || s0->type.kind == TK::String) &&
            toUpper(n.kids[1]->text) != currentRoutineName) {
            const Sym s = *s0;
            checkAssignable(TK::Integer, expr(*n.kids[2]), n.kids[2]->pos);
            // The variable is named by the operands and not pushed; only the new length is on the
            // stack. An Up variable needs both fid and slot, while a local or global uses its slot
            // and a zero filler.
            emit3(OP_SETLEN, s.k == Sym::Local ? VP_LOCAL : s.k == Sym::Global ? VP_GLOBAL : VP_UP,
                  s.k == Sym::Up ? s.fid : s.slot, s.k == Sym::Up ? s.slot : 0);
            out = TK::Void;
            return true;
        }
    }
    static const std::pair<const char*, MathFn> math[] = {
        {"SQRT", M_SQRT}, {"SIN", M_SIN}, {"COS", M_COS}, {"TAN", M_TAN}, {"ARCTAN", M_ARCTAN},
        {"EXP", M_EXP}, {"LN", M_LN}, {"ABS", M_ABS}, {"INT", M_INT}, {"FRAC", M_FRAC}};
    for (auto& [name, f] : math) {
        if (u == name && nargs == 1) {
            // The argument is brought to Float first: Integer by OP_I2F, Variant and Array by a
            // run-time conversion, and other kinds are refused. The result is Float even for an
            // Integer argument, so Abs(3) is a Float expression.
            TK t = expr(*n.kids[1]);
            if (t == TK::Integer) emit(OP_I2F);
            else if (t != TK::Float) {
                if (t == TK::Variant || t == TK::Array) emit1(OP_CONV, int(TK::Float));
                else incompatibleTypes(TK::Float, t, n.kids[1]->pos);
            }
            emit1(OP_MATH, f);
            out = TK::Float;
            return true;
        }
    }
    (void)wantValue;
    return false;
}

// x := x + step (Inc/Dec, ++/--).
void Emitter::stepVar(const Node& target, Op op, const Node* amount, Pos pos) {
    if (target.kind == NK::Ident) {
        const Sym* s = names.resolveVar(target, true);
        // An Integer variable with a literal step takes one instruction that changes the slot in
        // place. The bound of 1000000000 keeps the step within 32 bits, negated or not: Dec(x, 5)
        // emits OP_INCL with -5. Other targets and steps take the long form below.
        if (s && s->k == Sym::Local && s->type.kind == TK::Integer && (!amount || amount->kind == NK::IntLit) &&
            (!amount || (amount->ival >= -1000000000 && amount->ival <= 1000000000))) {
            int32_t k = amount ? int32_t(amount->ival) : 1;
            emit2(OP_INCL, s->slot, op == Op::Add ? k : -k);
            return;
        }
        if (s && s->k == Sym::Global && s->type.kind == TK::Integer && (!amount || amount->kind == NK::IntLit) &&
            (!amount || (amount->ival >= -1000000000 && amount->ival <= 1000000000))) {
            int32_t k = amount ? int32_t(amount->ival) : 1;
            emit2(OP_INCG, s->slot, op == Op::Add ? k : -k);
            return;
        }
    }
    // Builds target op amount as a tree and compiles it like written source, so type checks,
    // conversions and the store follow the same rules as a plain assignment. A missing amount
    // becomes the literal 1.
    Node bin(NK::Binary, pos);
    bin.op = op;
    bin.kids.push_back(cloneNode(target));
    if (amount) bin.kids.push_back(cloneNode(*amount));
    else {
        auto one = std::make_unique<Node>(NK::IntLit, pos);
        one->ival = 1;
        bin.kids.push_back(std::move(one));
    }
    TK t = expr(bin);
    storeTo(target, t, false);
}

TK Emitter::methodCall(const Node& n, bool wantValue) {
    const Node& m = *n.kids[0];
    const Node& obj = *m.kids[0];
    std::string mu = toUpper(m.text);
    if (obj.kind == NK::Ident) {
        const Sym* s = names.lookup(obj.text);
        // A class name on the left has no object to push. Create is the one member allowed, and it
        // becomes OP_NEWOBJ with the class index and the argument count.
        if (s && s->k == Sym::Class) {
            if (mu != "CREATE") compileError("Undeclared identifier: '" + m.text + "'", m.pos);
            for (size_t i = 1; i < n.kids.size(); ++i) expr(*n.kids[i]);
            emit2(OP_NEWOBJ, s->slot, int(n.kids.size() - 1));
            return TK::Object;
        }
    }
    TK ot = expr(obj);
    if (ot == TK::Void) compileError("Expression expected", obj.pos);
    if (ot != TK::Object && ot != TK::Variant) compileError("Object type required", obj.pos);
    for (size_t i = 1; i < n.kids.size(); ++i)
        if (expr(*n.kids[i]) == TK::Void) compileError("Expression expected", n.kids[i]->pos);
    // The stack holds the object and above it the arguments in source order. The method is found
    // by its upper-cased name at run time, so neither its existence nor its argument count is
    // checked here, and the result is a Variant.
    emit2(OP_CALLM, nameIndex(mu), int(n.kids.size() - 1));
    (void)wantValue;
    return TK::Variant;
}

TK Emitter::memberExpr(const Node& n) {
    const Node& obj = *n.kids[0];
    std::string mu = toUpper(n.text);
    if (obj.kind == NK::Ident) {
        const Sym* s = names.lookup(obj.text);
        if (s && s->k == Sym::Class) {
            if (mu != "CREATE") compileError("Undeclared identifier: '" + n.text + "'", n.pos);
            // Create without parentheses constructs an object just as methodCall does, with no
            // arguments.
            emit2(OP_NEWOBJ, s->slot, 0);
            return TK::Object;
        }
    }
    TK ot = expr(obj);
    if (ot == TK::Void) compileError("Expression expected", obj.pos);
    if (ot != TK::Object && ot != TK::Variant) compileError("Object type required", obj.pos);
    emit2(OP_GETPROP, nameIndex(mu), 0);
    return TK::Variant;
}

// Flattens a[1][2] into base a with indexes (1, 2).
const Node* Emitter::flattenIndex(const Node& n, std::vector<const Node*>& idx) {
    const Node* base = &n;
    // The walk from the outside in meets the last brackets first, so each group is collected whole
    // and the groups are reversed afterwards. a[1][2, 3] gathers {2, 3} and then {1}, which yields
    // base a with indexes 1, 2, 3.
    std::vector<std::vector<const Node*>> groups;
    while (base->kind == NK::Index) {
        std::vector<const Node*> g;
        for (size_t i = 1; i < base->kids.size(); ++i) g.push_back(base->kids[i].get());
        groups.push_back(g);
        base = base->kids[0].get();
    }
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
        for (auto* k : *it) idx.push_back(k);
    return base;
}

TK Emitter::indexExpr(const Node& n) {
    std::vector<const Node*> idx;
    const Node* base = flattenIndex(n, idx);
    if (base->kind == NK::Member) {
        // obj.Prop[i, j]
        TK ot = expr(*base->kids[0]);
        if (ot != TK::Object && ot != TK::Variant) compileError("Object type required", base->pos);
        for (auto* k : idx) if (expr(*k) == TK::Void) compileError("Expression expected", k->pos);
        // All indexes of the chain go to the property, so obj.Prop[1][2] means the same as
        // obj.Prop[1, 2]. This path returns before the limit of three indexes that applies to
        // arrays.
        emit2(OP_GETPROP, nameIndex(toUpper(base->text)), int(idx.size()));
        return TK::Variant;
    }
    if (idx.size() > 3) compileError("Too many array indexes", n.pos);
    const Sym* s0 = base->kind == NK::Ident ? names.lookup(base->text) : nullptr;
    Sym sc;
    // The symbol is copied so that it does not depend on the name tables, which compiling the
    // index expressions uses again before slot and kind are read.
    if (s0) sc = *s0;
    const Sym* s = s0 ? &sc : nullptr;
    TK bt;
    if (s && (s->k == Sym::Local || s->k == Sym::Global) && idx.size() == 1) {
        TK it = expr(*idx[0]);
        coerce(TK::Integer, it == TK::Void ? TK::Void : (it == TK::Float ? TK::Float : it), idx[0]->pos);
        // With one index on a local or global, the variable is addressed by its slot and never
        // pushed as a whole. Up variables, several indexes and other bases push the base first and
        // use OP_INDEX.
        emit1(s->k == Sym::Local ? OP_INDEXL : OP_INDEXG, s->slot);
        bt = s->type.kind;
    } else {
        bt = expr(*base);
        if (bt == TK::Void) compileError("Expression expected", base->pos);
        for (auto* k : idx) {
            TK it = expr(*k);
            if (it == TK::Void) compileError("Expression expected", k->pos);
        }
        emit1(OP_INDEX, int(idx.size()));
    }
    if (isStr(bt)) return TK::Char;
    // An element read from an array is a Variant even if the array declares an element kind; its
    // users convert it as needed.
    return TK::Variant;
}

// Stores the value on top of the stack into an assignable expression.
void Emitter::storeTo(const Node& target, TK src, bool silentIfNotAssignable) {
    // Takes the value on top of the stack, whose kind is src, and stores it in target.
    // silentIfNotAssignable serves the copy-back of var arguments: a caller may pass a constant or
    // an expression there, and the value is then dropped instead of reported.
    switch (target.kind) {
    case NK::Ident: {
        std::string u = toUpper(target.text);
        if (!currentRoutineName.empty() && u == currentRoutineName && currentIsFunction && !fn->scope.count(u))
            compileError("Left side cannot be assigned to", target.pos);
        const Sym* s = target.flag ? nullptr : names.resolveVar(target, true);
        if (!s) {
            if (!fn->withSlots.empty()) {
                // OP_SETPROP wants the object beneath the value, but the value was pushed first.
                // It is parked in a temporary and pushed again after the object.
                int tmp = fn->newTemp();
                emit1(OP_STOREL, tmp);
                emit1(OP_PUSHL, fn->withSlots.back());
                emit1(OP_PUSHL, tmp);
                fn->nextSlot--;
                emit2(OP_SETPROP, nameIndex(u), 0);
                return;
            }
            compileError("Undeclared identifier: '" + target.text + "'", target.pos);
        }
        if (s->k != Sym::Local && s->k != Sym::Global && s->k != Sym::Up) {
            if (silentIfNotAssignable) { emit(OP_POP); return; }
            compileError("Left side cannot be assigned to", target.pos);
        }
        // Conversion comes before the store, so a typed variable always holds its declared kind;
        // loadSym reports that kind without looking at the value.
        coerce(s->type.kind, src, target.pos);
        if (s->k == Sym::Local) emit1(OP_STOREL, s->slot);
        else if (s->k == Sym::Global) emit1(OP_STOREG, s->slot);
        else emit2(OP_STOREUP, s->fid, s->slot);
        return;
    }
    case NK::Index: {
        std::vector<const Node*> idx;
        const Node* base = flattenIndex(target, idx);
        // The value waits in a temporary while base and indexes are compiled, since these must lie
        // beneath it. The slot is released only after that, so nested expressions cannot reuse it.
        int tmp = fn->newTemp();
        emit1(OP_STOREL, tmp);
        if (base->kind == NK::Member) {
            TK ot = expr(*base->kids[0]);
            if (ot != TK::Object && ot != TK::Variant) compileError("Object type required", base->pos);
            for (auto* k : idx) if (expr(*k) == TK::Void) compileError("Expression expected", k->pos);
            emit1(OP_PUSHL, tmp);
            emit2(OP_SETPROP, nameIndex(toUpper(base->text)), int(idx.size()));
            fn->nextSlot--;
            return;
        }
        if (idx.size() > 3) compileError("Too many array indexes", target.pos);
        const Sym* s0 = base->kind == NK::Ident ? names.resolveVar(*base, true) : nullptr;
        Sym sc;
        if (s0) sc = *s0;
        const Sym* s = s0 ? &sc : nullptr;
        if (!s || (s->k != Sym::Local && s->k != Sym::Global && s->k != Sym::Up)) {
            // Object default property: obj[i] := v
            TK bt = expr(*base);
            if (bt != TK::Object && bt != TK::Variant) {
                if (silentIfNotAssignable) { fn->nextSlot--; return; }
                compileError("Left side cannot be assigned to", target.pos);
            }
            for (auto* k : idx) if (expr(*k) == TK::Void) compileError("Expression expected", k->pos);
            emit1(OP_PUSHL, tmp);
            emit1(OP_SETINDEXOBJ, int(idx.size()));
            fn->nextSlot--;
            return;
        }
        // The variable itself is not pushed: only the indexes and then the value are, and the
        // store instruction names the variable, so the element changes in place.
        for (auto* k : idx) if (expr(*k) == TK::Void) compileError("Expression expected", k->pos);
        emit1(OP_PUSHL, tmp);
        if (isStr(s->type.kind) && !isStr(src) && src != TK::Variant)
            incompatibleTypes(TK::Char, src, target.pos);
        // Typed arrays keep their elements in the declared kind: an Integer stored into an array
        // of Float gets a conversion first. Arrays of Variant take the value unchanged.
        if (s->type.kind == TK::Array && s->type.elem != TK::Variant) {
            checkAssignable(s->type.elem, src, target.pos);
            if (s->type.elem != src) emit1(OP_CONV, int(storageKind(s->type.elem)));
        }
        if (s->k == Sym::Local) emit2(OP_STOREIDXL, s->slot, int(idx.size()));
        else if (s->k == Sym::Global) emit2(OP_STOREIDXG, s->slot, int(idx.size()));
        else emit3(OP_STOREIDXUP, s->fid, s->slot, int(idx.size()));
        fn->nextSlot--;
        return;
    }
    case NK::Member: {
        int tmp = fn->newTemp();
        emit1(OP_STOREL, tmp);
        TK ot = expr(*target.kids[0]);
        if (ot != TK::Object && ot != TK::Variant) compileError("Object type required", target.pos);
        emit1(OP_PUSHL, tmp);
        emit2(OP_SETPROP, nameIndex(toUpper(target.text)), 0);
        fn->nextSlot--;
        return;
    }
    default:
        if (silentIfNotAssignable) { emit(OP_POP); return; }
        compileError("Left side cannot be assigned to", target.pos);
    }
}

// Checks that a value of kind src may be stored into kind dst and emits
// the conversion that keeps typed storage exact.
void Emitter::coerce(TK dst, TK src, Pos pos) {
    // storeConversion decides and reports incompatible kinds at pos; this switch only emits. The
    // value must be on top of the stack, because both conversions act on it there.
    switch (storeConversion(dst, src, pos)) {
    case StoreConversion::None: return;
    case StoreConversion::IntToFloat: emit(OP_I2F); return;
    case StoreConversion::Convert: emit1(OP_CONV, int(storageKind(dst))); return;
    }
}

}  // namespace vnscript
