#include "compiler.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "parser.h"
#include "types.h"
#include "valueops.h"

namespace vnscript {

using namespace ast;

std::unique_ptr<Program> parsePascal(std::vector<Token> toks);
std::unique_ptr<Program> parseCpp(std::vector<Token> toks, bool anyCaseKeywords);
std::unique_ptr<Program> parseBasic(std::vector<Token> toks);

bool dialectFromName(std::string_view name, Dialect& d) {
    std::string u = toUpper(name);
    if (u == "PASCALSCRIPT" || u == "PASCAL") { d = Dialect::Pascal; return true; }
    if (u == "C++SCRIPT" || u == "C++" || u == "CPPSCRIPT" || u == "JSCRIPT") { d = Dialect::Cpp; return true; }
    if (u == "BASICSCRIPT" || u == "BASIC") { d = Dialect::Basic; return true; }
    return false;
}

bool languageDirective(std::string_view text, Dialect& d, size_t& skip) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (text.substr(i, 9) != "#language") return false;
    size_t j = i + 9;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    size_t b = j;
    while (j < text.size() && text[j] != '\n' && text[j] != '\r' && text[j] != ' ' && text[j] != '\t') ++j;
    if (!dialectFromName(text.substr(b, j - b), d)) return false;
    while (j < text.size() && text[j] != '\n') ++j;
    skip = j;
    return true;
}

std::unique_ptr<Program> parseProgram(std::string_view text, const LexOptions& opt) {
    auto toks = tokenize(text, opt);
    switch (opt.dialect) {
    case Dialect::Pascal: return parsePascal(std::move(toks));
    case Dialect::Cpp: return parseCpp(std::move(toks), opt.cppAnyCaseKeywords);
    case Dialect::Basic: return parseBasic(std::move(toks));
    }
    return nullptr;
}

namespace {

struct Sym {
    enum K { Local, Global, Up, Const, Func, Native, Class } k;
    int slot = 0;
    int fid = 0;
    TypeRef type;
    Value cval;
};

struct LoopCtx {
    std::vector<int> breaks;
    std::vector<int> continues;
    size_t tryDepth = 0;
};

struct TryCtx {
    bool isFinally;
    const Node* finallyBody;
};

struct FnCtx {
    int fid = 0;
    FnCtx* parent = nullptr;
    std::unordered_map<std::string, Sym> scope;
    int nextSlot = 0;
    int maxSlot = 0;
    std::vector<LoopCtx> loops;
    std::vector<TryCtx> tries;
    std::vector<int> withSlots;
    bool isMain = false;
    bool hasNested = false;  // nested routines may write this routine's locals
};

class Compiler {
public:
    Compiler(const CompileEnv& e, CompiledProgram& p) : env(e), P(p) {}

    void compileMain(std::string_view text) {
        P.units.push_back("");
        P.globalNames = {"EXCEPTIONMESSAGE", "EXCEPTIONCLASSNAME"};
        P.globalInit = {Value(std::string()), Value(std::string())};
        declareGlobal("ExceptionMessage", TK::String, 0);
        declareGlobal("ExceptionClassName", TK::String, 1);
        FuncInfo mainF;
        mainF.sig.name = "main";
        P.funcs.push_back(mainF);
        FnCtx mainCtx;
        mainCtx.fid = 0;
        mainCtx.isMain = true;
        fn = &mainCtx;
        P.funcs[0].entry = 0;
        // The main program's code starts at 0 and jumps over the routines.
        emit(OP_JMP);
        int startJump = emitOperand(0);
        mainBodies.clear();
        compileUnit(text, 0, env.dialect);
        patch(startJump);
        fn = &mainCtx;
        unitIdx = 0;
        for (auto& [unit, body] : mainBodies) {
            unitIdx = unit;
            dialect = mainDialects[size_t(unit)];
            try {
                compileStatement(*body);
            } catch (CompileError& e) {
                if (e.unit.empty() && unit != 0) e.unit = P.units[size_t(unit)];
                throw;
            }
        }
        emit(OP_HALT);
        P.funcs[0].nslots = mainCtx.maxSlot;
    }

private:
    // ------------------------------------------------------------ emission
    int pc() const { return int(P.code.size()); }
    int emitOperand(int32_t v) { P.code.push_back(v); return pc() - 1; }
    // Instruction emitters. Each tries to fuse the new instruction with the
    // previous one (superinstructions for common pairs) unless a jump target
    // lies between them (label() sets that barrier).
    int emitI(Opc op, std::initializer_list<int32_t> operands) {
        int start = pc();
        P.code.push_back(op);
        for (int32_t v : operands) P.code.push_back(v);
        fuse(start);
        return pc() - 1;
    }
    void emit(Opc op) { emitI(op, {}); }
    void emit1(Opc op, int32_t a) { emitI(op, {a}); }
    void emit2(Opc op, int32_t a, int32_t b) { emitI(op, {a, b}); }
    void emit3(Opc op, int32_t a, int32_t b, int32_t c) { emitI(op, {a, b, c}); }
    int jumpFwd(Opc op) { return emitI(op, {0}); }
    void patch(int at) { P.code[size_t(at)] = label() - (at + 1); }
    void jumpBack(Opc op, int target) {
        int at = emitI(op, {0});
        P.code[size_t(at)] = target - (at + 1);
    }
    int label() { lastStart = -1; return pc(); }

    static bool isIntCompare(int32_t op) { return op >= OP_LTII && op <= OP_NEII; }
    static int32_t compareCond(int32_t op) {
        static const Op conds[] = {Op::Lt, Op::Le, Op::Gt, Op::Ge, Op::Eq, Op::Ne};
        return int32_t(conds[op - OP_LTII]);
    }
    void replaceFrom(int from, std::initializer_list<int32_t> instr) {
        P.code.resize(size_t(from));
        for (int32_t v : instr) P.code.push_back(v);
    }
    void fuse(int start) {
        int prev = lastStart;
        lastStart = start;
        if (prev < 0) return;
        int32_t* c = P.code.data();
        int32_t po = c[prev], co = c[start];
        if (po == OP_PUSHL && co == OP_PUSHL) {
            replaceFrom(prev, {OP_PUSHLL, c[prev + 1], c[start + 1]});
        } else if (po == OP_PUSHI) {
            int32_t k = c[prev + 1];
            if (co == OP_ADDII) replaceFrom(prev, {OP_ADDIK, k});
            else if (co == OP_SUBII && k != INT32_MIN) replaceFrom(prev, {OP_ADDIK, -k});
            else if (co == OP_MODII && k != 0 && k != -1) replaceFrom(prev, {OP_MODIK, k});
            else if (isIntCompare(co)) replaceFrom(prev, {OP_CMPIK, compareCond(co), k});
            else return;
        } else if (po == OP_CMPIK && co == OP_JF) {
            replaceFrom(prev, {OP_JFCMPIK, c[prev + 1], c[prev + 2], c[start + 1]});
        } else if (isIntCompare(po) && co == OP_JF) {
            replaceFrom(prev, {OP_JFCMPII, compareCond(po), c[start + 1]});
        } else {
            return;
        }
        lastStart = prev;
    }
    int constant(const Value& v) {
        P.consts.push_back(v);
        if (P.consts.size() > 10'000'000) err("Too many constants", {1, 1});
        return int(P.consts.size() - 1);
    }
    int nameIndex(const std::string& upper) {
        auto it = nameIdx.find(upper);
        if (it != nameIdx.end()) return it->second;
        P.names.push_back(upper);
        return nameIdx[upper] = int(P.names.size() - 1);
    }
    void line(Pos pos) {
        P.positions.push_back({unitIdx, pos.line, pos.col});
        int idx = int(P.positions.size() - 1);
        P.lineTable.push_back({pc(), idx});
        if (env.emitLines) emit1(OP_LINE, idx);
    }
    [[noreturn]] void err(const std::string& m, Pos p) { compileError(m, p); }

    int newTemp() {
        int s = fn->nextSlot++;
        fn->maxSlot = std::max(fn->maxSlot, fn->nextSlot);
        if (fn->maxSlot > 60000) err("Too many variables", {1, 1});
        return s;
    }

