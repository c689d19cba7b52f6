// Symbol tables, declarations and name lookup (scope.h).
#include "scope.h"

#include <algorithm>

#include "diag.h"
#include "types.h"
#include "valueops.h"

namespace vnscript {

using namespace ast;

// Resolves names and assigns storage while a script compiles. registerRoutine() creates a
// routine's FuncInfo; then, with current set to that routine's scope, declareRoutineLocals() fills
// it in. Slots come from newTemp(), which returns the next free one, records the highest use and
// gives up above 60000. lookup() reads the tables these calls filled, and constValue() uses it to
// fold constants for declarations and parameter defaults. Names outside the tables come back in
// the shared tmpSym, so a result must be copied if another lookup follows.
int RoutineScope::newTemp() {
    int s = nextSlot++;
    maxSlot = std::max(maxSlot, nextSlot);
    if (maxSlot > 60000) compileError("Too many variables", {1, 1});
    return s;
}

// ------------------------------------------------------------ lookup

const Sym* Scopes::lookup(const std::string& name) {
    // The first match wins: routine scopes from the inside out, globals, native functions,
    // classes, then host constants. A script can therefore redefine a library name.
    std::string u = toUpper(name);
    for (RoutineScope* c = current; c; c = c->parent) {
        auto it = c->scope.find(u);
        if (it != c->scope.end()) {
            // The table entry stays Local for its own routine; only a copy is marked Up. Constants
            // and routines of an enclosing scope are returned unchanged, as they need no access to
            // its frame.
            if (c != current && it->second.k == Sym::Local) {
                tmpSym = it->second;
                tmpSym.k = Sym::Up;
                return &tmpSym;
            }
            return &it->second;
        }
    }
    auto it = globals.find(u);
    if (it != globals.end()) return &it->second;
    auto nit = nativeIndex().find(u);
    if (nit != nativeIndex().end()) {
        // Natives with an index below libraryNatives belong to the library and are checked; later
        // ones are not. Reached only if the script declared no such name.
        if (size_t(nit->second) < env.libraryNatives) checkAllowed(name);
        tmpSym = Sym{Sym::Native, 0, nit->second, {}, {}};
        return &tmpSym;
    }
    for (size_t i = 0; i < env.classes.size(); ++i)
        if (env.classes[i] == u) {
            checkAllowed(name);
            tmpSym = Sym{Sym::Class, int(i), 0, {}, {}};
            tmpSym.type.kind = TK::Object;
            tmpSym.type.className = name;
            return &tmpSym;
        }
    // The comparison does not fold case, so the stored names must be upper case already; the same
    // holds for env.classes above.
    for (auto& [n, v] : env.constants)
        if (n == u) {
            tmpSym = Sym{Sym::Const, 0, 0, {}, v};
            tmpSym.type.kind = staticKindOf(v);
            if (v.isObject()) tmpSym.type.kind = TK::Object;
            return &tmpSym;
        }
    return nullptr;
}

void Scopes::checkAllowed(const std::string& name) {
    // Does nothing outside a sandboxed compile or without a list of refused names.
    if (!env.sandbox || !env.refused) return;
    const std::string u = toUpper(name);
    for (const auto& [declared, reaches] : *env.refused)
        if (toUpper(declared) == u)
            compileError("'" + declared + "' is not allowed in a sandboxed script (no " + reaches + ")", at);
}

const std::unordered_map<std::string, int>& Scopes::nativeIndex() {
    // Built on first use and then kept, so natives added afterwards are not seen. If two share an
    // upper-case name, the later one wins.
    if (nativeIdx.empty() && env.natives)
        for (size_t i = 0; i < env.natives->size(); ++i) nativeIdx[(*env.natives)[i].sig.upper] = int(i);
    return nativeIdx;
}

const Sym* Scopes::resolveVar(const Node& id, bool forWrite) {
    const Sym* s = lookup(id.text);
    if (!s && implicitGlobals) {
        Sym g;
        g.k = Sym::Global;
        // The slot is the size before the push. globalInit and globalNames must grow together, or
        // names and values no longer line up.
        g.slot = int(P.globalInit.size());
        P.globalInit.push_back(Value::null());  // a variant starts Null
        P.globalNames.push_back(toUpper(id.text));
        P.debugGlobals.push_back({id.text, g.slot});
        globals[toUpper(id.text)] = g;
        return &globals[toUpper(id.text)];
    }
    (void)forWrite;
    return s;
}

// ------------------------------------------------------------ declarations

void Scopes::checkType(TypeRef& t, Pos pos) {
    if (t.kind == TK::Object) {
        std::string u = toUpper(t.className);
        if (std::find(env.classes.begin(), env.classes.end(), u) == env.classes.end())
            compileError("Unknown type: '" + t.className + "'", t.pos.line ? t.pos : pos);
    }
}

// The caller has already allocated the slot; nothing is added to globalInit here, and an existing
// symbol of that name is replaced.
void Scopes::declareGlobal(const std::string& name, TK k, int slot) {
    Sym s;
    s.k = Sym::Global;
    s.slot = slot;
    s.type.kind = k;
    globals[toUpper(name)] = s;
}

void Scopes::declareVar(VarDecl& v, bool global) {
    checkType(v.type, v.pos);
    std::string u = toUpper(v.name);
    auto& scope = (global && current->isMain) ? globals : current->scope;
    if (scope.count(u)) {
        const Sym& old = scope[u];
        // Basic: Dim of a name already in use (again, or created by an
        // earlier implicit use) keeps the one variable.
        if (dialect == Dialect::Basic && (old.k == Sym::Global || old.k == Sym::Local)) return;
        compileError("Identifier redeclared: '" + v.name + "'", v.pos);
    }
    Sym s;
    s.type = v.type;
    if (global && current->isMain) {
        s.k = Sym::Global;
        s.slot = int(P.globalInit.size());
        P.globalInit.push_back(defaultValue(v.type));
        P.globalNames.push_back(u);
        P.debugGlobals.push_back({v.name, s.slot});
    } else {
        s.k = Sym::Local;
        s.fid = current->fid;
        // The slot and its entry in persistInit are added together. For a routine, persistInit[i]
        // then belongs to slot persistStart + i, which a temporary taken between two declarations
        // would upset.
        s.slot = current->newTemp();
        current->persistInit.push_back(defaultValue(v.type));
        P.funcs[size_t(current->fid)].debugLocals.push_back({v.name, s.slot});
    }
    scope[u] = s;
    // Initializers are VarStmt statements placed by the parser where the
    // declaration runs (the start of the main block or routine body).
}

// Looks in one table, not in enclosing scopes, so an outer variable of the same name does not
// count.
bool Scopes::declaredHere(const VarDecl& v) {
    auto& scope = current->isMain ? globals : current->scope;
    return scope.count(toUpper(v.name)) != 0;
}

void Scopes::declareConst(const ConstDecl& c, SymbolTable& table) {
    std::string u = toUpper(c.name);
    if (table.count(u)) compileError("Identifier redeclared: '" + c.name + "'", c.pos);
    Sym s;
    s.k = Sym::Const;
    // Evaluated at once, so a constant can use those declared before it: with A = 2, "B = A * 3"
    // stores 6.
    s.cval = constValue(*c.value);
    s.type.kind = staticKindOf(s.cval);
    table[u] = s;
}

void Scopes::registerRoutine(Routine& r, int parent, SymbolTable& table) {
    std::string u = toUpper(r.name);
    if (table.count(u)) compileError("Identifier redeclared: '" + r.name + "'", r.pos);
    FuncInfo f;
    // Parameter defaults are evaluated here, so constants they name must be declared before the
    // routine is registered.
    f.sig = signatureOf(r);
    f.parent = parent;
    P.funcs.push_back(std::move(f));
    Sym s;
    s.k = Sym::Func;
    s.fid = int(P.funcs.size() - 1);
    table[u] = s;
    // Keyed by the node's address; the Routine must not move while the compile runs.
    routineIds[&r] = s.fid;
}

void Scopes::declareRoutineLocals(Routine& r) {
    RoutineScope& ctx = *current;
    int fid = ctx.fid;
    // Points into P.funcs, so it must not be used once registerRoutine() below has appended to
    // that list.
    FuncInfo* f = &P.funcs[size_t(fid)];
    for (auto& p : r.params) {
        checkType(p.type, p.pos);
        std::string u = toUpper(p.name);
        if (ctx.scope.count(u)) compileError("Identifier redeclared: '" + p.name + "'", p.pos);
        Sym s;
        s.k = Sym::Local;
        s.fid = fid;
        s.slot = ctx.newTemp();
        s.type = p.type;
        ctx.scope[u] = s;
        f->debugLocals.push_back({p.name, s.slot});
    }
    if (f->sig.isFunction) {
        checkType(r.result, r.pos);
        Sym s;
        s.k = Sym::Local;
        s.fid = fid;
        // With a fresh scope, "function F(a, b: Integer): Integer" gets a = 0, b = 1, Result = 2,
        // and persistStart becomes 3.
        s.slot = ctx.newTemp();
        s.type = r.result;
        ctx.scope["RESULT"] = s;
        f->resultSlot = s.slot;
        f->resultInit = defaultValue(r.result);
        f->debugLocals.push_back({"Result", s.slot});
    }
    f->persistStart = ctx.nextSlot;
    // Constants take no slot, so the first variable still lands on persistStart. Nested routines
    // come last because their defaults may refer to these constants.
    for (auto& c : r.consts) declareConst(c, ctx.scope);
    for (auto& v : r.vars) declareVar(*v, false);
    for (auto& n : r.nested) registerRoutine(*n, fid, ctx.scope);
}

// ------------------------------------------------------------ constants and signatures

Value Scopes::constValue(const Node& n) {
    switch (n.kind) {
    case NK::IntLit:
        // 2147483647 stays a 32-bit Integer; 2147483648 becomes Int64.
        if (n.ival >= INT32_MIN && n.ival <= INT32_MAX) return Value(int32_t(n.ival));
        return Value(int64_t(n.ival));
    case NK::FloatLit: return Value(n.dval);
    case NK::StrLit: return Value(n.text);
    case NK::NilLit: return Value::nil();
    case NK::Ident: {
        const Sym* s = lookup(n.text);
        if (s && s->k == Sym::Const) return s->cval;
        compileError("Constant expression expected", n.pos);
    }
    case NK::Unary:
        // An operator that fails at run time, raising ScriptError, is reported here as a compile
        // error at the operator's position.
        try { return unaryOp(n.op, constValue(*n.kids[0])); }
        catch (ScriptError& e) { compileError(e.what(), n.pos); }
    case NK::Binary: {
        // A chain in a loop (leftSpine).
        std::vector<const Node*> spine;
        Value a = constValue(*leftSpine(n, spine));
        // The spine runs from the outermost operator inwards, so it is applied backwards: 10 - 3 -
        // 2 starts with 10, gives 7, then 5. A long chain thus adds no recursion.
        for (size_t i = spine.size(); i-- > 0;) {
            const Node& b = *spine[i];
            Value r = constValue(*b.kids[1]);
            try {
                // Relies on the comparison operators lying next to each other in Op, from Eq to
                // Ge.
                if (b.op >= Op::Eq && b.op <= Op::Ge) a = Value(compareOp(b.op, a, r));
                else a = binaryOp(b.op, a, r);
            } catch (ScriptError& e) { compileError(e.what(), b.pos); }
        }
        return a;
    }
    case NK::SetLit: {
        // Elements are numbered from 0; an empty set gives the bounds 0..-1.
        Value arr = Value::array(0, int(n.kids.size()) - 1);
        for (size_t i = 0; i < n.kids.size(); ++i) arr.setElement(int(i), constValue(*n.kids[i]));
        return arr;
    }
    default: compileError("Constant expression expected", n.pos);
    }
}

Signature Scopes::signatureOf(const Routine& r) {
    Signature sig;
    sig.name = r.name;
    sig.upper = toUpper(r.name);
    // A function whose result kind is Void is treated as a procedure and gets no Result slot.
    sig.isFunction = r.isFunction && r.result.kind != TK::Void;
    sig.result = sig.isFunction ? r.result.kind : TK::Void;
    bool seenDefault = false;
    for (auto& p : r.params) {
        ParamInfo pi;
        pi.name = p.name;
        // Array parameters are described to callers as Variant.
        pi.type = p.type.kind == TK::Array ? TK::Variant : p.type.kind;
        pi.byRef = p.byRef;
        if (p.defaultValue) {
            pi.hasDefault = true;
            pi.defaultValue = constValue(*p.defaultValue);
            seenDefault = true;
        } else if (seenDefault) {
            // Once a parameter has a default, those after it need one too: "(a: Integer = 1; b:
            // Integer)" fails at b, whereas "(a, b: Integer = 1)" passes.
            compileError("Default value required for '" + p.name + "'", p.pos);
        }
        sig.params.push_back(std::move(pi));
    }
    return sig;
}

}  // namespace vnscript
