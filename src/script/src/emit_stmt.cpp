// Statement emission: assignments (with the in-place append and add
// forms), conditionals, the loops of the three dialects, case, try blocks,
// with, and the jumps out of loops, routines and try blocks.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "diag.h"
#include "emitter.h"
#include "types.h"

namespace vnscript {

using namespace ast;

namespace {

// A loop whose body has no statement still gives the hook a chance on
// every iteration, so that an endless empty loop can be terminated.
bool firesNothing(const Node& n) {
    if (n.kind == NK::Empty) return true;
    if (n.kind != NK::Block) return false;
    // Blocks are searched to any depth, so a block that holds just empty blocks counts as empty
    // too.
    for (auto& k : n.kids)
        if (!firesNothing(*k)) return false;
    return true;
}

// True when the expression names one of the (upper-case) names.
bool mentions(const Node& root, const std::vector<std::string>& names) {
    // A worklist replaces recursion, so a deep expression costs heap and not native stack. Null
    // children, which stand for omitted parts, are skipped.
    std::vector<const Node*> todo{&root};
    while (!todo.empty()) {
        const Node& n = *todo.back();
        todo.pop_back();
        // Taking a variable's address counts as a mention, because the variable could then be
        // changed through that address. The node's text is upper-cased first, so the caller must
        // pass names that are already upper-case.
        if ((n.kind == NK::Ident || n.kind == NK::AddrOf) &&
            std::find(names.begin(), names.end(), toUpper(n.text)) != names.end())
            return true;
        for (auto& k : n.kids)
            if (k) todo.push_back(k.get());
    }
    return false;
}

}  // namespace

// Nested statements must come through here and not straight through statement(), or the depth
// count misses them. The count is not restored when compileError fires; the code throughout relies
// on that call not returning.
void Emitter::compileStatement(const Node& n) {
    if (++stmtDepth > kMaxNesting * 2) compileError("Nesting too deep", n.pos);
    statement(n);
    --stmtDepth;
}

void Emitter::statement(const Node& n) {
    names.at = n.pos;
    switch (n.kind) {
    case NK::Empty: return;
    case NK::Block:
        for (auto& k : n.kids) compileStatement(*k);
        return;
    case NK::VarStmt: {
        VarDecl& v = *n.decl;
        // The same declaration can be compiled more than once, since a finally body is emitted for
        // several paths. The check keeps a repeat from declaring the variable again. Declaring
        // comes before the initialiser, so the initialiser already sees the new name.
        if (!names.declaredHere(v)) names.declareVar(v, fn->isMain);
        if (v.init) {
            line(n.pos);
            // A made-up identifier node lets the initialiser use the same store path, with its
            // kind checks, as an ordinary assignment.
            Node id(NK::Ident, v.pos);
            id.text = v.name;
            TK t = expr(*v.init);
            storeTo(id, t, false);
        }
        return;
    }
    case NK::Assign: return assign(n);
    case NK::StepStmt:
        line(n.pos);
        stepVar(*n.kids[0], n.op, nullptr, n.pos);
        return;
    case NK::ExprStmt: {
        line(n.pos);
        const Node& e = *n.kids[0];
        if (e.kind == NK::Call) {
            TK t = callExpr(e, false);
            // A statement must leave the stack as it found it, so a result nobody asked for is
            // dropped. Void means nothing was pushed, and a pop would then take a value that
            // belongs to someone else.
            if (t != TK::Void) emit(OP_POP);
        } else if (e.kind == NK::Member) {
            // obj.Name standing alone is a method call with no arguments. The call leaves a
            // result, which is popped.
            TK ot = expr(*e.kids[0]);
            if (ot != TK::Object && ot != TK::Variant) compileError("Object type required", e.pos);
            emit2(OP_CALLM, nameIndex(toUpper(e.text)), 0);
            emit(OP_POP);
        } else if (e.kind == NK::Ident) {
            const Sym* s = e.flag ? nullptr : names.lookup(e.text);
            // An unknown bare name inside a with block becomes a call without arguments on the
            // innermost with-object; outer with-objects are not tried here.
            if (!s && !fn->withSlots.empty()) {
                emit1(OP_PUSHL, fn->withSlots.back());
                emit2(OP_CALLM, nameIndex(toUpper(e.text)), 0);
                emit(OP_POP);
                return;
            }
            if (!s) compileError("Undeclared identifier: '" + e.text + "'", e.pos);
            if (s->k != Sym::Func && s->k != Sym::Native) compileError("Statement expected", e.pos);
            TK t = identExpr(e);
            if (t != TK::Void) emit(OP_POP);
        } else {
            compileError("Statement expected", e.pos);
        }
        return;
    }
    case NK::If: {
        line(n.pos);
        TK t = expr(*n.kids[0]);
        if (t == TK::Void) compileError("Expression expected", n.kids[0]->pos);
        int jf = jumpFwd(OP_JF);
        compileStatement(*n.kids[1]);
        if (n.kids.size() > 2 && n.kids[2]) {
            // The then-part has to jump over the else-part, and jf is patched after that jump is
            // emitted so that a false condition lands on the first else instruction.
            int je = jumpFwd(OP_JMP);
            patch(jf);
            compileStatement(*n.kids[2]);
            patch(je);
        } else {
            patch(jf);
        }
        return;
    }
    case NK::While: {
        line(n.pos);
        // The loop head is also the continue target, so CONTINUE goes back to evaluating the
        // condition.
        int top = label();
        if (expr(*n.kids[0]) == TK::Void) compileError("Expression expected", n.kids[0]->pos);
        int jf = jumpFwd(OP_JF);
        loopBody(*n.kids[1], top, n.pos);
        return finishLoop(jf);
    }
    case NK::Repeat: {
        line(n.pos);
        int top = label();
        fn->loops.push_back({{}, {}, fn->tries.size()});
        iterationBody(*n.kids[0], n.pos);
        // Continues land here, ahead of the condition, so CONTINUE in a repeat loop still tests
        // whether to stop.
        for (int c : fn->loops.back().continues) patch(c);
        if (expr(*n.kids[1]) == TK::Void) compileError("Expression expected", n.kids[1]->pos);
        // The flag picks the sense of the test: when set, the loop repeats while the condition is
        // false (until), otherwise while it is true.
        jumpBack(n.flag ? OP_JF : OP_JT, top);
        for (int b : fn->loops.back().breaks) patch(b);
        fn->loops.pop_back();
        return;
    }
    case NK::ForTo: return forTo(n);
    case NK::ForStep: return forStep(n);
    case NK::CFor: return cFor(n);
    case NK::Case: return caseStmt(n);
    case NK::Try: return tryStmt(n);
    case NK::With: {
        TK t = expr(*n.kids[0]);
        if (t != TK::Object && t != TK::Variant) compileError("Object type required", n.kids[0]->pos);
        // The object is evaluated once and kept in a temporary slot. withSlots works as a stack,
        // so a nested with hides the outer one until its body is done.
        int tmp = fn->newTemp();
        emit1(OP_STOREL, tmp);
        fn->withSlots.push_back(tmp);
        compileStatement(*n.kids[1]);
        fn->withSlots.pop_back();
        return;
    }
    case NK::Break:
    case NK::Continue: {
        if (fn->loops.empty()) {
            // Outside any loop (e.g. a C switch not in a loop): no effect.
            if (n.kind == NK::Break) return;
            compileError("'CONTINUE' outside a loop", n.pos);
        }
        // Try blocks opened inside the loop must be closed before the jump leaves them. With one
        // block open around the loop and two more inside it, tryDepth is 1 and tries.size() is 3,
        // so two are closed, innermost first.
        leaveTries(fn->loops.back().tryDepth);
        int j = jumpFwd(OP_JMP);
        (n.kind == NK::Break ? fn->loops.back().breaks : fn->loops.back().continues).push_back(j);
        return;
    }
    case NK::Exit:
        line(n.pos);
        leaveTries(0);
        emit(fn->isMain ? OP_HALT : OP_RET);
        return;
    case NK::Return: {
        line(n.pos);
        if (!n.kids.empty() && n.kids[0]) {
            // The main program and procedures have no result to set, so the value is evaluated for
            // its effects and dropped.
            if (fn->isMain || !currentIsFunction) {
                TK t = expr(*n.kids[0]);
                if (t != TK::Void) emit(OP_POP);
            } else {
                // The value goes into Result before leaveTries emits the finally blocks, so those
                // blocks run with Result already set and can still change it.
                Node id(NK::Ident, n.pos);
                id.text = "Result";
                TK t = expr(*n.kids[0]);
                storeTo(id, t, false);
            }
        }
        // Depth 0 closes all try blocks open in this routine, running their finally bodies, before
        // control goes back to the caller or the program halts.
        leaveTries(0);
        emit(fn->isMain ? OP_HALT : OP_RET);
        return;
    }
    case NK::Free: {
        line(n.pos);
        TK t = expr(*n.kids[0]);
        if (t != TK::Object && t != TK::Variant) compileError("Object type required", n.kids[0]->pos);
        emit(OP_FREE);
        return;
    }
    default:
        compileError("Statement expected", n.pos);
    }
}

// Tries the special forms first and falls back to evaluating the value and calling storeTo. A form
// that does not apply must leave no code behind, either because it checks before emitting or
// because it rolls back. The run-line event has to stay the first thing emitted, since
// assignNoLine removes it by position.
void Emitter::assign(const Node& n) {
    line(n.pos);
    const Node& target = *n.kids[0];
    const Node& value = *n.kids[1];
    if (n.op != Op::None) {
        // x += e is x := x + e, with x read once.
        if (n.op == Op::Add && appendInPlace(target, {{&value, n.pos}}, Op::Add)) return;
        TK lt = expr(target);
        TK t = binaryStep(n.op, target, value, n.pos, lt);
        storeTo(target, t, false);
        return;
    }
    // x := x + a + b ... appends to x where it lies.
    if (value.kind == NK::Binary && (value.op == Op::Add || value.op == Op::Concat)) {
        // Chains lean to the left: x + a + b is ((x + a) + b). The walk collects b, then a, and
        // stops with p at x; reversing gives a, b in source order. It follows just one operator,
        // so a mixed chain ends where the operator changes. Each operand keeps the position of its
        // operator for error messages.
        std::vector<std::pair<const Node*, Pos>> operands;
        const Node* p = &value;
        for (; p->kind == NK::Binary && p->op == value.op; p = p->kids[0].get()) operands.push_back({p->kids[1].get(), p->pos});
        std::reverse(operands.begin(), operands.end());
        if (sameDesignator(*p, target) && appendInPlace(target, operands, value.op)) return;
    }
    // x := x + e on a typed number variable adds in place. Only when e
    // calls no script routine, which could change x meanwhile.
    if (target.kind == NK::Ident && value.kind == NK::Binary && value.op == Op::Add &&
        value.kids[0]->kind == NK::Ident && toUpper(value.kids[0]->text) == toUpper(target.text) &&
        toUpper(target.text) != currentRoutineName && !callsScript(*value.kids[1])) {
        const Sym* s = names.lookup(target.text);
        if (s && (s->k == Sym::Local || s->k == Sym::Global) &&
            (s->type.kind == TK::Integer || s->type.kind == TK::Float)) {
            // The symbol is copied because compiling the expression comes before its slot is used,
            // and the looked-up pointer is then not needed any more.
            Sym copy = *s;
            bool isInt = copy.type.kind == TK::Integer;
            // The kind of the right side is known only after compiling it, so the code and
            // constant positions are noted first to allow the attempt to be undone.
            int mark = pc();
            size_t consts = constCount();
            TK rt = expr(*value.kids[1]);
            bool fits = isInt ? rt == TK::Integer : (rt == TK::Integer || rt == TK::Float || rt == TK::Variant);
            // An integer literal added to an integer variable is turned away here on purpose: i :=
            // i + 5 is rolled back and then becomes a single increment by 5 in the next form.
            if (fits && !(value.kids[1]->kind == NK::IntLit && isInt)) {
                Opc op = isInt ? (copy.k == Sym::Local ? OP_ADDTOL : OP_ADDTOG)
                               : (copy.k == Sym::Local ? OP_ADDTOLF : OP_ADDTOGF);
                emit1(op, copy.slot);
                return;
            }
            // Not the simple case: drop what was emitted and compile normally.
            rollback(mark, consts);
        }
    }
    // i := i + k on an integer local.
    if (target.kind == NK::Ident && value.kind == NK::Binary && (value.op == Op::Add || value.op == Op::Sub) &&
        value.kids[0]->kind == NK::Ident && value.kids[1]->kind == NK::IntLit &&
        toUpper(value.kids[0]->text) == toUpper(target.text) && std::llabs(value.kids[1]->ival) < 1000000000) {
        const Sym* s = names.lookup(target.text);
        if (s && (s->k == Sym::Local || s->k == Sym::Global) && s->type.kind == TK::Integer) {
            // The bound on the literal guarantees that both k and -k fit in 32 bits. For example,
            // i := i - 3 on a local emits OP_INCL with its slot and -3.
            int32_t k = int32_t(value.kids[1]->ival);
            emit2(s->k == Sym::Local ? OP_INCL : OP_INCG, s->slot, value.op == Op::Add ? k : -k);
            return;
        }
    }
    // a[i] := e on an array variable: indexes, then the value, then the store.
    if (target.kind == NK::Index) {
        std::vector<const Node*> idx;
        const Node* base = flattenIndex(target, idx);
        const Sym* s0 = base->kind == NK::Ident ? names.lookup(base->text) : nullptr;
        // Arrays with up to three indexes get the direct store; more indexes, or a base that is
        // not a local or global array, go through storeTo.
        if (s0 && (s0->k == Sym::Local || s0->k == Sym::Global) && s0->type.kind == TK::Array && idx.size() <= 3) {
            Sym sc = *s0;
            for (auto* k : idx) if (expr(*k) == TK::Void) compileError("Expression expected", k->pos);
            TK t = expr(value);
            if (t == TK::Void) compileError("Expression expected", value.pos);
            // Variant elements take the value as it is. For typed elements the kinds are checked,
            // and a conversion is emitted unless they are equal or both are string kinds; an
            // integer stored in a float array is converted, for instance.
            if (sc.type.elem != TK::Variant) {
                checkAssignable(sc.type.elem, t, target.pos);
                if (sc.type.elem != t && !(isStr(sc.type.elem) && isStr(t)))
                    emit1(OP_CONV, int(storageKind(sc.type.elem)));
            }
            emit2(sc.k == Sym::Local ? OP_STOREIDXL : OP_STOREIDXG, sc.slot, int(idx.size()));
            return;
        }
    }
    TK t = expr(value);
    if (t == TK::Void) compileError("Expression expected", value.pos);
    storeTo(target, t, false);
}

void Emitter::assignNoLine(const Node& n) {
    // Same as assign() without the run-line event.
    size_t before = linePointCount();
    // assign() emits its line event before anything else, so this position is where that
    // instruction will be. Both marks must be taken before the call.
    int at = pc();
    assign(n);
    // Remove the LINE instruction emitted at the start.
    removeLinePoint(before, at);
}

void Emitter::iterationBody(const Node& body, Pos loopPos) {
    // A body with statements brings its own line events; an empty one would bring none, so the
    // loop's own position is used.
    if (firesNothing(body)) line(loopPos);
    compileStatement(body);
}

// True when the expression may call a script routine.
bool Emitter::callsScript(const Node& root) {
    std::vector<const Node*> todo{&root};
    while (!todo.empty()) {
        const Node& n = *todo.back();
        todo.pop_back();
        if (n.kind == NK::Call || n.kind == NK::Ident) {
            const Node& callee = n.kind == NK::Call ? *n.kids[0] : n;
            if (callee.kind == NK::Ident) {
                const Sym* s = names.lookup(callee.text);
                // An unresolved name may turn out to be a member of a with-object, so it counts as
                // a script call. A wrong true merely costs the caller its fast form, while a wrong
                // false could change the program's result. Native routines do not count, but their
                // arguments are still searched.
                if (!s || s->k == Sym::Func) return true;
            } else if (n.kind == NK::Call) {
                return true;  // method calls run host code that might call back
            }
        }
        if (n.kind == NK::Member || n.kind == NK::New) return true;
        for (auto& k : n.kids)
            if (k) todo.push_back(k.get());
    }
    return false;
}

// a and b name the same variable, or the same element of an array
// variable through the same literal or variable indexes.
bool Emitter::sameDesignator(const Node& a, const Node& b) {
    if (a.kind != b.kind || a.flag || b.flag) return false;
    if (a.kind == NK::Ident) return toUpper(a.text) == toUpper(b.text);
    if (a.kind != NK::Index || a.kids.size() != b.kids.size()) return false;
    const Node &x0 = *a.kids[0], &y0 = *b.kids[0];
    if (x0.kind != NK::Ident || y0.kind != NK::Ident || x0.flag || y0.flag || toUpper(x0.text) != toUpper(y0.text))
        return false;
    for (size_t i = 1; i < a.kids.size(); ++i) {
        const Node &x = *a.kids[i], &y = *b.kids[i];
        if (x.kind != y.kind) return false;
        if (x.kind == NK::IntLit) {
            // Literal indexes must be equal and fit in 32 bits; otherwise the caller uses the
            // ordinary form.
            if (x.ival != y.ival || x.ival < INT32_MIN || x.ival > INT32_MAX) return false;
            continue;
        }
        if (x.kind != NK::Ident || x.flag || y.flag || toUpper(x.text) != toUpper(y.text)) return false;
        // An index name must be an integer or variant variable. A function name is refused,
        // because x := x + e would call it twice and the in-place form once.
        const Sym* s = names.lookup(x.text);
        if (!s || !(s->k == Sym::Local || s->k == Sym::Global || s->k == Sym::Up) ||
            !(s->type.kind == TK::Integer || s->type.kind == TK::Variant))
            return false;
    }
    return true;
}

// x := x + e1 + e2 ... (or x += e) on a string or variant variable, or
// on an element of an array variable: the operands are evaluated first,
// then appended to x where it lies (VM: appendInto), so a string nothing
// else shares grows in place. The operands are evaluated before x is
// read, so this applies only when they cannot change x. Returns false
// (having emitted nothing) when the form does not apply.
bool Emitter::appendInPlace(const Node& target, const std::vector<std::pair<const Node*, Pos>>& operands, Op op) {
    const Node* root = target.kind == NK::Ident ? &target : target.kind == NK::Index ? target.kids[0].get() : nullptr;
    if (!root || root->kind != NK::Ident || root->flag) return false;
    std::string u = toUpper(root->text);
    if (u == currentRoutineName) return false;
    const Sym* s0 = names.lookup(root->text);
    if (!s0 || !(s0->k == Sym::Local || s0->k == Sym::Global || s0->k == Sym::Up)) return false;
    // A copy, since the operands are compiled before the slot is used.
    const Sym s = *s0;
    TK conv;
    std::vector<std::string> targetNames{u};
    if (target.kind == NK::Ident) {
        if (s.type.kind != TK::String && s.type.kind != TK::Variant) return false;
        conv = s.type.kind;
    } else {
        if (target.kids.size() - 1 > 3) return false;
        // Under a variant or object root the element kind is not known at compile time, so it is
        // treated as Variant; a typed array gives its own element kind.
        if (s.type.kind == TK::Variant || s.type.kind == TK::Object) conv = TK::Variant;
        else if (s.type.kind == TK::Array && (s.type.elem == TK::Variant || s.type.elem == TK::String)) conv = s.type.elem;
        else return false;
        // Index variables are protected as well: in a[i] := a[i] + e, an e that mentions i rules
        // the form out just as one that mentions a does.
        for (size_t i = 1; i < target.kids.size(); ++i)
            if (target.kids[i]->kind == NK::Ident) targetNames.push_back(toUpper(target.kids[i]->text));
    }
    // A script routine may write x, except a local of a routine without
    // nested routines (a recursive call works on its own copy).
    bool callsAllowed = target.kind == NK::Ident && s.k == Sym::Local && !fn->hasNested;
    for (auto& [o, pos] : operands)
        if (mentions(*o, targetNames) || (!callsAllowed && callsScript(*o))) return false;
    // All the reasons to return false lie above this point, because code is emitted from here on.
    // The stack receives the indexes first, then the operands in source order.
    int nidx = 0;
    if (target.kind == NK::Index)
        for (size_t i = 1; i < target.kids.size(); ++i, ++nidx) expr(*target.kids[i]);
    TK lt = target.kind == NK::Ident ? s.type.kind : TK::Variant;
    // Each operand is checked against the target's kind and not against a running result, as the
    // left side stays a string or variant through the whole chain.
    for (auto& [o, pos] : operands) {
        TK rt = expr(*o);
        if (rt == TK::Void) compileError("Expression expected", o->pos);
        checkOperands(lt, rt, op, pos);
    }
    int32_t where = s.k == Sym::Local ? VP_LOCAL : s.k == Sym::Global ? VP_GLOBAL : VP_UP;
    // A variable of an enclosing routine needs two numbers, the routine's id and the slot. Locals
    // and globals need just the slot, and b is then 0.
    int32_t a = s.k == Sym::Up ? s.fid : s.slot, b = s.k == Sym::Up ? s.slot : 0;
    // The operator sits in the low eight bits and the target kind above them: operator 3 with kind
    // 2 would pack to 3 + 512 = 515.
    int32_t packed = int32_t(op) | (int32_t(conv) << 8);
    int32_t k = int32_t(operands.size());
    if (target.kind == NK::Ident) emitI(OP_APPENDTO, {where, a, b, k, packed});
    else emitI(OP_APPENDIDX, {where, a, b, nidx, k, packed});
    return true;
}

// Leaves its loop entry on the stack with the breaks still open, so finishLoop must follow to
// patch them and remove the entry.
void Emitter::loopBody(const Node& body, int continueTarget, Pos loopPos) {
    fn->loops.push_back({{}, {}, fn->tries.size()});
    iterationBody(body, loopPos);
    for (int c : fn->loops.back().continues) patchTo(c, continueTarget);
    jumpBack(OP_JMP, continueTarget);
}

// The end of a loop: its exit jump and its breaks land here.
void Emitter::finishLoop(int exitJump) {
    // Must run after the backward jump has been emitted, as both kinds of exit are patched to the
    // current position.
    patch(exitJump);
    for (int b : fn->loops.back().breaks) patch(b);
    fn->loops.pop_back();
}

// Leaves the try blocks entered since depth: pops handlers and runs
// finally blocks inline (innermost first).
void Emitter::leaveTries(size_t depth) {
    for (size_t i = fn->tries.size(); i > depth; --i) {
        // Copied by value, because the vector is resized and reassigned below while the entry is
        // in use.
        TryCtx t = fn->tries[i - 1];
        // The handler is popped before the finally body runs, so an exception raised in that body
        // goes to the next handler outward and not back to this one.
        emit(OP_ENDTRY);
        if (t.isFinally) {
            auto saved = fn->tries;
            // While the finally body is compiled, its own try block and those inside it count as
            // closed. Otherwise a return inside it would emit the same body again without end. The
            // list is restored afterwards, because the source following the jump is still inside
            // those blocks.
            fn->tries.resize(i - 1);
            compileStatement(*t.finallyBody);
            fn->tries = saved;
        }
    }
}

// Pascal for: bounds evaluated once, an integer trip count, the counter
// holds the end value afterwards.
void Emitter::forTo(const Node& n) {
    line(n.pos);
    const Node& var = *n.kids[0];
    const Sym* s = names.resolveVar(var, true);
    if (!s) compileError("Undeclared identifier: '" + var.text + "'", var.pos);
    if (s->k != Sym::Local && s->k != Sym::Global && s->k != Sym::Up) compileError("Variable required", var.pos);
    if (s->type.kind != TK::Integer && s->type.kind != TK::Variant && s->type.kind != TK::Float)
        compileError("For loop control variable must have ordinal type", var.pos);
    Sym cs = *s;
    // k is the hidden running value and lim the end value. The body cannot name k, so assigning to
    // the counter there does not change k.
    int k = fn->newTemp(), lim = fn->newTemp();
    coerce(TK::Integer, expr(*n.kids[1]), n.kids[1]->pos);
    emit1(OP_STOREL, k);
    coerce(TK::Integer, expr(*n.kids[2]), n.kids[2]->pos);
    emit1(OP_STOREL, lim);
    // The test comes before the first iteration: from 5 up to 3, 5 > 3 holds and the loop is
    // skipped. The flag marks a downward loop, which exits at once when k is below lim.
    emit2(OP_PUSHLL, k, lim);
    emit(n.flag ? OP_LTII : OP_GTII);
    int jexit = jumpFwd(OP_JT);
    // counter := k
    auto storeCounter = [&] {
        emit1(OP_PUSHL, k);
        if (cs.type.kind == TK::Float) emit(OP_I2F);
        if (cs.k == Sym::Local) emit1(OP_STOREL, cs.slot);
        else if (cs.k == Sym::Global) emit1(OP_STOREG, cs.slot);
        else emit2(OP_STOREUP, cs.fid, cs.slot);
    };
    // A local or global counter that is not a float can be named in one operand of OP_FORNEXT:
    // slot times two, plus one for a global, so local slot 7 gives 14 and global slot 7 gives 15.
    // Other counters get -1 and are refreshed by code at the loop head.
    bool direct = (cs.k == Sym::Local || cs.k == Sym::Global) && cs.type.kind != TK::Float;
    int cref = direct ? (cs.slot * 2 + (cs.k == Sym::Global ? 1 : 0)) : -1;
    // This store follows the skip test, so a loop that runs zero times leaves the counter as it
    // was. It precedes the loop label, so later iterations do not repeat it.
    storeCounter();
    int top = label();
    if (!direct) storeCounter();
    fn->loops.push_back({{}, {}, fn->tries.size()});
    iterationBody(*n.kids[3], n.pos);
    int nextPc = label();
    for (int c : fn->loops.back().continues) patchTo(c, nextPc);
    emit(OP_FORNEXT);
    emitOperand(k);
    emitOperand(lim);
    emitOperand(n.flag ? -1 : 1);
    emitOperand(cref);
    emitOperand(0);
    // The jump target is the last operand of OP_FORNEXT. It is emitted as 0 and at once patched to
    // the loop head, so no other operand may come between the two steps.
    patchTo(pc() - 1, top);
    finishLoop(jexit);
    fn->nextSlot -= 2;
}

// Basic For ... Step: variant arithmetic, bounds and step evaluated once.
void Emitter::forStep(const Node& n) {
    line(n.pos);
    const Node& var = *n.kids[0];
    int lim = fn->newTemp(), st = fn->newTemp();
    TK ft = expr(*n.kids[1]);
    // The counter is set before the limit and step are evaluated, so expressions there that use
    // the counter see its start value.
    storeTo(var, ft, false);
    const Sym* s = names.resolveVar(var, false);
    if (s && !(s->type.kind == TK::Integer || s->type.kind == TK::Float || s->type.kind == TK::Variant))
        compileError("For loop control variable must be numeric", var.pos);
    if (expr(*n.kids[2]) == TK::Void) compileError("Expression expected", n.kids[2]->pos);
    emit1(OP_STOREL, lim);
    if (n.kids[3]) {
        if (expr(*n.kids[3]) == TK::Void) compileError("Expression expected", n.kids[3]->pos);
    } else {
        emit1(OP_PUSHI, 1);
    }
    emit1(OP_STOREL, st);
    int top = label();
    // Unlike in forTo, the counter variable itself is read for each test and each step, so an
    // assignment to it in the body changes how long the loop runs. The limit and step come from
    // their slots.
    TK vt = expr(var);
    (void)vt;
    emit1(OP_PUSHL, lim);
    emit1(OP_PUSHL, st);
    int jexit = jumpFwd(OP_FORSTEPTEST);
    fn->loops.push_back({{}, {}, fn->tries.size()});
    iterationBody(*n.kids[4], n.pos);
    // Continues land on the step, not on the test; jumping straight to the test would repeat the
    // iteration with an unchanged counter.
    int nextPc = label();
    for (int c : fn->loops.back().continues) patchTo(c, nextPc);
    TK t2 = expr(var);
    emit1(OP_PUSHL, st);
    emit1(OP_BIN, int(Op::Add));
    storeTo(var, t2 == TK::Integer ? TK::Variant : TK::Variant, false);
    jumpBack(OP_JMP, top);
    finishLoop(jexit);
    fn->nextSlot -= 2;
}

void Emitter::cFor(const Node& n) {
    line(n.pos);
    // init statements are part of the loop start
    for (auto& k : n.kids[0]->kids) {
        // The loop's own line event already covers the start clause, so an assignment here must
        // not fire a second one.
        if (k->kind == NK::Assign) { assignNoLine(*k); }
        else if (k->kind == NK::VarStmt) {
            VarDecl& v = *k->decl;
            if (!names.declaredHere(v)) names.declareVar(v, fn->isMain);
            if (v.init) {
                Node id(NK::Ident, v.pos);
                id.text = v.name;
                storeTo(id, expr(*v.init), false);
            }
        } else compileStatement(*k);
    }
    int top = label();
    // Stays -1 when there is no condition; the loop then has no exit jump to patch, which is why
    // finishLoop is not used below.
    int jexit = -1;
    if (n.kids[1]) {
        if (expr(*n.kids[1]) == TK::Void) compileError("Expression expected", n.kids[1]->pos);
        jexit = jumpFwd(OP_JF);
    }
    fn->loops.push_back({{}, {}, fn->tries.size()});
    // Without a step clause an empty body would give the hook no chance to run. With one, the step
    // statements compiled below bring their own line events.
    if (n.kids[2]->kids.empty()) iterationBody(*n.kids[3], n.pos);
    else compileStatement(*n.kids[3]);
    int stepPc = label();
    for (int c : fn->loops.back().continues) patchTo(c, stepPc);
    compileStatement(*n.kids[2]);
    jumpBack(OP_JMP, top);
    if (jexit >= 0) patch(jexit);
    for (int b : fn->loops.back().breaks) patch(b);
    fn->loops.pop_back();
}

void Emitter::caseStmt(const Node& n) {
    line(n.pos);
    TK st = expr(*n.kids[0]);
    if (st == TK::Void) compileError("Expression expected", n.kids[0]->pos);
    // The selector is evaluated once and each arm tests the stored copy, so its side effects
    // happen a single time.
    int tmp = fn->newTemp();
    emit1(OP_STOREL, tmp);
    std::vector<int> ends;
    for (size_t i = 1; i < n.kids.size(); ++i) {
        const Node& arm = *n.kids[i];
        setTest(tmp, *arm.kids[0], arm.pos);
        int jf = jumpFwd(OP_JF);
        compileStatement(*arm.kids[1]);
        // Arms are tested in source order and a matching one jumps past all the rest, so the first
        // match wins and there is no fall-through. A failed test lands on the next arm, and after
        // the last arm on the else body, if there is one.
        ends.push_back(jumpFwd(OP_JMP));
        patch(jf);
    }
    if (n.elseBody) compileStatement(*n.elseBody);
    for (int e : ends) patch(e);
    fn->nextSlot--;
}

void Emitter::tryStmt(const Node& n) {
    line(n.pos);
    bool fin = n.flag;
    emit(OP_TRY);
    emitOperand(fin ? 1 : 0);
    // The handler's address is not known yet, so the place of this operand is kept and patched
    // once the handler begins.
    int handlerJump = emitOperand(0);
    // The entry exists only while the protected body is compiled. A jump out of the handler or
    // finally code must not close this block, since it is already closed by then.
    fn->tries.push_back({fin, n.kids[1].get()});
    compileStatement(*n.kids[0]);
    fn->tries.pop_back();
    emit(OP_ENDTRY);
    if (fin) {
        // The finally body is emitted twice here: this copy for the normal end, and the one at the
        // handler address, which raises the exception again afterwards. Jumps out of the protected
        // body get further copies from leaveTries, so the body must be able to compile repeatedly.
        compileStatement(*n.kids[1]);
        int jend = jumpFwd(OP_JMP);
        patch(handlerJump);
        compileStatement(*n.kids[1]);
        emit(OP_RERAISE);
        patch(jend);
    } else {
        // A body that ends normally jumps over the except handler; after the handler has run, both
        // paths meet behind it and the exception is not raised again.
        int jend = jumpFwd(OP_JMP);
        patch(handlerJump);
        compileStatement(*n.kids[1]);
        patch(jend);
    }
}

}  // namespace vnscript