    // ------------------------------------------------------------ units
    void compileUnit(std::string_view rawText, int unit, Dialect d) {
        if (++unitDepth > 16) err("Units nested too deeply", {1, 1});
        std::string text(rawText);
        size_t skip = 0;
        if (languageDirective(text, d, skip))
            for (size_t i = 0; i < skip; ++i)
                if (text[i] != '\n') text[i] = ' ';
        LexOptions lo = env.lex;
        lo.dialect = d;
        auto prog = parseProgram(text, lo);
        programs.push_back(std::move(prog));
        Program& pr = *programs.back();
        int savedUnit = unitIdx;
        Dialect savedDialect = dialect;
        bool savedImplicit = implicitGlobals;
        for (auto& u : pr.uses) {
            unitIdx = unit;
            std::string upper = toUpper(u.unit);
            if (includedUnits.count(upper)) continue;  // each unit once
            includedUnits[upper] = 1;
            std::optional<std::string> t;
            if (env.include) t = env.include(u.unit);
            if (!t) err("Unit not found: '" + u.unit + "'", u.pos);
            P.units.push_back(u.unit);
            int ui = int(P.units.size() - 1);
            mainDialects.resize(P.units.size(), d);
            Dialect ud = d;
            std::string ext = toUpper(u.unit.substr(u.unit.find_last_of('.') == std::string::npos ? u.unit.size() : u.unit.find_last_of('.')));
            if (ext == ".PAS" || ext == ".VQP") ud = Dialect::Pascal;
            else if (ext == ".CPP" || ext == ".VQC" || ext == ".C" || ext == ".H") ud = Dialect::Cpp;
            else if (ext == ".VB" || ext == ".VQB" || ext == ".BAS") ud = Dialect::Basic;
            mainDialects[size_t(ui)] = ud;
            try {
                compileUnit(*t, ui, ud);
            } catch (CompileError& e) {
                if (e.unit.empty()) e.unit = u.unit;
                throw;
            }
        }
        unitIdx = unit;
        dialect = d;
        mainDialects.resize(std::max(P.units.size(), size_t(unit + 1)), d);
        mainDialects[size_t(unit)] = d;
        implicitGlobals = pr.implicitGlobals;
        // Routines first, so that calls may precede definitions.
        for (auto& it : pr.items)
            if (it.kind == Item::Routine) registerRoutine(*it.routine, -1, globals);
        for (auto& it : pr.items) {
            switch (it.kind) {
            case Item::Var: declareVar(*it.var, true); break;
            case Item::Const: declareConst(it.constant, globals); break;
            case Item::Routine: compileRoutine(*it.routine); break;
            }
        }
        // Basic: Dim statements at the top level declare globals in order; the
        // main statements run after the units included before them.
        mainBodies.push_back({unit, pr.main.get()});
        dialect = savedDialect;
        unitIdx = savedUnit;
        implicitGlobals = savedImplicit || pr.implicitGlobals;
        --unitDepth;
    }

    // ------------------------------------------------------------ declarations
    void checkType(TypeRef& t, Pos pos) {
        if (t.kind == TK::Object) {
            std::string u = toUpper(t.className);
            if (std::find(env.classes.begin(), env.classes.end(), u) == env.classes.end())
                err("Unknown type: '" + t.className + "'", t.pos.line ? t.pos : pos);
        }
    }

    int declareGlobal(const std::string& name, TK k, int slot) {
        Sym s;
        s.k = Sym::Global;
        s.slot = slot;
        s.type.kind = k;
        globals[toUpper(name)] = s;
        return slot;
    }

    void declareVar(VarDecl& v, bool global) {
        checkType(v.type, v.pos);
        std::string u = toUpper(v.name);
        auto& scope = (global && fn->isMain) ? globals : fn->scope;
        if (scope.count(u)) {
            const Sym& old = scope[u];
            // Basic: Dim of a name already in use (again, or created by an
            // earlier implicit use) keeps the one variable.
            if (dialect == Dialect::Basic && (old.k == Sym::Global || old.k == Sym::Local)) return;
            err("Identifier redeclared: '" + v.name + "'", v.pos);
        }
        Sym s;
        s.type = v.type;
        if (global && fn->isMain) {
            s.k = Sym::Global;
            s.slot = int(P.globalInit.size());
            P.globalInit.push_back(defaultValue(v.type));
            P.globalNames.push_back(u);
            P.debugGlobals.push_back({v.name, s.slot});
        } else {
            s.k = Sym::Local;
            s.fid = fn->fid;
            s.slot = newTemp();
            persistInit.push_back(defaultValue(v.type));
            P.funcs[size_t(fn->fid)].debugLocals.push_back({v.name, s.slot});
        }
        scope[u] = s;
        // Initializers are VarStmt statements placed by the parser where the
        // declaration runs (the start of the main block or routine body).
    }

    void declareConst(ConstDecl& c, std::unordered_map<std::string, Sym>& scope) {
        std::string u = toUpper(c.name);
        if (scope.count(u)) err("Identifier redeclared: '" + c.name + "'", c.pos);
        Sym s;
        s.k = Sym::Const;
        s.cval = constValue(*c.value);
        s.type.kind = staticKindOf(s.cval);
        scope[u] = s;
    }

    Value constValue(const Node& n) {
        switch (n.kind) {
        case NK::IntLit:
            if (n.ival >= INT32_MIN && n.ival <= INT32_MAX) return Value(int32_t(n.ival));
            return Value(int64_t(n.ival));
        case NK::FloatLit: return Value(n.dval);
        case NK::StrLit: return Value(n.text);
        case NK::NilLit: return Value::nil();
        case NK::Ident: {
            const Sym* s = lookup(n.text);
            if (s && s->k == Sym::Const) return s->cval;
            err("Constant expression expected", n.pos);
        }
        case NK::Unary:
            try { return unaryOp(n.op, constValue(*n.kids[0])); }
            catch (ScriptError& e) { err(e.what(), n.pos); }
        case NK::Binary: {
            // The left spine of a chain in a loop (its length costs no stack).
            std::vector<const Node*> spine;
            const Node* p = &n;
            for (; p->kind == NK::Binary; p = p->kids[0].get()) spine.push_back(p);
            Value a = constValue(*p);
            for (size_t i = spine.size(); i-- > 0;) {
                const Node& b = *spine[i];
                Value r = constValue(*b.kids[1]);
                try {
                    if (b.op >= Op::Eq && b.op <= Op::Ge) a = Value(compareOp(b.op, a, r));
                    else a = binaryOp(b.op, a, r);
                } catch (ScriptError& e) { err(e.what(), b.pos); }
            }
            return a;
        }
        case NK::SetLit: {
            Value arr = Value::array(0, int(n.kids.size()) - 1);
            for (size_t i = 0; i < n.kids.size(); ++i) arr.setElement(int(i), constValue(*n.kids[i]));
            return arr;
        }
        default: err("Constant expression expected", n.pos);
        }
    }

    Signature signatureOf(const Routine& r) {
        Signature sig;
        sig.name = r.name;
        sig.upper = toUpper(r.name);
        sig.isFunction = r.isFunction && r.result.kind != TK::Void;
        sig.result = sig.isFunction ? r.result.kind : TK::Void;
        bool seenDefault = false;
        for (auto& p : r.params) {
            ParamInfo pi;
            pi.name = p.name;
            pi.type = p.type.kind == TK::Array ? TK::Variant : p.type.kind;
            pi.byRef = p.byRef;
            if (p.defaultValue) {
                pi.hasDefault = true;
                pi.defaultValue = constValue(*p.defaultValue);
                seenDefault = true;
            } else if (seenDefault) {
                err("Default value required for '" + p.name + "'", p.pos);
            }
            sig.params.push_back(std::move(pi));
        }
        return sig;
    }

    void registerRoutine(Routine& r, int parent, std::unordered_map<std::string, Sym>& scope) {
        std::string u = toUpper(r.name);
        if (scope.count(u)) err("Identifier redeclared: '" + r.name + "'", r.pos);
        FuncInfo f;
        f.sig = signatureOf(r);
        f.parent = parent;
        P.funcs.push_back(std::move(f));
        Sym s;
        s.k = Sym::Func;
        s.fid = int(P.funcs.size() - 1);
        scope[u] = s;
        routineIds[&r] = s.fid;
    }

    void compileRoutine(Routine& r) {
        int fid = routineIds.at(&r);
        FnCtx ctx;
        ctx.fid = fid;
        ctx.parent = fn->isMain ? nullptr : fn;
        ctx.hasNested = !r.nested.empty();
        FnCtx* saved = fn;
        auto savedPersist = std::move(persistInit);
        persistInit.clear();
        fn = &ctx;
        FuncInfo* f = &P.funcs[size_t(fid)];
        for (auto& p : r.params) {
            checkType(p.type, p.pos);
            std::string u = toUpper(p.name);
            if (ctx.scope.count(u)) err("Identifier redeclared: '" + p.name + "'", p.pos);
            Sym s;
            s.k = Sym::Local;
            s.fid = fid;
            s.slot = newTemp();
            s.type = p.type;
            ctx.scope[u] = s;
            f->debugLocals.push_back({p.name, s.slot});
        }
        if (f->sig.isFunction) {
            checkType(r.result, r.pos);
            Sym s;
            s.k = Sym::Local;
            s.fid = fid;
            s.slot = newTemp();
            s.type = r.result;
            ctx.scope["RESULT"] = s;
            f->resultSlot = s.slot;
            f->resultInit = defaultValue(r.result);
            f->debugLocals.push_back({"Result", s.slot});
        }
        f->persistStart = ctx.nextSlot;
        for (auto& c : r.consts) declareConst(c, ctx.scope);
        for (auto& v : r.vars) declareVar(*v, false);
        for (auto& n : r.nested) registerRoutine(*n, fid, ctx.scope);
        for (auto& n : r.nested) compileRoutine(*n);
        f = &P.funcs[size_t(fid)];
        f->entry = label();
        currentRoutineName = toUpper(r.name);
        currentIsFunction = f->sig.isFunction;
        compileStatement(*r.body);
        emit(OP_RET);
        f = &P.funcs[size_t(fid)];
        f->nslots = ctx.maxSlot;
        f->persist = std::move(persistInit);
        persistInit = std::move(savedPersist);
        fn = saved;
        currentRoutineName.clear();
    }

    // ------------------------------------------------------------ names
    const Sym* lookup(const std::string& name) {
        std::string u = toUpper(name);
        for (FnCtx* c = fn; c; c = c->parent) {
            auto it = c->scope.find(u);
            if (it != c->scope.end()) {
                if (c != fn && it->second.k == Sym::Local) {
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
            tmpSym = Sym{Sym::Native, 0, nit->second, {}, {}};
            return &tmpSym;
        }
        for (size_t i = 0; i < env.classes.size(); ++i)
            if (env.classes[i] == u) {
                tmpSym = Sym{Sym::Class, int(i), 0, {}, {}};
                tmpSym.type.kind = TK::Object;
                tmpSym.type.className = name;
                return &tmpSym;
            }
        for (auto& [n, v] : env.constants)
            if (n == u) {
                tmpSym = Sym{Sym::Const, 0, 0, {}, v};
                tmpSym.type.kind = staticKindOf(v);
                if (v.isObject()) tmpSym.type.kind = TK::Object;
                return &tmpSym;
            }
        return nullptr;
    }

    const std::unordered_map<std::string, int>& nativeIndex() {
        if (nativeIdx.empty() && env.natives)
            for (size_t i = 0; i < env.natives->size(); ++i) nativeIdx[(*env.natives)[i].sig.upper] = int(i);
        return nativeIdx;
    }

    // Resolves a variable for reading or writing; creates a Basic implicit global.
    const Sym* resolveVar(const Node& id, bool forWrite) {
        const Sym* s = lookup(id.text);
        if (!s && implicitGlobals) {
            VarDecl v;
            v.name = id.text;
            v.pos = id.pos;
            FnCtx* saved = fn;
            Sym g;
            g.k = Sym::Global;
            g.slot = int(P.globalInit.size());
            P.globalInit.push_back(Value::null());  // a variant starts Null
            P.globalNames.push_back(toUpper(id.text));
            P.debugGlobals.push_back({id.text, g.slot});
            globals[toUpper(id.text)] = g;
            fn = saved;
            return &globals[toUpper(id.text)];
        }
        (void)forWrite;
        return s;
    }

    // ------------------------------------------------------------ type rules
    // Checks that a value of kind src may be stored into kind dst and emits
    // the conversion that keeps typed storage exact.
    void coerce(TK dst, TK src, Pos pos) {
        switch (storeConversion(dst, src, pos)) {
        case StoreConversion::None: return;
        case StoreConversion::IntToFloat: emit(OP_I2F); return;
        case StoreConversion::Convert: emit1(OP_CONV, int(storageKind(dst))); return;
        }
    }

    // ------------------------------------------------------------ expressions
    TK expr(const Node& n) {
        switch (n.kind) {
        case NK::IntLit:
            if (n.ival >= INT32_MIN && n.ival <= INT32_MAX) { emit1(OP_PUSHI, int32_t(n.ival)); return TK::Integer; }
            emit1(OP_PUSHK, constant(Value(int64_t(n.ival))));
            return TK::Variant;
        case NK::FloatLit: emit1(OP_PUSHK, constant(Value(n.dval))); return TK::Float;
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
            const Sym* s = lookup(n.text);
            if (!s || s->k != Sym::Class) err("Unknown type: '" + n.text + "'", n.pos);
            for (auto& a : n.kids) expr(*a);
            emit2(OP_NEWOBJ, s->slot, int(n.kids.size()));
            return TK::Object;
        }
        case NK::SetLit: {
            for (auto& k : n.kids) {
                if (k->kind == NK::Range) err("Ranges are allowed only with 'in'", k->pos);
                TK t = expr(*k);
                if (t == TK::Void) err("Expression expected", k->pos);
            }
            emit1(OP_MKARRAY, int(n.kids.size()));
            return TK::Array;
        }
        default: err("Expression expected", n.pos);
        }
    }

    TK loadSym(const Sym& s, Pos pos) {
        switch (s.k) {
        case Sym::Local: emit1(OP_PUSHL, s.slot); return s.type.kind;
        case Sym::Global: emit1(OP_PUSHG, s.slot); return s.type.kind;
        case Sym::Up: emit2(OP_PUSHUP, s.fid, s.slot); return s.type.kind;
        case Sym::Const: {
            const Value& v = s.cval;
            if (v.type() == Type::Integer) { emit1(OP_PUSHI, v.rawInt()); return TK::Integer; }
            emit1(OP_PUSHK, constant(v));
            return s.type.kind;
        }
        default: err("Variable required", pos);
        }
    }

    TK identExpr(const Node& n) {
        // n.flag: Basic ".Name", a member of the object of the enclosing With.
        const Sym* s = n.flag ? nullptr : resolveVar(n, false);
        if (!s) {
            if (!fn->withSlots.empty()) {
                emit1(OP_PUSHL, fn->withSlots.back());
                emit2(OP_GETPROP, nameIndex(toUpper(n.text)), 0);
                return TK::Variant;
            }
            err("Undeclared identifier: '" + n.text + "'", n.pos);
        }
        if (s->k == Sym::Func || s->k == Sym::Native) {
            // Calls without arguments may omit "()".
            Node call(NK::Call, n.pos);
            call.kids.push_back(cloneNode(n));
            return callExpr(call, true);
        }
        if (s->k == Sym::Class) err("Expression expected", n.pos);
        return loadSym(*s, n.pos);
    }

    TK unaryExpr(const Node& n) {
        TK t = expr(*n.kids[0]);
        if (t == TK::Void) err("Expression expected", n.pos);
        if (n.op == Op::Neg) {
            if (t == TK::Integer) { emit(OP_NEGI); return t; }
            if (t == TK::Float) { emit(OP_NEGF); return t; }
            if (t == TK::Variant || t == TK::Array) { emit1(OP_UN, int(Op::Neg)); return TK::Variant; }
            err(std::string("Incompatible types: '") + typeName(t) + "'", n.pos);
        }
        if (t == TK::Boolean) { emit(OP_NOTB); return t; }
        if (t == TK::Integer) { emit1(OP_UN, int(Op::Not)); emit1(OP_CONV, int(TK::Integer)); return t; }
        if (t == TK::Variant) { emit1(OP_UN, int(Op::Not)); return t; }
        err(std::string("Incompatible types: '") + typeName(t) + "'", n.pos);
    }

    // Emits code for a set literal test: the tested value is in slot tmp.
    void setTest(int tmp, const Node& set, Pos pos) {
        std::vector<int> kinds;
        for (auto& e : set.kids) {
            if (e->kind == NK::Range) {
                if (expr(*e->kids[0]) == TK::Void || expr(*e->kids[1]) == TK::Void) err("Expression expected", e->pos);
                kinds.push_back(1);
            } else {
                if (expr(*e) == TK::Void) err("Expression expected", e->pos);
                kinds.push_back(0);
            }
        }
        (void)pos;
        emit1(OP_PUSHL, tmp);
        emit(OP_INSET);
        emitOperand(int(kinds.size()));
        for (int k : kinds) emitOperand(k);
    }

    // A chain a + b + c ... is a left spine of Binary nodes: it is walked in
    // a loop, so that its length costs no native stack.
    TK binaryExpr(const Node& n) {
        std::vector<const Node*> spine;
        const Node* p = &n;
        for (; p->kind == NK::Binary; p = p->kids[0].get()) spine.push_back(p);
        TK lt = expr(*p);
        for (size_t i = spine.size(); i-- > 0;) {
            const Node& b = *spine[i];
            lt = binaryStep(b.op, *b.kids[0], *b.kids[1], b.pos, lt);
        }
        return lt;
    }

    // The left operand L (of kind lt) is on the stack: compiles "op R".
    TK binaryStep(Op op, const Node& L, const Node& R, Pos pos, TK lt) {
        if (op == Op::Is) {
            if (lt == TK::Void) err("Expression expected", pos);
            if (R.kind != NK::Ident) err("Class type expected", R.pos);
            const Sym* s = lookup(R.text);
            if (!s || s->k != Sym::Class) err("Unknown type: '" + R.text + "'", R.pos);
            emit1(OP_ISOP, nameIndex(toUpper(R.text)));
            return TK::Boolean;
        }
        if (op == Op::In) {
            if (lt == TK::Void) err("Expression expected", pos);
            if (R.kind == NK::SetLit) {
                int tmp = newTemp();
                emit1(OP_STOREL, tmp);
                setTest(tmp, R, pos);
                fn->nextSlot--;
                return TK::Boolean;
            }
            if (expr(R) == TK::Void) err("Expression expected", pos);
            emit(OP_INOP);
            return TK::Boolean;
        }
        if (lt == TK::Void) err("Expression expected", L.pos);
        int mid = label();
        TK rt = expr(R);
        if (rt == TK::Void) err("Expression expected", R.pos);
        checkOperands(lt, rt, op, pos);
        if ((op == Op::And || op == Op::Or) && lt == TK::Boolean && rt == TK::Boolean) {
            // Short-circuit: insert the test between the operands. The right
            // operand's code holds only relative jumps, so it can move.
            int rightLen = pc() - mid;
            P.code.insert(P.code.begin() + mid, {int32_t(op == Op::And ? OP_ANDSC : OP_ORSC), rightLen});
            lastStart = -1;
            return TK::Boolean;
        }
        bool rel = op >= Op::Eq && op <= Op::Ge;
        if (lt == TK::Integer && rt == TK::Integer) {
            switch (op) {
            case Op::Add: emit(OP_ADDII); return TK::Integer;
            case Op::Sub: emit(OP_SUBII); return TK::Integer;
            case Op::Mul: emit(OP_MULII); return TK::Integer;
            case Op::IntDiv: emit(OP_IDIVII); return TK::Integer;
            case Op::Mod: emit(OP_MODII); return TK::Integer;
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
    TK callExpr(const Node& n, bool wantValue) {
        const Node& callee = *n.kids[0];
        if (callee.kind == NK::Member) return methodCall(n, wantValue);
        if (callee.kind != NK::Ident) {
            // e.g. a(1) on an array in Basic style, or an expression: index it.
            err("Expression expected", n.pos);
        }
        const Sym* s = callee.flag ? nullptr : resolveVar(callee, false);
        std::string u = toUpper(callee.text);
        size_t nargs = n.kids.size() - 1;
        if (!s && !fn->withSlots.empty()) {
            // A method of the object of an enclosing "with".
            emit1(OP_PUSHL, fn->withSlots.back());
            for (size_t i = 1; i < n.kids.size(); ++i)
                if (expr(*n.kids[i]) == TK::Void) err("Expression expected", n.kids[i]->pos);
            emit2(OP_CALLM, nameIndex(u), int(nargs));
            return TK::Variant;
        }
        if (!s) err("Undeclared identifier: '" + callee.text + "'", callee.pos);
        if (s->k == Sym::Class) {
            // Class typecast: TButton(Sender)
            if (nargs != 1) err("Expression expected", n.pos);
            TK t = expr(*n.kids[1]);
            (void)t;
            return TK::Object;
        }
        if (s->k != Sym::Func && s->k != Sym::Native) {
            if (nargs == 0 && !n.flag) return loadSym(*s, n.pos);
            err("Not a routine: '" + callee.text + "'", callee.pos);
        }
        if (s->k == Sym::Native) {
            // Library routines compile inline; a host function of the same name is called.
            if (TK t; size_t(s->fid) < env.libraryNatives && intrinsic(u, n, wantValue, t)) return t;
        }
        const Signature& sig = s->k == Sym::Func ? P.funcs[size_t(s->fid)].sig : (*env.natives)[size_t(s->fid)].sig;
        int id = s->fid;
        bool isNative = s->k == Sym::Native;
        if (nargs > sig.params.size()) err("Too many actual parameters", n.kids[sig.params.size() + 1]->pos);
        bool anyRef = false;
        for (size_t i = 0; i < sig.params.size(); ++i) {
            const ParamInfo& pi = sig.params[i];
            if (i < nargs) {
                const Node& a = *n.kids[i + 1];
                TK at = expr(a);
                if (at == TK::Void) err("Expression expected", a.pos);
                if (isNative) {
                    // Host and library routines receive the raw variants; only
                    // the compile-time check applies.
                    checkAssignable(pi.type, at, a.pos);
                } else {
                    coerce(pi.type, at, a.pos);
                }
                if (pi.byRef) anyRef = true;
            } else if (pi.hasDefault) {
                pushConst(pi.defaultValue, isNative ? TK::Variant : pi.type);
            } else {
                err("Not enough actual parameters", n.pos);
            }
        }
        int np = int(sig.params.size());
        emit3(isNative ? OP_CALLN : OP_CALL, id, np, anyRef ? 1 : 0);
        if (anyRef) {
            // Copy back: [args'..., result]
            for (size_t i = 0; i < sig.params.size() && i < nargs; ++i) {
                if (!sig.params[i].byRef) continue;
                emit1(OP_PICK, np - int(i));
                storeTo(*n.kids[i + 1], isNative ? TK::Variant : sig.params[i].type, true);
            }
            emit1(OP_DROPUNDER, np);
        }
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

    void pushConst(const Value& v, TK as) {
        Value c = v;
        if (as != TK::Variant) {
            try { c = convertTo(v, as); } catch (ScriptError&) {}
        }
        if (c.type() == Type::Integer) emit1(OP_PUSHI, c.rawInt());
        else emit1(OP_PUSHK, constant(c));
    }

    // Library routines compiled inline.
    bool intrinsic(const std::string& u, const Node& n, bool wantValue, TK& out) {
        size_t nargs = n.kids.size() - 1;
        if (u == "INC" || u == "DEC") {
            if (nargs < 1 || nargs > 2) err(nargs < 1 ? "Not enough actual parameters" : "Too many actual parameters", n.pos);
            stepVar(*n.kids[1], u == "INC" ? Op::Add : Op::Sub, nargs == 2 ? n.kids[2].get() : nullptr, n.pos);
            out = TK::Void;
            return true;
        }
        if (u == "LENGTH" && nargs == 1) {
            if (expr(*n.kids[1]) == TK::Void) err("Expression expected", n.kids[1]->pos);
            emit(OP_LEN);
            out = TK::Integer;
            return true;
        }
        if (u == "SETLENGTH" && nargs == 2 && n.kids[1]->kind == NK::Ident && !n.kids[1]->flag) {
            // On a variable: resized where it lies (capacity grows geometrically).
            const Sym* s0 = lookup(n.kids[1]->text);
            if (s0 && (s0->k == Sym::Local || s0->k == Sym::Global || s0->k == Sym::Up) &&
                (s0->type.kind == TK::Array || s0->type.kind == TK::Variant || s0->type.kind == TK::String) &&
                toUpper(n.kids[1]->text) != currentRoutineName) {
                const Sym s = *s0;
                checkAssignable(TK::Integer, expr(*n.kids[2]), n.kids[2]->pos);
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
    void stepVar(const Node& target, Op op, const Node* amount, Pos pos) {
        if (target.kind == NK::Ident) {
            const Sym* s = resolveVar(target, true);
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

    static NodeP cloneNode(const Node& n) {
        auto c = std::make_unique<Node>(n.kind, n.pos);
        c->op = n.op;
        c->flag = n.flag;
        c->ival = n.ival;
        c->dval = n.dval;
        c->text = n.text;
        for (auto& k : n.kids) c->kids.push_back(k ? cloneNode(*k) : nullptr);
        return c;
    }

    TK methodCall(const Node& n, bool wantValue) {
        const Node& m = *n.kids[0];
        const Node& obj = *m.kids[0];
        std::string mu = toUpper(m.text);
        if (obj.kind == NK::Ident) {
            const Sym* s = lookup(obj.text);
            if (s && s->k == Sym::Class) {
                if (mu != "CREATE") err("Undeclared identifier: '" + m.text + "'", m.pos);
                for (size_t i = 1; i < n.kids.size(); ++i) expr(*n.kids[i]);
                emit2(OP_NEWOBJ, s->slot, int(n.kids.size() - 1));
                return TK::Object;
            }
        }
        TK ot = expr(obj);
        if (ot == TK::Void) err("Expression expected", obj.pos);
        if (ot != TK::Object && ot != TK::Variant) err("Object type required", obj.pos);
        for (size_t i = 1; i < n.kids.size(); ++i)
            if (expr(*n.kids[i]) == TK::Void) err("Expression expected", n.kids[i]->pos);
        emit2(OP_CALLM, nameIndex(mu), int(n.kids.size() - 1));
        (void)wantValue;
        return TK::Variant;
    }

    TK memberExpr(const Node& n) {
        const Node& obj = *n.kids[0];
        std::string mu = toUpper(n.text);
        if (obj.kind == NK::Ident) {
            const Sym* s = lookup(obj.text);
            if (s && s->k == Sym::Class) {
                if (mu != "CREATE") err("Undeclared identifier: '" + n.text + "'", n.pos);
                emit2(OP_NEWOBJ, s->slot, 0);
                return TK::Object;
            }
        }
        TK ot = expr(obj);
        if (ot == TK::Void) err("Expression expected", obj.pos);
        if (ot != TK::Object && ot != TK::Variant) err("Object type required", obj.pos);
        emit2(OP_GETPROP, nameIndex(mu), 0);
        return TK::Variant;
    }

    // Flattens a[1][2] into base a with indexes (1, 2).
    static const Node* flattenIndex(const Node& n, std::vector<const Node*>& idx) {
        const Node* base = &n;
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

    TK indexExpr(const Node& n) {
        std::vector<const Node*> idx;
        const Node* base = flattenIndex(n, idx);
        if (base->kind == NK::Member) {
            // obj.Prop[i, j]
            TK ot = expr(*base->kids[0]);
            if (ot != TK::Object && ot != TK::Variant) err("Object type required", base->pos);
            for (auto* k : idx) if (expr(*k) == TK::Void) err("Expression expected", k->pos);
            emit2(OP_GETPROP, nameIndex(toUpper(base->text)), int(idx.size()));
            return TK::Variant;
        }
        if (idx.size() > 3) err("Too many array indexes", n.pos);
        const Sym* s0 = base->kind == NK::Ident ? lookup(base->text) : nullptr;
        Sym sc;
        if (s0) sc = *s0;
        const Sym* s = s0 ? &sc : nullptr;
        TK bt;
        if (s && (s->k == Sym::Local || s->k == Sym::Global) && idx.size() == 1) {
            TK it = expr(*idx[0]);
            coerce(TK::Integer, it == TK::Void ? TK::Void : (it == TK::Float ? TK::Float : it), idx[0]->pos);
            emit1(s->k == Sym::Local ? OP_INDEXL : OP_INDEXG, s->slot);
            bt = s->type.kind;
        } else {
            bt = expr(*base);
            if (bt == TK::Void) err("Expression expected", base->pos);
            for (auto* k : idx) {
                TK it = expr(*k);
                if (it == TK::Void) err("Expression expected", k->pos);
            }
            emit1(OP_INDEX, int(idx.size()));
        }
        if (isStr(bt)) return TK::Char;
        return TK::Variant;
    }

    // Stores the value on top of the stack into an assignable expression.
    void storeTo(const Node& target, TK src, bool silentIfNotAssignable) {
        switch (target.kind) {
        case NK::Ident: {
            std::string u = toUpper(target.text);
            if (!currentRoutineName.empty() && u == currentRoutineName && currentIsFunction && !fn->scope.count(u))
                err("Left side cannot be assigned to", target.pos);
            const Sym* s = target.flag ? nullptr : resolveVar(target, true);
            if (!s) {
                if (!fn->withSlots.empty()) {
                    int tmp = newTemp();
                    emit1(OP_STOREL, tmp);
                    emit1(OP_PUSHL, fn->withSlots.back());
                    emit1(OP_PUSHL, tmp);
                    fn->nextSlot--;
                    emit2(OP_SETPROP, nameIndex(u), 0);
                    return;
                }
                err("Undeclared identifier: '" + target.text + "'", target.pos);
            }
            if (s->k != Sym::Local && s->k != Sym::Global && s->k != Sym::Up) {
                if (silentIfNotAssignable) { emit(OP_POP); return; }
                err("Left side cannot be assigned to", target.pos);
            }
            coerce(s->type.kind, src, target.pos);
            if (s->k == Sym::Local) emit1(OP_STOREL, s->slot);
            else if (s->k == Sym::Global) emit1(OP_STOREG, s->slot);
            else emit2(OP_STOREUP, s->fid, s->slot);
            return;
        }
        case NK::Index: {
            std::vector<const Node*> idx;
            const Node* base = flattenIndex(target, idx);
            int tmp = newTemp();
            emit1(OP_STOREL, tmp);
            if (base->kind == NK::Member) {
                TK ot = expr(*base->kids[0]);
                if (ot != TK::Object && ot != TK::Variant) err("Object type required", base->pos);
                for (auto* k : idx) if (expr(*k) == TK::Void) err("Expression expected", k->pos);
                emit1(OP_PUSHL, tmp);
                emit2(OP_SETPROP, nameIndex(toUpper(base->text)), int(idx.size()));
                fn->nextSlot--;
                return;
            }
            if (idx.size() > 3) err("Too many array indexes", target.pos);
            const Sym* s0 = base->kind == NK::Ident ? resolveVar(*base, true) : nullptr;
            Sym sc;
            if (s0) sc = *s0;
            const Sym* s = s0 ? &sc : nullptr;
            if (!s || (s->k != Sym::Local && s->k != Sym::Global && s->k != Sym::Up)) {
                // Object default property: obj[i] := v
                TK bt = expr(*base);
                if (bt != TK::Object && bt != TK::Variant) {
                    if (silentIfNotAssignable) { fn->nextSlot--; return; }
                    err("Left side cannot be assigned to", target.pos);
                }
                for (auto* k : idx) if (expr(*k) == TK::Void) err("Expression expected", k->pos);
                emit1(OP_PUSHL, tmp);
                emit1(OP_SETINDEXOBJ, int(idx.size()));
                fn->nextSlot--;
                return;
            }
            for (auto* k : idx) if (expr(*k) == TK::Void) err("Expression expected", k->pos);
            emit1(OP_PUSHL, tmp);
            if (isStr(s->type.kind) && !isStr(src) && src != TK::Variant)
                incompatibleTypes(TK::Char, src, target.pos);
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
            int tmp = newTemp();
            emit1(OP_STOREL, tmp);
            TK ot = expr(*target.kids[0]);
            if (ot != TK::Object && ot != TK::Variant) err("Object type required", target.pos);
            emit1(OP_PUSHL, tmp);
            emit2(OP_SETPROP, nameIndex(toUpper(target.text)), 0);
            fn->nextSlot--;
            return;
        }
        default:
            if (silentIfNotAssignable) { emit(OP_POP); return; }
            err("Left side cannot be assigned to", target.pos);
        }
    }

    // ------------------------------------------------------------ statements
    void compileStatement(const Node& n) {
        if (++stmtDepth > kMaxNesting * 2) err("Nesting too deep", n.pos);
        statement(n);
        --stmtDepth;
    }

    void statement(const Node& n) {
        switch (n.kind) {
        case NK::Empty: return;
        case NK::Block:
            for (auto& k : n.kids) compileStatement(*k);
            return;
        case NK::VarStmt: {
            VarDecl& v = *n.decl;
            if (!declaredHere(v)) declareVar(v, fn->isMain);
            if (v.init) {
                line(n.pos);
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
                if (t != TK::Void) emit(OP_POP);
            } else if (e.kind == NK::Member) {
                TK ot = expr(*e.kids[0]);
                if (ot != TK::Object && ot != TK::Variant) err("Object type required", e.pos);
                emit2(OP_CALLM, nameIndex(toUpper(e.text)), 0);
                emit(OP_POP);
            } else if (e.kind == NK::Ident) {
                const Sym* s = e.flag ? nullptr : lookup(e.text);
                if (!s && !fn->withSlots.empty()) {
                    emit1(OP_PUSHL, fn->withSlots.back());
                    emit2(OP_CALLM, nameIndex(toUpper(e.text)), 0);
                    emit(OP_POP);
                    return;
                }
                if (!s) err("Undeclared identifier: '" + e.text + "'", e.pos);
                if (s->k != Sym::Func && s->k != Sym::Native) err("Statement expected", e.pos);
                TK t = identExpr(e);
                if (t != TK::Void) emit(OP_POP);
            } else {
                err("Statement expected", e.pos);
            }
            return;
        }
        case NK::If: {
            line(n.pos);
            TK t = expr(*n.kids[0]);
            if (t == TK::Void) err("Expression expected", n.kids[0]->pos);
            int jf = jumpFwd(OP_JF);
            compileStatement(*n.kids[1]);
            if (n.kids.size() > 2 && n.kids[2]) {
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
            int top = label();
            if (expr(*n.kids[0]) == TK::Void) err("Expression expected", n.kids[0]->pos);
            int jf = jumpFwd(OP_JF);
            loopBody(*n.kids[1], top, n.pos);
            return finishLoop(jf);
        }
        case NK::Repeat: {
            line(n.pos);
            int top = label();
            fn->loops.push_back({{}, {}, fn->tries.size()});
            iterationBody(*n.kids[0], n.pos);
            for (int c : fn->loops.back().continues) patch(c);
            if (expr(*n.kids[1]) == TK::Void) err("Expression expected", n.kids[1]->pos);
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
            if (t != TK::Object && t != TK::Variant) err("Object type required", n.kids[0]->pos);
            int tmp = newTemp();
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
                err("'CONTINUE' outside a loop", n.pos);
            }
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
                if (fn->isMain || !currentIsFunction) {
                    TK t = expr(*n.kids[0]);
                    if (t != TK::Void) emit(OP_POP);
                } else {
                    Node id(NK::Ident, n.pos);
                    id.text = "Result";
                    TK t = expr(*n.kids[0]);
                    storeTo(id, t, false);
                }
            }
            leaveTries(0);
            emit(fn->isMain ? OP_HALT : OP_RET);
            return;
        }
        case NK::Free: {
            line(n.pos);
            TK t = expr(*n.kids[0]);
            if (t != TK::Object && t != TK::Variant) err("Object type required", n.kids[0]->pos);
            emit(OP_FREE);
            return;
        }
        default:
            err("Statement expected", n.pos);
        }
    }

    bool declaredHere(const VarDecl& v) {
        auto& scope = fn->isMain ? globals : fn->scope;
        return scope.count(toUpper(v.name)) != 0;
    }

    void assign(const Node& n) {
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
            const Sym* s = lookup(target.text);
            if (s && (s->k == Sym::Local || s->k == Sym::Global) &&
                (s->type.kind == TK::Integer || s->type.kind == TK::Float)) {
                Sym copy = *s;
                bool isInt = copy.type.kind == TK::Integer;
                int mark = pc();
                size_t consts = P.consts.size();
                TK rt = expr(*value.kids[1]);
                bool fits = isInt ? rt == TK::Integer : (rt == TK::Integer || rt == TK::Float || rt == TK::Variant);
                if (fits && !(value.kids[1]->kind == NK::IntLit && isInt)) {
                    Opc op = isInt ? (copy.k == Sym::Local ? OP_ADDTOL : OP_ADDTOG)
                                   : (copy.k == Sym::Local ? OP_ADDTOLF : OP_ADDTOGF);
                    emit1(op, copy.slot);
                    return;
                }
                // Not the simple case: drop what was emitted and compile normally.
                P.code.resize(size_t(mark));
                P.consts.resize(consts);
                lastStart = -1;
            }
        }
        // i := i + k on an integer local.
        if (target.kind == NK::Ident && value.kind == NK::Binary && (value.op == Op::Add || value.op == Op::Sub) &&
            value.kids[0]->kind == NK::Ident && value.kids[1]->kind == NK::IntLit &&
            toUpper(value.kids[0]->text) == toUpper(target.text) && std::llabs(value.kids[1]->ival) < 1000000000) {
            const Sym* s = lookup(target.text);
            if (s && (s->k == Sym::Local || s->k == Sym::Global) && s->type.kind == TK::Integer) {
                int32_t k = int32_t(value.kids[1]->ival);
                emit2(s->k == Sym::Local ? OP_INCL : OP_INCG, s->slot, value.op == Op::Add ? k : -k);
                return;
            }
        }
        // a[i] := e on an array variable: indexes, then the value, then the store.
        if (target.kind == NK::Index) {
            std::vector<const Node*> idx;
            const Node* base = flattenIndex(target, idx);
            const Sym* s0 = base->kind == NK::Ident ? lookup(base->text) : nullptr;
            if (s0 && (s0->k == Sym::Local || s0->k == Sym::Global) && s0->type.kind == TK::Array && idx.size() <= 3) {
                Sym sc = *s0;
                for (auto* k : idx) if (expr(*k) == TK::Void) err("Expression expected", k->pos);
                TK t = expr(value);
                if (t == TK::Void) err("Expression expected", value.pos);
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
        if (t == TK::Void) err("Expression expected", value.pos);
        storeTo(target, t, false);
    }

    // A loop whose body has no statement still gives the hook a chance on
    // every iteration, so that an endless empty loop can be terminated.
    static bool firesNothing(const Node& n) {
        if (n.kind == NK::Empty) return true;
        if (n.kind != NK::Block) return false;
        for (auto& k : n.kids)
            if (!firesNothing(*k)) return false;
        return true;
    }
    void iterationBody(const Node& body, Pos loopPos) {
        if (firesNothing(body)) line(loopPos);
        compileStatement(body);
    }

    // True when the expression may call a script routine.
    bool callsScript(const Node& root) {
        std::vector<const Node*> todo{&root};
        while (!todo.empty()) {
            const Node& n = *todo.back();
            todo.pop_back();
            if (n.kind == NK::Call || n.kind == NK::Ident) {
                const Node& callee = n.kind == NK::Call ? *n.kids[0] : n;
                if (callee.kind == NK::Ident) {
                    const Sym* s = lookup(callee.text);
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

    // True when the expression names one of the (upper-case) names.
    static bool mentions(const Node& root, const std::vector<std::string>& names) {
        std::vector<const Node*> todo{&root};
        while (!todo.empty()) {
            const Node& n = *todo.back();
            todo.pop_back();
            if ((n.kind == NK::Ident || n.kind == NK::AddrOf) &&
                std::find(names.begin(), names.end(), toUpper(n.text)) != names.end())
                return true;
            for (auto& k : n.kids)
                if (k) todo.push_back(k.get());
        }
        return false;
    }

    // a and b name the same variable, or the same element of an array
    // variable through the same literal or variable indexes.
    bool sameDesignator(const Node& a, const Node& b) {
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
                if (x.ival != y.ival || x.ival < INT32_MIN || x.ival > INT32_MAX) return false;
                continue;
            }
            if (x.kind != NK::Ident || x.flag || y.flag || toUpper(x.text) != toUpper(y.text)) return false;
            const Sym* s = lookup(x.text);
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
    bool appendInPlace(const Node& target, const std::vector<std::pair<const Node*, Pos>>& operands, Op op) {
        const Node* root = target.kind == NK::Ident ? &target : target.kind == NK::Index ? target.kids[0].get() : nullptr;
        if (!root || root->kind != NK::Ident || root->flag) return false;
        std::string u = toUpper(root->text);
        if (u == currentRoutineName) return false;
        const Sym* s0 = lookup(root->text);
        if (!s0 || !(s0->k == Sym::Local || s0->k == Sym::Global || s0->k == Sym::Up)) return false;
        const Sym s = *s0;
        TK conv;
        std::vector<std::string> names{u};
        if (target.kind == NK::Ident) {
            if (s.type.kind != TK::String && s.type.kind != TK::Variant) return false;
            conv = s.type.kind;
        } else {
            if (target.kids.size() - 1 > 3) return false;
            if (s.type.kind == TK::Variant || s.type.kind == TK::Object) conv = TK::Variant;
            else if (s.type.kind == TK::Array && (s.type.elem == TK::Variant || s.type.elem == TK::String)) conv = s.type.elem;
            else return false;
            for (size_t i = 1; i < target.kids.size(); ++i)
                if (target.kids[i]->kind == NK::Ident) names.push_back(toUpper(target.kids[i]->text));
        }
        // A script routine may write x, except a local of a routine without
        // nested routines (a recursive call works on its own copy).
        bool callsAllowed = target.kind == NK::Ident && s.k == Sym::Local && !fn->hasNested;
        for (auto& [o, pos] : operands)
            if (mentions(*o, names) || (!callsAllowed && callsScript(*o))) return false;
        int nidx = 0;
        if (target.kind == NK::Index)
            for (size_t i = 1; i < target.kids.size(); ++i, ++nidx) expr(*target.kids[i]);
        TK lt = target.kind == NK::Ident ? s.type.kind : TK::Variant;
        for (auto& [o, pos] : operands) {
            TK rt = expr(*o);
            if (rt == TK::Void) err("Expression expected", o->pos);
            checkOperands(lt, rt, op, pos);
        }
        int32_t where = s.k == Sym::Local ? VP_LOCAL : s.k == Sym::Global ? VP_GLOBAL : VP_UP;
        int32_t a = s.k == Sym::Up ? s.fid : s.slot, b = s.k == Sym::Up ? s.slot : 0;
        int32_t packed = int32_t(op) | (int32_t(conv) << 8);
        int32_t k = int32_t(operands.size());
        if (target.kind == NK::Ident) emitI(OP_APPENDTO, {where, a, b, k, packed});
        else emitI(OP_APPENDIDX, {where, a, b, nidx, k, packed});
        return true;
    }

    void loopBody(const Node& body, int continueTarget, Pos loopPos) {
        fn->loops.push_back({{}, {}, fn->tries.size()});
        iterationBody(body, loopPos);
        for (int c : fn->loops.back().continues) {
            P.code[size_t(c)] = continueTarget - (c + 1);
        }
        jumpBack(OP_JMP, continueTarget);
    }

    void finishLoop(int exitJump) {
        patch(exitJump);
        for (int b : fn->loops.back().breaks) patch(b);
        fn->loops.pop_back();
    }

    // Leaves the try blocks entered since depth: pops handlers and runs
    // finally blocks inline (innermost first).
    void leaveTries(size_t depth) {
        for (size_t i = fn->tries.size(); i > depth; --i) {
            TryCtx t = fn->tries[i - 1];
            emit(OP_ENDTRY);
            if (t.isFinally) {
                auto saved = fn->tries;
                fn->tries.resize(i - 1);
                compileStatement(*t.finallyBody);
                fn->tries = saved;
            }
        }
    }

    // Pascal for: bounds evaluated once, an integer trip count, the counter
    // holds the end value afterwards.
    void forTo(const Node& n) {
        line(n.pos);
        const Node& var = *n.kids[0];
        const Sym* s = resolveVar(var, true);
        if (!s) err("Undeclared identifier: '" + var.text + "'", var.pos);
        if (s->k != Sym::Local && s->k != Sym::Global && s->k != Sym::Up) err("Variable required", var.pos);
        if (s->type.kind != TK::Integer && s->type.kind != TK::Variant && s->type.kind != TK::Float)
            err("For loop control variable must have ordinal type", var.pos);
        Sym cs = *s;
        int k = newTemp(), lim = newTemp();
        coerce(TK::Integer, expr(*n.kids[1]), n.kids[1]->pos);
        emit1(OP_STOREL, k);
        coerce(TK::Integer, expr(*n.kids[2]), n.kids[2]->pos);
        emit1(OP_STOREL, lim);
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
        bool direct = (cs.k == Sym::Local || cs.k == Sym::Global) && cs.type.kind != TK::Float;
        int cref = direct ? (cs.slot * 2 + (cs.k == Sym::Global ? 1 : 0)) : -1;
        storeCounter();
        int top = label();
        if (!direct) storeCounter();
        fn->loops.push_back({{}, {}, fn->tries.size()});
        iterationBody(*n.kids[3], n.pos);
        int nextPc = label();
        for (int c : fn->loops.back().continues) P.code[size_t(c)] = nextPc - (c + 1);
        emit(OP_FORNEXT);
        emitOperand(k);
        emitOperand(lim);
        emitOperand(n.flag ? -1 : 1);
        emitOperand(cref);
        emitOperand(0);
        P.code.back() = top - pc();
        patch(jexit);
        for (int b : fn->loops.back().breaks) patch(b);
        fn->loops.pop_back();
        fn->nextSlot -= 2;
    }

    // Basic For ... Step: variant arithmetic, bounds and step evaluated once.
    void forStep(const Node& n) {
        line(n.pos);
        const Node& var = *n.kids[0];
        int lim = newTemp(), st = newTemp();
        TK ft = expr(*n.kids[1]);
        storeTo(var, ft, false);
        const Sym* s = resolveVar(var, false);
        if (s && !(s->type.kind == TK::Integer || s->type.kind == TK::Float || s->type.kind == TK::Variant))
            err("For loop control variable must be numeric", var.pos);
        if (expr(*n.kids[2]) == TK::Void) err("Expression expected", n.kids[2]->pos);
        emit1(OP_STOREL, lim);
        if (n.kids[3]) {
            if (expr(*n.kids[3]) == TK::Void) err("Expression expected", n.kids[3]->pos);
        } else {
            emit1(OP_PUSHI, 1);
        }
        emit1(OP_STOREL, st);
        int top = label();
        TK vt = expr(var);
        (void)vt;
        emit1(OP_PUSHL, lim);
        emit1(OP_PUSHL, st);
        int jexit = jumpFwd(OP_FORSTEPTEST);
        fn->loops.push_back({{}, {}, fn->tries.size()});
        iterationBody(*n.kids[4], n.pos);
        int nextPc = label();
        for (int c : fn->loops.back().continues) P.code[size_t(c)] = nextPc - (c + 1);
        TK t2 = expr(var);
        emit1(OP_PUSHL, st);
        emit1(OP_BIN, int(Op::Add));
        storeTo(var, t2 == TK::Integer ? TK::Variant : TK::Variant, false);
        jumpBack(OP_JMP, top);
        patch(jexit);
        for (int b : fn->loops.back().breaks) patch(b);
        fn->loops.pop_back();
        fn->nextSlot -= 2;
    }

    void cFor(const Node& n) {
        line(n.pos);
        // init statements are part of the loop start
        for (auto& k : n.kids[0]->kids) {
            if (k->kind == NK::Assign) { assignNoLine(*k); }
            else if (k->kind == NK::VarStmt) {
                VarDecl& v = *k->decl;
                if (!declaredHere(v)) declareVar(v, fn->isMain);
                if (v.init) {
                    Node id(NK::Ident, v.pos);
                    id.text = v.name;
                    storeTo(id, expr(*v.init), false);
                }
            } else compileStatement(*k);
        }
        int top = label();
        int jexit = -1;
        if (n.kids[1]) {
            if (expr(*n.kids[1]) == TK::Void) err("Expression expected", n.kids[1]->pos);
            jexit = jumpFwd(OP_JF);
        }
        fn->loops.push_back({{}, {}, fn->tries.size()});
        if (n.kids[2]->kids.empty()) iterationBody(*n.kids[3], n.pos);
        else compileStatement(*n.kids[3]);
        int stepPc = label();
        for (int c : fn->loops.back().continues) P.code[size_t(c)] = stepPc - (c + 1);
        compileStatement(*n.kids[2]);
        jumpBack(OP_JMP, top);
        if (jexit >= 0) patch(jexit);
        for (int b : fn->loops.back().breaks) patch(b);
        fn->loops.pop_back();
    }

    void assignNoLine(const Node& n) {
        // Same as assign() without the run-line event.
        size_t before = P.lineTable.size();
        int at = pc();
        assign(n);
        // Remove the LINE instruction emitted at the start.
        if (P.lineTable.size() > before && P.lineTable[before].first == at && !env.emitLines) {
            P.lineTable.erase(P.lineTable.begin() + long(before));
        } else if (P.lineTable.size() > before && P.lineTable[before].first == at && P.code[size_t(at)] == OP_LINE) {
            P.code.erase(P.code.begin() + at, P.code.begin() + at + 2);
            P.lineTable.erase(P.lineTable.begin() + long(before));
            lastStart = -1;
        }
    }

    void caseStmt(const Node& n) {
        line(n.pos);
        TK st = expr(*n.kids[0]);
        if (st == TK::Void) err("Expression expected", n.kids[0]->pos);
        int tmp = newTemp();
        emit1(OP_STOREL, tmp);
        std::vector<int> ends;
        for (size_t i = 1; i < n.kids.size(); ++i) {
            const Node& arm = *n.kids[i];
            setTest(tmp, *arm.kids[0], arm.pos);
            int jf = jumpFwd(OP_JF);
            compileStatement(*arm.kids[1]);
            ends.push_back(jumpFwd(OP_JMP));
            patch(jf);
        }
        if (n.elseBody) compileStatement(*n.elseBody);
        for (int e : ends) patch(e);
        fn->nextSlot--;
    }

    void tryStmt(const Node& n) {
        line(n.pos);
        bool fin = n.flag;
        emit(OP_TRY);
        emitOperand(fin ? 1 : 0);
        int handlerJump = emitOperand(0);
        fn->tries.push_back({fin, n.kids[1].get()});
        compileStatement(*n.kids[0]);
        fn->tries.pop_back();
        emit(OP_ENDTRY);
        if (fin) {
            compileStatement(*n.kids[1]);
            int jend = jumpFwd(OP_JMP);
            patch(handlerJump);
            compileStatement(*n.kids[1]);
            emit(OP_RERAISE);
            patch(jend);
        } else {
            int jend = jumpFwd(OP_JMP);
            patch(handlerJump);
            compileStatement(*n.kids[1]);
            patch(jend);
        }
    }

    const CompileEnv& env;
    CompiledProgram& P;
    FnCtx* fn = nullptr;
    std::unordered_map<std::string, Sym> globals;
    std::unordered_map<std::string, int> nameIdx;
    std::unordered_map<std::string, int> nativeIdx;
    std::unordered_map<const Routine*, int> routineIds;
    std::unordered_map<std::string, int> includedUnits;
    std::vector<std::unique_ptr<Program>> programs;
    std::vector<std::pair<int, const Node*>> mainBodies;
    std::vector<Dialect> mainDialects;
    std::vector<Value> persistInit;
    Sym tmpSym;
    std::string currentRoutineName;
    bool currentIsFunction = false;
    int unitIdx = 0;
    int lastStart = -1;  // start of the last instruction, -1 after a label
    int unitDepth = 0;
    int stmtDepth = 0;
    Dialect dialect = Dialect::Pascal;
    bool implicitGlobals = false;
};

}  // namespace

Signature parseSignature(std::string_view decl, const CompileEnv& env) {
    auto r = parseHostDeclaration(decl);
    Signature sig;
    sig.name = r->name;
    sig.upper = toUpper(r->name);
    sig.isFunction = r->isFunction;
    sig.result = r->isFunction ? r->result.kind : TK::Void;
    if (sig.result == TK::Object) sig.result = TK::Variant;
    for (auto& p : r->params) {
        ParamInfo pi;
        pi.name = p.name;
        // An unknown type name is a class: the argument is any object.
        pi.type = p.type.kind == TK::Object || p.type.kind == TK::Array ? TK::Variant : p.type.kind;
        pi.byRef = p.byRef;
        if (p.defaultValue) {
            pi.hasDefault = true;
            const Node& d = *p.defaultValue;
            if (d.kind == NK::IntLit) pi.defaultValue = d.ival >= INT32_MIN && d.ival <= INT32_MAX ? Value(int32_t(d.ival)) : Value(int64_t(d.ival));
            else if (d.kind == NK::FloatLit) pi.defaultValue = Value(d.dval);
            else if (d.kind == NK::StrLit) pi.defaultValue = Value(d.text);
            else if (d.kind == NK::NilLit) pi.defaultValue = Value::nil();
            else if (d.kind == NK::Ident) {
                std::string u = toUpper(d.text);
                bool found = false;
                for (auto& [n, v] : env.constants)
                    if (n == u) { pi.defaultValue = v; found = true; break; }
                if (!found) throw CompileError("Undeclared identifier: '" + d.text + "'", d.pos);
            } else {
                throw CompileError("Constant expression expected", d.pos);
            }
        }
        sig.params.push_back(std::move(pi));
    }
    return sig;
}

std::unique_ptr<CompiledProgram> compileProgram(std::string_view text, const CompileEnv& env, CompileResult& res) {
    auto prog = std::make_unique<CompiledProgram>();
    try {
        Compiler c(env, *prog);
        c.compileMain(text);
    } catch (CompileError& e) {
        res.ok = false;
        res.message = e.what();
        res.line = e.pos.line;
        res.column = e.pos.col;
        res.unit = e.unit;
        return nullptr;
    } catch (ScriptError& e) {
        res.ok = false;
        res.message = e.what();
        res.line = 1;
        res.column = 1;
        return nullptr;
    }
    res.ok = true;
    res.message.clear();
    return prog;
}

}  // namespace vnscript
